// The stop prompt: its window and texts, the keys that quit or continue, the
// beep for every other key, option C, Ctrl-Break while it shows, the break check
// and the stop statement's text.
#include "runtime/stop_prompt.h"
#include "runtime/engine_states.h"

#include <gtest/gtest.h>

#include "prompt_fixture.h"

#include <memory>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "platform/headless.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "runtime/halt.h"
#include "runtime/runtime_state.h"
#include "screen/display.h"
#include "screen/idle_blanking.h"
#include "screen/key_wait.h"
#include "support/keystrokes.h"

namespace vdr::runtime {
namespace {

using testing::Starved;

using vdr::testing::Key;

class StopPromptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless_ = testing::UsePromptScreen();
        screen::SetBeepWaiter([](int) {});
        for (int r = 0; r < video::kRows; ++r)
            for (int c = 0; c < video::kCols; ++c) video::Screen().Set(r, c, {'.', 0x07});
    }
    void TearDown() override { platform::SetBackend(nullptr); }

    EngineStates fresh_;

    void Feed(std::initializer_list<const char*> names) {
        headless_->Feed(vdr::testing::Keys(names));
    }
    // The exit code of a halt, or -1 when the prompt returned.
    static int Outcome(std::string_view text) {
        try {
            StopPrompt(text);
        } catch (const HaltRequest& h) {
            return h.exit_code;
        }
        return -1;
    }
    static std::string Row(int row) { return screen::ReadChars(row, 1, 80); }

    platform::HeadlessBackend* headless_ = nullptr;
};

TEST_F(StopPromptTest, KeysThatQuitOrContinue) {
    struct Case {
        const char* key;
        int outcome;  // exit code, or -1: the program continues
    } cases[] = {
        {"Esc", 0}, {"Ctrl+Esc", 0}, {"Ctrl+Q", 0}, {"Enter", -1}, {"Ctrl+Enter", -1},
    };
    for (const Case& c : cases) {
        State().error_code = 35;
        const auto before = video::Screen().Cells();
        Feed({c.key});
        EXPECT_EQ(Outcome("'DONE'"), c.outcome) << c.key;
        // Quitting leaves the halt reason as it was; the box is gone either way.
        EXPECT_EQ(State().error_code, 35) << c.key;
        EXPECT_EQ(video::Screen().Cells(), before) << c.key;
        EXPECT_TRUE(screen::NormalProgramMode()) << c.key;
        EXPECT_EQ(headless_->Beeps(), 0) << c.key;
    }
}

TEST_F(StopPromptTest, OtherKeysBeepAndAreIgnoredWithoutAlertRanges) {
    // An alert range over 'x' would turn it into Enter in normal program mode;
    // the prompt leaves that mode, so 'x' only beeps.
    screen::AddAlertKeys('a', 'z');
    Feed({"x", "Tab", "F2", "Alt+X", "Enter"});
    EXPECT_EQ(Outcome("Ctrl-Break"), -1);
    EXPECT_EQ(headless_->Beeps(), 4);
    EXPECT_TRUE(screen::NormalProgramMode());
    EXPECT_FALSE(screen::AlertFlag());
}

TEST_F(StopPromptTest, WindowShowsTitleTheCutTextAndThePrompt) {
    const std::string text(60, 'M');
    std::vector<std::string> rows;
    headless_->SetOnStarved([&] {
        for (int row = 10; row <= 17; ++row) rows.push_back(Row(row));
        Feed({"Enter"});
    });
    EXPECT_EQ(Outcome(text), -1);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(static_cast<unsigned char>(rows[0][15]), 0xC9);  // frame at row 10, column 16
    EXPECT_EQ(static_cast<unsigned char>(rows[6][64]), 0xBC);  // row 16, column 65
    EXPECT_NE(rows[1].find("Program Stop  Version 2.1 Release 2107"), std::string::npos);
    // 46 of the 60 characters, at 18 + (46 - 46 + 1) / 2 = column 18.
    EXPECT_EQ(rows[3].substr(17, 47), std::string(46, 'M') + " ");
    EXPECT_EQ(rows[5].substr(18, 44), "Press Esc to quit program, Enter to continue");
    // A short text is centred: "'X'" at 18 + (46 - 3 + 1) / 2 = column 40.
    rows.clear();
    EXPECT_EQ(Outcome("'X'"), -1);
    EXPECT_EQ(rows[3].substr(39, 3), "'X'");
}

TEST_F(StopPromptTest, IdleScreenBlanksWhileThePromptWaitsAndTheWakingKeyIsSwallowed) {
    screen::ResetIdleBlanking();
    screen::SetBlankTime(1);
    headless_->SetOnStarved([&] {
        if (!screen::Blanked()) return;  // real clock ticks pass meanwhile
        headless_->Feed({Key("x"), Key("Enter")});
    });
    EXPECT_EQ(Outcome("'WAIT'"), -1);
    EXPECT_FALSE(screen::Blanked());
    EXPECT_EQ(headless_->Beeps(), 0);  // the x only woke the screen
}

TEST(StopPromptLine, CutToFortySixThenTrimmed) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string(60, 'a'), std::string(46, 'a')},
        {"   lead", "lead"},
        {"trail \t\r\n\b", "trail"},
        {"\tx", "\tx"},                                          // only blanks go from the front
        {std::string(44, 'b') + "   zz", std::string(44, 'b')},  // the cut leaves blanks
        {"", ""},
        {"      ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StopPromptLine(c.in), c.out) << c.in;
}

TEST_F(StopPromptTest, OptionCContinuesWithoutShowingAnything) {
    State().settings.continue_without_prompt = true;
    const auto before = video::Screen().Cells();
    kbd::Keys().PushBreak();
    EXPECT_EQ(Outcome("'STOP'"), -1);  // no key is read: a wait would throw
    BreakCheck();
    EXPECT_FALSE(kbd::Keys().BreakFlag());
    EXPECT_EQ(video::Screen().Cells(), before);
}

TEST_F(StopPromptTest, CtrlBreakWhileShownEndsWithReasonSeventy) {
    State().error_code = 0;
    video::Screen().SetDisplayOn(true);
    headless_->SetOnStarved([&] {
        video::Screen().SetDisplayOn(false);
        headless_->FeedBreak();
    });
    EXPECT_EQ(Outcome("'STOP'"), 0);
    EXPECT_EQ(State().error_code, kHaltControlBreak);
    EXPECT_TRUE(video::Screen().DisplayOn());
}

TEST_F(StopPromptTest, BreakCheckShowsCtrlBreakOnlyWhenTheFlagIsSet) {
    BreakCheck();  // flag clear: nothing shown, no key read
    kbd::Keys().SetBreakFlag(true);
    video::Screen().SetDisplayOn(false);
    std::string shown;
    headless_->SetOnStarved([&] {
        shown = Row(13);
        Feed({"Enter"});
    });
    BreakCheck();
    EXPECT_FALSE(kbd::Keys().BreakFlag());
    EXPECT_TRUE(video::Screen().DisplayOn());
    EXPECT_EQ(shown.substr(35, 10), "Ctrl-Break");  // 18 + (46 - 10 + 1) / 2 = 36
}

TEST_F(StopPromptTest, CtrlBreakOnABlankedScreenWakesItSoTheFirstKeyCounts) {
    screen::ResetIdleBlanking();
    screen::SetBlankTime(1000);
    screen::BlankNow();
    ASSERT_TRUE(screen::Blanked());
    kbd::Keys().SetBreakFlag(true);
    Feed({"Enter"});
    BreakCheck();  // a swallowed Enter would leave the prompt waiting: Starved
    EXPECT_FALSE(screen::Blanked());
    EXPECT_TRUE(video::Screen().DisplayOn());
}

TEST(StopText, QuotesOrNoReason) {
    EXPECT_EQ(StopText(std::nullopt), "NO REASON GIVEN");
    EXPECT_EQ(StopText(std::string("DONE")), "'DONE'");
    EXPECT_EQ(StopText(std::string(251, 'a')), "'" + std::string(251, 'a') + "'");
    EXPECT_EQ(StopText(std::string(252, 'a')), std::string(252, 'a'));
}

}  // namespace
}  // namespace vdr::runtime
