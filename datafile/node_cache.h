// CACHE and FREE on a key: the upper levels of its tree kept in memory.
//
// The items live in the key's `KeyControl` (node number, changed flag, node), in
// node order, and `ReadNode`/`WriteNode` consult them; every item also holds a
// memory-manager block of its size, so the memory the cache takes is counted where
// the rest of the runtime's memory is and can be given back one node at a time.
// Node writes still go to the disk at once, so releasing writes nothing.
//
// The node memory limit is (the largest free piece − 5000) div 526.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datafile/file_statements.h"
#include "datafile/key_control.h"

namespace vdr::datafile {

// The memory one cached node is counted at (item, and the manager's overhead).
constexpr std::uint32_t kNodeCacheItemCost = 526;

std::size_t NodeMemoryLimit();

// The capacity CACHE(key, value) asks for, before the limits: a share of the
// memory limit for value ≤ 1, the nodes of value − 1 levels below the root of a
// full tree of `max_entries` for 1 < value < 1000, a byte count from 1000 on.
std::size_t NodeCapacityFor(double value, std::size_t memory_limit, int max_entries);

// CACHE(key, value): opens the file (and the key) when closed, failures raised
// with "ERROR IN CACHE"; releases an existing cache and fills a new one
// breadth-first from the children of the root. A key of fewer than 2 nodes or 2
// levels is never cached.
void CacheKeyNodes(KeyRef key, double value);
// The same on a key already open.
void FillNodeCache(KeyControl& key, double value);
// FREE(key), CLOSE: the items and their memory go.
void FreeNodeCache(KeyControl& key);
void FreeKeyCache(KeyRef key);
// Gives back the last cached node (the capacity goes down by one); false when
// the key held none.
bool ReleaseOneCachedNode(KeyControl& key);

// The memory-release routine handed to the memory manager by CACHE: record
// caches of the open files whole, in open order, until `size` bytes have been
// freed, then cached nodes one at a time; after each stage it asks whether `size`
// bytes can now be had. 0 when they can, -1 otherwise (and while no file is open).
int ReleaseCacheMemory(std::uint32_t size);
// Installs that routine (done by every CACHE statement).
void InstallCacheRelease();

}  // namespace vdr::datafile
