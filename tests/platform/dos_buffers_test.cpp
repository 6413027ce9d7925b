// The DOS layer's mapped reads: which opens get them, reads that always equal
// the disk through writes, gaps, truncation and growth, failures that leave them
// right, peeks, a file cut short behind the locks, a mapping that keeps no lock, a SIGBUS of
// someone else's, and the setting.
#include "platform/dos_buffers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dos_test_dir.h"
#include "platform/dos.h"
#include "platform/dos_sharing.h"
#include "platform/fault_injection.h"

namespace vdr::dos {
namespace {

using detail::FilesMapped;

constexpr std::size_t kPage = 4096;

class DosBuffers : public testing::DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        mapped_ = detail::MappedReads();
        detail::SetMappedReads(true);
    }
    void TearDown() override {
        detail::SetMappedReads(mapped_);
        DosTest::TearDown();
    }

    static std::string ReadAll(Handle h, std::uint32_t at, std::size_t count) {
        std::string out(count, '\0');
        std::size_t done = 0;
        EXPECT_EQ(Seek(h, at, Whence::kStart, nullptr), kOk);
        EXPECT_EQ(Read(h, out.data(), count, &done), kOk);
        out.resize(done);
        return out;
    }
    static void WriteAll(Handle h, std::uint32_t at, const std::string& bytes) {
        std::size_t done = 0;
        ASSERT_EQ(Seek(h, at, Whence::kStart, nullptr), kOk);
        ASSERT_EQ(Write(h, bytes.data(), bytes.size(), &done), kOk);
        ASSERT_EQ(done, bytes.size());
    }

    bool mapped_ = true;
};

// Only an open that writes and denies writing to others is mapped, or one that
// writes and denies nothing (a file of a shared set, whose engine refreshes it):
// a read-only open may see the file change under it unannounced.
TEST_F(DosBuffers, OnlyAnOpenThatWritesAndDeniesWritingOrNothingIsMapped) {
    Spit(Path("F.DAT"), std::string(3 * kPage, 'x'));
    struct Case {
        std::uint8_t mode;
        bool mapped;
    } cases[] = {
        {kReadWrite | kDenyWrite, true},    {kReadWrite | kDenyAll, true},
        {kReadWrite | kDenyNone, true},     {kReadWrite | kDenyRead, false},
        {kReadWrite | kShareCompat, false}, {kRead | kDenyWrite, false},
        {kRead | kDenyAll, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Handle h = -1;
        ASSERT_EQ(Open("F.DAT", c.mode, &h), kOk);
        const std::size_t before = FilesMapped();
        EXPECT_EQ(ReadAll(h, 100, 10), std::string(10, 'x'));
        EXPECT_EQ(FilesMapped() > before, c.mapped);
        ASSERT_EQ(Close(h), kOk);
        EXPECT_EQ(FilesMapped(), before) << "closing unmaps the file";
    }
}

// A random run of writes (across pages, past the end with gaps, of nothing to
// truncate or extend) and reads through a mapped open, over a file that grows
// past its first mapping several times: every read equals both a model of the
// file and a read through an unmapped open of it.
TEST_F(DosBuffers, ReadsEqualTheDiskThroughWritesGapsTruncationAndGrowth) {
    Spit(Path("F.DAT"), "");
    Handle h = -1;
    Handle plain = -1;
    ASSERT_EQ(Open("F.DAT", kReadWrite | kDenyWrite, &h), kOk);
    ASSERT_EQ(Open("F.DAT", kRead | kDenyNone, &plain), kOk);
    std::string model;
    std::mt19937 rng(20261220);
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    for (int step = 0; step < 3000; ++step) {
        // The file's reach widens as the run goes on, to 5 MiB.
        const std::uint32_t span = 6 * kPage + static_cast<std::uint32_t>(step) * 1750;
        const std::uint32_t kind = pick(10);
        const std::uint32_t at = pick(span);
        if (kind < 4) {
            std::string bytes(1 + pick(2 * kPage), '\0');
            for (char& c : bytes) c = static_cast<char>('a' + pick(26));
            WriteAll(h, at, bytes);
            if (model.size() < at + bytes.size()) model.resize(at + bytes.size(), '\0');
            model.replace(at, bytes.size(), bytes);
        } else if (kind == 4) {
            std::size_t done = 0;
            // Mostly short cuts, so the file grows on the whole.
            const std::uint32_t end = std::max<std::uint32_t>(at, model.size() - pick(3 * kPage));
            ASSERT_EQ(Seek(h, end, Whence::kStart, nullptr), kOk);
            ASSERT_EQ(Write(h, "", 0, &done), kOk);
            model.resize(end, '\0');
        } else {
            // Reads near the end, where the file grows and shrinks, and anywhere.
            const std::uint32_t from =
                kind < 8 && model.size() > kPage
                    ? static_cast<std::uint32_t>(model.size()) - pick(2 * kPage)
                    : at;
            const std::size_t count = 1 + pick(3 * kPage);
            const std::string expect = from < model.size() ? model.substr(from, count) : "";
            ASSERT_EQ(ReadAll(h, from, count), expect) << "step " << step;
            ASSERT_EQ(ReadAll(plain, from, count), expect) << "step " << step;
        }
        std::uint32_t end = 0;
        ASSERT_EQ(Seek(h, 0, Whence::kEnd, &end), kOk);
        ASSERT_EQ(end, model.size()) << "step " << step;
    }
    EXPECT_GT(model.size(), 2u << 20) << "the file outgrew its first mapping";
    EXPECT_EQ(Slurp(Path("F.DAT")), model);
}

// A duplicate handle shares the open and its mapping: a write through one is
// read through the other.
TEST_F(DosBuffers, DuplicatesShareTheMapping) {
    Spit(Path("F.DAT"), std::string(2 * kPage, 'x'));
    Handle h = -1;
    Handle d = -1;
    ASSERT_EQ(Open("F.DAT", kReadWrite | kDenyWrite, &h), kOk);
    EXPECT_EQ(ReadAll(h, 0, 4), "xxxx");
    ASSERT_EQ(Duplicate(h, &d), kOk);
    WriteAll(d, 2, "NEW");
    ASSERT_EQ(Close(d), kOk);
    EXPECT_EQ(ReadAll(h, 0, 6), "xxNEWx");
}

// Once the program waits for its user, a file's first reads after each wait go
// to the kernel and fault no page of the mapping in (nor does a peek); a walk
// that goes on past them reads through the mapping. A program that never waits
// maps at its first read.
TEST_F(DosBuffers, TheFirstReadsAfterAWaitGoToTheKernel) {
    Spit(Path("F.DAT"), std::string(4 * kPage, 'x'));
    const int fd = ::open(Path("F.DAT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char out[4] = {};
    std::size_t got = 0;
    {
        detail::FileBuffers never_waited(fd, 4 * kPage);
        EXPECT_EQ(never_waited.Read(kPage, out, 4, &got), 0);
        EXPECT_GT(never_waited.mapped(), 0u);
    }
    detail::FileBuffers buffers(fd, 4 * kPage);
    for (int wait = 1; wait <= 2; ++wait) {
        SCOPED_TRACE("wait " + std::to_string(wait));
        ReadsPaused();
        for (std::uint32_t i = 0; i < detail::kLoneReads; ++i) {
            EXPECT_FALSE(buffers.Peek(0, out, 4)) << "before read " << i;
            ASSERT_EQ(buffers.Read(i % 4 * kPage, out, 4, &got), -1) << "read " << i;
        }
        if (wait == 1) {
            EXPECT_EQ(buffers.mapped(), 0u);
        }
        EXPECT_EQ(buffers.Read(2 * kPage, out, 4, &got), 0);
        EXPECT_EQ(got, 4u);
        EXPECT_GT(buffers.mapped(), 0u);
        EXPECT_TRUE(buffers.Peek(0, out, 4));
    }
    detail::ForgetPauses();
    ::close(fd);
}

// The sharing locks belong to the handle's open, not to its mapping: once that
// open is closed the file is free to others, while the mapping is still up and
// still reads the file.
TEST_F(DosBuffers, AMappingKeepsNoLockOfItsHandle) {
    Spit(Path("F.DAT"), std::string(2 * kPage, 'x'));
    const int fd = ::open(Path("F.DAT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    bool guarded = false;
    ASSERT_EQ(detail::AcquireShare(fd, kReadWrite | kDenyWrite, &guarded), 0);
    ASSERT_TRUE(guarded);
    detail::FileBuffers buffers(fd, 2 * kPage);
    char out[4] = {};
    std::size_t got = 0;
    ASSERT_EQ(buffers.Read(kPage, out, 4, &got), 0);
    ASSERT_GT(buffers.mapped(), 0u);
    EXPECT_TRUE(detail::FileIsGuarded(Path("F.DAT")));
    ::close(fd);
    EXPECT_FALSE(detail::FileIsGuarded(Path("F.DAT"))) << "the handle's close freed the file";
    Handle h = -1;
    EXPECT_EQ(Open("F.DAT", kReadWrite | kDenyWrite, &h), kOk);
    EXPECT_EQ(Close(h), kOk);
    EXPECT_TRUE(buffers.Peek(kPage, out, 4));
    EXPECT_EQ(std::string(out, 4), "xxxx");
}

// A write that fails, is cut short by a full disk, or fails and is ignored
// leaves reads that still say what the disk holds.
TEST_F(DosBuffers, FailedAndShortWritesLeaveReadsEqualToTheDisk) {
    const std::string start(2 * kPage, 'x');
    Spit(Path("F.DAT"), start);
    Handle h = -1;
    ASSERT_EQ(Open("F.DAT", kReadWrite | kDenyWrite, &h), kOk);
    EXPECT_EQ(ReadAll(h, 0, start.size()), start);

    faults::FailNth(faults::Op::kWrite, "F.DAT", 1, EIO);
    std::size_t done = 0;
    ASSERT_EQ(Seek(h, 10, Whence::kStart, nullptr), kOk);
    EXPECT_NE(Write(h, "FAILED", 6, &done), kOk);
    EXPECT_EQ(ReadAll(h, 0, start.size()), Slurp(Path("F.DAT")));

    faults::Clear();
    AnswerCritical([](const CriticalError&) { return CriticalAction::kIgnore; });
    faults::FailNth(faults::Op::kWrite, "F.DAT", 1, EIO);
    ASSERT_EQ(Seek(h, 20, Whence::kStart, nullptr), kOk);
    EXPECT_EQ(Write(h, "IGNORED", 7, &done), kOk);
    EXPECT_EQ(ReadAll(h, 0, start.size()), Slurp(Path("F.DAT")));

    faults::Clear();
    faults::DiskFullAfter(3);
    ASSERT_EQ(Seek(h, static_cast<std::int64_t>(start.size()) - 2, Whence::kStart, nullptr), kOk);
    EXPECT_EQ(Write(h, "FULLDISK", 8, &done), kOk);
    EXPECT_EQ(done, 3u);
    const std::string disk = Slurp(Path("F.DAT"));
    EXPECT_EQ(disk.size(), start.size() + 1);
    EXPECT_EQ(ReadAll(h, 0, 2 * start.size()), disk);
    std::uint32_t end = 0;
    ASSERT_EQ(Seek(h, 0, Whence::kEnd, &end), kOk);
    EXPECT_EQ(end, disk.size());
}

// Reads fail as they would without the mapping: an armed read failure still
// fails, and counts as a read of the file.
TEST_F(DosBuffers, ArmedReadFailuresStillFail) {
    Spit(Path("F.DAT"), std::string(kPage, 'x'));
    Handle h = -1;
    ASSERT_EQ(Open("F.DAT", kReadWrite | kDenyWrite, &h), kOk);
    EXPECT_EQ(ReadAll(h, 0, 8), "xxxxxxxx");
    faults::FailNth(faults::Op::kRead, "F.DAT", 2, EIO);
    EXPECT_EQ(ReadAll(h, 0, 8), "xxxxxxxx");
    char c = 0;
    std::size_t done = 0;
    EXPECT_NE(Read(h, &c, 1, &done), kOk);
}

// A peek (what a walk fetches ahead is chosen by) copies mapped bytes of the
// file only, and is no read to the armed faults: the nth read still fails.
TEST_F(DosBuffers, APeekReadsOnlyMappedBytesAndCountsAsNoRead) {
    Spit(Path("F.DAT"), std::string(kPage, 'x') + "LINK");
    Spit(Path("G.DAT"), "LINK");
    Handle h = -1;
    Handle plain = -1;
    ASSERT_EQ(Open("F.DAT", kReadWrite | kDenyWrite, &h), kOk);
    ASSERT_EQ(Open("G.DAT", kRead | kDenyNone, &plain), kOk);
    char out[4] = {};
    EXPECT_FALSE(Peek(h, kPage, out, 4)) << "nothing is mapped before the first read";
    EXPECT_EQ(ReadAll(h, 0, 1), "x");
    faults::FailNth(faults::Op::kRead, "F.DAT", 1, EIO);
    EXPECT_TRUE(Peek(h, kPage, out, 4));
    EXPECT_EQ(std::string(out, 4), "LINK");
    EXPECT_FALSE(Peek(h, kPage + 2, out, 4)) << "past the end of the file";
    EXPECT_FALSE(Peek(plain, 0, out, 4)) << "a file that is not mapped";
    char c = 0;
    std::size_t done = 0;
    EXPECT_NE(Read(h, &c, 1, &done), kOk) << "the armed failure is the next read's";
}

// A program that ignores the locks cuts the file short under the mapping: the
// pages past its new end would raise SIGBUS. A read there gets what the kernel
// says (the end of the file), the program goes on, and the size is the disk's.
TEST_F(DosBuffers, AFileCutShortBehindTheLocksReadsAsTheKernelSays) {
    Spit(Path("F.DAT"), std::string(4 * kPage, 'x'));
    Handle h = -1;
    ASSERT_EQ(Open("F.DAT", kReadWrite | kDenyWrite, &h), kOk);
    EXPECT_EQ(ReadAll(h, 3 * kPage, 4), "xxxx");
    const int other = ::open(Path("F.DAT").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::ftruncate(other, kPage + 10), 0);
    ::close(other);
    EXPECT_EQ(ReadAll(h, 3 * kPage, 4), "");
    EXPECT_EQ(ReadAll(h, kPage + 8, 4), "xx");
    std::uint32_t end = 0;
    ASSERT_EQ(Seek(h, 0, Whence::kEnd, &end), kOk);
    EXPECT_EQ(end, kPage + 10);
    WriteAll(h, 2 * kPage, "BACK");
    EXPECT_EQ(ReadAll(h, 2 * kPage, 4), "BACK");
}

// The mapped reads catch SIGBUS only inside their own copies: any other still
// ends the program.
TEST_F(DosBuffers, ASigbusElsewhereStillEndsTheProgram) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    Spit(Path("F.DAT"), std::string(kPage, 'x'));
    Spit(Path("G.DAT"), "");
    EXPECT_DEATH(
        {
            Handle h = -1;
            if (Open("F.DAT", kReadWrite | kDenyWrite, &h) != kOk) std::_Exit(0);
            ReadAll(h, 0, 4);
            const int fd = ::open(Path("G.DAT").c_str(), O_RDONLY);
            void* at = ::mmap(nullptr, kPage, PROT_READ, MAP_SHARED, fd, 0);
            if (at == MAP_FAILED) std::_Exit(0);
            // A page past the end of an empty file.
            std::printf("%d\n", *static_cast<volatile const char*>(at));
            std::_Exit(0);
        },
        "");
}

TEST_F(DosBuffers, OffMeansEveryReadGoesToTheKernel) {
    detail::SetMappedReads(false);
    Spit(Path("F.DAT"), std::string(kPage, 'x'));
    Handle h = -1;
    ASSERT_EQ(Open("F.DAT", kReadWrite | kDenyWrite, &h), kOk);
    EXPECT_EQ(ReadAll(h, 0, 8), "xxxxxxxx");
    EXPECT_EQ(FilesMapped(), 0u);
}

TEST(DosBufferSetting, Parses) {
    struct Case {
        const char* text;
        bool ok;
        std::size_t bytes;
    } cases[] = {
        {"0", true, 0},
        {"65536", true, 65536},
        {"64K", true, 64u << 10},
        {"64k", true, 64u << 10},
        {"256M", true, 256u << 20},
        {"1G", true, std::size_t{1} << 30},
        {"", false, 0},
        {"-1", false, 0},
        {"12Q", false, 0},
        {"1MB", false, 0},
        {" 5", false, 0},
        {"99999999999999999999", false, 0},
        {"17179869184G", false, 0},
    };
    for (const Case& c : cases) {
        std::size_t bytes = 7;
        EXPECT_EQ(detail::ParseBufferSetting(c.text, &bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
    std::size_t bytes = 0;
    EXPECT_FALSE(detail::ParseBufferSetting(nullptr, &bytes));
}

}  // namespace
}  // namespace vdr::dos
