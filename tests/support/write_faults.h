// The faults of the I/O-error sweeps: the k-th write of any file fails with EIO,
// a full disk or the file size limit, or the disk fills after 13k bytes so that a
// write is cut short part way (and every write after it too). A sweep arms one of
// them for k = 1, 2, ... until the operation gets through with it armed.
//
// Arming counts from the moment of the call, so a sweep sets up first and arms
// just before the operation; dos::faults::Clear() disarms.
#pragma once

#include <functional>

namespace vdr::testing {

struct WriteFault {
    const char* name;
    std::function<void(int k)> arm;
    // The DOS error a caller that checks the written count is left with: the
    // failure's own for EIO, 5 (access denied) for the others, which DOS reports
    // as a write shorter than asked.
    int code;
    // The disk stays full: every write after the cut one is cut too.
    bool lasting;
};

extern const WriteFault kWriteFaults[4];

// More tries than any swept operation needs writes (or 13-byte steps) to get
// through; a sweep that reaches it has looped without end.
constexpr int kSweepLimit = 400;

}  // namespace vdr::testing
