// The point field key by key: a bar over the rows of a repeat of one or two
// columns, with and without wrap, blank rows passed over, the keys that complete
// it and the keys beyond the ends that hand the list back to the procedure.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "accept_fixture.h"
#include "platform/keyboard.h"
#include "screen/display.h"
#include "screen/image_layout.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"

namespace vdr::screen::testing {
namespace {

// Field 1 an entry without picture (so leaving the list backwards lands there
// and hands back 1), field 2 the point field over a repeat at row 5, column 2:
// `down` rows a column, `across` columns 30 apart, a bar of one row by 20.
class PointTest : public AcceptTest {
  protected:
    // Builds the screen, fills the list and runs the entry, so the caller's next Accept starts on
    // the point field. `start` goes into the index variable, and `blank` names the rows left
    // without text. Rows are numbered from 1, down each column before across, the numbering that
    // the index and the choice number use too.
    void Make(int down, int across, bool wrap, int start, const std::set<int>& blank = {}) {
        Build(
            {.colour = 0x07},
            [&](ImageBuilder& b) {
                b.Entry({.item = {.row = 1, .column = 70}});
                repeat_ = b.Repeat({.down = static_cast<std::uint8_t>(down),
                                    .across = static_cast<std::uint8_t>(across),
                                    .row_step = 1,
                                    .column_step = 30});
                // The point names its repeat by the value Repeat returned, so the repeat has to be
                // built first. The bar's size comes last: one row high, 20 columns wide.
                point_ =
                    b.Point({.item = {.row = 5,
                                      .column = 2,
                                      .colour = 0x07,
                                      .behaviour = static_cast<std::uint8_t>(wrap ? kPointWrap : 0),
                                      .repeat = repeat_},
                             .select_colour = 0x70},
                            1, 20);
            },
            [&](SymbolBuilder& s) {
                // The index variable hangs on the repeat, not on the point field. The tests set
                // the starting row through it and read from it where the bar ended.
                index_ = s.ShortVar();
                s.SetWord(repeat_, item::kIndexVariable, index_);
            });
        Open();
        for (int k = 1; k <= down * across; ++k) {
            // A blank row is simply never written. The field has no list of such rows; it has to
            // find them from what the display shows.
            if (blank.count(k)) continue;
            const std::string text = "Row " + std::to_string(k);
            // Turns the row number into a display position. With 5 down and 2 across, row 7 lands
            // on display row 5 + 6 % 5 = 6 and column 2 + 30 * (6 / 5) = 32.
            WriteCells(text, 5 + (k - 1) % down, 2 + 30 * ((k - 1) / down),
                       static_cast<int>(text.size()), 0x07, kUseColour);
        }
        // Set before the first Accept, so the value is in place when the point field picks its
        // starting row.
        SetNumber(index_, start);
        ASSERT_EQ(Accept(), 1);
    }
    std::uint16_t repeat_ = 0, point_ = 0, index_ = 0;
};

// One run of the field: the list's shape and starting state, the keys, and what must hold once
// Accept returns.
struct PointCase {
    const char* name;
    int down, across;
    bool wrap;
    int start;
    std::set<int> blank;
    const char* keys;
    int field;  // 2 completed, 1 left backwards
    // The chosen row, or 0 when the field ended without a choice.
    int choice;
    // Where the bar ended, which counts even without a choice: Down on row 10 gives choice 0 but
    // index 10.
    int index;
    // The key that ended the field. A key that only beeped does not show here: "F5 Enter" expects
    // Enter.
    KeyCode last_key;
    int beeps;
};

// Cases without Enter check that the key itself ends the field. Up on row 1 completes with choice
// 0, while Shift+Tab there goes back to field 1. In two columns of five, Right adds 5 (2 to 7) and
// comes round from 7 to 2 even without the wrap flag, which governs only Up, Down, Tab and
// Shift+Tab.
TEST_F(PointTest, Keys) {
    // clang-format off
    const std::vector<PointCase> cases = {
        {"Enter chooses the row", 10, 1, false, 1, {}, "Down Down Enter", 2, 3, 3, kKeyEnter, 0},
        {"Down on row 10 hands the list back", 10, 1, false, 10, {}, "Down", 2, 0, 10, kKeyDown, 0},
        {"Up on row 1 hands the list back", 10, 1, false, 1, {}, "Up", 2, 0, 1, kKeyUp, 0},
        {"Tab past the last", 10, 1, false, 10, {}, "Tab", 2, 0, 10, kKeyTab, 0},
        {"Shift+Tab on row 1 leaves backwards", 10, 1, false, 1, {}, "Shift+Tab", 1, 0, 1, kKeyShiftTab, 0},
        {"Esc leaves backwards", 10, 1, false, 4, {}, "Esc", 1, 0, 4, kKeyEsc, 0},
        {"End", 10, 1, false, 3, {}, "End Enter", 2, 10, 10, kKeyEnter, 0},
        {"Home", 10, 1, false, 7, {}, "Home Enter", 2, 1, 1, kKeyEnter, 0},
        {"an index of 0 starts on row 1", 10, 1, false, 0, {}, "Enter", 2, 1, 1, kKeyEnter, 0},
        {"an index past the list starts on row 1", 10, 1, false, 11, {}, "Enter", 2, 1, 1, kKeyEnter, 0},
        {"a character completes", 10, 1, false, 5, {}, "a", 2, 5, 5, 'a', 0},
        {"PgDn completes", 10, 1, false, 5, {}, "PgDn", 2, 5, 5, kKeyPgDn, 0},
        {"Del completes", 10, 1, false, 5, {}, "Del", 2, 5, 5, kKeyDel, 0},
        {"other keys beep", 10, 1, false, 5, {}, "F5 Enter", 2, 5, 5, kKeyEnter, 1},
        {"Left in one column is Shift+Tab", 10, 1, false, 5, {}, "Left Enter", 2, 4, 4, kKeyEnter, 0},
        {"Right in one column is Tab", 10, 1, false, 5, {}, "Right Enter", 2, 6, 6, kKeyEnter, 0},
        {"wrap: Down on row 10 to row 1", 10, 1, true, 10, {}, "Down Enter", 2, 1, 1, kKeyEnter, 0},
        {"wrap: Up on row 1 to row 10", 10, 1, true, 1, {}, "Up Enter", 2, 10, 10, kKeyEnter, 0},
        {"wrap: Tab past the last", 10, 1, true, 10, {}, "Tab Enter", 2, 1, 1, kKeyEnter, 0},
        {"wrap: Shift+Tab before the first", 10, 1, true, 1, {}, "Shift+Tab Enter", 2, 10, 10, kKeyEnter, 0},
        {"blank rows passed over down", 10, 1, false, 3, {4, 5}, "Down Enter", 2, 6, 6, kKeyEnter, 0},
        {"blank rows passed over up", 10, 1, false, 6, {4, 5}, "Up Enter", 2, 3, 3, kKeyEnter, 0},
        {"a blank start: the first row shown", 10, 1, false, 4, {1, 2, 4}, "Enter", 2, 3, 3, kKeyEnter, 0},
        {"blank rows to the end hand the list back", 10, 1, false, 8, {9, 10}, "Down", 2, 0, 8, kKeyDown, 0},
        {"Home onto a blank row goes on", 10, 1, false, 5, {1, 2}, "Home Enter", 2, 3, 3, kKeyEnter, 0},
        {"two columns: Right", 5, 2, false, 2, {}, "Right Enter", 2, 7, 7, kKeyEnter, 0},
        {"two columns: Right from the last column", 5, 2, false, 7, {}, "Right Enter", 2, 2, 2, kKeyEnter, 0},
        {"two columns: Left from the first column", 5, 2, false, 2, {}, "Left Enter", 2, 7, 7, kKeyEnter, 0},
        {"two columns: Down at a column's end", 5, 2, false, 5, {}, "Down", 2, 0, 5, kKeyDown, 0},
        {"two columns: Up at a column's top", 5, 2, false, 6, {}, "Up", 2, 0, 6, kKeyUp, 0},
        {"two columns, wrap: Down within the column", 5, 2, true, 10, {}, "Down Enter", 2, 6, 6, kKeyEnter, 0},
        {"two columns, wrap: Up within the column", 5, 2, true, 6, {}, "Up Enter", 2, 10, 10, kKeyEnter, 0},
        {"two columns: Tab runs on into the next", 5, 2, false, 5, {}, "Tab Enter", 2, 6, 6, kKeyEnter, 0},
    };
    // clang-format on
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.down, c.across, c.wrap, c.start, c.blank);
        // The beep count runs on from case to case, so only the difference belongs to this one.
        const int before = Beeps();
        Keys(c.keys);
        EXPECT_EQ(Accept(), c.field);
        EXPECT_EQ(ChoiceNumber(), c.choice);
        EXPECT_EQ(Number(index_), c.index);
        EXPECT_EQ(LastKeyCode(), c.last_key);
        EXPECT_EQ(Beeps() - before, c.beeps);
        // The edit counts as a change only when a row was chosen; moving the bar is not enough.
        EXPECT_EQ(EditChanged(), c.choice != 0);
    }
}

TEST_F(PointTest, BarCoversTheRowWhileWaitingAndIsTakenAway) {
    Make(10, 1, false, 2);
    bool seen = false;
    // Runs when the key queue is empty, which is while the field waits with its bar painted. It
    // checks the colours and then supplies Enter; a second call throws, so a field that ignores
    // Enter cannot wait forever.
    headless_->SetOnStarved([&] {
        if (seen) throw NoKeysLeft();
        seen = true;
        EXPECT_EQ(ReadColour(6, 2), 0x70);
        // A 20-column bar from column 2 ends at column 21, so column 22 must keep the list's
        // colour.
        EXPECT_EQ(ReadColour(6, 21), 0x70);
        EXPECT_EQ(ReadColour(6, 22), 0x07);
        EXPECT_EQ(ReadColour(5, 2), 0x07);
        EXPECT_EQ(CurrentFieldPosition().row, 6);
        EXPECT_EQ(CurrentFieldPosition().width, 20);
        Keys("Enter");
    });
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(ReadColour(6, 2), 0x07);
    EXPECT_EQ(Cells(6, 2, 5), "Row 2");
}

TEST_F(PointTest, AlertKeyCompletesWithoutChoice) {
    Make(10, 1, false, 3);
    AddAlertKeys(kKeyCtrlEnter, kKeyCtrlEnter);
    Keys("Down Ctrl+Enter");
    EXPECT_EQ(Accept(), 2);
    EXPECT_TRUE(AlertFlag());
    EXPECT_EQ(LastKeyCode(), kKeyCtrlEnter);
    EXPECT_EQ(ChoiceNumber(), 0);
    // Down had already moved the bar from row 3 to 4, and the index keeps that although nothing
    // was chosen.
    EXPECT_EQ(Number(index_), 4);
}

TEST_F(PointTest, EveryRowBlankCompletesAtOnce) {
    Make(10, 1, false, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // No key is queued: with no row to hold the bar, the field must finish without reading one.
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(ChoiceNumber(), 0);
    // The array counts from 0, so this is field 2, the point field.
    EXPECT_FALSE(Screen().fields->fields[1].visited);
}

TEST_F(PointTest, AClickMovesTheBarAndADoubleClickChooses) {
    // Row 4 blank; the list's rows are 5-14 of the display, columns 2-21.
    Make(10, 1, false, 2, {4});
    // Taken once for the whole test: the clicks must add no beep, and the refused key at the end
    // exactly one.
    const int before = Beeps();
    kbd::Keys().PushClick({8, 5, false});    // the blank row: nothing
    kbd::Keys().PushClick({20, 5, false});   // beside the list: nothing
    kbd::Keys().PushClick({10, 30, false});  // beside the bar's width: nothing
    kbd::Keys().PushClick({10, 21, false});  // row 6
    Keys("Down Enter");
    EXPECT_EQ(Accept(), 2);
    // The three clicks that miss leave the bar on row 2, the fourth takes it to 10 - 5 + 1 = 6,
    // and Down to 7.
    EXPECT_EQ(ChoiceNumber(), 7);
    EXPECT_EQ(LastKeyCode(), kKeyEnter);
    EXPECT_EQ(Beeps(), before);

    Make(10, 1, false, 2);
    kbd::Keys().PushClick({12, 2, true});  // the second click of a double click: Enter on row 8
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(ChoiceNumber(), 8);
    EXPECT_EQ(Number(index_), 8);
    // No Enter was queued; the double click reports itself as that key.
    EXPECT_EQ(LastKeyCode(), kKeyEnter);

    // A character the code page lacks: the beep of a refused key, nothing else.
    Make(10, 1, false, 2);
    kbd::Keys().Push({kbd::kRefusedKeystroke, 0});
    Keys("Enter");
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(ChoiceNumber(), 2);
    EXPECT_EQ(Beeps(), before + 1);
}

}  // namespace
}  // namespace vdr::screen::testing
