// Fault injection for the DOS file services.
//
// Tests use it to prove that the engines lose nothing when the disk misbehaves:
// the Nth read, write, seek, open or sync of a chosen file fails with a chosen errno (as
// if the kernel had said so, so the DOS error mapping and the critical-error hook
// run as they would for a real fault), or the disk fills after N more bytes and
// writes come back short. An action can also run at the Nth call (a test child
// process calls _exit there to be "killed" in the middle of a change).
//
// All of it is process-wide and off until a test arms it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vdr::dos::faults {

// kSync is a Commit of a file to the disk (fdatasync).
enum class Op { kRead, kWrite, kSeek, kOpen, kSync };

// The nth (1-based, counted from this call) `op` on a file whose path ends with
// `path_suffix` ("" matches every file) fails with `err` (an errno value). The
// path is matched as the caller gave it and as it was found on the disk; a
// device matches by its name ("LPT1"), and any failure of a device write is the
// device not being ready.
void FailNth(Op op, const std::string& path_suffix, int n, int err);

// After `bytes` more bytes have been written to files (devices excluded), every
// write is short: it writes what still fits and then reports the disk full.
void DiskFullAfter(std::uint64_t bytes);

// Runs `action` just before the nth `op` on a matching file is carried out.
void OnNth(Op op, const std::string& path_suffix, int n, std::function<void()> action);

// Calls `watch` with the file's path (as it was found on the disk) at every
// `op` on a file from now on, before any failure or action armed for that call
// (tests count a statement's syncs per file with it).
void Watch(Op op, std::function<void(const std::string& host_path)> watch);

// Disarms everything.
void Clear();

}  // namespace vdr::dos::faults
