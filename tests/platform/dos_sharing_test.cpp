// Sharing modes between two programs: a child process holds the file open in
// one mode while this process tries another.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "dos_test_dir.h"
#include "platform/dos_buffers.h"

namespace vdr::dos {
namespace {

using testing::DosTest;

class DosSharing : public DosTest {};

// A second program holding `name` open in `mode`: the child opens it, says so,
// runs `inside` (after its open), then waits until it is released.
class Holder {
  public:
    Holder(const std::string& name, std::uint8_t mode, void (*inside)(Handle) = nullptr) {
        int ready[2], release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            Handle h = -1;
            char ok = Open(name, mode, &h) == kOk ? 'y' : 'n';
            if (ok == 'y' && inside != nullptr) inside(h);
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = 'n';
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 'y') << "the holder could not open " << name;
        ::close(ready[0]);
    }
    ~Holder() { Release(); }
    void Release() {
        if (pid_ <= 0) return;
        ::close(release_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
};

int TryOpen(const std::string& name, std::uint8_t mode) {
    Handle h = -1;
    int r = Open(name, mode, &h);
    if (r == kOk) Close(h);
    return r;
}

TEST_F(DosSharing, DenyWriteKeepsOtherWritersOutButLetsReadersIn) {
    Spit("VDR1.DAT", "data");
    Holder holder("VDR1.DAT", kReadWrite | kDenyWrite);
    struct Case {
        std::uint8_t mode;
        int error;
    };
    const Case cases[] = {
        {kReadWrite | kDenyWrite, kAccessDenied},  // a second copy of the program
        {kReadWrite | kDenyNone, kAccessDenied},
        {kWrite | kShareCompat, kAccessDenied},
        {kRead | kDenyWrite, kOk},  // ... which then opens read-only
        {kRead | kDenyNone, kOk},
        {kRead | kShareCompat, kOk},
    };
    for (const Case& c : cases) {
        int r = TryOpen("VDR1.DAT", c.mode);
        EXPECT_EQ(r, c.error) << std::hex << int(c.mode);
        if (r != kOk) {
            EXPECT_EQ(ExtendedError(), kSharingViolation) << std::hex << int(c.mode);
        }
    }
    // Neither can it be emptied or deleted from under its user.
    Handle h = -1;
    EXPECT_EQ(Create("VDR1.DAT", &h), kAccessDenied);
    EXPECT_EQ(ExtendedError(), kSharingViolation);
    EXPECT_EQ(Delete("VDR1.DAT"), kAccessDenied);
    EXPECT_EQ(ExtendedError(), kSharingViolation);
    EXPECT_EQ(Slurp("VDR1.DAT"), "data");

    holder.Release();
    EXPECT_EQ(TryOpen("VDR1.DAT", kReadWrite | kDenyWrite), kOk);
}

TEST_F(DosSharing, ModePairsAcrossPrograms) {
    Spit("F.DAT", "data");
    struct Case {
        std::uint8_t held, tried;
        int error;
    };
    const Case cases[] = {
        {kRead | kDenyWrite, kReadWrite | kDenyWrite, kAccessDenied},
        {kRead | kDenyWrite, kRead | kDenyWrite, kOk},
        {kReadWrite | kDenyNone, kReadWrite | kDenyWrite, kAccessDenied},  // one already writes
        {kReadWrite | kDenyNone, kReadWrite | kDenyNone, kOk},
        {kRead | kDenyNone, kReadWrite | kDenyWrite, kOk},
        {kRead | kDenyAll, kRead | kDenyNone, kAccessDenied},
        {kRead | kDenyAll, kWrite | kDenyNone, kAccessDenied},
        {kReadWrite | kDenyRead, kRead | kDenyNone, kAccessDenied},
        {kReadWrite | kDenyRead, kWrite | kDenyNone, kOk},
        {kRead | kDenyNone, kRead | kDenyRead, kAccessDenied},
    };
    for (const Case& c : cases) {
        Holder holder("F.DAT", c.held);
        EXPECT_EQ(TryOpen("F.DAT", c.tried), c.error)
            << std::hex << "held " << int(c.held) << " tried " << int(c.tried);
    }
}

// Closing another descriptor of the file, or a duplicate of the handle (the
// flush idiom), must not drop the holder's guard.
void FlushAndReopen(Handle h) {
    Handle d = -1;
    if (Duplicate(h, &d) == kOk) Close(d);
    Handle other = -1;
    if (Open("VDR1.DAT", kRead | kDenyNone, &other) == kOk) Close(other);
}

TEST_F(DosSharing, GuardSurvivesClosingOtherDescriptorsOfTheFile) {
    Spit("VDR1.DAT", "data");
    Holder holder("VDR1.DAT", kReadWrite | kDenyWrite, FlushAndReopen);
    EXPECT_EQ(TryOpen("VDR1.DAT", kReadWrite | kDenyNone), kAccessDenied);
    EXPECT_EQ(ExtendedError(), kSharingViolation);
}

TEST_F(DosSharing, TwoOpensInOneProgramFollowTheSameRules) {
    Spit("VDR1.DAT", "data");
    Handle h = -1;
    ASSERT_EQ(Open("VDR1.DAT", kReadWrite | kDenyWrite, &h), kOk);
    EXPECT_EQ(TryOpen("VDR1.DAT", kWrite | kDenyNone), kAccessDenied);
    EXPECT_EQ(TryOpen("VDR1.DAT", kRead | kDenyNone), kOk);
    ASSERT_EQ(Close(h), kOk);
    EXPECT_EQ(TryOpen("VDR1.DAT", kWrite | kDenyNone), kOk);
    EXPECT_EQ(Delete("VDR1.DAT"), kOk);
}

// A program killed while it holds files it alone may write, read through their
// mappings, leaves them free to the next program the moment its end is
// reported: a copy started at once after it must not find them still taken.
// The program's memory (its mappings with it) may be torn down by the kernel
// after that report, late: threads started just before the kill make that
// likely, as a program's sync threads do.
TEST_F(DosSharing, AKilledProgramsFilesAreFreeOnceItsEndIsReported) {
    struct MappedReadsOn {
        const bool was = detail::MappedReads();
        MappedReadsOn() { detail::SetMappedReads(true); }
        ~MappedReadsOn() { detail::SetMappedReads(was); }
    } mapped;
    const std::vector<std::string> names = {"F1.DAT", "F2.DAT", "F3.DAT"};
    for (const std::string& n : names) Spit(n, std::string(8192, 'x'));
    for (int trial = 0; trial < 20; ++trial) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (const std::string& n : names) {
                Handle h = -1;
                char bytes[16];
                std::size_t done = 0;
                if (Open(n, kReadWrite | kDenyWrite, &h) != kOk ||
                    Read(h, bytes, sizeof bytes, &done) != kOk || done != sizeof bytes)
                    ::_exit(1);
            }
            if (detail::FilesMapped() != names.size()) ::_exit(2);
            for (int i = 0; i < 16; ++i) std::thread([] { ::pause(); }).detach();
            ::kill(::getpid(), SIGKILL);
            ::pause();
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed with " << WEXITSTATUS(status);
        for (const std::string& n : names)
            ASSERT_EQ(TryOpen(n, kReadWrite | kDenyWrite), kOk) << n << " in trial " << trial;
    }
}

}  // namespace
}  // namespace vdr::dos
