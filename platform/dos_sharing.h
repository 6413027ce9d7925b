// DOS sharing modes between programs, kept with open file description locks.
//
// Every open file takes shared locks on a few bytes far beyond any real data:
// one that says "open for writing", one "open for reading", one "denies writing"
// and one "denies reading". Another open checks the bytes its own access and
// sharing conflict with. Open file description locks belong to the open file
// itself, not to the process: closing a duplicate handle or another descriptor
// of the same file does not drop them, and they vanish only when the last
// descriptor of that open is closed (or the program ends, however it ends).
//
// Invariants:
// - Nothing is ever held exclusively, so taking the locks never waits or fails;
//   conflicts are found by testing after taking them, so of two programs opening
//   at the same moment at least one sees the other.
// - Opening for writing is refused while another open denies writing; an open
//   that denies writing while asking to write is refused while another open
//   writes. A read-only open is never refused for another's writing: readers are
//   not blocked (the same holds for reading and deny-read).
// - On a file system that has no such locks the file opens unguarded.
#pragma once

#include <cstdint>
#include <string>

namespace vdr::dos::detail {

// Takes the locks of `mode` (access and sharing byte) on `fd` and checks them
// against every other open of the file. Returns 0, or the errno of a failing
// lock call, or -1 for a sharing conflict (the locks are then released).
// *guarded says whether the locks are in force (false on a file system without
// them, where the file opens unguarded).
int AcquireShare(int fd, std::uint8_t mode, bool* guarded);

// True when any open of the file at `host_path` (in any program) denies writing
// or reading, so that deleting it would pull it from under its user.
bool FileIsGuarded(const std::string& host_path);

// Byte-range locks of dos.h's LockRegion on `fd` (an open file description
// lock): `kind` 0 unlocks, 1 shares, 2 excludes. Returns 0 or the errno.
int LockBytes(int fd, std::uint64_t offset, std::uint64_t length, int kind, bool wait);
// Whether another open holds a lock on the bytes that `kind` conflicts with.
int TestBytes(int fd, std::uint64_t offset, std::uint64_t length, int kind, bool* locked);
// Whether an errno of a lock call says the file system keeps no locks.
bool NoLocks(int err);

}  // namespace vdr::dos::detail
