// The string editor key by key on the headless display: the key table in both
// modes, the required alarm, undo with Esc, the sideways window, the alert
// flag, cursor shapes, pass-through and the insert mode bits.
#include "screen/edit_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_test_support.h"
#include "platform/video.h"
#include "screen/edit_alarm.h"

namespace vdr::screen::testing {
namespace {

// Runs EditString and checks its return value, the stored bytes, the drawn cells and the beeps.
// EditString returns once the field is left, so a test feeds its keys beforehand, or sets an
// OnWait hook that runs when the queue is empty, looks at the screen mid-edit and feeds the next
// keys. A completed field returns the number passed in plus one, and one left backwards returns it
// minus one. Each Var must outlive the call, because the field's operand points into its bytes.
// Field and Cells count from 1, Screen().At and the cursor position from 0.
class EditStringTest : public EditTest {};

// One row of the table. `initial` is padded with blanks to `length`, `insert` is the mode before
// the call, and `beeps` counts the beeps during the call alone.
struct KeyCase {
    const char* name;
    const char* initial;
    int length;
    std::uint8_t behaviour;
    bool insert;
    std::vector<std::string_view> keys;  // ends with the key that leaves
    std::string stored;                  // the variable afterwards (blanks added)
    int result;                          // 6 completed, 4 left backwards (n = 5)
    int beeps;
};

// Beeps can come from a side effect of the row's subject. In "tab near the end" the first Tab goes
// to offset 8, the second to the last offset, 9, since 16 lies outside the field, and the one beep
// comes from typing x into the last cell without auto-leave.
TEST_F(EditStringTest, KeyTable) {
    // clang-format off
    const std::vector<KeyCase> cases = {
        {"overwrite types over", "ABCDE", 8, 0, false, {"x", "y", "Enter"}, "xyCDE ", 6, 0},
        {"insert pushes right", "ABC", 6, 0, true, {"x", "Enter"}, "xABC ", 6, 0},
        {"backspace blanks in overwrite", "ABCDE", 5, 0, false, {"Right", "Right", "Backspace",
         "Enter"}, "A CDE", 6, 0},
        {"backspace closes up in insert", "ABCDE", 5, 0, true, {"Right", "Right", "Backspace",
         "Enter"}, "ACDE ", 6, 0},
        {"backspace at the start does nothing", "AB", 3, 0, false, {"Backspace", "Enter"}, "AB ", 6,
         0},
        {"del closes up", "ABCDE", 5, 0, false, {"Right", "Del", "Enter"}, "ACDE ", 6, 0},
        {"del after the text beeps", "AB", 5, 0, false, {"End", "Del", "Enter"}, "AB ", 6, 1},
        {"keypad star opens a blank", "ABC", 5, 0, false, {"Right", "keypad *", "Enter"}, "A BC ",
         6, 0},
        {"keypad star in a full field beeps", "ABCDE", 5, 0, false, {"keypad *", "Enter"}, "ABCDE",
         6, 1},
        {"ctrl+home blanks all", "ABCDE", 5, 0, false, {"Right", "Ctrl+Home", "x", "Enter"}, "x ",
         6, 0},
        {"ctrl+end blanks to the end", "ABCDE", 5, 0, false, {"Right", "Right", "Ctrl+End",
         "Enter"}, "AB ", 6, 0},
        {"upper case field", "", 4, kFieldUpperCase, false, {"a", "b", "Enter"}, "AB ", 6, 0},
        {"case swap", "abc", 3, 0, false, {"Ctrl+\\", "Ctrl+\\", "Enter"}, "ABc", 6, 0},
        {"case swap refused in upper case field", "abc", 3, kFieldUpperCase, false, {"Ctrl+\\",
         "Enter"}, "abc", 6, 1},
        {"tab to the next stop of 8", "", 20, 0, false, {"Tab", "x", "Enter"}, std::string(8, ' ') + "x", 6, 0},
        {"tab near the end goes to the end", "", 10, 0, false, {"Tab", "Tab", "x", "Enter"},
         std::string(9, ' ') + "x", 6, 1},
        {"tab at the end beeps", "abcdefghij", 10, 0, false, {"End", "Tab", "Enter"}, "abcdefghij",
         6, 1},
        {"shift+tab to the previous stop", "", 20, 0, false, {"Tab", "Tab", "Right", "Shift+Tab",
         "x", "Enter"}, std::string(16, ' ') + "x", 6, 0},
        {"shift+tab at the start beeps", "ab", 4, 0, false, {"Shift+Tab", "Enter"}, "ab ", 6, 1},
        {"end goes after the text", "AB", 10, 0, false, {"End", "C", "Enter"}, "ABC ", 6, 0},
        {"home goes back to the start", "ABCD", 6, 0, false, {"End", "Home", "x", "Enter"}, "xBCD ",
         6, 0},
        {"ctrl+right to the next word", "one two three", 13, 0, false, {"Ctrl+Right", "Ctrl+Right",
         "X", "Enter"}, "one two Xhree", 6, 0},
        {"ctrl+left to the previous word", "one two three", 13, 0, false, {"End", "Ctrl+Left", "X",
         "Enter"}, "one two Xhree", 6, 0},
        {"ctrl+right with no word beeps", "one", 8, 0, false, {"Ctrl+Right", "Enter"}, "one ", 6,
         1},
        {"left at the start beeps", "ab", 2, 0, false, {"Left", "Enter"}, "ab", 6, 1},
        {"right at the end beeps", "ab", 2, 0, false, {"Right", "Right", "Enter"}, "ab", 6, 1},
        {"keypad plus, minus and shift+space", "abcd", 4, 0, false, {"keypad +", "keypad -",
         "Shift+Space", "Enter"}, "+- d", 6, 0},
        {"ins switches to insert", "ABC", 4, 0, false, {"Ins", "x", "Enter"}, "xABC", 6, 0},
        {"auto-leave at the end", "", 3, kFieldAutoLeave, false, {"a", "b", "c"}, "abc", 6, 0},
        {"auto-leave by tab past the end", "", 6, kFieldAutoLeave, false, {"Tab"}, " ", 6, 0},
        {"last character typed beeps without auto-leave", "", 2, 0, false, {"a", "b", "Enter"},
         "ab", 6, 1},
        {"down completes", "ab", 2, 0, false, {"x", "Down"}, "xb", 6, 0},
        {"up leaves with the old value", "ab", 2, 0, false, {"x", "Up"}, "ab", 4, 0},
        {"other keys beep", "ab", 2, 0, false, {"F2", "PgDn", "Enter"}, "ab", 6, 2},
        {"left-justified when stored", "  ab", 4, kFieldLeftJustify, false, {"Enter"}, "ab ", 6, 0},
    };
    // clang-format on
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetInsertMode(c.insert);
        Var var = StringVar(c.initial, c.length);
        EditField f = Field(3, 5, c.length);
        f.behaviour = c.behaviour;
        f.variable = var.op;
        Keys({});
        std::vector<kbd::Keystroke> keys;
        // The optional is dereferenced directly, so a name in the table must be one that
        // KeystrokeForName knows.
        for (std::string_view k : c.keys) keys.push_back(platform::KeystrokeForName(k)->key);
        headless_->Feed(keys);
        // The beep counter runs on from case to case, so each case compares against its own
        // starting count.
        const int beeps = Beeps();
        EXPECT_EQ(EditString(f, 5), c.result);
        // Pads the expected text to the field length, so a row may write "xyCDE " for a field of
        // 8.
        const std::string stored = FittedText(c.stored, static_cast<std::size_t>(c.length));
        EXPECT_EQ(Text(var), stored);
        EXPECT_EQ(Beeps() - beeps, c.beeps);
        // An empty queue shows that the last key was the one that left the field. Leaving earlier
        // would strand keys here, and asking for more would have thrown OutOfKeys.
        EXPECT_EQ(headless_->Waiting(), 0u);
        // The display must agree with the variable after leaving, also after Up, where both go
        // back to the old value.
        EXPECT_EQ(Cells(3, 5, c.length), stored);
    }
}

// Five characters in a field of 5 leave no trailing blank to absorb the push, so x and y are each
// refused with a beep, while Right between them still moves.
TEST_F(EditStringTest, InsertIntoAFullFieldBeepsAndChangesNothing) {
    SetInsertMode(true);
    Var var = StringVar("ABCDE", 5);
    EditField f = Field(2, 1, 5);
    f.variable = var.op;
    Keys({"x", "Right", "y", "Enter"});
    EXPECT_EQ(EditString(f, 1), 2);
    EXPECT_EQ(Text(var), "ABCDE");
    EXPECT_EQ(Beeps(), 2);
}

// Enter on the blank field raises the alarm instead of completing. The queue is then empty, so the
// alarm's own wait for a key runs the hook.
TEST_F(EditStringTest, RequiredBlankFieldFlashesUntilAKeyAndThatKeyIsTyped) {
    Var var = StringVar("", 6);
    EditField f = Field(4, 10, 6);
    f.behaviour = kFieldRequired;
    f.variable = var.op;
    Keys({"Enter"});
    bool flashed = false;
    OnWait([&] {
        // The alarm waits here: blocks, blinking in the select colour, no cursor.
        const auto& screen = video::Screen();
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(screen.At(3, 9 + c).ch, kAlarmBlock);
            EXPECT_EQ(screen.At(3, 9 + c).attr, 0x71 | 0x80);
        }
        EXPECT_EQ(screen.CursorShape(), CursorShapeOf(CursorKind::kHidden));
        // Without this flag a field that completed straight away would skip the checks in the hook
        // unnoticed.
        flashed = true;
        Keys({"x", "Enter"});
    });
    EXPECT_EQ(EditString(f, 3), 4);
    EXPECT_TRUE(flashed);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(Text(var), "x     ");
    EXPECT_EQ(Cells(4, 10, 6), "x     ");
    // The alarm drew over these cells with 0x71 and the blink bit 0x80, so the normal colour has
    // to be back after leaving.
    EXPECT_EQ(video::Screen().At(3, 9).attr, 0x17);
}

// Pass-through normally completes without reading a key. A blank required field cancels that, and
// EditString clears the flag in the caller's field, so the field is edited as usual.
TEST_F(EditStringTest, RequiredFieldInPassThroughStopsToAsk) {
    Var var = StringVar("", 4);
    EditField f = Field(4, 10, 4);
    f.behaviour = kFieldRequired;
    f.variable = var.op;
    f.pass_through = true;
    OnWait([&] { Keys({"o", "k", "Enter"}); });
    EXPECT_EQ(EditString(f, 1), 2);
    EXPECT_FALSE(f.pass_through);
    EXPECT_EQ(Text(var), "ok  ");
}

// The first Esc finds changed text, restores it and keeps the field open. The second finds nothing
// to undo and leaves, giving 2 - 1 = 1.
TEST_F(EditStringTest, EscUndoesAndStaysThenLeaves) {
    Var var = StringVar("OLD", 5);
    EditField f = Field(6, 1, 5);
    f.variable = var.op;
    Type("NEW");
    Keys({"Esc"});
    bool undone = false;
    OnWait([&] {
        EXPECT_EQ(Cells(6, 1, 5), "OLD  ");
        undone = true;
        Keys({"Esc"});
    });
    EXPECT_EQ(EditString(f, 2), 1);
    EXPECT_TRUE(undone);
    EXPECT_EQ(Text(var), "OLD  ");
}

// Moving the cursor does not count as a change, so a single Esc is enough to leave.
TEST_F(EditStringTest, EscWithoutChangesLeavesBackwards) {
    Var var = StringVar("OLD", 5);
    EditField f = Field(6, 1, 5);
    f.variable = var.op;
    Keys({"Right", "Esc"});
    EXPECT_EQ(EditString(f, 2), 1);
}

// Columns 70 to 80 give 11 visible cells for 30 characters. The hooks nest because each one is
// cleared before it runs and has to set the next stop itself.
TEST_F(EditStringTest, LongFieldAtColumn70ShowsElevenCharactersAndScrolls) {
    Var var = StringVar("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 30);
    EditField f = Field(10, 70, 30);
    f.variable = var.op;
    // Dots mark the cells around the field, so a write outside it shows up in the checks at the
    // end.
    Fill('.', 0x07);
    Keys({});
    OnWait([&] {
        EXPECT_EQ(Cells(10, 70, 11), "ABCDEFGHIJK");
        EXPECT_EQ(video::Screen().CursorCol(), 69);
        // Thirteen steps take the cursor from character 0 to 13. With 11 cells the window must
        // start at 13 - 10 = 3, which shows D to N with the cursor in the last column.
        std::vector<std::string_view> keys(13, "Right");
        for (std::string_view k : keys) Keys({k});
        OnWait([&] {
            // Cursor on character 13 (N): the window starts at character 3.
            EXPECT_EQ(Cells(10, 70, 11), "DEFGHIJKLMN");
            EXPECT_EQ(video::Screen().CursorCol(), 79);
            // The first Home goes to the left edge of the window without scrolling. The second,
            // fed in the next hook, brings the window back to A, and the End after it does not
            // scroll.
            Keys({"Home"});
            OnWait([&] {
                EXPECT_EQ(Cells(10, 70, 11), "DEFGHIJKLMN");
                EXPECT_EQ(video::Screen().CursorCol(), 69);
                Keys({"Home", "End"});
                OnWait([&] {
                    EXPECT_EQ(Cells(10, 70, 11), "ABCDEFGHIJK");
                    Keys({"Enter"});
                });
            });
        });
    });
    EXPECT_EQ(EditString(f, 1), 2);
    EXPECT_EQ(Text(var), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    // Nothing was written past column 80 or before column 70.
    EXPECT_EQ(Cells(10, 69, 1), ".");
    EXPECT_EQ(Cells(11, 1, 1), ".");
}

// An alert key completes the field with n + 1 but leaves the variable alone. The typed text goes
// to the value copy, so the caller can still see it. Unregistered, F2 just beeps, as in the key
// table.
TEST_F(EditStringTest, AlertKeyKeepsTheVariableAndFillsTheValueCopy) {
    Var var = StringVar("OLD", 4);
    Var copy = StringVar("OLD", 4);
    EditField f = Field(1, 1, 4);
    f.variable = var.op;
    f.value_copy = copy.op;
    AddAlertKeys(FunctionKey(2), FunctionKey(2));
    Type("NEW");
    Keys({"F2"});
    EXPECT_EQ(EditString(f, 1), 2);
    EXPECT_TRUE(AlertFlag());
    EXPECT_EQ(Text(var), "OLD ");
    EXPECT_EQ(Text(copy), "NEW ");
}

// Insert mode takes precedence over the numeric shape, as the last row shows. The numeric shape
// appears for a numeric variable in overwrite mode.
TEST_F(EditStringTest, CursorShapesFollowTheMode) {
    struct ShapeCase {
        const char* name;
        bool insert;
        bool numeric;
        CursorKind shape;
    };
    const std::vector<ShapeCase> cases = {
        {"overwrite", false, false, CursorKind::kOverwrite},
        {"insert", true, false, CursorKind::kInsert},
        {"numeric variable", false, true, CursorKind::kNumeric},
        {"numeric variable in insert mode", true, true, CursorKind::kInsert},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetInsertMode(c.insert);
        Var text = StringVar("", 4);
        Var number = LongVar(0);
        EditField f = Field(1, 1, 4);
        // The variable's type is what makes a field numeric here, since the field is otherwise
        // described the same way in all cases.
        f.variable = c.numeric ? number.op : text.op;
        OnWait([&] {
            EXPECT_EQ(video::Screen().CursorShape(), CursorShapeOf(c.shape));
            EXPECT_EQ(video::Screen().At(0, 0).attr, 0x71);
            Keys({"Enter"});
        });
        EXPECT_EQ(EditString(f, 1), 2);
        // Leaving hides the cursor and puts the normal colour 0x17 back in place of the select
        // colour 0x71.
        EXPECT_EQ(video::Screen().CursorShape(), CursorShapeOf(CursorKind::kHidden));
        EXPECT_EQ(video::Screen().At(0, 0).attr, 0x17);
    }
}

// Ctrl+Home first blanks the number shown. Of "12a+3" the a and the + are refused with a beep
// each, and refused keys leave no gap, so 123 is stored.
TEST_F(EditStringTest, NumericVariableTakesOnlyNumberCharacters) {
    Var var = LongVar(0);
    EditField f = Field(1, 1, 6);
    f.variable = var.op;
    Keys({"Ctrl+Home"});
    Type("12a+3");
    Keys({"Enter"});
    EXPECT_EQ(EditString(f, 1), 2);
    EXPECT_EQ(ReadLong(context_, var.op), 123);
    EXPECT_EQ(Beeps(), 2);
}

// kFieldInsert turns inserting on for this field without touching the general mode. That is why x
// pushes AB to the right while InsertMode() is still false afterwards.
TEST_F(EditStringTest, InsertBitsHoldForTheFieldOnly) {
    Var var = StringVar("AB", 3);
    EditField f = Field(1, 1, 3);
    f.variable = var.op;
    f.behaviour = kFieldInsert;
    Keys({"x", "Enter"});
    EXPECT_EQ(EditString(f, 1), 2);
    EXPECT_EQ(Text(var), "xAB");
    EXPECT_FALSE(InsertMode());

    // Ins in an ordinary field stays in force afterwards.
    f.behaviour = 0;
    Keys({"Ins", "Enter"});
    EditString(f, 1);
    EXPECT_TRUE(InsertMode());
    // The reverse case: the general mode is now insert, yet y replaces x, and the general mode is
    // still insert after the field.
    f.behaviour = kFieldOverwrite;
    Keys({"y", "Enter"});
    EditString(f, 1);
    EXPECT_EQ(Text(var), "yAB");
    EXPECT_TRUE(InsertMode());
}

// Zero counts as blank for a required numeric variable, so Enter raises the alarm. Ctrl+Home then
// ends the alarm and 42 is accepted.
TEST_F(EditStringTest, RequiredNumberInAStringFieldMayNotBeZero) {
    Var var = LongVar(0);
    EditField f = Field(1, 1, 4);
    f.variable = var.op;
    f.behaviour = kFieldRequired;
    Keys({"Enter"});
    OnWait([&] {
        EXPECT_EQ(video::Screen().At(0, 0).ch, kAlarmBlock);
        Keys({"Ctrl+Home", "4", "2", "Enter"});
    });
    EXPECT_EQ(EditString(f, 1), 2);
    EXPECT_EQ(ReadLong(context_, var.op), 42);
}

TEST_F(EditStringTest, NumLockIsOnWhileAFieldWithBit08IsEdited) {
    // The fixture switches this handling off in SetUp, so the test has to turn it on. Clearing the
    // keyboard flags makes sure that the Num Lock bit 0x20 seen in the hook was set by the editor.
    SetNumLockHandling(true);
    kbd::Keys().SetFlags(0);
    Var var = StringVar("", 2);
    EditField f = Field(1, 1, 2);
    f.variable = var.op;
    f.behaviour = kFieldNumLock;
    OnWait([&] {
        EXPECT_EQ(NumLockDepth(), 1);
        EXPECT_NE(kbd::Keys().Flags() & 0x20, 0);
        Keys({"Enter"});
    });
    EXPECT_EQ(EditString(f, 1), 2);
    EXPECT_EQ(NumLockDepth(), 0);
    EXPECT_EQ(kbd::Keys().Flags() & 0x20, 0);
}

// A length of 0 and a start at column 81 both leave no visible cell, so the field returns n + 1.
// No keys are fed, so reading one would throw OutOfKeys.
TEST_F(EditStringTest, FieldsWithNothingToEditCompleteAtOnce) {
    Var var = StringVar("ab", 2);
    EditField f = Field(1, 1, 0);
    f.variable = var.op;
    EXPECT_EQ(EditString(f, 3), 4);
    f = Field(1, 81, 2);
    f.variable = var.op;
    EXPECT_EQ(EditString(f, 3), 4);
}

TEST_F(EditStringTest, PassThroughCompletesWithoutReadingOrHighlighting) {
    Var var = StringVar("KEEP", 4);
    EditField f = Field(2, 2, 4);
    f.variable = var.op;
    f.pass_through = true;
    // Set beforehand to show that EditString clears a leftover alert flag even when it reads no
    // key.
    SetAlertFlag(true);
    EXPECT_EQ(EditString(f, 7), 8);
    EXPECT_FALSE(AlertFlag());
    EXPECT_EQ(Cells(2, 2, 4), "KEEP");
    EXPECT_EQ(video::Screen().At(1, 1).attr, 0x17);
    EXPECT_EQ(Beeps(), 0);
}

// With no variable set, the starting text is read from the cells the field covers, here "abc". The
// edited result "aXc" goes to the value copy.
TEST_F(EditStringTest, FieldWithoutVariableEditsWhatItsCellsShowIntoTheValueCopy) {
    WriteCells("abc", 5, 5, 3, 0x07, kUseColour);
    Var copy = StringVar("", 3);
    EditField f = Field(5, 5, 3);
    f.value_copy = copy.op;
    Keys({"Right", "X", "Enter"});
    EXPECT_EQ(EditString(f, 1), 2);
    EXPECT_EQ(Text(copy), "aXc");
}

// The visible width is the smaller of the length and the columns left up to 80, so column 70 gives
// 11. The window moves just far enough: cursor 11 in a window of 11 from 0 needs start 1, cursor 2
// left of start 5 needs start 2, and cursor 15 still fits from 5.
TEST(EditStringWindow, ScrollKeepsTheCursorVisible) {
    EXPECT_EQ(VisibleWidth(70, 30), 11);
    EXPECT_EQ(VisibleWidth(1, 30), 30);
    EXPECT_EQ(VisibleWidth(80, 5), 1);
    EXPECT_EQ(ScrollWindow(0, 10, 11), 0);
    EXPECT_EQ(ScrollWindow(0, 11, 11), 1);
    EXPECT_EQ(ScrollWindow(5, 2, 11), 2);
    EXPECT_EQ(ScrollWindow(5, 15, 11), 5);
}

}  // namespace
}  // namespace vdr::screen::testing
