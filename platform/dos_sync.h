// Syncing several files to the disk at once, with as few cache flushes of the
// disk as their changes allow.
//
// A change that touched several files is durable only when every one of them is
// on the disk. An fdatasync of each costs a flush of the disk's write cache
// each, and flushes issued side by side are not merged by every disk (a
// virtual disk may take each as a sync of its host file). `SyncTogether`
// therefore starts the write-back of every file at once, waits for it, and
// flushes the disk once for the files whose changes were all overwrites of
// blocks already on the disk: for those, their data reaching the disk and one
// flush of that disk afterwards is what an fdatasync of each would do. The
// others, and one file of each disk when none of them needs more, get a real
// fdatasync (from a small pool of threads when there are several); that flush
// comes after every write-back above has finished, so it covers them.
//
// A file may take the short way only where the file system overwrites a file's
// blocks in place and keeps no metadata for an overwrite: ext2/3/4 without data
// journalling (`SyncState` checks the file system, the mount and the file), and
// only for writes below the part of the file that an earlier real fdatasync
// left on the disk, every block of it allocated (no holes, nothing inline or
// unwritten). A write that reaches past that part, or cuts the file, or fails,
// sends the file the real way at its next sync, which then measures the part
// again. Files that others may write (opened without denying them writing) are
// always synced the real way.
//
// Invariants:
// - every file handed to `SyncTogether` is on the disk when it returns, unless
//   its error says otherwise;
// - the calling thread does one of the syncs itself; the others run on the
//   pool's threads, which do nothing but fdatasync of the descriptors they are
//   handed and never touch the rest of the program;
// - the pool belongs to the process that made it: after a fork the child makes
//   its own (the parent's threads did not come along).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace vdr::dos::detail {

// What the sync of one open file needs to know, kept with its open.
class SyncState {
  public:
    // A regular file was opened; `exclusive` when no one else may write it
    // while it is open without this open hearing of it (others' writes to a
    // file of a shared set are announced by Unsure).
    void Opened(int fd, bool exclusive);
    // A write of `count` bytes at `offset` was made (`count` 0: the file was
    // cut at `offset`).
    void Wrote(std::uint64_t offset, std::size_t count);
    // A write failed, or another program wrote the file: what is on the disk
    // is not known; the next sync is a real one and measures it again.
    void Unsure() { grown_ = true; }
    // Whether the writes since the last real sync were all overwrites of the
    // part on the disk, so its write-back and a later flush of the disk make
    // it durable.
    bool OverwritesOnly() const { return in_place_ && !grown_; }
    dev_t Device() const { return device_; }
    // A real fdatasync of `fd` succeeded: the part on the disk is measured again.
    void Synced(int fd);

  private:
    bool in_place_ = false;      // the file system and the open allow the short way
    std::uint64_t durable_ = 0;  // [0, durable_) is allocated and on the disk
    bool grown_ = true;          // a write since the last real sync went past it
    dev_t device_ = 0;
};

struct SyncItem {
    int fd;
    dev_t device;
    bool overwrites_only;  // SyncState::OverwritesOnly of its file
    bool real = false;     // set by SyncTogether: it had a real fdatasync
};

// Makes each of `items[0..count)` durable, together; `errs[i]` becomes 0 or the
// errno of item i's write-back or sync (EINTR is retried).
void SyncTogether(SyncItem* items, std::size_t count, int* errs);

}  // namespace vdr::dos::detail
