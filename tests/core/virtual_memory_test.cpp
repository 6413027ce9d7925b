// Virtual memory: area settings, swap files and their sizing on a full disk,
// allocation order and first fit, merging of freed neighbours, clipped transfers,
// the release hook and failure letters, errors 8 and 68, and the end of the swap
// files at exit.
#include "core/virtual_memory.h"
#include "core/core_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "platform/dos.h"
#include "platform/fault_injection.h"

namespace vdr {
namespace {

namespace fs = std::filesystem;

// Runs the block manager against real swap files in a scratch directory that each test gets for
// itself. A test describes its areas as environment variables, passes them to Init, then
// allocates, transfers and frees blocks and reads their placement back from the area descriptions.
// Blocks that no swap file takes come from conventional memory, whose budget some tests shrink to
// force a failure. Manager errors are raised as exceptions unless a test registers another
// routine, and the areas must be shut down before the core state they live in is destroyed.
class VirtualMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vdr-vm-XXXXXX";
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a string literal.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_cwd_ = fs::current_path();
        fs::current_path(dir_);
        dos::CloseAllFiles();
        // A test that stops at a failed assertion may leave its faults armed, so they are cleared
        // on the way in as well as in TearDown.
        dos::faults::Clear();
        // With this routine a manager error becomes a RuntimeError that FaultNumber can catch.
        // With no routine registered the error would end the test process.
        RegisterVirtualMemoryErrorRoutine(RaiseVirtualMemoryError);
    }
    void TearDown() override {
        // The swap files close before the fresh state goes.
        ShutdownMemoryAreas();
        dos::faults::Clear();
        dos::CloseAllFiles();
        // Leaves the scratch directory before it is removed, so the process does not stay in a
        // directory that is gone.
        fs::current_path(old_cwd_);
        std::error_code ec;
        // The overload with an error code keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so both run with this
    // test's own state in place.
    platform::FreshState<CoreState> core_;

    // Sets the areas up from `env`; swap file numbers come from `numbers` in turn
    // (then counting on from the last).
    void Init(std::map<std::string, std::string> env, std::vector<unsigned> numbers = {1}) {
        // Kept in a member because the lookup below hands out pointers into these strings, which
        // must stay valid while the areas are set up.
        env_ = std::move(env);
        numbers_ = std::move(numbers);
        next_ = 0;
        InitialiseMemoryAreas(
            [this](const char* name) -> const char* {
                auto it = env_.find(name);
                // An unset variable is reported as a null pointer, in the manner of getenv.
                return it == env_.end() ? nullptr : it->second.c_str();
            },
            [this] {
                if (next_ < numbers_.size()) return numbers_[next_++];
                // The counter is raised before it is added, so the default list {1} yields 1, 3, 4
                // and so on. The numbers keep growing, so a retry after a taken name gets a new
                // one.
                return numbers_.back() + static_cast<unsigned>(++next_);
            });
    }

    // The files of the scratch directory whose names begin with "VM" in any case.
    std::vector<std::string> SwapFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            // The length is tested first so that a name of one character is not read past its end.
            if (name.size() >= 2 && (name[0] == 'V' || name[0] == 'v') &&
                (name[1] == 'M' || name[1] == 'm')) {
                names.push_back(name);
            }
        }
        // Directory iteration has no fixed order, so the names are sorted to be comparable with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The letter is passed with its own comma: Area(4, ",M") gives the directory followed by
    // ",4,M".
    std::string Area(int kilobytes, const char* letter = "") const {
        return dir_ + "," + std::to_string(kilobytes) + letter;
    }

    // Reduces the extents to pairs of start and size, in the order the manager lists them, so a
    // whole free list can be compared in one expectation.
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> FreeExtents(int area) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const auto& e : DescribeMemoryArea(area).free_extents)
            out.emplace_back(e.start, e.size);
        return out;
    }

    static std::uint32_t StartOf(int area, MemoryHandle handle) {
        for (const auto& e : DescribeMemoryArea(area).allocated_extents) {
            if (e.handle == handle) return e.start;
        }
        ADD_FAILURE() << "handle " << handle << " not allocated in area " << area;
        // ADD_FAILURE records the failure but does not leave the function, so a value is still
        // needed; this one equals no start the tests expect.
        return 0xFFFFFFFF;
    }

    // Returns 0 when the action raises nothing. Only RuntimeError is caught, so any other
    // exception still fails the test.
    static int FaultNumber(const std::function<void()>& action) {
        try {
            action();
        } catch (const RuntimeError& e) {
            return e.Number();
        }
        return 0;
    }

    std::string dir_;
    fs::path old_cwd_;
    std::map<std::string, std::string> env_;
    std::vector<unsigned> numbers_;
    // Counts the numbers handed out so far. It is also the index into the list until that runs
    // out.
    std::size_t next_ = 0;
};

TEST(MemoryAreaSetting, ParsesTheVariableValue) {
    // 80 characters is the longest directory accepted; the case with one more is refused.
    const std::string dir80(80, 'd');
    struct Case {
        std::string value;
        bool valid;
        const char* path;
        bool budget;
        bool fast;
        std::uint64_t size;
    } cases[] = {
        {"C:\\TMP,256", true, "C:\\TMP\\VM", false, false, 262144},
        {"C:\\TMP\\,256,m", true, "C:\\TMP\\VM", false, true, 262144},
        {"C:\\TMP,16,D", true, "C:\\TMP\\VM", false, false, 16384},
        {"/var/tmp, 12 , M ", true, "/var/tmp\\VM", false, true, 12288},
        {"memory,64", true, "memory\\VM", true, false, 65536},
        {"MEMORY\\,64,M", true, "MEMORY\\VM", true, true, 65536},
        {"MEMORYX,64", true, "MEMORYX\\VM", false, false, 65536},
        {",1", true, "\\VM", false, false, 1024},
        {dir80 + ",1", true, nullptr, false, false, 1024},
        {"C:\\TMP,000000000000012", true, "C:\\TMP\\VM", false, false, 12288},
        {"C:\\TMP,4194303", true, "C:\\TMP\\VM", false, false, 4194303ull * 1024},
        // Not of the form: the area stays unused.
        {"C:\\TMP", false, nullptr, false, false, 0},
        {"", false, nullptr, false, false, 0},
        {"C:\\TMP,", false, nullptr, false, false, 0},
        {"C:\\TMP,abc", false, nullptr, false, false, 0},
        {"C:\\TMP,12k", false, nullptr, false, false, 0},
        {"C:\\TMP,-12", false, nullptr, false, false, 0},
        {"C:\\TMP,12,X", false, nullptr, false, false, 0},
        {"C:\\TMP,12,MD", false, nullptr, false, false, 0},
        {dir80 + "x,1", false, nullptr, false, false, 0},
        {"C:\\TMP,0000000000000012", false, nullptr, false, false, 0},
        {"C:\\TMP,4194304", false, nullptr, false, false, 0},
    };
    // The value is a directory, a count of kilobytes and an optional letter. The largest count is
    // 4194303, since 4194304 * 1024 is 2^32 and no longer fits in 32 bits. Leading zeros count
    // towards a limit on digits: the longer of the two zero-padded 12s is refused. The word memory
    // selects the budget form in either case, but only as the whole directory, so MEMORYX is an
    // ordinary path.
    for (const Case& c : cases) {
        MemoryAreaSetting s;
        ASSERT_EQ(ParseMemoryAreaSetting(c.value, &s), c.valid) << c.value;
        // The fields of a refused setting are not looked at.
        if (!c.valid) continue;
        // The 80-character case gives no path to compare and checks only that the setting is
        // accepted.
        if (c.path != nullptr) {
            EXPECT_EQ(s.path, c.path) << c.value;
        }
        EXPECT_EQ(s.memory_budget, c.budget) << c.value;
        EXPECT_EQ(s.fast, c.fast) << c.value;
        EXPECT_EQ(s.size, c.size) << c.value;
    }
}

TEST_F(VirtualMemoryTest, WithoutAreasEveryBlockIsConventional) {
    Init({});
    for (std::uint32_t size : {1u, 4000u, 60000u}) {
        const MemoryHandle h = AllocateBlock(size);
        ASSERT_NE(h, kNoMemory);
        EXPECT_FALSE(IsSwapHandle(h));
    }
    // A fast request is also served from conventional memory when there is no fast area.
    EXPECT_NE(AllocateBlock(100, kFastMemory), kNoMemory);
    const MemoryStatistics stats = VirtualMemoryStatistics();
    EXPECT_EQ(stats.fast.largest, 0u);
    EXPECT_EQ(stats.fast.total, 0u);
    EXPECT_EQ(stats.disk.largest, 0u);
    EXPECT_EQ(stats.disk.total, 0u);
    EXPECT_EQ(stats.all.total, stats.conventional.total);
    EXPECT_TRUE(SwapFiles().empty());
}

TEST_F(VirtualMemoryTest, AreasMakeSwapFilesOfTheirSizeAndCountInTheStatistics) {
    // Areas 0 and 2 take the numbers 11 and 12 in turn. Area 1 has no variable and area 3 has a
    // value that does not parse, so both stay inactive and use up no number.
    Init({{"VORVM0", Area(4, ",M")}, {"VORVM2", Area(8)}, {"VORVM3", "no comma"}}, {11, 12});
    EXPECT_EQ(SwapFiles(), (std::vector<std::string>{"VM11", "VM12"}));
    EXPECT_EQ(fs::file_size(dir_ + "/VM11"), 4096u);
    EXPECT_EQ(fs::file_size(dir_ + "/VM12"), 8192u);
    // Private to the program: its screens and records pass through them.
    EXPECT_EQ(fs::status(dir_ + "/VM11").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const MemoryAreaInfo fast = DescribeMemoryArea(0);
    EXPECT_TRUE(fast.active);
    EXPECT_TRUE(fast.fast);
    // The description keeps the DOS form with a backslash, while the file itself is found in the
    // scratch directory under the host's path.
    EXPECT_EQ(fast.path, dir_ + "\\VM11");
    EXPECT_FALSE(DescribeMemoryArea(1).active);
    EXPECT_FALSE(DescribeMemoryArea(3).active);

    ASSERT_TRUE(IsSwapHandle(AllocateBlock(1000)));  // area 0 first
    ASSERT_TRUE(IsSwapHandle(AllocateBlock(3096)));  // fills area 0 exactly
    // Area 0 is full after 1000 + 3096 = 4096 bytes, so this block opens area 2 and leaves 8192 -
    // 5000 = 3192 bytes there.
    const MemoryHandle in_disk = AllocateBlock(5000);
    ASSERT_TRUE(IsSwapHandle(in_disk));
    EXPECT_EQ(StartOf(2, in_disk), 0u);

    const MemoryStatistics stats = VirtualMemoryStatistics();
    EXPECT_EQ(stats.fast.total, 0u);
    EXPECT_EQ(stats.disk.largest, 3192u);
    EXPECT_EQ(stats.disk.total, 3192u);
    // The overall largest is the greater of the separate figures and not their sum, whereas the
    // totals below are added up.
    EXPECT_EQ(stats.all.largest, std::max<std::uint64_t>(stats.conventional.largest, 3192u));
    EXPECT_EQ(stats.all.total, stats.conventional.total + 3192u);
}

TEST_F(VirtualMemoryTest, TakenNamesAreSkippedAndNeverOverwritten) {
    // A file of the first number, a link of the second (in lower case): both stay
    // as they are, and the area takes the third.
    std::ofstream(dir_ + "/VM7") << "keep";
    std::ofstream(dir_ + "/victim") << "victim";
    // The link catches a manager that opens an existing name and writes through it, which would
    // change the size of the victim file.
    ASSERT_EQ(::symlink((dir_ + "/victim").c_str(), (dir_ + "/vm8").c_str()), 0);
    Init({{"VORVM1", Area(1)}}, {7, 8, 9});
    EXPECT_EQ(DescribeMemoryArea(1).path, dir_ + "\\VM9");
    // Still the 4 bytes of "keep", and below it the 6 bytes of "victim".
    EXPECT_EQ(fs::file_size(dir_ + "/VM7"), 4u);
    EXPECT_EQ(fs::file_size(dir_ + "/victim"), 6u);
    EXPECT_EQ(fs::file_size(dir_ + "/VM9"), 1024u);
}

TEST_F(VirtualMemoryTest, AFullDiskShrinksTheAreaBy10240UntilItFits) {
    struct Case {
        int kilobytes;
        std::uint64_t disk_free;
        std::uint32_t size;  // 0: given up
    } cases[] = {
        {15, 12288, 5120},     // 15360 does not fit, 5120 does
        {20, 12288, 10240},    //
        {12, 5120, 2048},      //
        {15, 1000000, 15360},  // room enough
        {8, 0, 0},             // below 10240 on a full disk
        {25, 4000, 0},         // 25600, 15360, 5120: none fits
        {10, 5000, 0},         // 10240 less 10240 leaves nothing
    };
    // Each failed size is cut by 10240 and tried again. 12 KB is 12288 bytes, which does not fit
    // in 5120 free, and 12288 - 10240 = 2048 does. A size of 10240 or less has nothing left to
    // try.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kilobytes);
        // The cases share one fixture, so the area and swap file of the previous case must go
        // before the files are counted again.
        ResetVirtualMemory();
        // Armed before Init because the swap file gets its size while the areas are set up.
        dos::faults::DiskFullAfter(c.disk_free);
        Init({{"VORVM0", Area(c.kilobytes)}});
        dos::faults::Clear();
        const MemoryAreaInfo info = DescribeMemoryArea(0);
        // Giving up must also remove the file that was begun, so the directory has to be empty.
        if (c.size == 0) {
            EXPECT_FALSE(info.active);
            EXPECT_TRUE(SwapFiles().empty());
            EXPECT_EQ(VirtualMemoryStatistics().disk.total, 0u);
            continue;
        }
        ASSERT_TRUE(info.active);
        EXPECT_EQ(info.size, c.size);
        ASSERT_EQ(SwapFiles().size(), 1u);
        EXPECT_EQ(fs::file_size(dir_ + "/" + SwapFiles()[0]), c.size);
        EXPECT_EQ(VirtualMemoryStatistics().disk.total, c.size);
    }
}

TEST_F(VirtualMemoryTest, ASwapFileThatCannotBeMadeLeavesTheAreaUnused) {
    // Three causes are set up together: an open refused with EACCES, a directory that does not
    // exist, and a size of zero kilobytes.
    dos::faults::FailNth(dos::faults::Op::kOpen, "", 1, EACCES);
    Init({{"VORVM0", Area(4)}, {"VORVM1", dir_ + "/missing,4"}, {"VORVM2", Area(0)}});
    dos::faults::Clear();
    for (int k = 0; k < kMemoryAreaCount; ++k) EXPECT_FALSE(DescribeMemoryArea(k).active) << k;
    EXPECT_TRUE(SwapFiles().empty());
    EXPECT_FALSE(IsSwapHandle(AllocateBlock(100)));
}

TEST_F(VirtualMemoryTest, FirstFitInPositionOrder) {
    Init({{"VORVM0", Area(10)}});  // 10240 bytes
    const MemoryHandle a = AllocateBlock(1000);
    const MemoryHandle b = AllocateBlock(2000);
    const MemoryHandle c = AllocateBlock(3000);
    EXPECT_EQ(StartOf(0, a), 0u);
    EXPECT_EQ(StartOf(0, b), 1000u);
    EXPECT_EQ(StartOf(0, c), 3000u);
    // Opens a hole of 2000 bytes at 1000, ahead of the tail that starts at 1000 + 2000 + 3000 =
    // 6000.
    FreeBlock(b);
    EXPECT_EQ(FreeExtents(0),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1000, 2000}, {6000, 4240}}));
    // The hole comes first when it is large enough, the tail when it is not.
    const MemoryHandle d = AllocateBlock(1500);
    EXPECT_EQ(StartOf(0, d), 1000u);
    // The hole has 500 bytes left at 2500, too few for 600, so the search goes on to the tail.
    const MemoryHandle e = AllocateBlock(600);
    EXPECT_EQ(StartOf(0, e), 6000u);
    // An exact fit takes the free extent itself.
    const MemoryHandle f = AllocateBlock(500);
    EXPECT_EQ(StartOf(0, f), 2500u);
    EXPECT_EQ(FreeExtents(0), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{6600, 3640}}));
    std::vector<std::uint32_t> starts;
    // The extents are listed by position and not by age: the block at 2500 was allocated last but
    // comes third.
    for (const auto& x : DescribeMemoryArea(0).allocated_extents) starts.push_back(x.start);
    EXPECT_EQ(starts, (std::vector<std::uint32_t>{0, 1000, 2500, 3000, 6000}));
}

TEST_F(VirtualMemoryTest, FreedNeighboursMergeInEveryOrder) {
    Init({{"VORVM0", Area(3)}});  // 3072 bytes: three blocks fill it
    // Taken before the first block, so a record that is not given back in any round shows up as a
    // lower total.
    const std::uint64_t conventional_at_start = VirtualMemoryStatistics().conventional.total;
    // next_permutation visits all six orders only when it starts from the sorted one.
    std::vector<int> order = {0, 1, 2};
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        // The sizes add up to 3072 and leave no free extent. Braced initialisers run from left to
        // right, so the index of a block is also its position.
        MemoryHandle blocks[3] = {AllocateBlock(1000), AllocateBlock(1000), AllocateBlock(1072)};
        ASSERT_TRUE(FreeExtents(0).empty());
        FreeBlock(blocks[order[0]]);
        FreeBlock(blocks[order[1]]);
        // Two of three freed: merged when they touch.
        const bool touching = std::abs(order[0] - order[1]) == 1;
        // Freeing blocks 0 and 2 leaves block 1 between them and so two extents. With 0 and 1, or
        // 1 and 2, the pieces join.
        EXPECT_EQ(FreeExtents(0).size(), touching ? 1u : 2u);
        // The last block closes the remaining gap, so it may have to merge with a free piece on
        // both sides at once.
        FreeBlock(blocks[order[2]]);
        EXPECT_EQ(FreeExtents(0),
                  (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 3072}}));
        // Every record made for a piece is given back.
        EXPECT_EQ(VirtualMemoryStatistics().conventional.total, conventional_at_start);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(VirtualMemoryTest, TransfersCopyWithinTheBlockOnly) {
    Init({{"VORVM0", Area(1)}});
    // One block in the swap file between two others, one in conventional memory.
    const MemoryHandle left = AllocateBlock(8);
    // The 2000 bytes exceed the whole 1024-byte area, so that block goes to conventional memory,
    // and the 8 bytes allocated next follow directly behind the 16-byte block.
    const MemoryHandle blocks[] = {AllocateBlock(16), AllocateBlock(2000)};
    const MemoryHandle right = AllocateBlock(8);
    ASSERT_TRUE(IsSwapHandle(blocks[0]));
    ASSERT_FALSE(IsSwapHandle(blocks[1]));
    std::string marks(8, '#');
    TransferBlock(left, 0, 8, marks.data(), TransferDirection::kWrite);
    TransferBlock(right, 0, 8, marks.data(), TransferDirection::kWrite);

    // Both kinds of block run the same cases, as clipping must not depend on where a block lives.
    for (MemoryHandle h : blocks) {
        const std::uint32_t size = BlockSize(h);
        SCOPED_TRACE(size);
        std::string text = "abcdefghijklmnopqrstuvwxyz";
        struct Case {
            std::uint32_t offset;
            std::uint32_t count;
            std::int64_t moved;
        } cases[] = {
            {0, 10, 10},       {size - 4, 10, 4},  // clipped at the end
            {size, 10, 0},                         // nothing past it
            {size + 50, 1, 0},                     //
            {3, 0, 0},                             // nothing asked
        };
        for (const Case& c : cases) {
            EXPECT_EQ(TransferBlock(h, c.offset, c.count, text.data(), TransferDirection::kWrite),
                      c.moved)
                << c.offset;
        }
        std::string back(26, '.');
        // Asks for 26 bytes from either block: the one of 16 is clipped and the one of 2000 gives
        // them all. Only the first ten are compared, since not every byte after them has been
        // written.
        EXPECT_EQ(TransferBlock(h, 0, 26, back.data(), TransferDirection::kRead),
                  std::min<std::int64_t>(26, size));
        EXPECT_EQ(back.substr(0, 10), "abcdefghij");
        std::string tail(10, '.');
        EXPECT_EQ(TransferBlock(h, size - 4, 10, tail.data(), TransferDirection::kRead), 4);
        // Only four bytes lie before the end of the block, so the other six of the buffer must
        // keep their dots.
        EXPECT_EQ(tail, "abcd......");
    }
    // The swap block's neighbours kept their bytes.
    std::string left_back(8, '.'), right_back(8, '.');
    TransferBlock(left, 0, 8, left_back.data(), TransferDirection::kRead);
    TransferBlock(right, 0, 8, right_back.data(), TransferDirection::kRead);
    EXPECT_EQ(left_back, marks);
    EXPECT_EQ(right_back, marks);
    // kNoMemory moves nothing and raises nothing, unlike handle 0, which InvalidHandlesAreError68
    // expects to be refused.
    EXPECT_EQ(TransferBlock(kNoMemory, 0, 8, left_back.data(), TransferDirection::kRead), 0);
    EXPECT_FALSE(VirtualMemoryFailed());
}

TEST_F(VirtualMemoryTest, FastRequestsUseOnlyFastAreas) {
    Init({{"VORVM0", Area(4)}, {"VORVM1", Area(4, ",M")}});
    // The request passes over area 0, although that has room, because it is not a fast area.
    const MemoryHandle fast = AllocateBlock(4096, kFastMemory);
    ASSERT_TRUE(IsSwapHandle(fast));
    EXPECT_EQ(StartOf(1, fast), 0u);
    // The fast area is full: a fast request falls back on conventional memory,
    // never on the disk area.
    EXPECT_FALSE(IsSwapHandle(AllocateBlock(100, kFastMemory)));
    // A plain request takes the areas in order and finds room in area 0.
    const MemoryHandle any = AllocateBlock(100);
    EXPECT_EQ(StartOf(0, any), 0u);
}

TEST_F(VirtualMemoryTest, MemoryBudgetAreaSpillsIntoTheDiskAreaBehindIt) {
    // Set before the areas so that the 64 KB limit is measured against a known amount of
    // conventional memory.
    SetConventionalBudget(200000);
    Init({{"VORVM0", "memory,64"}, {"VORVM1", Area(20)}});
    ASSERT_TRUE(DescribeMemoryArea(0).memory_budget);
    ASSERT_TRUE(DescribeMemoryArea(1).active);
    std::string places;
    for (;;) {
        // Both figures are read before the allocation, because the choice of place depends on what
        // was free at that moment.
        const std::uint64_t free_before = VirtualMemoryStatistics().conventional.total;
        const bool disk_has_room = VirtualMemoryStatistics().disk.largest >= 10000;
        const MemoryHandle h = AllocateBlock(10000);
        if (h == kNoMemory) {
            places += 'X';
            break;
        }
        places += IsSwapHandle(h) ? 'D' : 'C';
        // Conventional memory serves while more than 64 KB would stay free, and
        // once the disk area is full.
        if (disk_has_room) {
            EXPECT_EQ(!IsSwapHandle(h), free_before - 10000 > 65536) << places;
        }
    }
    EXPECT_EQ(places.find_first_not_of('C'), places.find('D'));
    // The disk area of 20480 bytes holds two blocks of 10000. The 480 bytes left are too few for a
    // third, so the blocks return to conventional memory until that is used up too.
    EXPECT_NE(places.find("CDDC"), std::string::npos) << places;
    EXPECT_EQ(places.back(), 'X');
    EXPECT_EQ(std::count(places.begin(), places.end(), 'D'), 2);
    EXPECT_EQ(MemoryFailureLetter(), 'V');
}

TEST_F(VirtualMemoryTest, ReleaseHookIsAskedOnceAndTheAttemptRepeatedOnce) {
    SetConventionalBudget(10000);
    Init({});
    // Takes 6000 of the 10000 bytes, so 5000 more fit only after this block is freed.
    MemoryHandle held = AllocateBlock(6000);
    ASSERT_NE(held, kNoMemory);
    EXPECT_EQ(AllocateBlock(5000), kNoMemory);  // no hook: no second chance
    FreeBlock(held);

    struct Case {
        bool frees;
        int answer;
        bool served;
    } cases[] = {
        {true, 0, true},    // freed and said so: served on the repeat
        {false, 0, false},  // said so without freeing: the repeat fails too
        {true, -1, false},  // freed but said it could not
    };
    for (const Case& c : cases) {
        held = AllocateBlock(6000);
        ASSERT_NE(held, kNoMemory);
        std::vector<std::uint32_t> calls;
        // The hook refers to variables of this round, so it has to be removed before the round
        // ends.
        SetReleaseHook([&](std::uint32_t size) {
            calls.push_back(size);
            if (c.frees) {
                FreeBlock(held);
                held = kNoMemory;
            }
            // Asking whether a block would fit must not call the hook again, or the list of calls
            // would grow beyond one entry.
            EXPECT_EQ(CanAllocateBlock(size), c.frees);
            return c.answer;
        });
        const MemoryHandle h = AllocateBlock(5000);
        EXPECT_EQ(h != kNoMemory, c.served);
        // The hook is told the size that was asked for, and the single entry shows that a failed
        // repeat does not ask it a second time.
        EXPECT_EQ(calls, (std::vector<std::uint32_t>{5000}));
        SetReleaseHook(nullptr);
        // Either handle may be kNoMemory by now, which FreeBlock has to accept without raising an
        // error.
        FreeBlock(h);
        FreeBlock(held);
    }
}

TEST_F(VirtualMemoryTest, FailureLettersAndError8) {
    // Room in the swap file, but hardly any conventional memory left for the
    // record of a new piece.
    SetConventionalBudget(1000);
    Init({{"VORVM0", Area(1)}, {"VORVM1", Area(1, ",M")}});
    std::vector<MemoryHandle> filler;
    // Even an empty block costs conventional memory, so asking for them until one is refused
    // drains the budget. They take nothing from the swap areas, which are still whole below.
    for (MemoryHandle h; (h = AllocateBlock(0)) != kNoMemory;) filler.push_back(h);
    EXPECT_EQ(MemoryFailureLetter(), 'V');
    // The area has room, but taking 100 of its 1024 bytes splits the extent and needs a record
    // that no longer fits. That is reported as C and not as V.
    EXPECT_EQ(AllocateBlock(100), kNoMemory);
    EXPECT_EQ(MemoryFailureLetter(), 'C');
    // A whole free extent needs no new record.
    EXPECT_TRUE(IsSwapHandle(AllocateBlock(1024)));
    EXPECT_TRUE(IsSwapHandle(AllocateBlock(1024, kFastMemory)));
    // Both areas are full now, so the letter depends on the kind of request: M for a fast one and
    // V for a plain one.
    EXPECT_EQ(AllocateBlock(10, kFastMemory), kNoMemory);
    EXPECT_EQ(MemoryFailureLetter(), 'M');
    EXPECT_EQ(AllocateBlock(10), kNoMemory);
    EXPECT_EQ(MemoryFailureLetter(), 'V');
    EXPECT_EQ(FaultNumber([] { AllocateBlockOrRaise(10); }), kErrInsufficientMemory);
    // Gives back the memory of one empty block, which is enough for the next one to succeed.
    FreeBlock(filler.back());
    EXPECT_NE(AllocateBlockOrRaise(0), kNoMemory);
}

TEST_F(VirtualMemoryTest, InvalidHandlesAreError68) {
    // Each case on a fresh manager, since only the first error is reported.
    MemoryHandle conventional = kNoMemory;
    MemoryHandle swap = kNoMemory;
    // Registers the routine again after the reset so that every case can raise. The block of 2000
    // bytes is too large for the 1024-byte area and becomes the conventional one, while the 10
    // bytes go to the swap file.
    const auto fresh = [&] {
        ResetVirtualMemory();
        RegisterVirtualMemoryErrorRoutine(RaiseVirtualMemoryError);
        Init({{"VORVM0", Area(1)}});
        conventional = AllocateBlock(2000);
        swap = AllocateBlock(10);
    };
    fresh();
    // Taken from the first manager only. The later ones hold just the two blocks made by fresh, so
    // this handle names nothing there.
    const MemoryHandle freed = AllocateBlock(10);
    FreeBlock(freed);
    const auto conventional_value = static_cast<std::uint32_t>(conventional);
    // Several values are valid handles with a few bits changed, so the check must look at the
    // whole handle and not only at the half that names the place.
    const MemoryHandle cases[] = {
        0,
        freed,
        static_cast<MemoryHandle>(conventional_value | 0xFF00u),
        static_cast<MemoryHandle>(static_cast<std::uint32_t>(swap) & 0xFFFF0000u),
        static_cast<MemoryHandle>(conventional_value | 0x0001u),
        static_cast<MemoryHandle>(0x12340000),
    };
    char buffer[4] = {};
    for (MemoryHandle h : cases) {
        SCOPED_TRACE(h);
        fresh();
        EXPECT_EQ(FaultNumber([&] { TransferBlock(h, 0, 4, buffer, TransferDirection::kRead); }),
                  kErrVirtualMemory);
        // The transfer has already used up the one error that is reported, so the free needs a new
        // manager to raise its own.
        fresh();
        EXPECT_EQ(FaultNumber([&] { FreeBlock(h); }), kErrVirtualMemory);
        // The valid blocks are untouched.
        EXPECT_EQ(BlockSize(conventional), 2000u);
        EXPECT_EQ(BlockSize(swap), 10u);
    }
}

TEST_F(VirtualMemoryTest, SwapFileFaultsAreError68AndOnlyTheFirstIsReported) {
    Init({{"VORVM0", Area(1)}});
    const MemoryHandle h = AllocateBlock(100);
    ASSERT_TRUE(IsSwapHandle(h));
    std::vector<int> reported;
    // Records the error instead of throwing, so the failing calls return and their results can be
    // checked.
    RegisterVirtualMemoryErrorRoutine([&](int dos_error) { reported.push_back(dos_error); });
    char buffer[50] = {};

    dos::faults::FailNth(dos::faults::Op::kWrite, "VM1", 1, EIO);
    EXPECT_EQ(TransferBlock(h, 0, 50, buffer, TransferDirection::kWrite), -1);
    // Stops the test here if nothing was reported, since the next line reads the first entry.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0], 0);
    EXPECT_TRUE(VirtualMemoryFailed());

    // Later faults are quiet, and nothing more is allocated.
    dos::faults::FailNth(dos::faults::Op::kSeek, "VM1", 1, EIO);
    EXPECT_EQ(TransferBlock(h, 0, 50, buffer, TransferDirection::kRead), -1);
    // An invalid handle would normally raise an error, but after the first failure it is passed
    // over without a report.
    FreeBlock(0x12340000);
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(AllocateBlock(10), kNoMemory);
    EXPECT_FALSE(CanAllocateBlock(10));
}

TEST_F(VirtualMemoryTest, AShortSwapFileReadIsError68) {
    Init({{"VORVM0", Area(2)}});
    AllocateBlock(1000);
    const MemoryHandle h = AllocateBlock(1000);
    // The second block covers bytes 1000 to 1999, so after the cut only 500 of its 1000 bytes can
    // be read.
    ASSERT_EQ(::truncate((dir_ + "/VM1").c_str(), 1500), 0);  // the file lost its end
    char buffer[1000];
    EXPECT_EQ(FaultNumber([&] { TransferBlock(h, 0, 1000, buffer, TransferDirection::kRead); }),
              kErrVirtualMemory);
}

TEST_F(VirtualMemoryTest, WithoutARoutineTheErrorEndsTheProgramAndDeletesTheSwapFiles) {
    Init({{"VORVM0", Area(1)}});
    ASSERT_EQ(SwapFiles().size(), 1u);
    // Takes away the routine that SetUp registered, so nothing turns the error into an exception.
    RegisterVirtualMemoryErrorRoutine(nullptr);
    // Forked from this process, so the child ends with these very areas.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(FreeBlock(0x12340000), ::testing::ExitedWithCode(255), "");
    // The child shares the directory with this process, so the files it deletes on its way out are
    // gone here too.
    EXPECT_TRUE(SwapFiles().empty());
}

TEST_F(VirtualMemoryTest, ShutdownDeletesTheSwapFilesAndEndsTheirHandles) {
    Init({{"VORVM0", Area(1)}, {"VORVM4", Area(2, ",m")}}, {5, 6});
    ASSERT_EQ(SwapFiles(), (std::vector<std::string>{"VM5", "VM6"}));
    const MemoryHandle swap = AllocateBlock(100);
    // Larger than either area, so it lies in conventional memory and must outlive the shutdown.
    const MemoryHandle conventional = AllocateBlock(100000);
    const std::uint64_t conventional_free = VirtualMemoryStatistics().conventional.total;
    ShutdownMemoryAreas();
    EXPECT_TRUE(SwapFiles().empty());
    const MemoryStatistics stats = VirtualMemoryStatistics();
    EXPECT_EQ(stats.disk.total + stats.fast.total, 0u);
    EXPECT_GT(stats.conventional.total, conventional_free);  // the records went back
    // Only the swap areas end. A conventional block keeps its handle and size, while the swap
    // handle below is refused like any invalid one.
    EXPECT_EQ(BlockSize(conventional), 100000u);
    char buffer[4];
    EXPECT_EQ(FaultNumber([&] { TransferBlock(swap, 0, 4, buffer, TransferDirection::kRead); }),
              kErrVirtualMemory);
}

}  // namespace
}  // namespace vdr
