// How many times this process's line has forked: a number that changes in every
// forked child, so that state made by the parent (a thread pool, pending writes
// of a thread that did not come along) is known as the parent's.
//
// It stands in for comparing getpid() with the maker's: getpid is a system call
// each time, and the change mark asks on every change.
#pragma once

namespace vdr::platform {

// 0 in the process that first asks, then one more in each forked child (taken
// at the fork, in the child). Safe from any thread.
unsigned ForkCount();

}  // namespace vdr::platform
