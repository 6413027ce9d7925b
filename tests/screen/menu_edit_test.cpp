// The menu field key by key, on the main menu's layout: two entries without
// picture ahead of a wrapping menu of sixteen selectors, a hot letter at column
// 30 and its text at column 34 on each row; and a small menu with an area of its
// own, hot-select, blank selectors and no wrap.
#include <gtest/gtest.h>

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

struct Choice {
    std::uint8_t row;
    const char* letter;
    const char* text;
};
const std::vector<Choice> kChoices = {
    {8, "A", "Show Database By Product"},
    {9, "B", "Show Database By Classification"},
    {10, "C", "Show Database By Vendor"},
    {11, "D", "Show Database By Contact"},
    {12, "E", "Show Database By City"},
    {13, "F", "Show Database By State"},
    {15, "R", "Reports Menu"},
    {17, "Q", "Quit, Exit To DOS"},
};

class MainMenuTest : public AcceptTest {
  protected:
    void SetUp() override {
        AcceptTest::SetUp();
        Build(
            {.colour = 0x1F},
            [&](ImageBuilder& b) {
                b.Entry({.item = {.row = 3, .column = 75}});
                b.Entry({.item = {.row = 3, .column = 75}});
                menu_ = b.Menu({.item = {.row = 3, .column = 75, .behaviour = kMenuWrap}}, 16);
                for (const Choice& c : kChoices) {
                    b.Selector({.item = {.row = c.row, .column = 30, .colour = 0x1F},
                                .select_colour = 0x4E,
                                .text = c.letter});
                    b.Selector({.item = {.row = c.row, .column = 34, .colour = 0x1F},
                                .select_colour = 0x4E,
                                .text = c.text});
                }
            },
            [&](SymbolBuilder& s) {
                choice_ = s.StringVar(32);
                s.SetWord(menu_, item::kUseVariable, choice_);
            });
        Open();
        // The two entries hand their numbers back without a key.
        ASSERT_EQ(Accept(), 1);
        ASSERT_EQ(Accept(), 2);
    }

    // Runs the menu with `keys` followed by Enter; returns the choice number.
    int Choose(std::string_view keys) {
        Keys(std::string(keys) + " Enter");
        EXPECT_EQ(Accept(), 3);
        return ChoiceNumber();
    }

    std::uint16_t menu_ = 0, choice_ = 0;
};

TEST_F(MainMenuTest, AClickTakesTheBarToALineAndADoubleClickChoosesIt) {
    // Selectors are numbered letter, text, letter, text ...: C's text is 6.
    kbd::Keys().PushClick({10, 40, false});
    EXPECT_EQ(Choose(""), 6);
    EXPECT_EQ(Accept(), 1);
    EXPECT_EQ(Accept(), 2);
    // Between the letter and its text, and below the menu: nothing.
    kbd::Keys().PushClick({12, 32, false});
    kbd::Keys().PushClick({20, 40, false});
    EXPECT_EQ(Choose(""), 6);
    EXPECT_EQ(Accept(), 1);
    EXPECT_EQ(Accept(), 2);
    kbd::Keys().PushClick({15, 30, true});  // R's letter, clicked twice: chosen
    EXPECT_EQ(Accept(), 3);
    EXPECT_EQ(ChoiceNumber(), 13);
    EXPECT_EQ(LastKeyCode(), kKeyEnter);
}

TEST_F(MainMenuTest, BarStartsOnTheFirstChoiceAndEnterChoosesIt) {
    EXPECT_EQ(Choose(""), 1);
    EXPECT_EQ(Value(choice_).substr(0, 1), "A");
    EXPECT_TRUE(EditChanged());
    // The variable keeps its text, so the bar starts on the same choice next time.
    EXPECT_EQ(Accept(), 1);  // past the end of the list: back to field 1
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(Choose("Down Down"), 5);
    EXPECT_EQ(Accept(), 1);
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(Choose(""), 5);
}

TEST_F(MainMenuTest, ArrowKeysFollowTheNeighbours) {
    struct Case {
        const char* keys;
        int choice;
    };
    const std::vector<Case> cases = {
        {"Right", 2},        // letter to its text
        {"Right Right", 1},  // wraps along the row
        {"Left", 2},         // from the leftmost to the rightmost of the row
        {"Right Left", 1},
        {"Down", 3},  // next row, same column
        {"Right Down", 4},
        {"Up", 15},                             // wrap flag: from the top to the bottom one
        {"Down Down Down Down Down Down", 13},  // over the gap at row 14
        {"End", 16},
        {"End Home", 1},
        {"Tab Tab Tab", 4},
        {"Shift+Tab", 16},  // wraps before the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(Choose(c.keys), c.choice);
        EXPECT_EQ(Accept(), 1);
        EXPECT_EQ(Accept(), 2);
        SetText(choice_, "");
    }
}

TEST_F(MainMenuTest, HotLettersVisitTheSelectorsThatBeginWithThem) {
    struct Case {
        const char* keys;
        int choice;
        int beeps;
    };
    const std::vector<Case> cases = {
        {"R", 13, 0},
        {"R R", 14, 0},    // the text that begins with R
        {"R R R", 13, 0},  // round again
        {"r", 13, 0},      // taken in upper case
        {"S", 2, 0},       // the six lines that begin with "Show"
        {"S S S S S S", 12, 0},
        {"S S S S S S S", 2, 0},
        {"Z", 1, 1},  // no selector: beep, the bar stays
        {"C Z", 5, 1},
        {"F5", 1, 1},  // not a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const int before = Beeps();
        EXPECT_EQ(Choose(c.keys), c.choice);
        EXPECT_EQ(Beeps() - before, c.beeps);
        EXPECT_EQ(Accept(), 1);
        EXPECT_EQ(Accept(), 2);
        SetText(choice_, "");
    }
}

TEST_F(MainMenuTest, BarIsPaintedInTheSelectColourAndTakenAwayAfterwards) {
    bool seen = false;
    headless_->SetOnStarved([&] {
        if (seen) throw NoKeysLeft();
        seen = true;
        EXPECT_EQ(ReadColour(9, 34), 0x4E);  // "Show Database By Classification"
        EXPECT_EQ(ReadColour(8, 34), 0x1F);
        Keys("Enter");
    });
    Keys("Right Down");
    EXPECT_EQ(Accept(), 3);
    EXPECT_EQ(ChoiceNumber(), 4);
    EXPECT_EQ(ReadColour(9, 34), 0x1F);
    EXPECT_EQ(Cells(9, 34, 31), "Show Database By Classification");
}

TEST_F(MainMenuTest, EscLeavesBackwardsToFieldOneWithoutChoice) {
    Keys("Down Esc");
    EXPECT_EQ(Accept(), 1);
    EXPECT_EQ(ChoiceNumber(), 0);
    EXPECT_EQ(LastKeyCode(), kKeyEsc);
    EXPECT_EQ(Value(choice_), std::string(32, ' '));
}

TEST_F(MainMenuTest, AlertKeyEndsTheMenuAndPassThroughChoosesTheCurrentSelector) {
    AddAlertKeys(kKeyCtrlEnter, kKeyCtrlEnter);
    Keys("Down Down Ctrl+Enter");
    EXPECT_EQ(Accept(), 3);
    EXPECT_TRUE(AlertFlag());
    EXPECT_EQ(LastKeyCode(), kKeyCtrlEnter);
    EXPECT_EQ(ChoiceNumber(), 0);
    EXPECT_EQ(Value(choice_), std::string(32, ' '));  // the variable is kept

    // The procedure takes the fields over, selects the field again and passes
    // through: the menu chooses the selector the alert key was pressed on.
    ScreenFields fields(Screen(), context_);
    UpdateFields(&fields, -1, -1);
    Select(0);
    Select(-1);
    EXPECT_EQ(Accept(), 3);
    EXPECT_EQ(ChoiceNumber(), 5);
    EXPECT_EQ(LastKeyCode(), 0);
    EXPECT_FALSE(AlertFlag());
    EXPECT_FALSE(Screen().pass_fields);  // the loop ran past the last field
}

// Field 1 an entry without picture, field 2 a menu with an area of its own
// (row 1, column 2, six characters), a selector blank on the screen, one with a
// hot-key symbol and one with a shown-value symbol.
class SmallMenuTest : public AcceptTest {
  protected:
    void Make(std::uint8_t behaviour) {
        Build(
            {.colour = 0x07},
            [&](ImageBuilder& b) {
                b.Entry({.item = {.row = 1, .column = 70}});
                menu_ =
                    b.Menu({.item = {.row = 1, .column = 2, .colour = 0x07, .behaviour = behaviour},
                            .select_colour = 0x70},
                           4);
                b.Selector(
                    {.item = {.row = 3, .column = 2}, .select_colour = 0x4E, .text = "Apple"});
                b.Selector({.item = {.row = 4, .column = 2}, .select_colour = 0x4E, .length = 5});
                hot_ = b.Selector(
                    {.item = {.row = 5, .column = 2}, .select_colour = 0x4E, .text = "Cherry"});
                shown_ = b.Selector(
                    {.item = {.row = 6, .column = 2}, .select_colour = 0x4E, .text = "Damson"});
            },
            [&](SymbolBuilder& s) {
                s.SetWord(menu_, item::kPicture, s.Picture(CompilePicture("@S6").Bytes()));
                fruit_ = s.StringVar(6);
                s.SetWord(menu_, item::kUseVariable, fruit_);
                s.SetWord(hot_, item::kHotKey, s.StringConst("x"));
                s.SetWord(shown_, item::kShownValue, s.StringConst("plum"));
            });
        Open();
    }
    // Into the menu: the entry hands back its number first.
    void ToMenu() {
        Select(1);
        ASSERT_EQ(Accept(), 1);
    }
    std::uint16_t menu_ = 0, hot_ = 0, shown_ = 0, fruit_ = 0;
};

TEST_F(SmallMenuTest, AreaShowsTheValueUnderTheBar) {
    Make(0);
    SetText(fruit_, "Cherry");
    ToMenu();
    std::vector<std::string> seen;
    const std::vector<std::string> keys = {"Down", "Up", "Up", "Enter"};
    std::size_t next = 0;
    headless_->SetOnStarved([&] {
        if (next >= keys.size()) throw NoKeysLeft();
        seen.push_back(Cells(1, 2, 6));
        EXPECT_EQ(ReadColour(1, 2), 0x70);
        Keys(keys[next++]);
    });
    EXPECT_EQ(Accept(), 2);
    // Starts on the variable's selector; the blank selector is passed over.
    EXPECT_EQ(seen, (std::vector<std::string>{"Cherry", "plum  ", "Cherry", "Apple "}));
    EXPECT_EQ(ChoiceNumber(), 1);
    EXPECT_EQ(Value(fruit_), "Apple ");
    EXPECT_EQ(Cells(1, 2, 6), "Apple ");
    EXPECT_EQ(ReadColour(1, 2), 0x07);
}

TEST_F(SmallMenuTest, EdgesWithoutWrap) {
    Make(0);
    struct Case {
        const char* keys;
        int field;  // what the accept returns: 2 completed, 1 left backwards
        int choice;
        const char* value;
        int beeps;
    };
    const std::vector<Case> cases = {
        {"Up", 1, 0, "      ", 0},         // no neighbour above: as Esc
        {"Shift+Tab", 1, 0, "      ", 0},  // before the first
        {"Esc", 1, 0, "      ", 0},
        {"End Down", 2, 0, "      ", 0},  // below the last: no choice
        {"End Tab", 2, 0, "      ", 0},   // past the last
        {"x Enter", 2, 3, "Cherry", 0},   // the hot-key symbol's value
        {"C Enter", 2, 1, "Apple ", 1},   // Cherry's hot key is X: beep, stay
        {"Down Enter", 2, 3, "Cherry", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        SetText(fruit_, "");
        ToMenu();
        const int before = Beeps();
        Keys(c.keys);
        EXPECT_EQ(Accept(), c.field);
        EXPECT_EQ(ChoiceNumber(), c.choice);
        EXPECT_EQ(Value(fruit_), c.value);
        EXPECT_EQ(Beeps() - before, c.beeps);
    }
}

TEST_F(SmallMenuTest, EscShowsTheValueChosenOnEntryAgain) {
    Make(0);
    SetText(fruit_, "Damson");
    ToMenu();
    Keys("Up Up Esc");
    EXPECT_EQ(Accept(), 1);
    EXPECT_EQ(Cells(1, 2, 6), "plum  ");  // Damson's shown value
    EXPECT_EQ(ReadColour(1, 2), 0x07);
    EXPECT_EQ(Value(fruit_), "Damson");
    EXPECT_EQ(ChoiceNumber(), 0);
}

TEST_F(SmallMenuTest, HotSelectChoosesAtOnce) {
    Make(kMenuHotSelect);
    ToMenu();
    Keys("a");
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(ChoiceNumber(), 1);
    EXPECT_EQ(Value(fruit_), "Apple ");
}

TEST_F(SmallMenuTest, EveryChoiceBlankCompletesAtOnceWithAnEmptyVariable) {
    Make(0);
    SetText(fruit_, "Apple");
    ToMenu();
    for (int row = 3; row <= 6; ++row)
        WriteCells(std::string(10, ' '), row, 2, 10, 0x07, kUseColour);
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(Value(fruit_), "      ");
    EXPECT_FALSE(Screen().fields->fields[1].visited);
}

}  // namespace
}  // namespace vdr::screen::testing
