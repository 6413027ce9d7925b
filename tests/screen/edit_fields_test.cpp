// The field range operations: the range rule of the statements, and blanking,
// showing and taking over a small screen's fields of every kind.
#include "screen/edit_fields.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/symbol_builder.h"
#include "edit_test_support.h"
#include "screen/edit_number.h"
#include "screen/edit_string.h"

namespace vdr::screen::testing {
namespace {

// Checks how two range arguments pick a run of fields, and what blanking, displaying and updating
// then do to that run. A small in-memory screen feeds the operations first; the last test feeds
// them from a real field list over a symbol table. Values move between three places: display
// carries a variable to the screen and into its value copy, the editors carry typed text into the
// copy, and update carries the copy back to the variable. Other tests resolve table items into the
// EditField an editor takes. Keys are queued before an editor is called, because it takes its
// input from that queue.
TEST(FieldRangeRule, Table) {
    struct RangeCase {
        int first, last, last_completed, count;
        std::optional<std::pair<int, int>> range;
    };
    using R = std::pair<int, int>;
    // The numbers are first, last, last completed field and field count. In the relative form
    // -16384 acts as zero: with field 3 last completed, -16385 gives 3 - 1 = 2 and -16383 gives 3
    // + 1 = 4. The ends are then clamped to 1..count, so 9 on a screen of 5 becomes 5. With a
    // count of 0 there is nothing to clamp to and the result is an empty optional.
    const std::vector<RangeCase> cases = {
        {-1, -1, 2, 5, R{1, 5}},          // both omitted: every field
        {-1, 3, 2, 5, R{1, 3}},           // from field 1
        {2, -1, 4, 5, R{2, 2}},           // the first alone
        {4, 2, 1, 5, R{2, 4}},            // either order
        {0, -1, 3, 5, R{3, 3}},           // 0: the last completed field
        {-16385, -16383, 3, 5, R{2, 4}},  // counted from the last completed field
        {-16385, -1, 1, 5, R{1, 1}},      // before field 1 counts as 1
        {-20000, 2, 1, 5, R{1, 2}},      {3, 9, 1, 5, R{3, 5}},  // past the last field
        {-1, -1, 0, 0, std::nullopt},                            // no fields
    };
    for (const RangeCase& c : cases) {
        // The rows have no names, so the two arguments identify a failing one.
        SCOPED_TRACE(::testing::Message() << c.first << ", " << c.last);
        EXPECT_EQ(FieldRange(c.first, c.last, c.last_completed, c.count), c.range);
    }
}

// A screen of six fields: a string entry, a phone entry, a point, a pause, a
// text and a menu, each with a variable and a value copy.
class Screen : public FieldSource {
  public:
    explicit Screen(OperandContext* context) : context_(context) {}
    int Count() const override { return 6; }
    int LastCompleted() const override { return 1; }
    // Field numbers start at 1, so n - 1 indexes this table and the vectors below. There is no
    // check: a number outside 1..6 would read outside them.
    int Kind(int n) const override {
        static const int kinds[] = {kItemEntry, kItemEntry, kItemPoint,
                                    kItemPause, kItemText,  kItemMenu};
        return kinds[n - 1];
    }
    // Builds a new EditField on each call, but its operands refer to the storage in vars and
    // copies, so what an operation writes through them can be read back from the screen object.
    // Unless changed below, field n sits on row n at column 5 and is as long as its variable.
    EditField Field(int n) override {
        EditField f;
        f.row = n;
        f.column = 5;
        f.colour = 0x17;
        f.context = context_;
        f.variable = vars[n - 1].op;
        f.value_copy = copies[n - 1].op;
        f.length = vars[n - 1].op.length;
        // The variable is a decimal, whose stored length is not its width on screen. The picture
        // prints 3 + 1 + 3 + 1 + 4 = 12 characters.
        if (n == 2) {
            f.picture = phone.Bytes();
            f.length = 12;
        }
        // The point's area is one row of 6 cells, which is what blanking has to clear.
        if (n == 3) f.height = 1, f.width = 6;
        // Two rows of 4 cells take the variable's 8 characters. Row 10 keeps the second row off
        // the menu, which has row 6.
        if (n == 5) f.row = 10, f.height = 2, f.width = 4;
        return f;
    }
    // Records the value under its field number instead of drawing, so a test can compare the whole
    // map and notice an extra call.
    void ShowMenu(int n, const std::string& value) override { menus[n] = value; }

    OperandContext* context_;
    // Must stay above copies: members are initialised in declaration order, and PictureCopy reads
    // the compiled picture.
    CompiledPicture phone = CompilePicture("@P###-###-####P");
    // The point and the pause hold 3 and PROMPT, so a test can tell when an operation touches a
    // variable it should leave alone.
    std::vector<Var> vars = {StringVar("NAME", 6),   DecimalVar(11, 0),       LongVar(3),
                             StringVar("PROMPT", 6), StringVar("abcdefg", 8), StringVar("B", 1)};
    // The copies start blank or 0, so text found in one was put there by the operation. The
    // phone's copy holds the 12 printed characters, hyphens included.
    std::vector<Var> copies = {StringVar("", 6), PictureCopy(phone), LongVar(0),
                               StringVar("", 6), StringVar("", 8),   StringVar("", 1)};
    std::map<int, std::string> menus;
};

class EditFieldsTest : public EditTest {};

TEST_F(EditFieldsTest, DisplayShowsEveryFieldWithAVariableAndFillsItsCopy) {
    Screen s(&context_);
    WriteReal(context_, s.vars[1].op, 8005550012.0);
    // Dots mark cells that nothing has written, which tells a blank written by display from an
    // untouched cell.
    Fill('.', 0x07);
    DisplayFields(&s, -1, -1);
    // Reads one cell more than the field's six: the dot shows that display stops at the field's
    // end.
    EXPECT_EQ(Cells(1, 5, 7), "NAME  .");
    EXPECT_EQ(Text(s.copies[0]), "NAME  ");
    EXPECT_EQ(Cells(2, 5, 12), "800-555-0012");
    EXPECT_EQ(Text(s.copies[1]), "800-555-0012");
    EXPECT_EQ(Cells(3, 5, 6), "......");  // point: not shown
    EXPECT_EQ(Cells(4, 5, 6), "......");  // pause: never touched
    EXPECT_EQ(Cells(10, 5, 4), "abcd");
    // The text wraps after 4 cells, so the second row has efg and the padding blank, then an
    // untouched dot.
    EXPECT_EQ(Cells(11, 5, 5), "efg .");
    EXPECT_EQ(Text(s.copies[4]), "abcdefg ");
    EXPECT_EQ(s.menus, (std::map<int, std::string>{{6, "B"}}));
    EXPECT_EQ(Text(s.copies[5]), "B");
    // At counts from 0, so (0, 4) is row 1, column 5.
    EXPECT_EQ(video::Screen().At(0, 4).attr, 0x17);
}

TEST_F(EditFieldsTest, BlankClearsCellsVariablesAndCopiesButNotPointsOrPauses) {
    Screen s(&context_);
    WriteReal(context_, s.vars[1].op, 8005550012.0);
    // Displaying first fills cells and copies, so the blanks found later come from BlankFields.
    DisplayFields(&s, -1, -1);
    // Display draws neither the pause nor the point, so their cells are filled by hand: PROMPT has
    // to survive and POINTS has to go.
    WriteCells("PROMPT", 4, 5, 6, 0x07, kUseColour);
    WriteCells("POINTS", 3, 5, 6, 0x07, kUseColour);
    BlankFields(&s, -1, -1);
    EXPECT_EQ(Cells(1, 5, 6), "      ");
    EXPECT_EQ(Text(s.vars[0]), "      ");
    EXPECT_EQ(Text(s.copies[0]), "      ");
    // A numeric variable is blanked to 0, not to spaces.
    EXPECT_EQ(ReadReal(context_, s.vars[1].op), 0);
    EXPECT_EQ(Cells(3, 5, 6), "      ");  // a point is blanked on the screen only
    EXPECT_EQ(ReadLong(context_, s.vars[2].op), 3);
    EXPECT_EQ(Cells(4, 5, 6), "PROMPT");
    EXPECT_EQ(Text(s.vars[3]), "PROMPT");
    EXPECT_EQ(Cells(10, 5, 4) + Cells(11, 5, 4), "        ");
    EXPECT_EQ(Text(s.vars[4]), "        ");
}

TEST_F(EditFieldsTest, UpdateStoresTheCopiesInTheRangeOnly) {
    Screen s(&context_);
    WriteText(context_, s.copies[0].op, "TYPED");
    WriteText(context_, s.copies[1].op, "212-555-1234");
    WriteText(context_, s.copies[4].op, "notes");
    // The reversed ends give fields 1 to 2, so the text waiting in field 5's copy is not stored
    // yet.
    UpdateFields(&s, 2, 1);
    EXPECT_EQ(Text(s.vars[0]), "TYPED ");
    // The copy is text with hyphens, but it is read through its picture, so the decimal gets just
    // the digits.
    EXPECT_EQ(ReadReal(context_, s.vars[1].op), 2125551234.0);
    EXPECT_EQ(Text(s.vars[4]), "abcdefg ");
    UpdateFields(&s, 5, -1);
    EXPECT_EQ(Text(s.vars[4]), "notes   ");
    // The point's copy holds 0, so a 3 here shows that neither range reached it.
    EXPECT_EQ(ReadLong(context_, s.vars[2].op), 3);
}

TEST_F(EditFieldsTest, AlertKeyThenUpdateStoresWhatWasTyped) {
    Screen s(&context_);
    EditField f = s.Field(1);
    AddAlertKeys(FunctionKey(2), FunctionKey(2));
    // Empties the field first, so that NEW does not mix with the old NAME.
    Keys({"Ctrl+Home"});
    Type("NEW");
    Keys({"F2"});
    // The second argument is this field's number and the result is the field to go to next, so 2
    // means completed. The alert key leaves the typed text in the value copy, and the variable
    // changes only with the update below.
    EXPECT_EQ(EditString(f, 1), 2);
    EXPECT_EQ(Text(s.vars[0]), "NAME  ");
    UpdateFields(&s, 1, -1);
    EXPECT_EQ(Text(s.vars[0]), "NEW   ");
}

TEST_F(EditFieldsTest, NoOpenScreenDoesNothing) {
    Fill('.', 0x07);
    BlankFields(nullptr, -1, -1);
    DisplayFields(nullptr, -1, -1);
    UpdateFields(nullptr, -1, -1);
    EXPECT_EQ(Cells(1, 1, 80), std::string(80, '.'));
}

TEST(ValueCopySlot, PointsAtTheOccurrenceOfTheRecord) {
    FieldRecord record;
    record.length = 3;
    record.occurrences = 2;
    record.value_copy = {'a', 'b', 'c', 'd', 'e', 'f'};
    const CompiledPicture pattern = CompilePicture("@P###P");
    Operand second = ValueCopyOperand(record, 2, {});
    EXPECT_EQ(second.type, ValueType::kStringVar);
    // Occurrence 2 starts (2 - 1) * 3 = 3 bytes into the copy.
    EXPECT_EQ(second.place, record.value_copy.data() + 3);
    // Occurrence 5 is beyond the record's two and falls back to the start, instead of pointing 12
    // bytes into a 6-byte buffer.
    EXPECT_EQ(ValueCopyOperand(record, 5, {}).place, record.value_copy.data());
    // A picture changes the operand's type, so the same bytes can be read as a number: 042 gives
    // 42.
    Operand shown = ValueCopyOperand(record, 1, pattern.Bytes());
    EXPECT_EQ(shown.type, ValueType::kPictureVar);
    OperandContext context;
    WriteText(context, shown, "042");
    EXPECT_EQ(ReadLong(context, shown), 42);
    // Clearing ends the use of the operands made above, as they point into the vector's elements.
    // An empty copy yields a null place.
    record.value_copy.clear();
    EXPECT_EQ(ValueCopyOperand(record, 1, {}).place, nullptr);
}

// A phone entry item in a symbol table, edited through the field it resolves to.
TEST_F(EditFieldsTest, EntryItemResolvesToTheFieldTheEditorsEdit) {
    SymbolBuilder b;
    const CompiledPicture phone = CompilePicture("@P###-###-####P");
    // The picture and the variable are added before the entry, because its bytes contain their
    // 16-bit references.
    const std::uint16_t picture = b.Picture(phone.Bytes());
    const std::uint16_t variable = b.DecimalVar(11, 0);
    // References are stored low byte first.
    const auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    const auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
    // clang-format off
    const std::uint8_t entry[19] = {
        kItemEntry, 0, kFieldRequired | kFieldInsert, 0x17, 0x17,  // kind, flags, colours
        5, 10, 0xFF, 0xFF,                                         // row, column, no repeat
        0x4E, 0x71, 0xFF, 0xFF,                                    // select colours, no help
        lo(picture), hi(picture), 0xFF, 0xFF, lo(variable), hi(variable)};
    // clang-format on
    const std::uint16_t item = b.Raw(entry);
    SymbolSpace space = b.Finish();
    OperandContext context;
    context.local = &space;
    context.global = &space;
    FieldRecord record;
    record.length = 12;
    // Room for two occurrences of 12 characters.
    record.value_copy.assign(24, ' ');

    // Occurrence 2 selects the second half of the copy, which the place check and the text typed
    // below both confirm.
    EditField f = EditFieldOf(context, space, item, &record, 2);
    EXPECT_EQ(f.row, 5);
    EXPECT_EQ(f.column, 10);
    EXPECT_EQ(f.length, 12);
    EXPECT_EQ(f.colour, 0x17);
    EXPECT_EQ(f.select_colour, 0x71);
    EXPECT_EQ(f.behaviour, kFieldRequired | kFieldInsert);
    ASSERT_TRUE(f.variable.has_value());
    EXPECT_EQ(f.variable->type, ValueType::kDecimalVar);
    ASSERT_TRUE(f.value_copy.has_value());
    EXPECT_EQ(f.value_copy->place, record.value_copy.data() + 12);

    Type("8005550012");
    Keys({"Enter"});
    EXPECT_EQ(EditNumber(f, 1), 2);
    EXPECT_EQ(ReadReal(context, *f.variable), 8005550012.0);
    EXPECT_EQ(std::string(record.value_copy.begin() + 12, record.value_copy.end()), "800-555-0012");
    EXPECT_EQ(Cells(5, 10, 12), "800-555-0012");
}

// An entry in a repeat over an array edits the element its repeat's index names.
TEST_F(EditFieldsTest, EntryInARepeatEditsTheElementOfItsOccurrence) {
    SymbolBuilder b;
    const std::uint16_t index = b.LongVar();
    const std::uint16_t names = b.StringArray(4, 3);
    const auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    const auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
    // Starting from 0xFF leaves every reference that is not set below as 0xFFFF, meaning none.
    std::vector<std::uint8_t> repeat(*ItemSize(kItemRepeat, false), 0xFF);
    repeat[item::kKind] = kItemRepeat;
    repeat[item::kDownCount] = 3;
    repeat[item::kAcrossCount] = 1;
    repeat[item::kIndexVariable] = lo(index);
    repeat[item::kIndexVariable + 1] = hi(index);
    const std::uint16_t repeat_item = b.Raw(repeat);
    // clang-format off
    const std::uint8_t entry[19] = {
        kItemEntry, 0, 0, 0x17, 0x17, 4, 2, lo(repeat_item), hi(repeat_item),
        0x4E, 0x71, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, lo(names), hi(names)};
    // clang-format on
    const std::uint16_t item = b.Raw(entry);
    SymbolSpace space = b.Finish();
    OperandContext context;
    context.local = &space;
    context.global = &space;
    Operand i = ResolveOperand(context, index, false);
    // The index is set before the field is resolved, because the array element is chosen from its
    // value.
    WriteLong(context, i, 2);

    // Without a record there is no stored length to use, and the 4 comes from the array's element.
    EditField f = EditFieldOf(context, space, item, nullptr, 0);
    ASSERT_TRUE(f.variable.has_value());
    EXPECT_EQ(f.length, 4);
    Type("BOB");
    Keys({"Enter"});
    EXPECT_EQ(EditString(f, 1), 2);
    Operand first = ResolveOperand(context, names, true);
    EXPECT_EQ(TextOf(context, first), "    ");
    EXPECT_EQ(TextOf(context, *f.variable), "BOB ");
    // Index 2 means one element of 4 bytes past the first, which the typing left blank.
    EXPECT_EQ(f.variable->place, first.place + 4);
}

// The range operations over a real field list: two entry items of a table.
TEST_F(EditFieldsTest, ScreenFieldSourceWorksOnTheOpenScreensFieldList) {
    SymbolBuilder b;
    const CompiledPicture zip = CompilePicture("@P#####-####P");
    const std::uint16_t picture = b.Picture(zip.Bytes());
    const std::uint16_t city = b.StringVar(5);
    const std::uint16_t code = b.DecimalVar(9, 0);
    const auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    const auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
    // Must be called before Finish, as each call adds an item to the builder. A picture of 0xFFFF
    // means the entry has none.
    const auto entry = [&](std::uint8_t row, std::uint16_t pic, std::uint16_t var) {
        // clang-format off
        const std::uint8_t bytes[19] = {
            kItemEntry, 0, 0, 0x17, 0x17, row, 3, 0xFF, 0xFF,
            0x4E, 0x71, 0xFF, 0xFF, lo(pic), hi(pic), 0xFF, 0xFF, lo(var), hi(var)};
        // clang-format on
        return b.Raw(bytes);
    };
    const std::uint16_t city_item = entry(2, 0xFFFF, city);
    const std::uint16_t code_item = entry(3, picture, code);
    SymbolSpace space = b.Finish();
    OperandContext context;
    context.local = &space;
    context.global = &space;
    FieldList list;
    list.fields.resize(2);
    list.fields[0].item = city_item;
    list.fields[0].kind = kItemEntry;
    list.fields[0].length = 5;
    // Each copy is sized to its field's length, 5 and 10 here, to take the whole displayed text.
    list.fields[0].value_copy.assign(5, ' ');
    list.fields[1].item = code_item;
    list.fields[1].kind = kItemEntry;
    list.fields[1].length = 10;
    list.fields[1].value_copy.assign(10, ' ');
    Operand city_var = ResolveOperand(context, city, false);
    Operand code_var = ResolveOperand(context, code, false);
    WriteText(context, city_var, "ROME");
    WriteLong(context, code_var, 123456789);

    // The last argument is the last completed field, which a range argument of 0 refers to.
    ScreenFieldSource source(context, space, list, 1);
    DisplayFields(&source, -1, -1);
    EXPECT_EQ(Cells(2, 3, 5), "ROME ");
    EXPECT_EQ(Cells(3, 3, 10), "12345-6789");
    const std::string copy(list.fields[1].value_copy.begin(), list.fields[1].value_copy.end());
    EXPECT_EQ(copy, "12345-6789");

    BlankFields(&source, 2, -1);
    EXPECT_EQ(ReadLong(context, code_var), 0);
    EXPECT_EQ(Cells(3, 3, 10), "          ");
    EXPECT_EQ(TextOf(context, city_var), "ROME ");

    const std::string typed = "98765-4321";
    // Puts text in the copy as an editor would leave it. Its 10 characters exactly fill the
    // buffer.
    std::copy(typed.begin(), typed.end(), list.fields[1].value_copy.begin());
    // The range is 1 to 2, so the city is stored too, from the copy that display filled with its
    // own value.
    UpdateFields(&source, 0, 2);  // 0: the last completed field, 1
    EXPECT_EQ(ReadLong(context, code_var), 987654321);
}

}  // namespace
}  // namespace vdr::screen::testing
