// The fatal error report: the DOS text rules, the report text, the halt window's
// scrolling, wrapping, paging and kept text area, and a whole run that ends on a
// fatal error (window, exit pause, dump, exit code and halt reason).
#include "runtime/halt_window.h"
#include "runtime/engine_states.h"

#include <cmath>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "prompt_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "runtime/math_error.h"
#include "runtime/runtime_state.h"
#include "runtime/start_up.h"
#include "screen/display.h"
#include "screen/key_wait.h"

namespace vdr::runtime {
namespace {

using testing::Starved;

class HaltWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless_ = testing::UsePromptScreen();
        TheHaltWindow().Reset();
        clock::SetFixed({2026, 12, 20, 0}, {16, 5, 0, 0});
    }
    void TearDown() override {
        clock::UseSystem();
        platform::SetBackend(nullptr);
    }

    EngineStates fresh_;

    // Every cell 'w' on 0x17, so the window's own cells stand out.
    static void Wallpaper() {
        for (int r = 0; r < video::kRows; ++r)
            for (int c = 0; c < video::kCols; ++c) video::Screen().Set(r, c, {'w', 0x17});
    }
    static std::string Row(int row) { return screen::ReadChars(row, 1, 80); }
    // The kept area row without its trailing blanks.
    static std::string Kept(int row) {
        std::string s = TheHaltWindow().AreaRow(row);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    void FeedKey(char c) { headless_->Feed({kbd::Keystroke{static_cast<std::uint16_t>(c), 0}}); }

    platform::HeadlessBackend* headless_ = nullptr;
};

TEST(DosTextRules, ChooseNumberAndText) {
    constexpr int kDos330 = 3 * 256 + 30;
    constexpr int kDos210 = 2 * 256 + 10;
    struct Case {
        int dos, number, version, extended;
        int shown;
        const char* text;
    } cases[] = {
        {5, 35, kDos330, 32, 32, "SHARING VIOLATION"},  // sharing behind ACCESS DENIED
        {5, 5, kDos330, 32, 32, "SHARING VIOLATION"},   // the sharing rule comes first
        {5, 35, kDos210, 32, 5, "ACCESS DENIED"},       // no extended error before DOS 3
        {5, 35, kDos330, 5, 5, "ACCESS DENIED"},
        {2, 2, kDos330, 2, 0, ""},   // equal to the number shown
        {0, 35, kDos330, 0, 0, ""},  // no DOS error at all
        {18, 36, kDos330, 18, 18, "NO MORE FILES"},
        {19, 36, kDos330, 19, 19, "UNKNOWN DOS ERROR"},
        {32, 36, kDos330, 32, 32, "UNKNOWN DOS ERROR"},  // 32 without the 5 before it
        {-1, 36, kDos330, 0, -1, "UNKNOWN DOS ERROR"},
    };
    for (const Case& c : cases) {
        const ShownDosError shown = ChooseDosText(c.dos, c.number, c.version, c.extended);
        EXPECT_EQ(shown.number, c.shown) << c.dos << "/" << c.number;
        EXPECT_EQ(shown.text, c.text) << c.dos << "/" << c.number;
    }
}

TEST(ReportText, FormatAndMessageOfEachRange) {
    const std::string date = "12/20/26", time = " 4:05 PM";
    EXPECT_EQ(ReportText(RuntimeError(35), date, time, {0, ""}),
              "VORTAIN Version 2.1 Release 2107 12/20/26  4:05 PM\r\n"
              "\r\n"
              "ERROR CODE:35 RECORD NOT FOUND\r\n"
              "DOS ERROR :0 \r\n");
    struct Case {
        int number;
        const char* line;
    } cases[] = {
        {1011, "ERROR CODE:1011 ** INTERNAL ERROR **\r\n"},
        {73, "ERROR CODE:73 ** INTERNAL ERROR **\r\n"},
        {999, "ERROR CODE:999 \r\n"},  // its text buffer stays empty
        {72, "ERROR CODE:72 RUN TIME HALT\r\n"},
        {52, "ERROR CODE:52  HAS COMPILE ERRORS\r\n"},
    };
    for (const Case& c : cases) {
        const std::string text =
            ReportText(RuntimeError(c.number, "VDR1.DAT"), date, time, {5, "ACCESS DENIED"});
        EXPECT_NE(
            text.find("\r\nVDR1.DAT\r\n" + std::string(c.line) + "DOS ERROR :5 ACCESS DENIED\r\n"),
            std::string::npos)
            << text;
    }
}

TEST_F(HaltWindowTest, ReportUsesTheClockAndTheErrorsOwnDosNumber) {
    const std::string text = BuildReportText(RuntimeError(2, "NOTES.MEM", 2));
    // The year shows as year - 1900, as the report has always written it.
    EXPECT_EQ(text,
              "VORTAIN Version 2.1 Release 2107 12/20/26  4:05 PM\r\nNOTES.MEM\r\n"
              "ERROR CODE:2 FILE NOT FOUND\r\nDOS ERROR :0 \r\n");
    State().dos_error = 3;
    EXPECT_NE(BuildReportText(RuntimeError(36)).find("DOS ERROR :3 PATH NOT FOUND"),
              std::string::npos);
}

TEST_F(HaltWindowTest, ShowsScrollsKeepsTheAreaAndRestoresTheScreen) {
    Wallpaper();
    const auto before = video::Screen().Cells();
    TheHaltWindow().Show("first\r\nsecond\r\nthird", /*paged=*/true);
    // The window is closed again and the screen is as it was.
    EXPECT_EQ(video::Screen().Cells(), before);
    // Two whole lines scrolled up; the unfinished third stands on the last row.
    EXPECT_EQ(Kept(5), "first");
    EXPECT_EQ(Kept(6), "second");
    EXPECT_EQ(Kept(7), "third");
    EXPECT_EQ(TheHaltWindow().Column(), 12 + 5);
    EXPECT_EQ(TheHaltWindow().LineCount(), 2);
    // The next report continues on that line.
    TheHaltWindow().Show(" and more\r\n", true);
    EXPECT_EQ(Kept(6), "third and more");
    EXPECT_EQ(Kept(7), "");
    EXPECT_EQ(TheHaltWindow().Column(), 12);
    // The kept area carries the message colour.
    EXPECT_EQ(TheHaltWindow().Area()[0].attr, 0x4F);
}

TEST_F(HaltWindowTest, LongLinesBreakBeforeTheCharacterThatWouldPassColumn70) {
    const std::string line(70, 'x');
    TheHaltWindow().Show(line + "\r\n", true);
    // 59 characters fill the area's width; the rest went up with the line end.
    EXPECT_EQ(Kept(5), std::string(59, 'x'));
    EXPECT_EQ(Kept(6), std::string(11, 'x'));
    EXPECT_EQ(Kept(7), "");
    EXPECT_EQ(TheHaltWindow().AreaRow(7).size(), 59u);
    EXPECT_EQ(TheHaltWindow().LineCount(), 2);
    // A continuing line breaks where the area ends, not 59 characters on.
    TheHaltWindow().Reset();
    TheHaltWindow().Show(std::string(50, 'a'), true);
    TheHaltWindow().Show(std::string(20, 'b'), true);
    EXPECT_EQ(Kept(6), std::string(50, 'a') + std::string(9, 'b'));
    EXPECT_EQ(Kept(7), std::string(11, 'b'));
}

TEST_F(HaltWindowTest, PausesAfterEveryEighthLineOnlyWhenPaging) {
    std::string text;
    for (int i = 1; i <= 10; ++i) text += "line " + std::to_string(i) + "\r\n";

    // Paging on: one pause, showing the window with eight lines and the prompt.
    std::vector<std::string> seen;
    headless_->SetOnStarved([&] {
        for (int row = 8; row <= 19; ++row) seen.push_back(Row(row));
        FeedKey(' ');
    });
    TheHaltWindow().Show(text, true);
    ASSERT_EQ(seen.size(), 12u);
    EXPECT_NE(seen[1].find("Program Halt"), std::string::npos);
    EXPECT_EQ(seen[1].find("Program Halt"), 35u);  // column 36
    // Every ended line scrolls: at the pause line 8 stands on row 16, line 2 on
    // row 10, and row 17 is the blank line the next one will be written on.
    EXPECT_EQ(seen[2].substr(11, 6), "line 2");
    EXPECT_EQ(seen[8].substr(11, 6), "line 8");
    EXPECT_EQ(seen[9].substr(11, 59), std::string(59, ' '));
    EXPECT_EQ(seen[10].substr(28, 25), "Press any key to continue");
    // Lines 9 and 10 came after the pause: the exit will show them.
    EXPECT_TRUE(TheHaltWindow().WrittenSincePause());
    EXPECT_EQ(Kept(6), "line 10");

    // Paging off: no key is awaited at all (a wait would throw Starved).
    TheHaltWindow().Reset();
    headless_->SetOnStarved([] { throw Starved{}; });
    EXPECT_NO_THROW(TheHaltWindow().Show(text, false));
    EXPECT_TRUE(TheHaltWindow().WrittenSincePause());
}

TEST_F(HaltWindowTest, ExitShowingPausesOnlyAfterUnshownText) {
    // Nothing written: no window, no wait.
    EXPECT_NO_THROW(TheHaltWindow().ShowAtExit());
    TheHaltWindow().Show("ERROR CODE:35 RECORD NOT FOUND\r\n", true);
    Wallpaper();
    const auto before = video::Screen().Cells();
    std::string prompt_row, text_row;
    headless_->SetOnStarved([&] {
        prompt_row = Row(18);
        text_row = Row(16);
        FeedKey('x');
    });
    TheHaltWindow().ShowAtExit();
    EXPECT_EQ(prompt_row.substr(28, 25), "Press any key to continue");
    EXPECT_EQ(text_row.substr(11, 30), "ERROR CODE:35 RECORD NOT FOUND");
    EXPECT_EQ(video::Screen().Cells(), before);
    EXPECT_FALSE(TheHaltWindow().WrittenSincePause());
    // Shown once: a second exit showing waits for nothing.
    headless_->SetOnStarved([] { throw Starved{}; });
    EXPECT_NO_THROW(TheHaltWindow().ShowAtExit());
}

TEST_F(HaltWindowTest, CtrlBreakEndsAPauseLikeAKey) {
    TheHaltWindow().Show("x\r\n", true);
    headless_->SetOnStarved([&] { headless_->FeedBreak(); });
    TheHaltWindow().ShowAtExit();
    EXPECT_FALSE(kbd::Keys().BreakFlag());
}

// Math library failures: error 26 under option M, a quiet 0.0 otherwise; results
// the library can give pass unchanged.
TEST(MathErrorHook, OptionMDecidesBetweenErrorAndZero) {
    ResetState();
    struct Case {
        const char* what;
        double (*compute)();
        bool fails;
    } cases[] = {
        {"log(-1)", [] { return CheckedLog(-1.0); }, true},
        {"log(0)", [] { return CheckedLog(0.0); }, true},
        {"log10(-5)", [] { return CheckedLog10(-5.0); }, true},
        {"exp(1000)", [] { return CheckedExp(1000.0); }, true},
        {"pow(-8, 1/3)", [] { return CheckedPow(-8.0, 1.0 / 3.0); }, true},
        {"pow(0, -1)", [] { return CheckedPow(0.0, -1.0); }, true},
        {"pow(10, 400)", [] { return CheckedPow(10.0, 400.0); }, true},
        {"exp(1)", [] { return CheckedExp(1.0); }, false},
        {"exp(-1000)", [] { return CheckedExp(-1000.0); }, false},  // underflow to 0 is fine
        {"pow(2, 10)", [] { return CheckedPow(2.0, 10.0); }, false},
        {"log(e)", [] { return CheckedLog(std::exp(1.0)); }, false},
    };
    for (const Case& c : cases) {
        State().settings.math_errors = false;
        const double quiet = c.compute();
        if (c.fails) {
            EXPECT_EQ(quiet, 0.0) << c.what;
            State().settings.math_errors = true;
            try {
                c.compute();
                ADD_FAILURE() << c.what << " did not raise";
            } catch (const RuntimeError& e) {
                EXPECT_EQ(e.Number(), kErrFloatingPoint) << c.what;
            }
        } else {
            EXPECT_TRUE(std::isfinite(quiet)) << c.what;
            State().settings.math_errors = true;
            EXPECT_EQ(c.compute(), quiet) << c.what;
        }
    }
    ResetState();
}

// A whole run in a scratch directory: the main module fails with an internal
// error; the window shows it, the exit pause waits for a key, the dump gets the
// entry, and the run ends with 255 and halt reason 72.
class FatalRunTest : public HaltWindowTest {
  protected:
    void SetUp() override {
        HaltWindowTest::SetUp();
        char templ[] = "/tmp/vdr-halt-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir_ = templ;
        ASSERT_EQ(::getcwd(old_, sizeof old_), old_);
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(::chdir(old_), 0);
        std::system(("rm -rf " + dir_).c_str());
        HaltWindowTest::TearDown();
    }
    static std::string ReadFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string dir_;
    char old_[4096] = {};
};

TEST_F(FatalRunTest, InternalErrorIsShownDumpedAndEndsWith255) {
    std::string during;
    int pauses = 0;
    headless_->SetOnStarved([&] {
        ++pauses;
        during = Row(12) + Row(13) + Row(14) + Row(15) + Row(16) + Row(17);
        FeedKey('\r');
    });
    const int code = StartUp({}, [] { throw RuntimeError(1011); });
    EXPECT_EQ(code, 255);
    EXPECT_EQ(State().error_code, kHaltRunTime);
    EXPECT_EQ(pauses, 1);  // the exit's pause
    EXPECT_NE(during.find("ERROR CODE:1011 ** INTERNAL ERROR **"), std::string::npos);
    const std::string dump = ReadFile("VORTAIN.DMP");
    EXPECT_EQ(dump.rfind("VORTAIN Version 2.1 Release 2107 12/20/26  4:05 PM\r\n\r\n"
                         "ERROR CODE:1011 ** INTERNAL ERROR **\r\nDOS ERROR :0 \r\n"
                         "COMPUTER  :PC-AT 80386 8087\r\n",
                         0),
              0u)
        << dump;
    EXPECT_EQ(dump.substr(dump.size() - 21), "-------------------\r\n");
}

TEST_F(FatalRunTest, DumpThatCannotBeWrittenChangesNothingElse) {
    // A directory in the dump file's place: neither open nor create can succeed.
    ASSERT_EQ(::mkdir("VORTAIN.DMP", 0755), 0);
    headless_->SetOnStarved([&] { FeedKey('\r'); });
    const int code = StartUp({}, [] { throw RuntimeError(kErrRecordNotFound); });
    EXPECT_EQ(code, 255);
    EXPECT_EQ(State().error_code, kHaltRunTime);
    EXPECT_EQ(Kept(5), "ERROR CODE:35 RECORD NOT FOUND");
}

}  // namespace
}  // namespace vdr::runtime
