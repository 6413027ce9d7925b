// Armed faults and the critical errors they raise: which code the handler sees,
// and that Retry, Fail, Ignore and Abort are obeyed; disk full as short writes;
// the counting of the nth call and actions run at it.
#include <cerrno>
#include <vector>

#include "dos_test_dir.h"

namespace vdr::dos {
namespace {

using testing::DosTest;

class DosFaults : public DosTest {
  protected:
    // Registers a handler that records what it is asked and gives `answers` in turn
    // (the last one from then on).
    void Answer(std::vector<CriticalAction> answers) {
        AnswerCritical([this, answers](const CriticalError& e) {
            seen_.push_back(e);
            return answers[std::min(seen_.size(), answers.size()) - 1];
        });
    }
    std::vector<CriticalError> seen_;
};

TEST_F(DosFaults, WriteFailuresRaiseTheirCriticalErrorAndObeyTheAnswer) {
    struct Case {
        const char* what;
        int err;
        std::vector<CriticalAction> answers;  // empty: no handler
        int result;
        int extended;
        int code;  // seen by the handler
        const char* contents;
    };
    using A = CriticalAction;
    const Case cases[] = {
        {"EIO, failed", EIO, {A::kFail}, 12, 31, 12, "old"},
        {"EIO, no handler", EIO, {}, 12, 31, -1, "old"},
        {"EIO, retried", EIO, {A::kRetry}, kOk, 0, 12, "new"},
        {"EIO, ignored", EIO, {A::kIgnore}, kOk, 0, 12, "old"},
        {"EROFS, failed", EROFS, {A::kFail}, kAccessDenied, 19, 0, "old"},
        {"EROFS, retried", EROFS, {A::kRetry}, kOk, 0, 0, "new"},
        {"EROFS, ignored", EROFS, {A::kIgnore}, kOk, 0, 0, "old"},
        {"EACCES is no critical error", EACCES, {A::kRetry}, kAccessDenied, 5, -1, "old"},
    };
    for (const Case& c : cases) {
        seen_.clear();
        Spit("A.DAT", "old");
        Handle h = -1;
        ASSERT_EQ(Open("A.DAT", kReadWrite | kDenyWrite, &h), kOk);
        if (c.answers.empty()) {
            NoCriticalAnswer();
        } else {
            Answer(c.answers);
        }
        faults::FailNth(faults::Op::kWrite, "A.DAT", 1, c.err);
        std::size_t done = 99;
        EXPECT_EQ(Write(h, "new", 3, &done), c.result) << c.what;
        if (c.result != kOk) {
            EXPECT_EQ(ExtendedError(), c.extended) << c.what;
        } else {
            EXPECT_EQ(done, 3u) << c.what;
        }
        Close(h);
        EXPECT_EQ(Slurp("A.DAT"), c.contents) << c.what;
        if (c.code < 0) {
            EXPECT_TRUE(seen_.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(seen_.size(), 1u) << c.what;
        EXPECT_EQ(seen_[0].code, c.code) << c.what;
        EXPECT_TRUE(seen_[0].writing);
        EXPECT_FALSE(seen_[0].character_device);
        EXPECT_EQ(seen_[0].drive, 'C');
    }
}

TEST_F(DosFaults, ReadOnlyDiskAtCreateAndOpen) {
    // Creating on a write-protected disk is a critical error ...
    Answer({CriticalAction::kRetry, CriticalAction::kFail});
    faults::FailNth(faults::Op::kOpen, "NEW.DAT", 1, EROFS);
    faults::FailNth(faults::Op::kOpen, "NEW.DAT", 2, EROFS);  // the retry fails too
    Handle h = -1;
    EXPECT_EQ(Create("NEW.DAT", &h), kAccessDenied);
    EXPECT_EQ(h, -1);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1].code, 0);
    EXPECT_TRUE(seen_[1].writing);

    // ... which an Ignore cannot turn into a handle ...
    seen_.clear();
    Answer({CriticalAction::kIgnore});
    faults::FailNth(faults::Op::kOpen, "NEW.DAT", 1, EROFS);
    EXPECT_EQ(Create("NEW.DAT", &h), kAccessDenied);
    EXPECT_EQ(seen_.size(), 1u);
    EXPECT_FALSE(Exists("NEW.DAT"));

    // ... while opening an existing file for writing there is only refused, so
    // that the caller can fall back to reading.
    seen_.clear();
    Spit("OLD.DAT", "x");
    faults::FailNth(faults::Op::kOpen, "OLD.DAT", 1, EROFS);
    EXPECT_EQ(Open("OLD.DAT", kReadWrite | kDenyWrite, &h), kAccessDenied);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(Open("OLD.DAT", kRead | kDenyWrite, &h), kOk);
}

TEST_F(DosFaults, ReadAndSeekFailures) {
    Spit("A.DAT", "abc");
    Handle h = -1;
    ASSERT_EQ(Open("A.DAT", kRead, &h), kOk);
    Answer({CriticalAction::kRetry});
    faults::FailNth(faults::Op::kRead, "A.DAT", 1, EIO);
    char buf[3];
    std::size_t done = 0;
    EXPECT_EQ(Read(h, buf, 3, &done), kOk);
    EXPECT_EQ(std::string(buf, done), "abc");
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].code, 12);
    EXPECT_FALSE(seen_[0].writing);

    NoCriticalAnswer();
    faults::FailNth(faults::Op::kSeek, "A.DAT", 1, EIO);
    std::uint32_t pos = 0;
    EXPECT_EQ(Seek(h, 0, Whence::kStart, &pos), 12);
    faults::FailNth(faults::Op::kRead, "A.DAT", 1, EBADF);
    EXPECT_EQ(Read(h, buf, 1, &done), kInvalidHandle);
}

TEST_F(DosFaults, FullDiskGivesShortWritesNotErrors) {
    Handle h = -1;
    ASSERT_EQ(Create("A.DAT", &h), kOk);
    Answer({CriticalAction::kFail});
    faults::DiskFullAfter(5);
    std::size_t done = 0;
    EXPECT_EQ(Write(h, "0123456789", 10, &done), kOk);
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(Write(h, "abc", 3, &done), kOk);
    EXPECT_EQ(done, 0u);
    // Devices are not on the disk.
    Handle n = -1;
    ASSERT_EQ(Open("NUL", kWrite, &n), kOk);
    EXPECT_EQ(Write(n, "abc", 3, &done), kOk);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(Slurp("A.DAT"), "01234");

    // A kernel's own "no space" is the same short write.
    faults::Clear();
    faults::FailNth(faults::Op::kWrite, "A.DAT", 1, ENOSPC);
    EXPECT_EQ(Write(h, "abc", 3, &done), kOk);
    EXPECT_EQ(done, 0u);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(Write(h, "abc", 3, &done), kOk);
    EXPECT_EQ(done, 3u);
}

TEST_F(DosFaults, NthCallOfTheMatchingFileOnly) {
    Spit("A.DAT", "aaaa");
    Spit("B.DAT", "bbbb");
    Handle a = -1, b = -1;
    ASSERT_EQ(Open("A.DAT", kRead, &a), kOk);
    ASSERT_EQ(Open("b.dat", kRead, &b), kOk);  // matched by the name as given
    faults::FailNth(faults::Op::kRead, "b.dat", 3, EBADF);
    char c;
    std::size_t done = 0;
    EXPECT_EQ(Read(b, &c, 1, &done), kOk);
    EXPECT_EQ(Read(a, &c, 1, &done), kOk);  // another file: not counted
    EXPECT_EQ(Read(b, &c, 1, &done), kOk);
    EXPECT_EQ(Read(b, &c, 1, &done), kInvalidHandle);
    EXPECT_EQ(Read(b, &c, 1, &done), kOk);  // spent

    // An empty suffix matches every file; the action runs before the call.
    std::string seen_size;
    Handle w = -1;
    ASSERT_EQ(Create("C.DAT", &w), kOk);
    faults::OnNth(faults::Op::kWrite, "", 2, [&] { seen_size = Slurp("C.DAT"); });
    ASSERT_EQ(Write(w, "1", 1, &done), kOk);
    ASSERT_EQ(Write(w, "2", 1, &done), kOk);
    EXPECT_EQ(seen_size, "1");
}

TEST_F(DosFaults, AbortEndsTheProgramWithExitCodeZero) {
    Handle h = -1;
    ASSERT_EQ(Create("A.DAT", &h), kOk);
    EXPECT_EXIT(
        {
            AnswerCritical([](const CriticalError&) { return CriticalAction::kAbort; });
            faults::FailNth(faults::Op::kWrite, "A.DAT", 1, EIO);
            std::size_t done = 0;
            Write(h, "x", 1, &done);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vdr::dos
