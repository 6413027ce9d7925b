// The critical-error window: its texts for disks, block devices and printers
// (with the PRN name rule), the choices offered, the keys accepted and refused,
// the screen given back, and the answers the DOS layer obeys, through real
// faults: a printer whose command cannot run and a write-protected disk.
#include "runtime/critical_error.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "prompt_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/language_block.h"
#include "core/runtime_error.h"
#include "platform/dos.h"
#include "platform/fault_injection.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "runtime/engine_states.h"
#include "runtime/halt.h"
#include "runtime/runtime_state.h"
#include "runtime/start_up.h"
#include "screen/display.h"
#include "screen/idle_blanking.h"
#include "screen/key_wait.h"

namespace vdr::runtime {
namespace {

using testing::Starved;

TEST(CriticalErrorText, LinesAndChoicesPerKindOfFault) {
    const LanguageBlock& lb = Language();
    struct Case {
        CriticalKind kind;
        int code;
        bool writing;
        const char* device;
        const char* line1;
        const char* line2;
        bool fail_and_ignore;
    } cases[] = {
        {CriticalKind::kDisk, 0, true, "", "Error on disk C: during write",
         "Write to write protected disk", false},
        {CriticalKind::kDisk, 2, false, "", "Error on disk C: during read", "Device not ready",
         false},
        {CriticalKind::kDisk, 4, false, "", "Error on disk C: during read", "CRC data error",
         false},
        {CriticalKind::kDisk, 8, true, "", "Error on disk C: during write", "Sector not found",
         false},
        {CriticalKind::kDisk, 12, true, "", "Error on disk C: during write", "General failure",
         false},
        // PRN is named by the first 8 characters of "Printer off-line".
        {CriticalKind::kCharacterDevice, 2, true, "PRN", "Error on Printer", "Printer off-line",
         true},
        {CriticalKind::kCharacterDevice, 12, true, "PRN     ", "Error on Printer",
         "Printer off-line", true},
        {CriticalKind::kCharacterDevice, 9, true, "LPT1", "Error on LPT1", "Printer out of paper",
         true},
        {CriticalKind::kCharacterDevice, 0, true, "COM1", "Error on COM1",
         "Write to write protected disk", true},
        {CriticalKind::kCharacterDevice, 2, true, "PRINTERXYZ", "Error on PRINTERX",
         "Printer off-line", true},
    };
    for (const Case& c : cases) {
        const CriticalErrorLines lines =
            CriticalErrorText(c.kind, c.code, 'C', c.writing, c.device, lb);
        EXPECT_EQ(lines.line1, c.line1) << c.device << c.code;
        EXPECT_EQ(lines.line2, c.line2) << c.device << c.code;
        EXPECT_EQ(lines.fail_and_ignore, c.fail_and_ignore) << c.device << c.code;
    }
    const CriticalErrorLines fat =
        CriticalErrorText(CriticalKind::kAllocationTable, 12, 'C', true, "", lb);
    EXPECT_EQ(fat.allocation1, "File allocation table");
    EXPECT_EQ(fat.allocation2, "Memory image corrupt");
    EXPECT_FALSE(fat.fail_and_ignore);
}

class CriticalErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless_ = testing::UsePromptScreen();
        screen::SetBeepWaiter([](int) {});
        for (int r = 0; r < video::kRows; ++r)
            for (int c = 0; c < video::kCols; ++c) video::Screen().Set(r, c, {':', 0x1E});
        video::Screen().SetCursorPosition(3, 4);
        video::Screen().SetCursorShape(0x2F00);
        // A fresh run: not ending, no Abort chosen yet.
        window_.emplace();
    }
    void TearDown() override {
        window_.reset();
        dos::faults::Clear();
        platform::SetBackend(nullptr);
    }

    EngineStates fresh_;

    // Feeds the keys one by one; the rows 7-16 as shown when the first is taken.
    void Answer(const std::string& keys) {
        std::vector<kbd::Keystroke> strokes;
        for (char c : keys) strokes.push_back({static_cast<std::uint16_t>(c), 0});
        shown_.clear();
        headless_->SetOnStarved([this, strokes] {
            if (shown_.empty()) {
                for (int row = 7; row <= 16; ++row) shown_.push_back(screen::ReadChars(row, 1, 80));
                blink_ = screen::ReadColour(11, 31);
                headless_->Feed(strokes);
            } else {
                throw Starved{};
            }
        });
    }
    std::string Shown(int row) const { return shown_.at(row - 7); }

    platform::HeadlessBackend* headless_ = nullptr;
    std::optional<CriticalErrorWindow> window_;
    std::vector<std::string> shown_;
    std::uint8_t blink_ = 0;
};

TEST_F(CriticalErrorTest, DiskErrorOffersRetryAndAbortOnlyAndGivesTheScreenBack) {
    const auto before = video::Screen().Cells();
    dos::CriticalError e;
    e.code = 0;
    e.writing = true;
    e.drive = 'C';
    Answer("fIx\rr");
    EXPECT_EQ(CriticalErrorHandler(e), dos::CriticalAction::kRetry);
    EXPECT_EQ(headless_->Beeps(), 4);  // F, I, x and Enter refused
    ASSERT_EQ(shown_.size(), 10u);
    EXPECT_EQ(static_cast<unsigned char>(Shown(7)[11]), 0xC9);   // box at row 7, column 12
    EXPECT_EQ(static_cast<unsigned char>(Shown(15)[64]), 0xBC);  // 9 rows by 54 columns
    EXPECT_EQ(Shown(9).substr(13, 29), "Error on disk C: during write");
    EXPECT_EQ(Shown(10).substr(13, 29), "Write to write protected disk");
    EXPECT_EQ(Shown(11).substr(13, 7), "Action:");
    EXPECT_EQ(Shown(11).substr(29, 33), "(R)etry  - After correcting error");
    EXPECT_EQ(Shown(12).substr(29, 28), "(A)bort  - End this program!");
    EXPECT_EQ(Shown(13).substr(29, 20), std::string(20, ' '));
    EXPECT_EQ(Shown(14).substr(29, 20), std::string(20, ' '));
    EXPECT_EQ(blink_, 0xCF);  // the R blinks
    // Cells, cursor place and shape as before.
    EXPECT_EQ(video::Screen().Cells(), before);
    EXPECT_EQ(video::Screen().CursorRow(), 3);
    EXPECT_EQ(video::Screen().CursorCol(), 4);
    EXPECT_EQ(video::Screen().CursorShape(), 0x2F00);
}

TEST_F(CriticalErrorTest, PrinterErrorOffersAllFourChoices) {
    dos::CriticalError e;
    e.code = 2;
    e.writing = true;
    e.character_device = true;
    e.device = "PRN";
    struct Case {
        const char* keys;
        dos::CriticalAction action;
    } cases[] = {
        {"f", dos::CriticalAction::kFail},
        {"I", dos::CriticalAction::kIgnore},
        {"qR", dos::CriticalAction::kRetry},
    };
    for (const Case& c : cases) {
        Answer(c.keys);
        EXPECT_EQ(CriticalErrorHandler(e), c.action) << c.keys;
    }
    EXPECT_EQ(headless_->Beeps(), 1);
    EXPECT_EQ(Shown(9).substr(13, 16), "Error on Printer");
    EXPECT_EQ(Shown(10).substr(13, 16), "Printer off-line");
    EXPECT_EQ(Shown(13).substr(29, 34), "(F)ail   - Return error to program");
    EXPECT_EQ(Shown(14).substr(29, 33), "(I)gnore - Error is not important");
}

TEST_F(CriticalErrorTest, AbortEndsTheProgramWithReasonSeventyOneAndExitCodeZero) {
    const auto before = video::Screen().Cells();
    dos::CriticalError e;
    e.code = 2;
    e.drive = 'C';
    Answer("a");
    int exit_code = -1;
    try {
        CriticalErrorHandler(e);
    } catch (const HaltRequest& h) {
        exit_code = h.exit_code;
    }
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(State().error_code, kHaltCriticalAbort);
    EXPECT_EQ(video::Screen().Cells(), before);
    // The files the exit closes may fail again: they are failed without asking
    // (a wait for a key would throw Starved).
    headless_->SetOnStarved([] { throw Starved{}; });
    EXPECT_EQ(CriticalErrorHandler(e), dos::CriticalAction::kFail);
}

TEST_F(CriticalErrorTest, AbortDuringTheExitCleanupFailsTheCallInsteadOfHalting) {
    NoteProgramEnding();
    dos::CriticalError e;
    e.code = 2;
    e.character_device = true;
    e.device = "LPT1";
    Answer("a");
    EXPECT_EQ(CriticalErrorHandler(e), dos::CriticalAction::kFail);
    EXPECT_FALSE(shown_.empty());  // the window was shown all the same
    EXPECT_EQ(State().error_code, kHaltCriticalAbort);
}

TEST_F(CriticalErrorTest, ShownWhileTheDisplayIsOffAndTurnsItBackOff) {
    video::Screen().SetDisplayOn(false);
    kbd::Keys().SetBreakFlag(false);
    bool on_while_shown = false;
    headless_->SetOnStarved([&] {
        on_while_shown = video::Screen().DisplayOn();
        headless_->FeedBreak();  // a Ctrl-Break meanwhile is not acted on
        headless_->Feed({{'r', 0}});
    });
    dos::CriticalError e;
    e.drive = 'C';
    EXPECT_EQ(CriticalErrorHandler(e), dos::CriticalAction::kRetry);
    EXPECT_TRUE(on_while_shown);
    EXPECT_FALSE(video::Screen().DisplayOn());
    EXPECT_FALSE(kbd::Keys().BreakFlag());
}

TEST_F(CriticalErrorTest, BlankedScreenIsWokenAndTheFirstKeyIsTheChoice) {
    screen::ResetIdleBlanking();
    screen::SetBlankTime(1000);
    screen::BlankNow();
    ASSERT_TRUE(screen::Blanked());
    dos::CriticalError e;
    e.drive = 'C';
    Answer("r");  // a swallowed first key would starve the wait
    EXPECT_EQ(CriticalErrorHandler(e), dos::CriticalAction::kRetry);
    EXPECT_FALSE(screen::Blanked());
    EXPECT_TRUE(video::Screen().DisplayOn());
    screen::ResetIdleBlanking();
}

// Real faults through the DOS layer, with the window registered as its handler.
class CriticalFaultTest : public CriticalErrorTest {
  protected:
    void SetUp() override {
        CriticalErrorTest::SetUp();
        char templ[] = "/tmp/vdr-crit-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir_ = templ;
        window_.emplace();
    }
    void TearDown() override {
        ::unsetenv("VDR_LPT1");
        dos::CloseAllFiles();
        std::system(("rm -rf " + dir_).c_str());
        CriticalErrorTest::TearDown();
    }
    std::string dir_;
};

TEST_F(CriticalFaultTest, PrinterWhoseCommandCannotRunIsFailedBackToTheProgram) {
    ::setenv("VDR_LPT1", "|/nonexistent-command-of-the-test", 1);
    dos::Handle h = -1;
    ASSERT_EQ(dos::Open("LPT1", dos::kWrite, &h), dos::kOk);
    Answer("xf");
    std::size_t done = 0;
    const char text[] = "VENDOR LISTING\r\n";
    const int wrote = dos::Write(h, text, sizeof text - 1, &done);
    const int closed = dos::Close(h);
    // The failure reaches the program as an error of one of the two calls.
    EXPECT_TRUE(wrote != dos::kOk || closed != dos::kOk) << wrote << " " << closed;
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(Shown(9).substr(13, 13), "Error on LPT1");
    EXPECT_EQ(Shown(10).substr(13, 16), "Printer off-line");
    EXPECT_EQ(Shown(13).substr(29, 7), "(F)ail ");
    EXPECT_EQ(headless_->Beeps(), 1);
}

TEST_F(CriticalFaultTest, AbortAtAPrinterFaultEndsTheRunWithZeroAndReasonSeventyOne) {
    // The printer command would fail too; the first write already meets a fault,
    // so the handle is still open when the exit closes every file.
    ::setenv("VDR_LPT1", "|/nonexistent-command-of-the-test", 1);
    dos::faults::FailNth(dos::faults::Op::kWrite, "LPT1", 1, EIO);
    int windows = 0;
    std::string line1;
    headless_->SetOnStarved([&] {
        if (windows++ == 0) line1 = screen::ReadChars(9, 14, 13);
        headless_->Feed({{'a', 0}});
    });
    const int code = StartUp({}, [] {
        dos::Handle h = -1;
        ASSERT_EQ(dos::Open("LPT1", dos::kWrite, &h), dos::kOk);
        std::size_t done = 0;
        dos::Write(h, "LABELS\r\n", 8, &done);
        dos::Close(h);
        ADD_FAILURE() << "the run went on after Abort";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(State().error_code, kHaltCriticalAbort);
    EXPECT_EQ(line1, "Error on LPT1");
    // Closing the printer at the exit does not ask again.
    EXPECT_EQ(windows, 1);
}

TEST_F(CriticalFaultTest, PrintJobFailingWhenTheExitClosesItStillAsksAndEndsCleanly) {
    // The program ends normally with its print job still open; the job fails
    // only when the exit cleanup closes the printer. The window shows there, and
    // Abort cannot halt out of the cleanup: it fails the close instead.
    ::setenv("VDR_LPT1", "|/nonexistent-command-of-the-test", 1);
    int windows = 0;
    headless_->SetOnStarved([&] {
        ++windows;
        headless_->Feed({{'A', 0}});
    });
    const int code = StartUp({}, [] {
        dos::Handle h = -1;
        ASSERT_EQ(dos::Open("LPT1", dos::kWrite, &h), dos::kOk);
        std::size_t done = 0;
        ASSERT_EQ(dos::Write(h, "LABELS\r\n", 8, &done), dos::kOk);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(State().error_code, kHaltCriticalAbort);
}

TEST_F(CriticalFaultTest, WriteProtectedDiskRefusesFailAndRetrySucceeds) {
    const std::string path = dir_ + "/VDR1.DAT";
    dos::Handle h = -1;
    ASSERT_EQ(dos::Create(path, &h), dos::kOk);
    dos::faults::FailNth(dos::faults::Op::kWrite, "VDR1.DAT", 1, EROFS);
    Answer("fir");
    std::size_t done = 0;
    EXPECT_EQ(dos::Write(h, "RECORD", 6, &done), dos::kOk);
    EXPECT_EQ(done, 6u);
    EXPECT_EQ(headless_->Beeps(), 2);  // F and I are not offered for a disk
    EXPECT_EQ(Shown(9).substr(13, 29), "Error on disk C: during write");
    EXPECT_EQ(Shown(10).substr(13, 29), "Write to write protected disk");
    EXPECT_EQ(dos::Close(h), dos::kOk);
}

}  // namespace
}  // namespace vdr::runtime
