// The accept loop on small screens: one field completed per call, going back
// through visited fields and go-to-back symbols, the beep when no step back can
// be made, `SelectField` and the visited marks it clears, pass-through over
// every kind of field, alert keys, the repeat's occurrences, the value copies,
// the field numbers statements give, and the field position answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accept_fixture.h"
#include "core/file_entry.h"
#include "core/runtime_error.h"
#include "platform/keyboard.h"
#include "screen/display.h"
#include "screen/edit_fields.h"
#include "screen/field_position.h"
#include "screen/image_layout.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"
#include "screen/pause_edit.h"

namespace vdr::screen::testing {
namespace {

// Six string entries of five characters on rows 2-7, column 10.
class SixFieldsTest : public AcceptTest {
  protected:
    void SetUp() override {
        AcceptTest::SetUp();
        Build(
            {.colour = 0x07},
            [&](ImageBuilder& b) {
                for (int i = 0; i < 6; ++i) {
                    fields_.push_back(b.Entry({.item = {.row = static_cast<std::uint8_t>(2 + i),
                                                        .column = 10,
                                                        .colour = 0x07},
                                               .select_colour = 0x70}));
                }
            },
            [&](SymbolBuilder& s) {
                const std::uint16_t picture = s.Picture(CompilePicture("@S5").Bytes());
                for (const std::uint16_t f : fields_) {
                    const std::uint16_t v = s.StringVar(5);
                    vars_.push_back(v);
                    s.SetWord(f, item::kPicture, picture);
                    s.SetWord(f, item::kUseVariable, v);
                }
            });
        Open();
    }
    // Accepts with `keys` fed first.
    int With(std::string_view keys) {
        Keys(keys);
        return Accept();
    }
    std::vector<std::uint16_t> fields_, vars_;
};

TEST_F(SixFieldsTest, EachCallCompletesOneFieldAndTheListWrapsToTheFirst) {
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(With("Enter"), n);
    EXPECT_EQ(Screen().current_field, 0);  // past the end
    EXPECT_EQ(With("Enter"), 1);
    EXPECT_EQ(Screen().last_field_number, 1);
}

TEST_F(SixFieldsTest, TypedValuesReachTheVariableAndTheValueCopy) {
    EXPECT_EQ(With("a b c Enter"), 1);
    EXPECT_EQ(Value(vars_[0]), "abc  ");
    const FieldRecord& record = Screen().fields->fields[0];
    EXPECT_EQ(std::string(record.value_copy.begin(), record.value_copy.end()), "abc  ");
    EXPECT_EQ(Cells(2, 10, 5), "abc  ");
}

TEST_F(SixFieldsTest, UpInTheFirstFieldBeepsAndStays) {
    const int before = Beeps();
    EXPECT_EQ(With("Up Enter"), 1);
    EXPECT_EQ(Beeps() - before, 1);
}

TEST_F(SixFieldsTest, UpGoesBackToThePreviousVisitedField) {
    EXPECT_EQ(With("Enter"), 1);
    EXPECT_EQ(With("Enter"), 2);
    // Up in field 3 edits field 2 again, which then completes.
    EXPECT_EQ(With("Up x Enter"), 2);
    EXPECT_EQ(Value(vars_[1]), "x    ");
    EXPECT_EQ(Beeps(), 0);
}

TEST_F(SixFieldsTest, AClickOnAFieldGoesThereAsDownAndUpWould) {
    // From field 1 to field 4 (row 5): three Downs, each completing a field.
    kbd::Keys().PushClick({5, 12, false});
    EXPECT_EQ(Accept(), 1);
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(Accept(), 3);
    EXPECT_EQ(With("z Enter"), 4);
    EXPECT_EQ(Value(vars_[3]), "z    ");
    // Back to field 2 (visited): Up, as far as visited fields go. Beside the
    // fields and on the current one: nothing.
    kbd::Keys().PushClick({3, 20, false});
    kbd::Keys().PushClick({6, 10, false});
    kbd::Keys().PushClick({3, 14, false});
    EXPECT_EQ(With("y Enter"), 2);
    EXPECT_EQ(Value(vars_[1]), "y    ");
    EXPECT_EQ(Beeps(), 0);
}

TEST_F(SixFieldsTest, SelectedJumpIsUndoneByUpSkippingTheFieldsBetween) {
    // Every field visited once, then 1 and 2 again.
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(With("Enter"), n);
    EXPECT_EQ(With("Enter"), 1);
    EXPECT_EQ(With("Enter"), 2);
    Select(6);
    EXPECT_EQ(Screen().current_field_number, 6);
    EXPECT_EQ(With("Up Enter"), 2);
    // And forward again from there.
    EXPECT_EQ(With("Enter"), 3);
}

TEST_F(SixFieldsTest, FieldValuesCountFromTheLastCompletedField) {
    EXPECT_EQ(With("Enter"), 1);
    EXPECT_EQ(With("Enter"), 2);
    EXPECT_EQ(With("Enter"), 3);
    struct Case {
        int v;
        int current;
    };
    const std::vector<Case> cases = {
        {5, 5}, {0, 3}, {-16384, 3}, {-16385, 2}, {-16383, 4}, {-16386, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        Select(c.v);
        EXPECT_EQ(Screen().current_field_number, c.current);
        EXPECT_FALSE(Screen().next_occurrence);
    }
    // One before field 1 is taken as field 1.
    Select(-16384 - 3);
    EXPECT_EQ(Screen().current_field_number, 1);
    EXPECT_EQ(FieldNumberOf(-16385, 0), 16383 - 16384);
}

TEST_F(SixFieldsTest, PassThroughCompletesEveryRemainingFieldWithLastKeyZero) {
    EXPECT_EQ(With("a Enter"), 1);
    EXPECT_EQ(LastKeyCode(), kKeyEnter);
    Select(-1);
    EXPECT_EQ(LastKeyCode(), 0);
    for (int n = 2; n <= 6; ++n) {
        EXPECT_TRUE(Screen().pass_fields);
        EXPECT_EQ(Accept(), n);  // no key is read: a read would throw
        EXPECT_EQ(LastKeyCode(), 0);
    }
    EXPECT_FALSE(Screen().pass_fields);
    // The mode is over: the next field waits for keys again.
    EXPECT_EQ(With("Enter"), 1);
    EXPECT_EQ(Value(vars_[0]), "a    ");
}

TEST_F(SixFieldsTest, SelectingTheFieldInProgressEndsPassThrough) {
    EXPECT_EQ(With("Enter"), 1);
    Select(-1);
    Select(1);
    EXPECT_FALSE(Screen().pass_fields);
    Select(-1);
    Select(4);
    EXPECT_TRUE(Screen().pass_fields);
}

TEST_F(SixFieldsTest, AlertKeyEndsTheFieldKeepingTheVariable) {
    SetText(vars_[0], "old");
    AddAlertKeys(kKeyCtrlEnter, kKeyCtrlEnter);
    EXPECT_EQ(With("Ctrl+Home n e w Ctrl+Enter"), 1);
    EXPECT_TRUE(AlertFlag());
    EXPECT_EQ(LastKeyCode(), kKeyCtrlEnter);
    EXPECT_EQ(Value(vars_[0]), "old  ");
    // The value copy holds what was typed, and taking the fields over stores it.
    ScreenFields fields(Screen(), context_);
    UpdateFields(&fields, 1, -1);
    EXPECT_EQ(Value(vars_[0]), "new  ");
}

TEST_F(SixFieldsTest, DisplayFieldsShowsTheVariables) {
    SetText(vars_[2], "zz");
    ScreenFields fields(Screen(), context_);
    DisplayFields(&fields, -1, -1);
    EXPECT_EQ(Cells(4, 10, 5), "zz   ");
    const FieldRecord& record = Screen().fields->fields[2];
    EXPECT_EQ(std::string(record.value_copy.begin(), record.value_copy.end()), "zz   ");
}

TEST_F(SixFieldsTest, FieldPlacesAreAnswered) {
    EXPECT_EQ(With("Enter"), 1);
    struct Case {
        int field;
        FieldBox box;
    };
    SetFieldPosition(20, 30, 2, 7);
    const std::vector<Case> cases = {
        {3, {4, 10, 1, 5}},          {0, {2, 10, 1, 5}},   // the last completed field
        {-16383, {3, 10, 1, 5}},                           // the one after it
        {fields_[5], {7, 10, 1, 5}}, {7, {1, 1, 25, 80}},  // the screen symbol
        {-1, {20, 30, 2, 7}},                              // the field position memory
        {5000, {20, 30, 2, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const FieldBox box = FieldGeometry(&Screen(), context_, c.field);
        EXPECT_EQ(box.row, c.box.row);
        EXPECT_EQ(box.column, c.box.column);
        EXPECT_EQ(box.height, c.box.height);
        EXPECT_EQ(box.width, c.box.width);
    }
    const FieldBox none = FieldGeometry(nullptr, context_, 3);
    EXPECT_EQ(none.row, 20);
}

TEST_F(SixFieldsTest, EditingPlacesTheFieldPositionMemory) {
    EXPECT_EQ(With("Enter"), 1);
    bool seen = false;
    headless_->SetOnStarved([&] {
        if (seen) throw NoKeysLeft();
        seen = true;
        EXPECT_EQ(CurrentFieldPosition().row, 3);
        EXPECT_EQ(CurrentFieldPosition().column, 10);
        EXPECT_EQ(CurrentFieldPosition().width, 5);
        EXPECT_EQ(Screen().field_in_progress, 2);
        Keys("Enter");
    });
    EXPECT_EQ(Accept(), 2);
}

// A go-to-back symbol names the field that Up goes to.
TEST_F(AcceptTest, GoToBackSymbolNamesTheFieldToGoBackTo) {
    std::uint16_t third = 0;
    std::vector<std::uint16_t> entries;
    Build(
        {.colour = 0x07},
        [&](ImageBuilder& b) {
            for (int i = 0; i < 3; ++i)
                entries.push_back(
                    b.Entry({.item = {.row = static_cast<std::uint8_t>(2 + i), .column = 10}}));
            third = entries[2];
        },
        [&](SymbolBuilder& s) {
            const std::uint16_t picture = s.Picture(CompilePicture("@S5").Bytes());
            for (const std::uint16_t f : entries) {
                s.SetWord(f, item::kPicture, picture);
                s.SetWord(f, item::kUseVariable, s.StringVar(5));
            }
            s.SetWord(third, item::kBackTarget, s.ShortConst(1));
        });
    Open();
    Keys("Enter Enter Up Enter");
    EXPECT_EQ(Accept(), 1);
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(Accept(), 1);  // from 3 straight to field 1
}

// A repeat of two fields over three occurrences: the fields are edited once
// per occurrence, the index stepping with them, then the loop goes on.
class RepeatTest : public AcceptTest {
  protected:
    void SetUp() override {
        AcceptTest::SetUp();
        Build(
            {.colour = 0x07},
            [&](ImageBuilder& b) {
                repeat_ = b.Repeat({.down = 3, .across = 1, .row_step = 1, .column_step = 0});
                a_ = b.Entry({.item = {.row = 5, .column = 2, .repeat = repeat_}});
                b_ = b.Entry({.item = {.row = 5, .column = 10, .repeat = repeat_}});
                c_ = b.Entry({.item = {.row = 12, .column = 2}});
            },
            [&](SymbolBuilder& s) {
                index_ = s.ShortVar();
                s.SetWord(repeat_, item::kIndexVariable, index_);
                const std::uint16_t picture = s.Picture(CompilePicture("@S3").Bytes());
                for (const std::uint16_t f : {a_, b_, c_}) {
                    s.SetWord(f, item::kPicture, picture);
                    s.SetWord(f, item::kUseVariable, s.StringVar(3));
                }
            });
        SetNumber(index_, 1);
        Open();
    }
    std::uint16_t repeat_ = 0, a_ = 0, b_ = 0, c_ = 0, index_ = 0;
};

TEST_F(RepeatTest, FieldsAreEditedOncePerOccurrence) {
    struct Step {
        const char* keys;
        int field;
        int index;
        int row;  // where the field was edited
    };
    const std::vector<Step> steps = {
        {"x Enter", 1, 1, 5}, {"Enter", 2, 1, 5}, {"y Enter", 1, 2, 6}, {"Enter", 2, 2, 6},
        {"Enter", 1, 3, 7},   {"Enter", 2, 3, 7}, {"Enter", 3, 3, 12},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys);
        Keys(s.keys);
        EXPECT_EQ(Accept(), s.field);
        EXPECT_EQ(Number(index_), s.index);
        EXPECT_EQ(CurrentFieldPosition().row, s.row);
    }
    EXPECT_EQ(Cells(5, 2, 1), "x");
    EXPECT_EQ(Cells(6, 2, 1), "y");
    // Each occurrence keeps its own value copy.
    const FieldRecord& first = Screen().fields->fields[0];
    EXPECT_EQ(std::string(first.value_copy.begin(), first.value_copy.end()), "x  y  y  ");
}

TEST_F(RepeatTest, UpFromTheFirstFieldStepsBackAnOccurrence) {
    Keys("Enter Enter Up Enter");
    EXPECT_EQ(Accept(), 1);
    EXPECT_EQ(Accept(), 2);
    // Field 1 at occurrence 2: Up goes to field 2 of occurrence 1.
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(Number(index_), 1);
}

// A field of a repeat whose use variable is an array edits one element per
// occurrence.
TEST_F(AcceptTest, RepeatOverAnArrayEditsEachOccurrencesElement) {
    std::uint16_t repeat = 0, entry = 0, index = 0, names = 0;
    Build(
        {.colour = 0x07},
        [&](ImageBuilder& b) {
            repeat = b.Repeat({.down = 3, .across = 1, .row_step = 1, .column_step = 0});
            entry = b.Entry({.item = {.row = 5, .column = 2, .repeat = repeat}});
        },
        [&](SymbolBuilder& s) {
            index = s.ShortVar();
            s.SetWord(repeat, item::kIndexVariable, index);
            names = s.StringArray(3, 3);
            s.SetWord(entry, item::kPicture, s.Picture(CompilePicture("@S3").Bytes()));
            s.SetWord(entry, item::kUseVariable, names);
        });
    SetNumber(index, 1);
    Open();
    Keys("a Enter b Enter c Enter");
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(Accept(), 1);
    Operand array = ResolveOperand(context_, names, true);
    for (int k = 1; k <= 3; ++k) {
        Operand element = ArrayElement(array, k);
        EXPECT_EQ(TextOf(context_, element), std::string(1, static_cast<char>('a' + k - 1)) + "  ");
        EXPECT_EQ(Cells(4 + k, 2, 1), std::string(1, static_cast<char>('a' + k - 1)));
    }
}

// Every kind of field in one screen: a string, a number, a date and a pattern
// entry, a text field, a menu, a point list and a pause.
class MixedScreenTest : public AcceptTest {
  protected:
    void SetUp() override {
        AcceptTest::SetUp();
        Build(
            {.colour = 0x07},
            [&](ImageBuilder& b) {
                name_ = b.Entry(
                    {.item = {.row = 2, .column = 10, .colour = 0x07}, .select_colour = 0x70});
                amount_ = b.Entry(
                    {.item = {.row = 3, .column = 10, .colour = 0x07}, .select_colour = 0x70});
                date_ = b.Entry(
                    {.item = {.row = 4, .column = 10, .colour = 0x07}, .select_colour = 0x70});
                phone_ = b.Entry(
                    {.item = {.row = 5, .column = 10, .colour = 0x07}, .select_colour = 0x70});
                note_ = b.Text(
                    {.item = {.row = 7, .column = 10, .colour = 0x07}, .select_colour = 0x70}, 2,
                    10);
                menu_ = b.Menu(
                    {.item = {.row = 10, .column = 10, .colour = 0x07, .behaviour = kMenuWrap}}, 4);
                b.Selector({.item = {.row = 11, .column = 10, .colour = 0x07},
                            .select_colour = 0x4E,
                            .text = "Y"});
                b.Selector({.item = {.row = 11, .column = 14, .colour = 0x07},
                            .select_colour = 0x4E,
                            .text = "Yes"});
                b.Selector({.item = {.row = 12, .column = 10, .colour = 0x07},
                            .select_colour = 0x4E,
                            .text = "N"});
                b.Selector({.item = {.row = 12, .column = 14, .colour = 0x07},
                            .select_colour = 0x4E,
                            .text = "No"});
                repeat_ = b.Repeat({.down = 3, .across = 1, .row_step = 1, .column_step = 0});
                point_ =
                    b.Point({.item = {.row = 14, .column = 10, .colour = 0x07, .repeat = repeat_},
                             .select_colour = 0x70},
                            1, 10);
                pause_ = b.Pause({.item = {.row = 20, .column = 10, .colour = 0x0E}});
            },
            [&](SymbolBuilder& s) {
                auto use = [&](std::uint16_t field, std::uint16_t picture, std::uint16_t var) {
                    s.SetWord(field, item::kPicture, picture);
                    s.SetWord(field, item::kUseVariable, var);
                    return var;
                };
                name_var_ = use(name_, s.Picture(CompilePicture("@S8").Bytes()), s.StringVar(8));
                amount_var_ =
                    use(amount_, s.Picture(CompilePicture("@N#####").Bytes()), s.LongVar());
                date_var_ = use(date_, s.Picture(CompilePicture("@P##/##/##P").Bytes()),
                                s.DecimalVar(7, 0));
                phone_var_ = use(phone_, s.Picture(CompilePicture("@P###-###-####P").Bytes()),
                                 s.DecimalVar(11, 0));
                note_var_ = s.StringVar(20);
                s.SetWord(note_, item::kUseVariable, note_var_);
                answer_var_ = s.StringVar(3);
                s.SetWord(menu_, item::kUseVariable, answer_var_);
                index_ = s.ShortVar();
                s.SetWord(repeat_, item::kIndexVariable, index_);
                s.SetWord(pause_, item::kPrompt, s.StringConst("Press a key"));
            });
        SetNumber(index_, 1);
        Open();
        for (int k = 0; k < 3; ++k) {
            const std::string row = "Item " + std::to_string(k + 1);
            WriteCells(row, 14 + k, 10, static_cast<int>(row.size()), 0x07, kUseColour);
        }
    }
    std::uint16_t name_ = 0, amount_ = 0, date_ = 0, phone_ = 0, note_ = 0, menu_ = 0, repeat_ = 0,
                  point_ = 0, pause_ = 0;
    std::uint16_t name_var_ = 0, amount_var_ = 0, date_var_ = 0, phone_var_ = 0, note_var_ = 0,
                  answer_var_ = 0, index_ = 0;
};

TEST_F(MixedScreenTest, TypingMovingAndLeavingEveryKindOfField) {
    Keys("A c m e Enter");
    EXPECT_EQ(Accept(), 1);
    EXPECT_EQ(Value(name_var_), "Acme    ");
    Keys("0 0 0 4 2 Enter");  // overwrite mode: every digit position typed
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(Number(amount_var_), 42);
    Keys("1 2 2 5 9 3 Enter");
    EXPECT_EQ(Accept(), 3);
    EXPECT_EQ(Cells(4, 10, 8), "12/25/93");
    Keys("8 0 0 5 5 5 0 0 1 2 Enter");
    EXPECT_EQ(Accept(), 4);
    EXPECT_EQ(Cells(5, 10, 12), "800-555-0012");
    // Esc in the unchanged text field goes back to the pattern, which completes
    // again.
    Keys("Esc Enter");
    EXPECT_EQ(Accept(), 4);
    Keys("h i Down Down Down");  // the last Down from column 1 of the last line
    EXPECT_EQ(Accept(), 5);
    EXPECT_EQ(Value(note_var_).substr(0, 2), "hi");
    // The menu by hot letter and arrows: N, then Right to "No".
    Keys("N Right Enter");
    EXPECT_EQ(Accept(), 6);
    EXPECT_EQ(ChoiceNumber(), 4);
    EXPECT_EQ(Value(answer_var_), "No ");
    // The bar over the list.
    Keys("Down Down Enter");
    EXPECT_EQ(Accept(), 7);
    EXPECT_EQ(ChoiceNumber(), 3);
    EXPECT_EQ(Number(index_), 3);
    // The pause shows its prompt while it waits and gives the cells back.
    const std::string under = Cells(20, 10, 11);
    bool seen = false;
    headless_->SetOnStarved([&] {
        if (seen) throw NoKeysLeft();
        seen = true;
        EXPECT_EQ(Cells(20, 10, 11), "Press a key");
        EXPECT_EQ(ReadColour(20, 10), 0x0E);
        Keys("x");
    });
    EXPECT_EQ(Accept(), 8);
    EXPECT_EQ(Cells(20, 10, 11), under);
    EXPECT_TRUE(EditChanged());
    EXPECT_EQ(Screen().current_field, 0);
}

TEST_F(MixedScreenTest, PassThroughOverEveryKind) {
    SetText(answer_var_, "Yes");
    SetNumber(index_, 2);
    Select(-1);
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Accept(), n);
        EXPECT_EQ(LastKeyCode(), 0);
    }
    EXPECT_FALSE(Screen().pass_fields);
    EXPECT_EQ(Value(answer_var_), "Yes");
    EXPECT_EQ(ChoiceNumber(), 2);  // the list's row 2
    EXPECT_EQ(Number(index_), 2);
}

TEST_F(MixedScreenTest, EscInThePauseLeavesBackwards) {
    Select(8);
    Keys("Esc Enter Enter");
    // No field before it was visited: the walk back stops at field 1.
    EXPECT_EQ(Accept(), 1);
    EXPECT_FALSE(EditChanged());
}

// A text field whose use variable is a memo sets the memo's line width to the
// field's width; a text field on a plain string leaves the memo alone.
TEST_F(AcceptTest, TextFieldOnAMemoSetsItsLineWidth) {
    std::uint16_t on_memo = 0, on_string = 0, memo = 0;
    Build(
        {.colour = 0x07},
        [&](ImageBuilder& b) {
            on_string = b.Text({.item = {.row = 2, .column = 2}}, 2, 30);
            on_memo = b.Text({.item = {.row = 5, .column = 2}}, 4, 25);
        },
        [&](SymbolBuilder& s) {
            const std::uint16_t name = s.StringConst("NOTE.DAT");
            s.BeginFile(
                {.label = "NOTE", .name_symbol = name, .prefix = "NOT", .attributes = 0x08});
            s.StringField("NOT:NAME", 4);
            s.EndRecord();
            memo = s.Memo("TEXT", 100);
            s.EndFile();
            s.SetWord(on_memo, item::kUseVariable, memo);
            s.SetWord(on_string, item::kUseVariable, s.StringVar(60));
        });
    auto line_width = [&] {
        return ReadWord(space_.table.Entry(memo) + file_entry::kMemoLineWidth);
    };
    Open();
    Keys("a Ctrl+PgDn Down");
    EXPECT_EQ(Accept(), 1);
    EXPECT_EQ(line_width(), 0);
    Keys("b Ctrl+PgDn Down");
    EXPECT_EQ(Accept(), 2);
    EXPECT_EQ(line_width(), 25);
    EXPECT_EQ(Value(memo).substr(0, 2), "b ");
}

TEST_F(AcceptTest, ScreenWithoutFieldsReturnsZeroAtOnce) {
    Build({.colour = 0x07}, [&](ImageBuilder& b) { b.String({.row = 1, .column = 1}, "Hello"); });
    Open();
    EXPECT_EQ(Accept(), 0);
}

TEST_F(AcceptTest, DamagedFieldListIsError68) {
    Build({.colour = 0x07}, [&](ImageBuilder& b) { b.Entry({.item = {.row = 1, .column = 1}}); });
    Open();
    Screen().fields->fields[0].item = 0x7000;  // names nothing in the table
    try {
        Accept();
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 68);
    }
}

}  // namespace
}  // namespace vdr::screen::testing
