// Translation of kernel failures into the DOS vocabulary.
//
// One table says, for each errno the file calls can meet, which DOS error number
// the caller gets and whether DOS would have raised a critical error for it (and
// with which code). The rest of the layer never looks at errno values itself.
//
// Invariants:
// - Every result is a DOS error number between 1 and 18 (the only numbers the
//   runtime's message table gives DOS texts for); unknown errno values become 14.
// - A critical error's code is 0 (write-protected), 2 (not ready) or 12 (general
//   failure); its extended error is 19 + code, as DOS numbers them.
#pragma once

#include <string>

namespace vdr::dos::detail {

// What a kernel failure means to a DOS caller.
struct Failure {
    int error = 0;      // DOS error number returned
    int extended = 0;   // extended error recorded (function 59h)
    int critical = -1;  // critical-error code, or -1 when DOS would just fail
};

enum class Call { kOpen, kCreate, kRead, kWrite, kSeek, kClose, kDelete, kCommit };

// The failure for `err` met by `call` on the file `host_path` (used to tell a
// missing file from a missing directory).
Failure FromErrno(int err, Call call, const std::string& host_path);

// The DOS error a caller gets when it answers a critical error with Fail: the
// code itself, except that a write-protected disk (code 0, which would read as
// success) gives ACCESS DENIED.
int FailedCriticalError(int code);

// True when `err` means the disk is full: DOS does not fail such a write, it
// writes what fits and reports the shorter count.
bool IsDiskFull(int err);

}  // namespace vdr::dos::detail
