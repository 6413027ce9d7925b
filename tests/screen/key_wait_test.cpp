// The key wait on the headless back end: ignored keystrokes, the typeahead
// rule, the key that wakes a blanked screen, the help keys, the alert ranges
// and the last key, and the look-ahead of KeyAvailable.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/help_topic.h"
#include "screen/help_viewer.h"
#include "screen/idle_blanking.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"
#include "support/fresh_screen.h"
#include "support/keystrokes.h"

namespace vdr::screen {
namespace {

using vdr::testing::Key;

class KeyWaitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto backend = std::make_unique<platform::HeadlessBackend>();
        headless = backend.get();
        platform::SetBackend(std::move(backend));
        clock::UseSystem();
    }
    void TearDown() override { platform::SetBackend(nullptr); }

    void Feed(std::initializer_list<const char*> names) {
        headless->Feed(vdr::testing::Keys(names));
    }

    vdr::testing::FreshScreenEngine fresh_;
    platform::HeadlessBackend* headless = nullptr;
};

TEST_F(KeyWaitTest, ThrowsAwayIgnoredKeystrokesAndTheEmptyBreakKeystroke) {
    Feed({"Ctrl+keypad -", "Alt+Esc"});
    headless->FeedBreak();
    Feed({"keypad -", "Shift+keypad -", "Esc"});
    EXPECT_EQ(ReadRawKey(), kKeyPadMinus);
    // The break flag stays for the statement layer to find.
    EXPECT_TRUE(kbd::Keys().BreakFlag());
    EXPECT_EQ(LastKeyCode(), kKeyPadMinus);
    EXPECT_EQ(ReadRawKey(), kKeyShiftPadMinus);
    EXPECT_EQ(ReadRawKey(), kKeyEsc);
    EXPECT_EQ(LastKeyCode(), kKeyEsc);
    EXPECT_EQ(headless->Waiting(), 0u);
}

TEST_F(KeyWaitTest, ShiftEscWithTypeaheadIsPlainEsc) {
    kbd::Keyboard& keys = kbd::Keys();
    keys.Push(Key("Shift+Esc"));
    keys.Push(Key("a"));
    keys.Push(Key("Shift+Esc"));
    EXPECT_EQ(ReadRawKey(), kKeyEsc);
    EXPECT_EQ(ReadRawKey(), 'a');
    // The last one waits alone: its shift state is its own.
    EXPECT_EQ(ReadRawKey(), kKeyShiftEsc);
}

TEST_F(KeyWaitTest, EnhancedAndPlainReadsGiveTheSameKeyCodes) {
    for (bool enhanced : {false, true}) {
        kbd::Keys().SetEnhanced(enhanced);
        Feed({"keypad Enter", "Ctrl+keypad Enter", "Up", "Ctrl+PgUp", "keypad /"});
        EXPECT_EQ(ReadRawKey(), kKeyEnter) << enhanced;
        EXPECT_EQ(ReadRawKey(), kKeyCtrlEnter) << enhanced;
        EXPECT_EQ(ReadRawKey(), kKeyUp) << enhanced;
        EXPECT_EQ(ReadRawKey(), kKeyCtrlPgUp) << enhanced;
        EXPECT_EQ(ReadRawKey(), '/') << enhanced;
    }
}

TEST_F(KeyWaitTest, TheKeyThatWakesABlankedScreenIsSwallowed) {
    BlankNow();
    ASSERT_TRUE(Blanked());
    Feed({"x", "y"});
    EXPECT_EQ(ReadRawKey(), 'y');
    EXPECT_FALSE(Blanked());
    EXPECT_TRUE(video::Screen().DisplayOn());
    EXPECT_EQ(LastKeyCode(), 'y');
}

TEST_F(KeyWaitTest, BlanksTheScreenWhileWaitingWhenTheIdleTimeRunsOut) {
    SetBlankTime(1);
    int starved = 0;
    headless->SetOnStarved([&] {
        // Keys come only once the wait has blanked the screen.
        if (Blanked() && starved++ == 0) Feed({"x", "y"});
    });
    EXPECT_EQ(ReadRawKey(), 'y');
    EXPECT_EQ(starved, 1);
    EXPECT_FALSE(Blanked());
    headless->SetOnStarved(nullptr);
}

TEST_F(KeyWaitTest, HelpKeysOpenHelpWhileATopicIsSetAndAreDeliveredOtherwise) {
    // No topic anywhere: F1 and Shift+F1 are keys like any other.
    Feed({"F1", "Shift+F1"});
    EXPECT_EQ(ReadKey(), kKeyF1);
    EXPECT_EQ(ReadKey(), kKeyShiftF1);

    // A default topic and no help file: each help key shows the message, which
    // Esc closes, and is used up; the next other key is delivered.
    SetHelpFile("NO-SUCH-HELP-FILE", "Main");
    Feed({"F1", "Esc", "Shift+F1", "Enter", "F2"});
    EXPECT_EQ(ReadKey(), FunctionKey(2));
    EXPECT_EQ(headless->Beeps(), 2);
    // Ctrl+F1 and Alt+F1 are not help keys.
    Feed({"Ctrl+F1", "Alt+F1"});
    EXPECT_EQ(ReadKey(), CtrlFunctionKey(1));
    EXPECT_EQ(ReadKey(), AltFunctionKey(1));
}

// A screen's data watch: a change ends the wait as the alert kKeyDataChanged;
// one made while the help opened from the wait shows is told once the help has
// closed, not to the help.
TEST_F(KeyWaitTest, AWatchedWaitEndsOnAChangeAndHelpLeavesItForTheScreen) {
    struct Watch final : KeyWaitWatch {
        bool Changed() override { return std::exchange(pending, false); }
        bool pending = false;
    } watch;
    const KeyWaitWatchRegistration registration(watch);
    SetHelpFile("NO-SUCH-HELP-FILE", "Main");
    int starved = 0;
    headless->SetOnStarved([&] {
        ++starved;
        if (starved == 1) watch.pending = true;  // while the help's message shows
        if (starved == 2) Feed({"Esc"});
        if (starved >= 4) Feed({"x"});  // the change was lost
    });
    Feed({"F1"});
    EXPECT_EQ(ReadKey(), kKeyEnter);
    EXPECT_TRUE(AlertFlag());
    EXPECT_EQ(LastKeyCode(), kKeyDataChanged);
    EXPECT_EQ(starved, 3);
    EXPECT_EQ(headless->Beeps(), 1);  // the message's own
    headless->SetOnStarved(nullptr);
}

TEST_F(KeyWaitTest, AlertKeysReturnEnterWithTheFlagAndKeepTheRealLastKey) {
    SetAlertKeys(kKeyCtrlEsc, std::nullopt);
    SetAlertKeys(kKeyCtrlEnter, std::nullopt);
    Feed({"Ctrl+Enter", "a", "Ctrl+Esc", "Enter"});
    EXPECT_EQ(ReadKey(), kKeyEnter);
    EXPECT_TRUE(AlertFlag());
    EXPECT_EQ(LastKeyCode(), kKeyCtrlEnter);
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_FALSE(AlertFlag());
    EXPECT_EQ(ReadKey(), kKeyEnter);
    EXPECT_TRUE(AlertFlag());
    EXPECT_EQ(LastKeyCode(), kKeyCtrlEsc);
    // Enter itself is not an alert key.
    EXPECT_EQ(ReadKey(), kKeyEnter);
    EXPECT_FALSE(AlertFlag());
    EXPECT_EQ(LastKeyCode(), kKeyEnter);
}

TEST_F(KeyWaitTest, AlertRangesGoFromTheSmallerToTheLargerValue) {
    SetAlertKeys(FunctionKey(10), FunctionKey(2));
    Feed({"F1", "F2", "F6", "F10", "F11"});
    const struct {
        KeyCode returned;
        bool alert;
    } expected[] = {
        {kKeyF1, false},   {kKeyEnter, true},        {kKeyEnter, true},
        {kKeyEnter, true}, {FunctionKey(11), false},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(ReadKey(), e.returned);
        EXPECT_EQ(AlertFlag(), e.alert);
    }
    // Both omitted clears every range.
    SetAlertKeys(std::nullopt, std::nullopt);
    Feed({"F6"});
    EXPECT_EQ(ReadKey(), FunctionKey(6));
    for (const AlertRange& r : AlertRanges()) EXPECT_EQ(r.low, 0);
}

TEST_F(KeyWaitTest, ASeventeenthAlertRangeIsDropped) {
    for (char c = 'a'; c < 'a' + kAlertRangeSlots; ++c) SetAlertKeys(KeyCode(c), std::nullopt);
    SetAlertKeys(KeyCode('q'), std::nullopt);  // the seventeenth
    Feed({"p", "q"});
    EXPECT_EQ(ReadKey(), kKeyEnter);
    EXPECT_EQ(LastKeyCode(), 'p');
    EXPECT_EQ(ReadKey(), 'q');
    EXPECT_FALSE(AlertFlag());
    // A cleared table takes ranges again.
    ClearAlertKeys();
    SetAlertKeys(KeyCode('q'), std::nullopt);
    Feed({"q"});
    EXPECT_EQ(ReadKey(), kKeyEnter);
}

// A range given from 0 is kept as a range from 1 (no key is 0), so its slot
// is not taken for free by the next range.
TEST_F(KeyWaitTest, ARangeFromZeroKeepsItsSlot) {
    SetAlertKeys(KeyCode(0), KeyCode('b'));
    SetAlertKeys(KeyCode('z'), std::nullopt);
    EXPECT_EQ(AlertRanges()[0].low, 1);
    EXPECT_EQ(AlertRanges()[0].high, 'b');
    EXPECT_EQ(AlertRanges()[1].low, 'z');
    Feed({"a", "z"});
    EXPECT_EQ(ReadKey(), kKeyEnter);
    EXPECT_EQ(ReadKey(), kKeyEnter);
    // First omitted, last given: the last key alone.
    ClearAlertKeys();
    SetAlertKeys(std::nullopt, KeyCode('c'));
    EXPECT_EQ(AlertRanges()[0].low, 'c');
    EXPECT_EQ(AlertRanges()[0].high, 'c');
}

TEST_F(KeyWaitTest, OutsideNormalProgramModeAlertRangesDoNotApply) {
    SetAlertKeys(kKeyCtrlEnter, std::nullopt);
    SetAlertFlag(true);
    SetNormalProgramMode(false);
    Feed({"Ctrl+Enter"});
    EXPECT_EQ(ReadKey(), kKeyCtrlEnter);
    EXPECT_TRUE(AlertFlag());  // left as it was
    SetNormalProgramMode(true);
    Feed({"Ctrl+Enter"});
    EXPECT_EQ(ReadKey(), kKeyEnter);
}

TEST_F(KeyWaitTest, KeyAvailableLooksAheadWithoutReading) {
    EXPECT_EQ(KeyAvailable(), kNoKey);
    kbd::Keyboard& keys = kbd::Keys();
    keys.Push(Key("Ctrl+keypad -"));  // ignored: removed on the way
    keys.Push(Key("a"));
    keys.Push(Key("b"));
    EXPECT_EQ(KeyAvailable(), 'a');
    EXPECT_EQ(keys.Typeahead(), 2);
    EXPECT_EQ(KeyAvailable(), 'a');
    EXPECT_EQ(ReadRawKey(), 'a');
    EXPECT_EQ(ReadRawKey(), 'b');
    // A key typed meanwhile (fed by the back end) is seen too.
    Feed({"Shift+Esc"});
    EXPECT_EQ(KeyAvailable(), kKeyShiftEsc);
    EXPECT_EQ(ReadRawKey(), kKeyShiftEsc);
    // The empty keystroke of Ctrl-Break is removed; the flag stays.
    headless->FeedBreak();
    EXPECT_EQ(KeyAvailable(), kNoKey);
    EXPECT_EQ(keys.Typeahead(), 0);
    EXPECT_TRUE(keys.BreakFlag());
}

TEST_F(KeyWaitTest, LastKeyIsClearedOnRequestAndAfterReset) {
    Feed({"Esc"});
    ReadKey();
    EXPECT_EQ(LastKeyCode(), kKeyEsc);
    ClearLastKey();
    EXPECT_EQ(LastKeyCode(), kNoKey);
    SetAlertKeys(kKeyEsc, std::nullopt);
    SetLastKey(kKeyEsc);
    SetNormalProgramMode(false);
    ResetKeyWait();
    EXPECT_EQ(LastKeyCode(), kNoKey);
    EXPECT_TRUE(NormalProgramMode());
    EXPECT_EQ(AlertRanges()[0].low, 0);
}

// The break handler stands for the stop prompt: it reads the key that answers it
// the way the prompt does, outside normal program mode.
class BreakWhileWaitingTest : public KeyWaitTest, public BreakHandler {
  protected:
    void OnBreak() override {
        EXPECT_TRUE(kbd::Keys().BreakFlag());
        kbd::Keys().SetBreakFlag(false);
        SetNormalProgramMode(false);
        answers.push_back(ReadKey());
        SetNormalProgramMode(true);
    }
    BreakHandlerRegistration registration_{*this};
    std::vector<KeyCode> answers;  // the keys each break's prompt read
};

TEST_F(BreakWhileWaitingTest, ABreakIsActedOnInItsPlaceAndTheNextKeyAnswersIt) {
    // Served one at a time as the program waits (a user typing), ...
    Feed({"a"});
    headless->FeedBreak();
    Feed({"Enter", "b"});
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(ReadKey(), 'b');
    EXPECT_EQ(answers, std::vector<KeyCode>{kKeyEnter});

    // ... or all waiting in the buffer already (typed ahead while the program
    // worked): the key typed before the break is still read first.
    answers.clear();
    kbd::Keyboard& keys = kbd::Keys();
    keys.Push(Key("x"));
    keys.PushBreak();
    keys.Push(Key("Esc"));
    keys.Push(Key("y"));
    EXPECT_EQ(ReadKey(), 'x');
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(ReadKey(), 'y');
    EXPECT_EQ(answers, std::vector<KeyCode>{kKeyEsc});
    EXPECT_FALSE(keys.BreakFlag());
}

TEST_F(BreakWhileWaitingTest, AFlagWithoutItsKeystrokeIsActedOnAtOnce) {
    // The empty keystroke was thrown away already (a look-ahead), or the flag
    // was set while the program worked.
    Feed({"Enter", "z"});
    kbd::Keys().SetBreakFlag(true);
    EXPECT_EQ(ReadKey(), 'z');
    EXPECT_EQ(answers, std::vector<KeyCode>{kKeyEnter});
}

TEST_F(BreakWhileWaitingTest, TheRawWaitAndThePromptsLeaveTheFlagForWhoeverTestsIt) {
    headless->FeedBreak();
    Feed({"a"});
    EXPECT_EQ(ReadRawKey(), 'a');
    EXPECT_TRUE(kbd::Keys().BreakFlag());
    kbd::Keys().SetBreakFlag(false);

    SetNormalProgramMode(false);
    headless->FeedBreak();
    Feed({"b"});
    EXPECT_EQ(ReadKey(), 'b');
    EXPECT_TRUE(kbd::Keys().BreakFlag());
    EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace vdr::screen
