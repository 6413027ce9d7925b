// The record cache: how much CACHE(file, value) holds, reads served from the
// block, writes that keep it equal to the disk, and giving its memory back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "core/virtual_memory.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "datafile/node_cache.h"
#include "datafile/record_cache.h"
#include "platform/dos_buffers.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;
using testing::ReadBytes;
using testing::WriteBytes;

// Records of 365 bytes, 370 on disk, as the vendor file's.
FileDeclaration Wide(const std::string& name = "WIDE") {
    FileDeclaration d = testing::SmallDeclaration(name);
    d.record_size = 365;
    d.fields = {
        {"T:NAME", kFieldString, 0, 8, 0, 0, {}},
        {"T:REST", kFieldString, 8, 357, 0, 0, {}},
    };
    return d;
}

class RecordCacheTest : public testing::CacheTest {
  protected:
    static void Make(FileUnderTest& t, int records) {
        CacheTest::Make(t, records, [](int i) { return "R" + std::to_string(i); });
    }
    // The cached copy of record n equals the disk's.
    static void ExpectCachedAsOnDisk(FileUnderTest& t, std::uint32_t n) {
        std::vector<std::uint8_t> disk = ReadBytes(t.file.path);
        std::vector<std::uint8_t> cached(t.file.record_length);
        ASSERT_TRUE(ReadCachedRecord(t.file, n, cached.data(), t.file.record_length));
        const std::size_t at = t.file.RecordOffset(n);
        EXPECT_EQ(std::memcmp(cached.data(), disk.data() + at, cached.size()), 0) << n;
    }
};

TEST_F(RecordCacheTest, TheValueIsAShareACountOrBytesWithinTheLimits) {
    struct Case {
        double value;
        std::uint32_t room;  // records the memory limit allows; 0 ample
        std::uint32_t capacity;
    } cases[] = {
        {1.0, 0, 100},   // the whole file
        {0.5, 60, 30},   // half of what memory allows
        {1.0, 60, 60},   //
        {50, 0, 50},     // a count of records
        {1000, 0, 100},  // a count, limited to the records there are
        {200, 60, 60},   // and to memory
        {20000, 0, 54},  // bytes: 20000 div 370
        {0, 0, 0},       // nothing
        {-2, 0, 0},      //
    };
    FileUnderTest t(Wide());
    Make(t, 100);
    ASSERT_EQ(t.file.record_length, 370);
    for (const Case& c : cases) {
        SetConventionalBudget(c.room == 0 ? 1 << 20 : kCacheReserve + c.room * 370u);
        if (c.room != 0) {
            ASSERT_EQ(RecordMemoryLimit(t.file), c.room);
        }
        CacheRecords(t.file, c.value);
        EXPECT_EQ(ErrorCode(), 0);
        EXPECT_EQ(t.file.cache.capacity, c.capacity) << c.value << " with room " << c.room;
        if (c.capacity != 0) {
            EXPECT_EQ(t.file.cache.first, 1u);
            EXPECT_EQ(t.file.cache.last, c.capacity);
            ExpectCachedAsOnDisk(t, 1);
            ExpectCachedAsOnDisk(t, c.capacity);
        }
        FreeRecordCache(t.file);
    }
}

TEST_F(RecordCacheTest, AnEmptyFileOrValueZeroChangesNothing) {
    FileUnderTest t(Wide());
    Make(t, 0);
    CacheRecords(t.file, 1.0);
    EXPECT_EQ(t.file.cache.capacity, 0u);
    FileUnderTest u(Wide("OTHER"));
    Make(u, 3);
    CacheRecords(u.file, 1.0);
    ASSERT_EQ(u.file.cache.capacity, 3u);
    CacheRecords(u.file, 0);
    EXPECT_EQ(u.file.cache.capacity, 3u) << "value 0 keeps the cache there is";
}

// Reads in the cached range come from the block: a change made behind the
// engine's back stays unseen until the cache is released.
TEST_F(RecordCacheTest, ReadsComeFromTheBlockUntilItIsFreed) {
    // The test writes the file behind the engine's back, which its sharing mode
    // keeps every other program from doing; the DOS layer's mapped reads are
    // turned off so that a read beyond the cache sees the disk.
    const bool mapped = dos::detail::MappedReads();
    dos::detail::SetMappedReads(false);
    struct Restore {
        bool mapped;
        ~Restore() { dos::detail::SetMappedReads(mapped); }
    } restore{mapped};
    FileUnderTest t(Wide());
    Make(t, 10);
    CacheRecords(t.file, 5);
    std::vector<std::uint8_t> disk = ReadBytes("WIDE.DAT");
    for (std::uint32_t n : {3u, 7u}) {
        std::memcpy(disk.data() + t.file.RecordOffset(n) + kRecordPrefixSize, "BEHIND  ", 8);
    }
    WriteBytes("WIDE.DAT", disk);
    GetRecord(t.file, 3);
    EXPECT_EQ(t.Text(8), "R3") << "cached";
    GetRecord(t.file, 7);
    EXPECT_EQ(t.Text(8), "BEHIND") << "beyond the cache";
    FreeRecordCache(t.file);
    GetRecord(t.file, 3);
    EXPECT_EQ(t.Text(8), "BEHIND");
}

// ADD, PUT and DELETE write through to the block, so a GET after them returns what
// they wrote and the block stays equal to the disk.
TEST_F(RecordCacheTest, WritesOfCachedRecordsUpdateTheBlock) {
    FileUnderTest t(Wide());
    Make(t, 6);
    CacheRecords(t.file, 1.0);
    ASSERT_EQ(t.file.cache.capacity, 6u);

    GetRecord(t.file, 2);
    t.Fill("CHANGED");
    PutRecord(t.file);
    ASSERT_EQ(ErrorCode(), 0);
    t.Fill("");
    GetRecord(t.file, 2);
    EXPECT_EQ(t.Text(8), "CHANGED");
    ExpectCachedAsOnDisk(t, 2);

    GetRecord(t.file, 4);
    DeleteRecord(t.file);
    ExpectCachedAsOnDisk(t, 4);
    GetRecord(t.file, 4);
    EXPECT_EQ(ErrorCode(), 35) << "the deleted prefix is seen in the block";
    std::vector<std::string> names;
    SetPosition(t.file);
    for (NextRecord(t.file); ErrorCode() == 0; NextRecord(t.file)) names.push_back(t.Text(8));
    EXPECT_EQ(names, (std::vector<std::string>{"R1", "CHANGED", "R3", "R5", "R6"}));

    t.Fill("AGAIN");
    AddRecord(t.file);  // takes record 4 again
    ASSERT_EQ(RecordPointer(t.file), 4u);
    ExpectCachedAsOnDisk(t, 4);
    GetRecord(t.file, 4);
    EXPECT_EQ(t.Text(8), "AGAIN");
    t.Fill("NEW");
    AddRecord(t.file);  // record 7 lies beyond the cache
    EXPECT_EQ(t.file.cache.last, 6u);
    GetRecord(t.file, 7);
    EXPECT_EQ(t.Text(8), "NEW");
}

TEST_F(RecordCacheTest, CacheOpensAClosedFileAndCloseReleasesTheMemory) {
    {
        FileUnderTest t(Wide());
        Make(t, 20);
        CloseAllFiles();
    }
    const std::uint64_t before = VirtualMemoryStatistics().conventional.total;
    FileUnderTest t(Wide());
    CacheRecords(t.file, 1.0);
    EXPECT_TRUE(t.file.IsOpen());
    EXPECT_EQ(t.file.cache.capacity, 20u);
    EXPECT_LT(VirtualMemoryStatistics().conventional.total, before - 20 * 370);
    CloseFile(t.file);
    EXPECT_EQ(t.file.cache.capacity, 0u);
    EXPECT_EQ(VirtualMemoryStatistics().conventional.total, before);

    FileUnderTest missing(Wide("NOWHERE"));
    try {
        CacheRecords(missing.file, 1.0);
        ADD_FAILURE() << "a file that cannot be opened is raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 2);
        EXPECT_EQ(e.Extra(), "ERROR IN CACHE");
    }
}

// A request the memory manager cannot meet: the record caches go first, whole,
// in the order the files were opened, and only as many as needed.
TEST_F(RecordCacheTest, TheReleaseRoutineGivesBackWholeRecordCachesInOpenOrder) {
    EXPECT_EQ(ReleaseCacheMemory(100), -1) << "no file open";
    FileUnderTest a(Wide("FIRST"));
    FileUnderTest b(Wide("SECOND"));
    Make(a, 30);
    Make(b, 30);
    SetConventionalBudget(kCacheReserve + 61 * 370);
    CacheRecords(a.file, 30);
    CacheRecords(b.file, 30);
    ASSERT_EQ(a.file.cache.capacity, 30u);
    ASSERT_EQ(b.file.cache.capacity, 30u);
    const MemoryHandle h = AllocateBlock(kCacheReserve + 20 * 370);
    EXPECT_NE(h, kNoMemory) << "the hook made room";
    EXPECT_EQ(a.file.cache.capacity, 0u);
    EXPECT_EQ(b.file.cache.capacity, 30u);
    GetRecord(a.file, 5);
    EXPECT_EQ(a.Text(8), "R5");
    FreeBlock(h);
}

}  // namespace
}  // namespace vdr::datafile
