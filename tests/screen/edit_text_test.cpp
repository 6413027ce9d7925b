// The text editor key by key: the shaded cells past the variable's length, line
// scrolling, insert and delete up to the next double blank, the cursor keys,
// word wrap, undo with Esc, the required alarm over the area and the alert flag.
#include "screen/edit_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "edit_test_support.h"
#include "platform/video.h"
#include "screen/edit_alarm.h"

namespace vdr::screen::testing {
namespace {

// Runs EditText over a rectangle of cells and checks the stored text, the drawn lines, the cursor
// and the beeps. The helpers turn a string of key names into fed keys, describe a field by height
// and width, and count shaded cells. Keys must be queued before EditText is called, since it
// returns once the field is left; an OnWait hook takes over when they run out and can set a
// further hook for the next stop. The variable is one run of characters cut into lines of the
// field's width, so the word wrap tests check the text at multiples of 10.
class EditTextTest : public EditTest {
  protected:
    // Splits at white space and feeds the names in order behind those already queued, so "Right
    // keypad_* Enter" feeds Right, keypad * and Enter.
    void Script(const std::string& keys) {
        std::istringstream in(keys);
        std::string name;
        while (in >> name) {
            // Names with a blank in them are written with "_" for it.
            std::replace(name.begin(), name.end(), '_', ' ');
            Keys({name});
        }
    }
    // The length stays 0 because the text editor takes its size from height, width and the
    // variable. `var` comes by reference since the field's operand points into its bytes, so it
    // must outlive the field.
    EditField TextField(int row, int column, int height, int width, Var& var) {
        EditField f = Field(row, column, 0);
        f.height = height;
        f.width = width;
        f.variable = var.op;
        return f;
    }
    // Shaded cells in the rectangle.
    static int Shaded(int row, int column, int height, int width) {
        int n = 0;
        for (int r = 0; r < height; ++r)
            for (char c : Cells(row + r, column, width)) n += c == kTextShade;
        return n;
    }
};

// A page holds 20 x 60 = 1200 cells. Text of 1200 fills it exactly, while 1210 needs a 21st line
// with 10 characters and 50 shaded cells. That line is out of sight until Ctrl+PgDn brings it to
// the bottom row, 22.
TEST_F(EditTextTest, NotesPageShowsShadedCellsOnlyPastTheText) {
    struct ShadeCase {
        int length;
        int shaded_last_page;
    };
    for (const ShadeCase c : {ShadeCase{1200, 0}, ShadeCase{1210, 50}}) {
        SCOPED_TRACE(c.length);
        Var var = StringVar(std::string(static_cast<std::size_t>(c.length), 'n'), c.length);
        EditField f = TextField(3, 10, 20, 60, var);
        Keys({});
        OnWait([&] {
            EXPECT_EQ(Shaded(3, 10, 20, 60), 0);
            Keys({"Ctrl+PgDn"});
            OnWait([&] {
                EXPECT_EQ(Shaded(3, 10, 20, 60), c.shaded_last_page);
                if (c.shaded_last_page > 0) {
                    EXPECT_EQ(Cells(22, 10, 10), std::string(10, 'n'));
                    EXPECT_EQ(Cells(22, 20, 50), std::string(50, kTextShade));
                }
                Keys({"Esc"});
            });
        });
        EXPECT_EQ(EditText(f, 1), 0);
        // Left: the shade is gone and the colour is the normal one again.
        EXPECT_EQ(Shaded(3, 10, 20, 60), 0);
        // Zero-based, this is row 22, column 20, the first cell that was shaded in the 1210 case.
        EXPECT_EQ(video::Screen().At(21, 19).attr, 0x17);
    }
}

// One row of the table: `keys` is in the notation of Script, `insert` is the mode before the call,
// and `beeps` counts those during the call.
struct TextCase {
    const char* name;
    const char* initial;
    int length;
    int width;
    std::uint8_t behaviour;
    bool insert;
    const char* keys;
    const char* stored;  // the variable afterwards, blanks added
    int result;          // n = 5
    int beeps;
};

// Most rows end in "Ctrl+PgDn Enter" because Enter completes from column 1 of the last line; from
// a later column it first goes back to column 1. A double blank stops a shift: inserting x into
// "ab cd  ef" uses up one of the two blanks and gives "xab cd ef", and Del on the same text adds
// one and gives "b cd   ef". Either way "ef" stays at offset 7.
TEST_F(EditTextTest, KeyTable) {
    // clang-format off
    const std::vector<TextCase> cases = {
        {"overwrite types over", "abcdef", 20, 10, 0, false, "x y Ctrl+PgDn Enter", "xycdef", 6, 0},
        {"right wraps to the next line", "", 20, 10, 0, false,
         "End Right x Ctrl+PgDn Enter", "          x", 6, 0},
        {"left at the start beeps", "ab", 20, 10, 0, false, "Left Ctrl+PgDn Enter", "ab", 6, 1},
        {"right past the end beeps", "", 4, 2, 0, false, "Ctrl+PgDn End Right Enter Enter", "",
         6, 1},
        {"right past the end completes with auto-leave", "", 4, 2, kFieldAutoLeave, false,
         "Ctrl+PgDn End Right", "", 6, 0},
        {"up at the top beeps", "", 20, 10, 0, false, "Up Ctrl+PgDn Enter", "", 6, 1},
        {"down on the last line goes to column 1, then completes", "", 20, 10, 0, false,
         "Down Right Down Down", "", 6, 1},
        {"enter goes to the next line, completes on the last", "", 20, 10, 0, false,
         "Enter x Enter Enter", "          x", 6, 0},
        {"insert pushes up to the double blank", "ab cd  ef", 20, 10, 0, true,
         "x Ctrl+PgDn Enter", "xab cd ef", 6, 0},
        {"insert without room beeps", "abcdefghij", 10, 10, 0, true, "x Down", "abcdefghij",
         6, 1},
        {"del closes up to the double blank", "ab cd  ef", 20, 10, 0, false,
         "Del Ctrl+PgDn Enter", "b cd   ef", 6, 0},
        {"del before blanks only beeps", "ab", 20, 10, 0, false, "End Del Ctrl+PgDn Enter",
         "ab", 6, 1},
        {"backspace blanks the previous character", "abc", 20, 10, 0, false,
         "Right Right Backspace Ctrl+PgDn Enter", "a c", 6, 0},
        {"backspace closes up in insert mode", "abc d", 20, 10, 0, true,
         "Right Backspace Ctrl+PgDn Enter", "bc d", 6, 0},
        {"backspace at the very start beeps", "abc", 20, 10, 0, false,
         "Backspace Ctrl+PgDn Enter", "abc", 6, 1},
        {"keypad star opens a blank", "abc", 20, 10, 0, false, "Right keypad_* Ctrl+PgDn Enter",
         "a bc", 6, 0},
        {"tab to the next multiple of 10", "", 40, 20, 0, false, "Tab x Ctrl+PgDn Enter",
         "          x", 6, 0},
        {"shift+tab back to column 1", "", 40, 20, 0, false, "Tab Right Shift+Tab x Ctrl+PgDn Enter",
         "          x", 6, 0},
        {"home to the first non-blank", "   abc", 20, 10, 0, false, "End Home x Ctrl+PgDn Enter",
         "   xbc", 6, 0},
        {"end after the last non-blank", "abc", 20, 10, 0, false, "End x Ctrl+PgDn Enter",
         "abcx", 6, 0},
        {"ctrl+end blanks the rest of the line", "abcdefghijklm", 20, 10, 0, false,
         "Right Right Ctrl+End Ctrl+PgDn Enter", "ab        klm", 6, 0},
        {"ctrl+home blanks the line", "abcdefghijklm", 20, 10, 0, false,
         "Right Right Ctrl+Home Ctrl+PgDn Enter", "          klm", 6, 0},
        {"shift+keypad plus copies the character above", "abc", 20, 10, 0, false,
         "Down Right Shift+keypad_+ Ctrl+PgDn Enter", "abc        b", 6, 0},
        {"ctrl+right and ctrl+left move by words", "one two three", 20, 10, 0, false,
         "Ctrl+Right Ctrl+Right Ctrl+Left X Ctrl+PgDn Enter", "one Xwo three", 6, 0},
        {"ctrl+right after the last word beeps", "one", 20, 10, 0, false,
         "Ctrl+Right Ctrl+PgDn Enter", "one", 6, 1},
        {"case swap", "abc", 20, 10, 0, false, "Ctrl+\\ Ctrl+PgDn Enter", "Abc", 6, 0},
        {"upper case field", "", 20, 10, kFieldUpperCase, false, "a b Ctrl+PgDn Enter", "AB",
         6, 0},
        {"the shaded cells are not typed into", "", 3, 10, 0, false, "End x Enter Enter", "", 6, 1},
        {"other keys beep", "", 20, 10, 0, false, "F2 Ctrl+PgDn Enter", "", 6, 1},
    };
    // clang-format on
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetInsertMode(c.insert);
        Var var = StringVar(c.initial, c.length);
        EditField f = TextField(5, 5, 5, c.width, var);
        f.behaviour = c.behaviour;
        Script(c.keys);
        const int beeps = Beeps();
        int result = 0;
        // Catching the exception here fails this case under its own name and lets the loop go on.
        // The queue is empty at that point, so no keys spill into the next case.
        try {
            result = EditText(f, 5);
        } catch (const OutOfKeys&) {
            ADD_FAILURE() << "the field was still waiting for keys";
            continue;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Text(var), FittedText(c.stored, static_cast<std::size_t>(c.length)));
        EXPECT_EQ(Beeps() - beeps, c.beeps);
        // Keys left over would mean that the field was left too early, and they would be read by
        // the next case.
        EXPECT_EQ(headless_->Waiting(), 0u);
    }
}

// Each of the ten lines is filled with its own letter, so the first cell of a row tells which line
// it shows. Three Downs reach line d, one past the window of three, so it scrolls by a single line
// to b, c, d.
TEST_F(EditTextTest, LinesScrollToKeepTheCursorVisible) {
    std::string text;
    for (char c = 'a'; c <= 'j'; ++c) text += std::string(10, c);
    Var var = StringVar(text, 100);
    EditField f = TextField(2, 1, 3, 10, var);  // 10 lines, 3 shown
    Script("Down Down Down");
    OnWait([&] {
        EXPECT_EQ(Cells(2, 1, 10), std::string(10, 'b'));
        EXPECT_EQ(Cells(4, 1, 10), std::string(10, 'd'));
        EXPECT_EQ(video::Screen().CursorRow(), 3);
        // PgDn moves the window by its full height of 3, from b to d on to e to g.
        Script("PgDn");
        OnWait([&] {
            EXPECT_EQ(Cells(2, 1, 10), std::string(10, 'e'));
            EXPECT_EQ(Cells(4, 1, 10), std::string(10, 'g'));
            Script("Ctrl+PgUp");
            OnWait([&] {
                EXPECT_EQ(Cells(2, 1, 10), std::string(10, 'a'));
                // PgUp on the first page is refused, which is the one beep counted at the end. No
                // text was changed, so a single Esc leaves with 3 - 1 = 2.
                Script("PgUp");  // already at the top
                OnWait([&] { Script("Esc"); });
            });
        });
    });
    EXPECT_EQ(EditText(f, 3), 2);
    EXPECT_EQ(Beeps(), 1);
}

TEST_F(EditTextTest, WordWrapPushesAWordOntoTheNextLine) {
    Var var = StringVar("aaaa bbbb", 30);
    EditField f = TextField(1, 1, 3, 10, var);
    f.behaviour = kFieldWordWrap;
    Script("End c d e");
    OnWait([&] {
        EXPECT_EQ(Cells(1, 1, 10), "aaaa      ");
        EXPECT_EQ(Cells(2, 1, 10), "bbbbcde   ");
        EXPECT_EQ(video::Screen().CursorRow(), 1);
        EXPECT_EQ(video::Screen().CursorCol(), 7);
        Script("Ctrl+PgDn Enter");
    });
    EXPECT_EQ(EditText(f, 1), 2);
    EXPECT_EQ(Text(var), FittedText("aaaa      bbbbcde", 30));
}

// Types 57 characters into 80 cells, which leaves room for the blanks that wrapping adds. A line
// may be filled to its last cell, but then the next one must start with a blank, or the two words
// would read as one.
TEST_F(EditTextTest, WordWrapKeepsEveryWordWholeWhileTypingOn) {
    const std::string typed = "the quick brown fox jumps over the lazy dog and runs away";
    Var var = StringVar("", 80);
    EditField f = TextField(1, 1, 8, 10, var);
    f.behaviour = kFieldWordWrap;
    Type(typed);
    Keys({"Ctrl+PgDn", "Enter"});
    EXPECT_EQ(EditText(f, 1), 2);
    const std::string text = Text(var);
    // No word runs over a line end, and the words are the typed ones in order.
    for (int line = 1; line < 8; ++line)
        EXPECT_FALSE(text[line * 10 - 1] != ' ' && text[line * 10] != ' ') << text;
    // Splitting at white space ignores how many blanks the wrapping put in, so the comparison
    // fails just for words that were lost, split, joined or reordered.
    std::istringstream in_typed(typed), in_text(text);
    std::vector<std::string> want, got;
    for (std::string w; in_typed >> w;) want.push_back(w);
    for (std::string w; in_text >> w;) got.push_back(w);
    EXPECT_EQ(got, want) << text;
}

// Inserting in front pushes text that is already wrapped, so the lines below have to be wrapped
// again as well. The 38 characters typed first and the 7 inserted fit into 80 cells with room for
// added blanks.
TEST_F(EditTextTest, WordWrapKeepsWordsWholeWhenTypingIsInsertedInFront) {
    const std::string first = "the quick brown fox jumps over the dog";
    Var var = StringVar("", 80);
    EditField f = TextField(1, 1, 8, 10, var);
    f.behaviour = kFieldWordWrap;
    SetInsertMode(true);
    Type(first);
    // Goes back to the start of the text, so the next words are inserted before "the" rather than
    // added at the end.
    Keys({"Ctrl+PgUp"});
    Type("a very ");
    Keys({"Ctrl+PgDn", "Enter"});
    EXPECT_EQ(EditText(f, 1), 2);
    const std::string text = Text(var);
    // Compares the last cell of each line with the first cell of the next. If both are filled, a
    // word crosses the line end.
    for (int line = 1; line < 8; ++line)
        EXPECT_FALSE(text[line * 10 - 1] != ' ' && text[line * 10] != ' ') << text;
    std::istringstream in_typed("a very " + first), in_text(text);
    std::vector<std::string> want, got;
    for (std::string w; in_typed >> w;) want.push_back(w);
    for (std::string w; in_text >> w;) got.push_back(w);
    EXPECT_EQ(got, want) << text;
}

TEST_F(EditTextTest, WithoutWordWrapAWordRunsOver) {
    Var var = StringVar("aaaa bbbb", 30);
    EditField f = TextField(1, 1, 3, 10, var);
    Script("End c d Ctrl+PgDn Enter");
    EXPECT_EQ(EditText(f, 1), 2);
    EXPECT_EQ(Text(var), FittedText("aaaa bbbbcd", 30));
}

// Esc after changes restores the text and puts the cursor back at the start, as if the edit had
// just begun. The second Esc finds no changes and leaves with 4 - 1 = 3.
TEST_F(EditTextTest, EscRestoresAndStartsAgainThenLeaves) {
    Var var = StringVar("old text", 20);
    EditField f = TextField(1, 1, 2, 10, var);
    Script("x y Esc");
    OnWait([&] {
        EXPECT_EQ(Cells(1, 1, 10), "old text  ");
        EXPECT_EQ(video::Screen().CursorCol(), 0);
        Script("Esc");
    });
    EXPECT_EQ(EditText(f, 4), 3);
    EXPECT_EQ(Text(var), FittedText("old text", 20));
    EXPECT_EQ(video::Screen().At(0, 0).attr, 0x17);
}

// Down reaches the last line and Enter tries to complete the field. The blank text raises the
// alarm over both lines, including the one the cursor is not on.
TEST_F(EditTextTest, RequiredBlankTextSoundsTheAlarmOverTheArea) {
    Var var = StringVar("", 20);
    EditField f = TextField(1, 1, 2, 10, var);
    f.behaviour = kFieldRequired;
    Script("Down Enter");
    OnWait([&] {
        EXPECT_EQ(Cells(1, 1, 10), std::string(10, static_cast<char>(kAlarmBlock)));
        EXPECT_EQ(Cells(2, 1, 10), std::string(10, static_cast<char>(kAlarmBlock)));
        // Ctrl+PgUp ends the alarm and also acts as a normal key, so "hi" is typed from the first
        // cell.
        Script("Ctrl+PgUp h i Down Enter Enter");
    });
    EXPECT_EQ(EditText(f, 1), 2);
    EXPECT_EQ(Text(var), FittedText("hi", 20));
}

// F2 completes the field with n + 1, but the variable keeps "old" and the typed "new" goes to the
// value copy.
TEST_F(EditTextTest, AlertKeyKeepsTheVariableAndFillsTheValueCopy) {
    Var var = StringVar("old", 20);
    Var copy = StringVar("old", 20);
    EditField f = TextField(1, 1, 2, 10, var);
    f.value_copy = copy.op;
    AddAlertKeys(FunctionKey(2), FunctionKey(2));
    Script("n e w F2");
    EXPECT_EQ(EditText(f, 1), 2);
    EXPECT_EQ(Text(var), FittedText("old", 20));
    EXPECT_EQ(Text(copy), FittedText("new", 20));
}

// Four reasons not to edit: the rectangle would reach row 24 + 3 - 1 = 26, or column 75 + 10 - 1 =
// 84, the variable has length 0, or there is no variable. Each returns n + 1, and with no keys
// fed, reading one would throw OutOfKeys.
TEST_F(EditTextTest, FieldsThatCannotBeEditedCompleteAtOnce) {
    Var var = StringVar("x", 20);
    Var empty = StringVar("", 0);
    EditField f = TextField(24, 1, 3, 10, var);  // below row 25
    EXPECT_EQ(EditText(f, 1), 2);
    f = TextField(1, 75, 2, 10, var);  // past column 80
    EXPECT_EQ(EditText(f, 1), 2);
    f = TextField(1, 1, 2, 10, empty);
    EXPECT_EQ(EditText(f, 1), 2);
    f.variable.reset();
    EXPECT_EQ(EditText(f, 1), 2);
}

// The callback receives the field's width even though pass-through skips the editing and no keys
// are fed. `width` starts at 0, so a callback that was not called would show.
TEST_F(EditTextTest, MemoVariableGetsTheFieldsLineWidth) {
    Var var = StringVar("", 1200);
    EditField f = TextField(3, 10, 20, 60, var);
    int width = 0;
    f.set_memo_line_width = [&](int w) { width = w; };
    f.pass_through = true;
    EXPECT_EQ(EditText(f, 1), 2);
    EXPECT_EQ(width, 60);
}

}  // namespace
}  // namespace vdr::screen::testing
