// The node cache of a key: sizing, breadth-first filling, release, and the
// memory-release routine shared with the record caches.
#include "datafile/node_cache.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/record_cache.h"
#include "datafile/record_keys.h"

namespace vdr::datafile {

// The test comes before the subtraction because both are unsigned: a largest piece smaller than
// the reserve would wrap to a huge limit. A limit of 0 makes FillNodeCache stop with nothing
// cached.
std::size_t NodeMemoryLimit() {
    const std::uint64_t free = VirtualMemoryStatistics().all.largest;
    if (free <= kCacheReserve) return 0;
    return static_cast<std::size_t>((free - kCacheReserve) / kNodeCacheItemCost);
}

std::size_t NodeCapacityFor(double value, std::size_t limit, int max_entries) {
    // Written as a negation so that NaN, which fails every comparison, also asks for nothing.
    if (!(value > 0)) return 0;
    double n = 0;
    if (value <= 1) {
        n = std::trunc(static_cast<double>(limit) * value);
    } else if (value < 1000) {
        // value − 1 levels below the root of a full tree; a fraction counts as
        // part of a level (2.5 with m = 8: 8^1.5 + 8^0.5 → 22 + 2).
        for (double level = value - 1; level > 0; level -= 1)
            n += std::trunc(std::pow(static_cast<double>(max_entries), level));
    } else {
        // A value of 1000 gives 1 node and 5160 gives 10; the memory limit is applied later, by
        // FillNodeCache.
        n = std::trunc(value / 516);
    }
    // Converting a double too large for size_t is undefined, and a high level count can take pow
    // to infinity, so n is capped before the cast.
    constexpr double kMax = static_cast<double>(SIZE_MAX / 2);
    return n >= kMax ? SIZE_MAX / 2 : static_cast<std::size_t>(n);
}

void FreeNodeCache(KeyControl& key) {
    for (NodeCacheItem& item : key.node_cache)
        if (item.memory != kNoMemory) FreeBlock(item.memory);
    key.node_cache.clear();
    key.node_cache_capacity = 0;
}

void FreeKeyCache(KeyRef ref) {
    ResetErrorCode();
    if (ref.file == nullptr || ref.index < 0 ||
        static_cast<std::size_t>(ref.index) >= ref.file->keys.size())
        RaiseWrongKind(caption::kCache);
    FreeNodeCache(ref.file->keys[static_cast<std::size_t>(ref.index)]);
}

bool ReleaseOneCachedNode(KeyControl& key) {
    if (key.node_cache.empty()) return false;
    NodeCacheItem& item = key.node_cache.back();
    // The item is a reference into the vector, so its block is freed before pop_back destroys it.
    if (item.memory != kNoMemory) FreeBlock(item.memory);
    key.node_cache.pop_back();
    if (key.node_cache_capacity > 0) --key.node_cache_capacity;
    return true;
}

void FillNodeCache(KeyControl& key, double value) {
    if (!key.open || !(value > 0) || key.header.node_count < 2 || key.header.levels < 2) return;
    // The old cache goes before the limit is measured, so the memory it held can count towards the
    // new one.
    FreeNodeCache(key);
    const std::size_t limit = NodeMemoryLimit();
    std::size_t n = NodeCapacityFor(value, limit, key.MaxEntries());
    // The root is never cached, hence one less than the node count; the check for at least 2 nodes
    // keeps this from reaching 0.
    n = std::min<std::size_t>({n, limit, key.header.node_count - 1});
    if (n < 1) return;
    key.node_cache_capacity = n;

    // Breadth-first from the root's children: each level in the order of the
    // entries of the level above, which is the order of the right links.
    const int es = key.EntrySize();
    std::vector<std::uint32_t> level{key.header.root};
    KeyNodeBuffer node{};
    std::size_t held = 0;
    for (int depth = 1; depth < key.header.levels && held < n; ++depth) {
        std::vector<std::uint32_t> below;
        for (std::uint32_t parent : level) {
            ReadNode(key, parent, node.data());
            const int count = NodeEntryCount(node.data());
            for (int i = 0; i < count; ++i)
                below.push_back(EntryNumber(NodeEntry(node.data(), i, es)));
        }
        // The child numbers were all collected first because the reads below reuse the buffer that
        // held the parents.
        for (std::uint32_t child : below) {
            if (held == n) break;
            if (child == 0 || child > key.header.node_count || child == key.header.root) continue;
            // A node reached through two entries is cached once and takes one block.
            if (FindCachedNode(key, child) != nullptr) continue;
            ReadNode(key, child, node.data());
            // The block is obtained before the item is added, so a failed allocation leaves no
            // item without one.
            const MemoryHandle memory = AllocateBlock(kKeyNodeSize + 5);
            if (memory == kNoMemory) {
                // Out of memory part way: the cache keeps what it has.
                key.node_cache_capacity = held;
                return;
            }
            AddCachedNode(key, child, node.data());
            // The item must carry the handle, since FreeNodeCache and ReleaseOneCachedNode free
            // the block through it.
            FindCachedNode(key, child)->memory = memory;
            ++held;
        }
        level = std::move(below);
    }
    key.node_cache_capacity = held;
}

void CacheKeyNodes(KeyRef ref, double value) {
    ResetErrorCode();
    if (ref.file == nullptr) RaiseWrongKind(caption::kCache);
    DataFile& f = *ref.file;
    if (!f.IsOpen()) {
        try {
            // In this mode OpenFile throws on failure instead of returning a code; the handler
            // keeps the error numbers and replaces only the text.
            OpenFile(f, kOpenForCache);
        } catch (const RuntimeError& e) {
            throw RuntimeError(e.Number(), std::string(caption::kCache), e.DosError());
        }
        // A file that could only be opened read-only leaves an error code behind, though the open
        // succeeded.
        ResetErrorCode();
    }
    // The index is checked, and the reference taken, only after the open, which rebuilds the key
    // list.
    if (ref.index < 0 || static_cast<std::size_t>(ref.index) >= f.keys.size())
        RaiseWrongKind(caption::kCache);
    KeyControl& key = f.keys[static_cast<std::size_t>(ref.index)];
    if (!key.open && !EnsureKeyOpen(key, f.SetMode())) Raise(kErrFileNotOpen, caption::kCache);
    InstallCacheRelease();
    FillNodeCache(key, value);
}

int ReleaseCacheMemory(std::uint32_t size) {
    std::vector<DataFile*>& files = OpenDataFiles();
    if (files.empty()) return -1;
    std::uint64_t freed = 0;
    for (DataFile* f : files) {
        if (f->cache.capacity == 0) continue;
        freed += static_cast<std::uint64_t>(f->cache.capacity) * f->record_length;
        FreeRecordCache(*f);
        if (CanAllocateBlock(size)) return 0;
        // Enough bytes may be freed without one piece being large enough. For a size of 6000,
        // caches of 100 x 50 and 20 x 100 bytes add up to 7000, so later record caches are spared
        // and cached nodes go next.
        if (freed >= size) break;
    }
    for (DataFile* f : files) {
        for (KeyControl& k : f->keys) {
            while (ReleaseOneCachedNode(k))
                if (CanAllocateBlock(size)) return 0;
        }
    }
    // Also reached when there was nothing to release, so the answer still depends on what can be
    // allocated now.
    return CanAllocateBlock(size) ? 0 : -1;
}

void InstallCacheRelease() {
    SetReleaseHook(ReleaseCacheMemory);
}

}  // namespace vdr::datafile
