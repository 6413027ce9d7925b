// When a file's sync may take the short way (its write-back and one flush of the
// disk) and when it must be a real fdatasync: only overwrites below the part a
// real sync measured as allocated on the disk, in a file no one else may write
// unannounced (a shared set's other writers are announced by Refresh),
// on a file system that overwrites in place. The short way on a file with a
// hole, an append or a cut would leave the change's metadata off the disk.
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dos_sync.h"
#include "tests/platform/dos_test_dir.h"

namespace vdr::dos::detail {
namespace {

class SyncStateTest : public dos::testing::DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        struct statfs fs {};
        ASSERT_EQ(::statfs(".", &fs), 0);
        if (fs.f_type != 0xEF53) GTEST_SKIP() << "the short way is only taken on ext2/3/4";
    }
};

// A file of `blocks` blocks of 4 KiB written whole and synced, with the state
// its writes and its sync leave.
struct File {
    explicit File(bool exclusive, int blocks = 4) {
        fd = ::open("f.bin", O_RDWR | O_CREAT | O_TRUNC, 0644);
        state.Opened(fd, exclusive);
        Write(0, blocks * 4096);
        Sync();
    }
    ~File() { ::close(fd); }
    void Write(std::uint64_t at, std::size_t count) {
        const std::vector<char> bytes(count, 'x');
        ASSERT_EQ(::pwrite(fd, bytes.data(), count, static_cast<off_t>(at)),
                  static_cast<ssize_t>(count));
        state.Wrote(at, count);
    }
    void Cut(std::uint64_t at) {
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(at)), 0);
        state.Wrote(at, 0);
    }
    void Sync() {
        ASSERT_EQ(::fdatasync(fd), 0);
        state.Synced(fd);
    }
    int fd = -1;
    SyncState state;
};

TEST_F(SyncStateTest, OnlyOverwritesOfWhatARealSyncMeasuredTakeTheShortWay) {
    struct Case {
        const char* name;
        std::function<void(File&)> change;
        bool short_way;
    };
    const std::vector<Case> cases = {
        {"nothing written since", [](File&) {}, true},
        {"an overwrite inside", [](File& f) { f.Write(5000, 300); }, true},
        {"an overwrite up to the end", [](File& f) { f.Write(12288, 4096); }, true},
        {"an append", [](File& f) { f.Write(16384, 10); }, false},
        {"an overwrite that runs past the end", [](File& f) { f.Write(16000, 900); }, false},
        {"a cut", [](File& f) { f.Cut(8192); }, false},
        {"a cut and a write back to the old size",
         [](File& f) {
             f.Cut(4096);
             f.Write(4096, 12288);
         },
         false},
        {"a failed write", [](File& f) { f.state.Unsure(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File f(true);
        ASSERT_TRUE(f.state.OverwritesOnly());
        c.change(f);
        EXPECT_EQ(f.state.OverwritesOnly(), c.short_way);
        // A real sync measures the file again: overwrites take the short way.
        f.Sync();
        f.Write(0, 10);
        EXPECT_TRUE(f.state.OverwritesOnly());
    }
}

TEST_F(SyncStateTest, AFileWithAHoleOrThatOthersMayWriteIsAlwaysSyncedTheRealWay) {
    {
        File shared(false);
        shared.Sync();
        EXPECT_FALSE(shared.state.OverwritesOnly());
    }
    // A write past the end leaves a hole; an overwrite there would allocate.
    File f(true, 1);
    f.Write(64 * 1024, 100);
    f.Sync();
    f.Write(8192, 10);
    EXPECT_FALSE(f.state.OverwritesOnly());
    f.Sync();
    EXPECT_FALSE(f.state.OverwritesOnly()) << "still a hole at 4 KiB to 64 KiB";
    // Filled, the whole file is on the disk and overwrites take the short way.
    f.Write(4096, 60 * 1024);
    f.Sync();
    f.Write(100, 10);
    EXPECT_TRUE(f.state.OverwritesOnly());
}

// A file of a shared set is opened as one whose other writers are announced:
// its overwrites take the short way until another program is said to have
// written it, and then its next sync is a real one that measures it again.
TEST_F(SyncStateTest, AWriteAnnouncedFromAnotherProgramMakesTheNextSyncReal) {
    File f(true);
    f.Write(100, 10);
    EXPECT_TRUE(f.state.OverwritesOnly());
    f.state.Unsure();  // another program wrote the file
    EXPECT_FALSE(f.state.OverwritesOnly());
    f.Write(200, 10);
    EXPECT_FALSE(f.state.OverwritesOnly()) << "until a real sync measures the file again";
    f.Sync();
    f.Write(300, 10);
    EXPECT_TRUE(f.state.OverwritesOnly());
}

}  // namespace
}  // namespace vdr::dos::detail
