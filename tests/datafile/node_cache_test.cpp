// The node cache of a key: how many nodes CACHE(key, value) holds, which ones
// (breadth-first from the root's children), reads and writes through it, and the
// release of its memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/virtual_memory.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "datafile/key_check.h"
#include "datafile/node_cache.h"
#include "datafile/record_cache.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;
using testing::ReadBytes;

// A key of 100 bytes: 4 entries a node, so a few dozen records make 3 levels.
FileDeclaration LongKey() {
    FileDeclaration d = testing::SmallDeclaration("LONG");
    d.record_size = 100;
    d.fields = {{"T:NAME", kFieldString, 0, 100, 0, 0, {}}};
    KeyDeclaration k;
    k.name = "T:BY_NAME";
    k.components.push_back(ComponentFor(d, 1));
    d.keys.push_back(k);
    return d;
}

std::string Name(int i) {
    return "N" + std::to_string(1000 + (i * 37) % 97);
}

class NodeCache : public testing::CacheTest {
  protected:
    static void Make(FileUnderTest& t, int records) {
        CacheTest::Make(t, records, [](int i) { return Name(i - 1); });
    }
    // The nodes below the root in breadth-first order, read from the file's bytes.
    static std::vector<std::uint32_t> BreadthFirst(KeyControl& k) {
        const std::vector<std::uint8_t> disk = ReadBytes(k.path);
        std::vector<std::uint32_t> out, level{k.header.root};
        for (int depth = 1; depth < k.header.levels; ++depth) {
            std::vector<std::uint32_t> below;
            for (std::uint32_t n : level) {
                const std::uint8_t* node = disk.data() + n * kKeyNodeSize;
                for (int i = 0; i < NodeEntryCount(node); ++i)
                    below.push_back(EntryNumber(NodeEntry(node, i, k.EntrySize())));
            }
            out.insert(out.end(), below.begin(), below.end());
            level = below;
        }
        return out;
    }
    static std::vector<std::uint32_t> Cached(const KeyControl& k) {
        std::vector<std::uint32_t> out;
        for (const NodeCacheItem& item : k.node_cache) out.push_back(item.node);
        return out;
    }
};

TEST_F(NodeCache, TheValueIsAShareLevelsOrBytes) {
    struct Case {
        double value;
        std::size_t limit;
        int m;
        std::size_t nodes;
    } cases[] = {
        {3, 1000, 8, 72},    // 64 + 8: two levels below the root of a full tree
        {2.5, 1000, 8, 24},  // 22 + 2
        {2, 1000, 8, 8},     // the root's children
        {1.0, 100, 8, 100},  // all the memory allows
        {0.5, 100, 8, 50},   //
        {1000, 100, 8, 1},   // bytes from 1000 on
        {5160, 100, 8, 10},  //
        {0, 100, 8, 0},      //
        {-1, 100, 8, 0},     //
    };
    for (const Case& c : cases)
        EXPECT_EQ(NodeCapacityFor(c.value, c.limit, c.m), c.nodes) << c.value;
}

// The levels form keeps the nodes every search passes; a byte count that ends in
// the middle of a level keeps that level's first nodes, left to right.
TEST_F(NodeCache, TheCacheIsFilledBreadthFirstFromTheRootsChildren) {
    FileUnderTest t(LongKey());
    Make(t, 60);
    KeyControl& k = t.file.keys[0];
    ASSERT_EQ(k.MaxEntries(), 4);
    ASSERT_GE(k.header.levels, 3);
    const std::vector<std::uint32_t> order = BreadthFirst(k);
    ASSERT_LT(NodeEntryCount(k.root.data()), 4);
    struct Case {
        double value;
        std::size_t nodes;
    } cases[] = {
        {2, 4},  // the root's children, and the first nodes below as the root is not full
        {3, std::min<std::size_t>(20, order.size())},
        {516 * 6, 6},
        {1.0, k.header.node_count - 1},  // everything but the root
    };
    for (const Case& c : cases) {
        CacheKeyNodes(KeyRef{&t.file, 0}, c.value);
        EXPECT_EQ(ErrorCode(), 0);
        std::vector<std::uint32_t> want(order.begin(),
                                        order.begin() + std::min(c.nodes, order.size()));
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Cached(k), want) << c.value;
        EXPECT_EQ(k.node_cache_capacity, want.size()) << c.value;
    }
}

// With the cache on, searches and changes give what they give without it, and
// every cached node stays equal to its node on disk.
TEST_F(NodeCache, ReadsAndChangesThroughTheCacheMatchTheDisk) {
    FileUnderTest t(LongKey());
    Make(t, 40);
    KeyControl& k = t.file.keys[0];
    CacheKeyNodes(KeyRef{&t.file, 0}, 1.0);
    ASSERT_GT(k.node_cache.size(), 3u);
    for (int i = 40; i < 80; ++i) {
        t.Fill(Name(i) + "X");
        AddRecord(t.file);
        ASSERT_EQ(ErrorCode(), 0);
    }
    for (std::uint32_t n = 1; n <= 60; n += 3) {
        GetRecord(t.file, n);
        DeleteRecord(t.file);
        ASSERT_EQ(ErrorCode(), 0);
    }
    EXPECT_EQ(CheckKeyFile(k), std::vector<std::string>{});
    const std::vector<std::uint8_t> disk = ReadBytes(k.path);
    for (const NodeCacheItem& item : k.node_cache)
        EXPECT_EQ(
            std::memcmp(item.data.data(), disk.data() + item.node * kKeyNodeSize, kKeyNodeSize), 0)
            << "node " << item.node;
    // Key order, cached and from the disk, is the same.
    auto walk = [&] {
        std::vector<std::string> out;
        SetPosition(KeyRef{&t.file, 0});
        for (NextRecord(t.file); ErrorCode() == 0; NextRecord(t.file)) out.push_back(t.Text(6));
        return out;
    };
    const std::vector<std::string> cached = walk();
    FreeNodeCache(k);
    EXPECT_TRUE(k.node_cache.empty());
    EXPECT_EQ(walk(), cached);
    EXPECT_EQ(cached.size(), RecordCount(t.file));
}

TEST_F(NodeCache, AKeyOfOneLevelOrAClosedFileIsHandled) {
    FileUnderTest t(LongKey());
    Make(t, 3);  // the root alone
    CacheKeyNodes(KeyRef{&t.file, 0}, 1.0);
    EXPECT_TRUE(t.file.keys[0].node_cache.empty());
    EXPECT_EQ(t.file.keys[0].node_cache_capacity, 0u);
    for (int i = 3; i < 30; ++i) {
        t.Fill(Name(i));
        AddRecord(t.file);
    }
    CloseAllFiles();
    // CACHE opens the file it is given.
    CacheKeyNodes(KeyRef{&t.file, 0}, 2);
    EXPECT_TRUE(t.file.IsOpen());
    EXPECT_FALSE(t.file.keys[0].node_cache.empty());
    CloseFile(t.file);
    EXPECT_TRUE(t.file.keys[0].node_cache.empty());
}

// After the record caches, the node caches give memory back one node at a time,
// just until the request can be met.
TEST_F(NodeCache, TheReleaseRoutineTakesNodesOneAtATime) {
    FileUnderTest t(LongKey());
    Make(t, 60);
    KeyControl& k = t.file.keys[0];
    SetConventionalBudget(kCacheReserve + 30 * kNodeCacheItemCost);
    CacheKeyNodes(KeyRef{&t.file, 0}, 1.0);
    const std::size_t held = k.node_cache.size();
    ASSERT_GT(held, 10u);
    const std::uint64_t free = VirtualMemoryStatistics().conventional.largest;
    const MemoryHandle h = AllocateBlock(static_cast<std::uint32_t>(free + 3 * 512));
    EXPECT_NE(h, kNoMemory);
    EXPECT_LT(k.node_cache.size(), held);
    EXPECT_GE(k.node_cache.size(), held - 5) << "only what was needed";
    EXPECT_EQ(k.node_cache_capacity, k.node_cache.size());
    EXPECT_EQ(CheckKeyFile(k), std::vector<std::string>{});
    FreeBlock(h);
}

}  // namespace
}  // namespace vdr::datafile
