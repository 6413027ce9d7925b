// Syncing several files to the disk at once.
//
// A change that touched several files is durable only when every one of them is
// on the disk; waiting for them one after the other costs one disk round trip
// each. `SyncTogether` issues all the fdatasync calls at the same time, from a
// small pool of threads, so the file system can commit them together, and
// returns when every one has finished.
//
// Invariants:
// - the calling thread does one of the syncs itself; the others run on the
//   pool's threads, which do nothing but fdatasync of the descriptors they are
//   handed and never touch the rest of the program;
// - the pool belongs to the process that made it: after a fork the child makes
//   its own (the parent's threads did not come along).
#pragma once

#include <cstddef>

namespace vdr::dos::detail {

// fdatasync of each of `fds[0..count)`, together; `errs[i]` becomes 0 or the
// errno of fds[i]'s sync (EINTR is retried).
void SyncTogether(const int* fds, std::size_t count, int* errs);

}  // namespace vdr::dos::detail
