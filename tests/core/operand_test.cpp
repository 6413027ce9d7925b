// Operand resolution: the type and length of every readable kind, refused kinds,
// the special arguments, locals against globals, array elements through the
// reference stack, groups, by-reference parameters and screen items through a
// fake display.
#include "core/operand.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>

#include "core/conversion.h"
#include "core/picture_compiler.h"
#include "core/runtime_error.h"
#include "core/symbol_builder.h"
#include "core/typed_access.h"

namespace vdr {
namespace {

// Checks how a 16-bit symbol becomes an operand that can be read, written or converted. The
// fixture builds a local and a global symbol table, and the context ties them to the evaluation
// stacks and a fake display. Tests resolve a symbol through that context and then look at the
// operand's type, length and place, or pass it to the text, number and conversion routines and
// inspect the bytes, stack entries or screen rows that changed. Failures are compared by error
// number. The last test resolves screen fields, which pair a displayed item with the variable
// behind it, in a table of its own.
constexpr std::uint16_t Arg(int special) {
    return static_cast<std::uint16_t>(special);
}

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    // No real error is expected to be 0, so a call that wrongly succeeds shows up as a mismatch.
    return 0;
}

// A display that keeps the items listed in `on` at the rows and columns of their
// entries, with the colour 0x1E.
class FakeScreen : public ScreenOperands {
  public:
    // Full 80-column rows keep the substr and replace calls below in range for the items used
    // here.
    FakeScreen() { rows.fill(std::string(80, ' ')); }
    // Only the offset is compared, not the space it belongs to, so the entries put in `on` must be
    // unique by offset.
    bool OnCurrentScreen(const SymbolSpace&, std::uint16_t offset) const override {
        return on.count(offset) != 0;
    }
    ScreenItemPlace PlaceOf(const SymbolSpace& space, std::uint16_t offset) const override {
        const std::uint8_t* e = space.table.Entry(offset);
        // Byte 5 of an entry is its row and byte 6 its column. The row is moved by 10 and the
        // colour replaced so that a test can tell the display's answer from the stored one: a
        // stored row 2 comes back as 12.
        return {static_cast<std::uint8_t>(e[5] + 10), e[6], 0x1E};
    }
    std::string ReadItem(const Operand& item) override {
        ++reads;
        // Rows and columns count from 1, while the array and the string count from 0.
        return rows[item.row - 1].substr(item.column - 1, item.length);
    }
    void WriteItem(const Operand& item, std::string_view text) override {
        ++writes;
        // Overwrites exactly as many characters as the text has, so padding to the item's width
        // has to happen before the call; a short text would leave old characters standing.
        rows[item.row - 1].replace(item.column - 1, text.size(), text);
    }
    std::set<std::uint16_t> on;
    std::array<std::string, 25> rows;
    // The counters show whether an access reached the display at all, which the returned text
    // alone cannot tell.
    int reads = 0, writes = 0;
};

// Takes ints so that tables can mix plain numbers with computed bytes. Each value is cut to its
// low 8 bits, so a 16-bit symbol must be split by the caller.
std::vector<std::uint8_t> Entry(std::initializer_list<int> bytes) {
    std::vector<std::uint8_t> e;
    for (int b : bytes) e.push_back(static_cast<std::uint8_t>(b));
    return e;
}

// SetUp rebuilds everything before each test, so a test may change bindings, stacks or the context
// freely. The context points at the members of this object, which therefore have to stay in place
// while it is in use.
class OperandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        stacks.Reset();
        // The global table: a long at offset 0, like the local one.
        SymbolBuilder g(true);
        // Must be the first entry of this table: the test of equal offsets relies on it getting
        // symbol 0x8000, the global counterpart of local symbol 0.
        global_long = g.LongVar();
        global_picture = g.Picture(CompilePicture("@N#####").Bytes());
        global_space = g.Finish();

        SymbolBuilder b;
        // Has to come first as well, so that the local long gets symbol 0.
        local_long = b.LongVar();
        number_picture = b.Picture(CompilePicture("@N#####").Bytes());
        string_picture = b.Picture(CompilePicture("@S8").Bytes());
        // Symbols stand in an entry as two bytes, low byte first, which is the order in which lo
        // and hi are used below.
        auto lo = [](std::uint16_t s) { return s & 0xFF; };
        auto hi = [](std::uint16_t s) { return s >> 8; };
        // One run of 20 bytes is shared by the raw entries below; 20 is also the longest length
        // expected of them.
        std::uint32_t text = b.Data(20, ' ');
        // A data address takes three bytes in an entry: the part above 16 bits first, then the low
        // word with its low byte first. An address of 0x12345 would be stored as 0x01, 0x45, 0x23.
        auto t0 = static_cast<int>(text >> 16), t1 = static_cast<int>(text & 0xFF),
             t2 = static_cast<int>((text >> 8) & 0xFF);

        // Records what the symbol should resolve to; the test over all readable kinds walks this
        // list.
        auto add = [this](std::uint16_t symbol, ValueType type, std::uint16_t length) {
            kinds.push_back({symbol, type, length});
        };
        // Keep this constant first: the test of refused kinds takes kinds[0] as its example of a
        // symbol that may be read but not written.
        add(b.ByteConst(7), ValueType::kByteVar, 1);
        add(b.ShortConst(-3), ValueType::kShortVar, 2);
        add(b.LongConst(100000), ValueType::kLongVar, 4);
        add(b.RealConst(2.5), ValueType::kRealVar, 8);
        add(b.StringConst("hello"), ValueType::kStringVar, 5);
        add(number_picture, ValueType::kPictureVar, 5);
        add(b.ByteVar(), ValueType::kByteVar, 1);
        add(b.ShortVar(), ValueType::kShortVar, 2);
        add(b.LongVar(), ValueType::kLongVar, 4);
        add(b.RealVar(), ValueType::kRealVar, 8);
        // The length of a decimal is its storage in bytes, not its number of digits: 5 and 2 take
        // 4 bytes, and the array elements of 3 and 0 further down take 2.
        add(b.DecimalVar(5, 2), ValueType::kDecimalVar, 4);
        add(b.StringVar(12), ValueType::kStringVar, 12);
        add(b.PictureVar(number_picture), ValueType::kPictureVar, 5);
        // The picture decides the type: a numeric one gives a picture variable, while @S8 makes
        // the same kind of entry a plain string of 8.
        add(b.PictureVar(string_picture), ValueType::kStringVar, 8);
        group = b.BeginGroup();
        first_field = b.StringVar(3);
        second_field = b.StringVar(4);
        b.EndGroup();
        // The group's length is the sum of its fields, 3 + 4.
        add(group, ValueType::kStringVar, 7);
        // An array symbol stands for its first element, so the expected lengths from here on are
        // those of one element, not of the whole array.
        add(b.ByteArray(4), ValueType::kByteVar, 1);
        add(b.ShortArray(4), ValueType::kShortVar, 2);
        add(b.LongArray(4), ValueType::kLongVar, 4);
        add(b.RealArray(4), ValueType::kRealVar, 8);
        add(b.DecimalArray(3, 0, 2), ValueType::kDecimalVar, 2);
        string_array = b.StringArray(5, 3);
        add(string_array, ValueType::kStringVar, 5);
        add(b.PictureArray(number_picture, 2), ValueType::kPictureVar, 5);
        add(b.Raw(Entry({29, t0, t1, t2, 0xFF, 0xFF, 0xFF, 10, 0, 2, 0})), ValueType::kStringVar,
            10);
        std::uint16_t table = b.BeginMemoryTable();
        b.LongVar();
        b.StringVar(6);
        b.EndGroup();
        // Like a group, the table reads as one string over its fields: 4 bytes of the long plus 6
        // of the string.
        add(table, ValueType::kStringVar, 10);
        add(b.Raw(Entry({45, t0, t1, t2, 0, 0, 1, 0, 0, 0, 20, 0})), ValueType::kStringVar, 20);
        add(b.Raw(Entry({47, t0, t1, t2, 0xFF, 0xFF, 9})), ValueType::kStringVar, 9);
        add(b.Raw(Entry({48, t0, t1, t2, 0xFF, 0xFF, lo(number_picture), hi(number_picture)})),
            ValueType::kPictureVar, 5);
        // Screen items: a selector without text, a string, a display, a picture selector.
        selector = b.Raw(Entry({10, 0,    0,    0x07, 0,    4,    5,    0xFF, 0xFF, 0x70,
                                0,  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 6}));
        // Without a picture, the length comes from the entry's last byte, here 6.
        add(selector, ValueType::kScreenText, 6);
        // Stored at row 2, column 3 with length 10; the screen test depends on these numbers.
        string_item = b.Raw(Entry({11, 0, 0, 0x07, 0, 2, 3, 0xFF, 0xFF, 10}));
        add(string_item, ValueType::kScreenText, 10);
        display_item = b.Raw(
            Entry({12, 0, 0, 0x07, 0, 3, 3, 0xFF, 0xFF, lo(number_picture), hi(number_picture)}));
        // The width follows from the item's picture, five digit places, and the numeric picture
        // makes it a screen picture and not screen text.
        add(display_item, ValueType::kScreenPicture, 5);
        add(b.Raw(Entry({56, 0, 0, 0x07, 0, 3, 9, 0xFF, 0xFF, 0x70, 0, 0xFF, 0xFF,
                         lo(string_picture), hi(string_picture), 0xFF, 0xFF, 0xFF, 0xFF})),
            ValueType::kScreenText, 8);
        // A local item may name a picture by a global symbol, so the lookup has to go by the
        // picture's symbol and not by the table the item stands in.
        add(b.Raw(Entry(
                {12, 0, 0, 0x07, 0, 3, 3, 0xFF, 0xFF, lo(global_picture), hi(global_picture)})),
            ValueType::kScreenPicture, 5);  // a picture of the global table

        // Kinds that are no values.
        unreadable.push_back(
            b.Raw(Entry({9, 0x41, 0, 0, 0, 2, 1, 2, 1, 1, 1, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0})));
        unreadable.push_back(b.Raw(Entry(
            {44, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, t0, t1, t2})));
        unreadable.push_back(b.ProgramEntry(0x8000, 0x8000));
        unreadable.push_back(b.Module(1, std::nullopt));
        unreadable.push_back(b.ProcedureEntry(0xFFFF, std::nullopt, 0x8000));
        // Kept out of both lists because what it resolves to depends on its binding, which its own
        // test changes step by step.
        parameter = b.Parameter();
        space = b.Finish();

        context.local = &space;
        context.global = &global_space;
        context.stacks = &stacks;
        context.screen = &screen;
        // The other screen entries stay off the display, yet they must still resolve to their type
        // and length, since those come from the entry and its picture.
        screen.on = {selector, string_item, display_item};
    }

    // With reading false the operand is wanted as a target, which refuses constants and changes
    // the error number for kinds that hold no value.
    Operand Resolve(std::uint16_t symbol, bool reading = true) {
        return ResolveOperand(context, symbol, reading);
    }

    struct Expect {
        std::uint16_t symbol;
        ValueType type;
        std::uint16_t length;
    };
    std::vector<Expect> kinds;
    std::vector<std::uint16_t> unreadable;
    EvalStacks stacks;
    FakeScreen screen;
    SymbolSpace space, global_space;
    OperandContext context;
    std::uint16_t global_long, global_picture, local_long, number_picture, string_picture, group,
        first_field, second_field, string_array, selector, string_item, display_item, parameter;
};

TEST_F(OperandTest, EveryReadableKindGivesItsTypeAndLength) {
    for (const Expect& e : kinds) {
        SCOPED_TRACE("kind " + std::to_string(space.table.KindAt(e.symbol)));
        Operand op = Resolve(e.symbol);
        EXPECT_EQ(op.type, e.type);
        EXPECT_EQ(op.length, e.length);
        EXPECT_EQ(op.entry_offset, e.symbol);
    }
}

TEST_F(OperandTest, ConstantsHoldTheirValueInTheEntry) {
    SymbolBuilder b;
    std::uint16_t s = b.StringConst("hello");
    std::uint16_t n = b.ShortConst(-3);
    SymbolSpace consts = b.Finish();
    // Replaces the fixture's local table for this test only. The symbols of the fixture have no
    // meaning in it, and consts must outlive both resolves.
    context.local = &consts;
    Operand text = Resolve(s);
    EXPECT_EQ(TextOf(context, text), "hello");
    Operand number = Resolve(n);
    // The short is widened with its sign; read as unsigned it would come out as 65533.
    EXPECT_EQ(ReadLong(context, number), -3);
}

TEST_F(OperandTest, RefusedKindsAndSpecialArguments) {
    for (std::uint16_t s : unreadable) {
        // The same symbol is refused with a different error depending on whether it was to be read
        // or written.
        EXPECT_EQ(ErrorOf([&] { Resolve(s, true); }), kErrNotReadable) << s;
        EXPECT_EQ(ErrorOf([&] { Resolve(s, false); }), kErrNotWritable) << s;
    }
    // Constants may be read, not written.
    EXPECT_EQ(ErrorOf([&] { Resolve(kinds[0].symbol, false); }), kErrNotWritable);
    // An offset where no entry stands.
    EXPECT_EQ(ErrorOf([&] { Resolve(0x7000); }), kErrNotReadable);
    EXPECT_EQ(ErrorOf([&] { Resolve(Arg(kOperandNone)); }), kErrMissingOperand);
    EXPECT_EQ(ErrorOf([&] { Resolve(Arg(kOperandInvalid)); }), kErrMissingOperand);
    EXPECT_EQ(ErrorOf([&] { Resolve(Arg(kOperandReferenceTop)); }), kErrEmptyReferenceStack);

    // Both number stacks and the string stack are empty here, so resolving one of these arguments
    // only names the stack; no entry is taken yet.
    EXPECT_EQ(Resolve(Arg(kOperandIntegerTop)).type, ValueType::kLongStack);
    EXPECT_EQ(Resolve(Arg(kOperandRealTop)).type, ValueType::kRealStack);
    EXPECT_EQ(Resolve(Arg(kOperandStringTop)).type, ValueType::kStringStack);
}

TEST_F(OperandTest, LocalAndGlobalSymbolsOfTheSameOffset) {
    ASSERT_EQ(local_long, 0);
    // The bit 0x8000 in a symbol selects the global table, so both symbols lead to offset 0 of
    // their own table. The differing values 1 and 2 would expose a mix-up.
    ASSERT_EQ(global_long, 0x8000);
    LongRef(space, local_long).Set(1);
    LongRef(global_space, global_long).Set(2);
    Operand local = Resolve(local_long);
    Operand global = Resolve(global_long);
    EXPECT_EQ(ReadLong(context, local), 1);
    EXPECT_EQ(ReadLong(context, global), 2);
    // Without a current procedure, local symbols cannot be resolved.
    context.local = nullptr;
    EXPECT_EQ(ErrorOf([&] { Resolve(local_long); }), kErrMissingOperand);
}

TEST_F(OperandTest, ArrayElementThroughTheReferenceStack) {
    Operand array = Resolve(string_array, false);
    // Subscripts count from 1 and elements are 5 bytes long, so element 2 begins 5 bytes into the
    // array.
    Operand second = ArrayElement(array, 2);
    stacks.references.Push(ReferenceTo(second));
    Operand value = Operand::StringTemp("bb");
    // Resolving this argument takes the reference off the stack, so it can be resolved only once
    // for each push. The operand keeps the element's place afterwards.
    Operand target = Resolve(Arg(kOperandReferenceTop), false);
    EXPECT_TRUE(stacks.references.Empty());
    Convert(context, value, target);
    // The array's 15 bytes: only the second element changed.
    std::uint8_t* first = array.place;
    // "bb" is padded to the element's 5 bytes, and the neighbours on both sides keep their blanks.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first), 15), "     bb        ");
    // Subscripts outside the array are refused before anything is written.
    EXPECT_EQ(ArrayLength(array), 3);
    EXPECT_EQ(ErrorOf([&] { ArrayElement(array, 4); }), kErrSubscriptOutOfRange);
    EXPECT_EQ(ErrorOf([&] { ArrayElement(array, 0); }), kErrSubscriptOutOfRange);
    EXPECT_EQ(ArrayElement(array, 3).place, array.place + 10);
    // The symbol itself names the first element.
    Operand one = Operand::StringTemp("a");
    // The array operand is only 5 bytes long, so the write pads "a" to that length and stops
    // before "bb".
    Convert(context, one, array);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first), 15), "a    bb        ");
}

TEST_F(OperandTest, GroupIsItsFieldsAsOneString) {
    Operand g = Resolve(group, false);
    // A group has no storage of its own: the seven characters land in the bytes of the fields,
    // three in the first and four in the second.
    WriteText(context, g, "abcdefg");
    EXPECT_EQ(StringRef(space, first_field).Get(), "abc");
    EXPECT_EQ(StringRef(space, second_field).Get(), "defg");
    // Works in the other direction too: the field pads "xy" to four characters, and the group then
    // reads "abc" followed by those four.
    StringRef(space, second_field).Set("xy");
    Operand again = Resolve(group);
    EXPECT_EQ(TextOf(context, again), "abcxy  ");
}

TEST_F(OperandTest, ByReferenceParameters) {
    // The parameter's entry holds, from byte 2 on, the address of a binding record in the data
    // area. The Bind functions rewrite that record, while the entry itself stays unchanged.
    std::uint8_t* binding = space.DataAt(space.table.Entry(parameter) + 2, kBindingSize);
    ASSERT_NE(binding, nullptr);
    // As built: not passed.
    EXPECT_EQ(ErrorOf([&] { Resolve(parameter); }), kErrParameterNotPassed);

    // Bound to the caller's global long: reads and writes reach the caller's data.
    Operand caller = Resolve(global_long, false);
    BindParameter(binding, caller);
    Operand p = Resolve(parameter, false);
    EXPECT_EQ(p.type, ValueType::kLongVar);
    WriteLong(context, p, 4321);
    EXPECT_EQ(LongRef(global_space, global_long).Get(), 4321);

    // A value parked on the integer stack: a long variable on its parking place.
    stacks.PushInteger(5);
    stacks.PushInteger(9);
    // The 0 counts from the bottom of the stack, so it means the 5 and not the 9 pushed after it.
    BindParked(binding, ValueType::kLongStack, 0);
    Operand parked = Resolve(parameter, false);
    EXPECT_EQ(parked.type, ValueType::kLongVar);
    WriteLong(context, parked, 77);
    // Peek counts from the top, so Peek(1) is the entry below the 9. The write replaced the parked
    // value in place; nothing was pushed or popped.
    EXPECT_EQ(stacks.integers.Peek(1), 77);
    EXPECT_EQ(stacks.integers.Top(), 9);

    stacks.PushString("abc");
    BindParked(binding, ValueType::kStringStack, 0);
    Operand text = Resolve(parameter);
    EXPECT_EQ(text.type, ValueType::kStringVar);
    EXPECT_EQ(TextOf(context, text), "abc");

    // A parameter that was bound before can be marked as not passed again, and then raises the
    // same error as an unused one.
    BindAbsent(binding);
    EXPECT_EQ(ErrorOf([&] { Resolve(parameter); }), kErrParameterNotPassed);
}

TEST_F(OperandTest, ScreenItemsThroughTheDisplayInterface) {
    // Stored row 2 becomes 12 on the display, which is rows[11]; column 3 becomes index 2 in that
    // row.
    Operand item = Resolve(string_item, false);
    // Place and colour come from the screen engine, not from the stored item.
    EXPECT_EQ(item.row, 12);
    EXPECT_EQ(item.column, 3);
    EXPECT_EQ(item.colour, 0x1E);
    WriteText(context, item, "hello");
    // The text is padded to the item's 10 characters before it reaches the display.
    EXPECT_EQ(screen.rows[11].substr(2, 10), "hello     ");
    EXPECT_EQ(screen.writes, 1);

    // The replacement is also 10 characters, so the row keeps its width. Reading it as a number
    // has to skip the blanks on both sides of -17.
    screen.rows[11].replace(2, 10, "  -17     ");
    Operand read = Resolve(string_item);
    EXPECT_EQ(ReadLong(context, read), -17);
    EXPECT_EQ(screen.reads, 1);

    Operand display = Resolve(display_item, false);
    WriteLong(context, display, 42);
    // Stored row 3 becomes 13, so rows[12]. The picture sets the number to the right in its five
    // places.
    EXPECT_EQ(screen.rows[12].substr(2, 5), "   42");

    // Items that are not on the current screen are neither read nor written.
    screen.on.clear();
    Operand gone = Resolve(string_item, false);
    EXPECT_EQ(gone.row, 2);  // the stored place
    WriteText(context, gone, "zzz");
    // An item off the screen reads as blanks of its full length and raises no error.
    EXPECT_EQ(TextOf(context, gone), std::string(10, ' '));
    // Still the two writes of "hello" and 42; the write of "zzz" was dropped before it reached the
    // display.
    EXPECT_EQ(screen.writes, 2);
    EXPECT_EQ(screen.reads, 1);
}

TEST(FieldOperand, FieldItemsFromTheirPictureAndUseVariable) {
    SymbolBuilder b;
    std::uint16_t number = b.Picture(CompilePicture("@N#####").Bytes());
    std::uint16_t text8 = b.Picture(CompilePicture("@S8").Bytes());
    std::uint16_t count = b.LongVar();
    std::uint16_t name = b.StringVar(5);
    // Lays out a field entry: row 4 and column 6 in bytes 5 and 6, then the symbols of the picture
    // and of the variable with an empty one between them. 0xFFFF means no symbol.
    auto field = [&](int kind, std::uint16_t picture, std::uint16_t variable, int h, int w) {
        std::vector<std::uint8_t> e = {
            static_cast<std::uint8_t>(kind), 0, 0, 0x07, 0, 4, 6, 0xFF, 0xFF, 0x70, 0, 0xFF, 0xFF};
        for (std::uint16_t s : {picture, std::uint16_t{0xFFFF}, variable}) {
            e.push_back(static_cast<std::uint8_t>(s));
            e.push_back(static_cast<std::uint8_t>(s >> 8));
        }
        // Only these kinds carry a height and a width; for the others the two arguments are
        // ignored, which is why they are passed as 0.
        if (kind == kKindText || kind == kKindMenu || kind == kKindPoint) {
            e.push_back(static_cast<std::uint8_t>(h));
            e.push_back(static_cast<std::uint8_t>(w));
        }
        return b.Raw(e);
    };
    std::uint16_t numeric_entry = field(kKindEntry, number, count, 0, 0);
    std::uint16_t string_entry = field(kKindEntry, text8, name, 0, 0);
    // With no picture the field takes its length from the variable, 5.
    std::uint16_t bare_entry = field(kKindEntry, 0xFFFF, name, 0, 0);
    // The area of 3 rows by 20 columns sets the length to 60, although the variable holds only 5
    // characters.
    std::uint16_t text_field = field(kKindText, 0xFFFF, name, 3, 20);
    std::uint16_t paint = b.Raw(Entry({54, 0, 0, 0x07, 0, 1, 1, 0xFF, 0xFF, 2, 2}));
    SymbolSpace space = b.Finish();
    OperandContext context;
    context.local = context.global = &space;

    struct Case {
        std::uint16_t item;
        ValueType type;
        std::uint16_t length;
        bool has_variable;
    };
    const Case cases[] = {
        {numeric_entry, ValueType::kScreenPicture, 5, true},
        {string_entry, ValueType::kScreenText, 5, true},  // the shorter of picture and variable
        {bare_entry, ValueType::kScreenText, 5, true},
        {text_field, ValueType::kScreenText, 60, true},
    };
    for (const Case& c : cases) {
        FieldOperand f = ResolveField(context, space, c.item);
        EXPECT_EQ(f.display.type, c.type) << c.item;
        EXPECT_EQ(f.display.length, c.length) << c.item;
        EXPECT_EQ(f.variable.has_value(), c.has_variable) << c.item;
        // No display is set in this context, so the row is the stored one.
        EXPECT_EQ(f.display.row, 4);
    }
    EXPECT_EQ(ResolveField(context, space, numeric_entry).variable->type, ValueType::kLongVar);
    EXPECT_EQ(ErrorOf([&] { ResolveField(context, space, paint); }), kErrNotReadable);
    // An ordinary variable is refused like the paint item: it is readable in itself, but it is no
    // field.
    EXPECT_EQ(ErrorOf([&] { ResolveField(context, space, count); }), kErrNotReadable);
}

}  // namespace
}  // namespace vdr
