// The conversion table: every one of the 18 x 18 cells with a representative
// value, the stack rules, the named edge values of the number and text rules, and
// the picture cells.
#include "core/conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <variant>

#include "core/packed_decimal.h"
#include "core/picture_compiler.h"
#include "core/symbol_builder.h"
#include "core/typed_access.h"

namespace vdr {
namespace {

// A display of 25 rows of 80 characters; the items listed in `on` belong to the
// current screen and stand where their entries say.
class FakeScreen : public ScreenOperands {
  public:
    // Each row must be 80 characters from the start, because items are read and written by
    // position inside the row strings.
    FakeScreen() { rows.fill(std::string(80, ' ')); }
    bool OnCurrentScreen(const SymbolSpace&, std::uint16_t offset) const override {
        return on.count(offset) != 0;
    }
    // Takes row and column from bytes 5 and 6 of the symbol's entry, so the raw items built in
    // SetUp decide where their text stands: 2, 3 in the text item means row 2, column 3.
    ScreenItemPlace PlaceOf(const SymbolSpace& space, std::uint16_t offset) const override {
        const std::uint8_t* e = space.table.Entry(offset);
        return {e[5], e[6], e[3]};
    }
    // Rows and columns count from 1 and string positions from 0, hence the two subtractions: row
    // 2, column 3 is rows[1] from position 2.
    std::string ReadItem(const Operand& item) override {
        return rows[item.row - 1].substr(item.column - 1, item.length);
    }
    // Overwrites as many cells as the text has characters, without padding or cutting to the
    // item's length. The row keeps its 80 characters as long as the text fits between the column
    // and the row's end.
    void WriteItem(const Operand& item, std::string_view text) override {
        rows[item.row - 1].replace(item.column - 1, text.size(), text);
    }
    std::string At(int row, int column, int length) const {
        return rows[row - 1].substr(column - 1, length);
    }
    // Symbol offsets that count as being on the current screen. An item whose offset is absent has
    // a place in its entry all the same, which is how the off-screen case is set up.
    std::set<std::uint16_t> on;
    std::array<std::string, 25> rows;
};

// Strips blanks at both ends, so one expected text serves for destinations that pad and those that
// do not.
std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

class ConversionTest : public ::testing::Test {
  protected:
    // Builds the symbols afresh and points the context at them. The test of all the cells also
    // calls this directly, so it must be repeatable: it resets the stacks, replaces the symbol
    // space and assigns the offsets again.
    void SetUp() override {
        stacks.Reset();
        SymbolBuilder b;
        // The pictures come before the variables and the screen item that use them, since those
        // are built from the offsets returned here.
        number_picture = b.Picture(CompilePicture("@N#####").Bytes());
        grouped_picture = b.Picture(CompilePicture("@N###,###").Bytes());
        phone_picture = b.Picture(CompilePicture("@P###-###-####P").Bytes());
        decimal = b.DecimalVar(5, 2);
        real = b.RealVar();
        long_var = b.LongVar();
        short_var = b.ShortVar();
        byte_var = b.ByteVar();
        string_var = b.StringVar(10);
        string5 = b.StringVar(5);
        picture_var = b.PictureVar(number_picture);
        grouped_var = b.PictureVar(grouped_picture);
        phone_var = b.PictureVar(phone_picture);
        // Eleven digits before the point leave room for the ten digits of a phone number when its
        // picture is removed.
        phone_decimal = b.DecimalVar(11, 0);
        // Bytes 5 and 6 place the item at row 2, column 3, and the last byte gives its 10
        // characters. The tests read it back with At(2, 3, 10), so the two must change together.
        const std::uint8_t text_item[] = {11, 0, 0, 0x07, 0x07, 2, 3, 0xFF, 0xFF, 10};
        screen_text = b.Raw(text_item);
        // The picture's offset is stored as a low byte followed by a zero high byte, so it has to
        // stay below 256. Building number_picture first keeps it small.
        const std::uint8_t display_item[] = {
            12, 0, 0, 0x07, 0x07, 3, 3, 0xFF, 0xFF, static_cast<std::uint8_t>(number_picture), 0};
        screen_picture = b.Raw(display_item);
        // The same bytes as screen_text, hence the same place on the display; the difference is
        // that its offset is left out of screen.on.
        off_screen_text = b.Raw(text_item);
        space = b.Finish();
        screen.on = {screen_text, screen_picture};
        context.local = &space;
        context.global = &space;
        context.stacks = &stacks;
        context.screen = &screen;
    }

    // Resolves a symbol for reading or for writing. Callers must pass the direction in which the
    // operand is then used.
    Operand Var(std::uint16_t symbol, bool reading) {
        return ResolveOperand(context, symbol, reading);
    }

    // An operand of type t, as a destination (empty) or as a source holding 42.
    Operand Make(ValueType t, bool source) {
        // A source variable gets its value before it is resolved, and a source stack gets one
        // push. A destination stack is left empty, so whatever is found there later came from the
        // move.
        switch (t) {
            case ValueType::kDecimalTemp: {
                Operand op = Operand::DecimalTemp(5, 2);
                if (source) PackDecimal(42, 5, 2, op.value.data());
                return op;
            }
            case ValueType::kDecimalVar:
                if (source) DecimalRef(space, decimal).Set(42);
                return Var(decimal, source);
            case ValueType::kRealTemp:
                return Operand::RealTemp(source ? 42 : 0);
            case ValueType::kRealVar:
                if (source) RealRef(space, real).Set(42);
                return Var(real, source);
            case ValueType::kLongTemp:
                return Operand::LongTemp(source ? 42 : 0);
            case ValueType::kLongVar:
                if (source) LongRef(space, long_var).Set(42);
                return Var(long_var, source);
            case ValueType::kShortTemp:
                return Operand::ShortTemp(source ? 42 : 0);
            case ValueType::kShortVar:
                if (source) ShortRef(space, short_var).Set(42);
                return Var(short_var, source);
            case ValueType::kByteTemp:
                return Operand::ByteTemp(source ? 42 : 0);
            case ValueType::kByteVar:
                if (source) ByteRef(space, byte_var).Set(42);
                return Var(byte_var, source);
            case ValueType::kStringTemp:
                return Operand::StringTemp(source ? "42" : "");
            case ValueType::kStringVar:
                if (source) StringRef(space, string_var).Set("42");
                return Var(string_var, source);
            case ValueType::kScreenText:
                // The text is padded to the item's full 10 characters, because replace with a
                // shorter text would shorten the row and shift the cells after it.
                if (source) screen.rows[1].replace(2, 10, "42        ");
                return Var(screen_text, source);
            case ValueType::kScreenPicture:
                // Five characters with 42 at the right, the form the picture @N##### gives a
                // number. A left-aligned text here would no longer match what a formatted field
                // holds.
                if (source) screen.rows[2].replace(2, 5, "   42");
                return Var(screen_picture, source);
            case ValueType::kPictureVar:
                // Stored as text already in the picture's form, since StringRef writes the
                // characters without formatting them.
                if (source) StringRef(space, picture_var).Set("   42");
                return Var(picture_var, source);
            case ValueType::kRealStack:
                if (source) stacks.PushReal(42);
                return Operand::Stack(t);
            case ValueType::kLongStack:
                if (source) stacks.PushInteger(42);
                return Operand::Stack(t);
            case ValueType::kStringStack:
                if (source) stacks.PushString("42");
                return Operand::Stack(t);
        }
        return {};
    }

    // What a destination of type t holds after the move.
    std::variant<double, std::string> ReadBack(ValueType t, Operand& op) {
        // A temporary carries its result in the operand itself, so op is the very operand given to
        // Convert; variables are read from the symbol space and screen items from the fake
        // display.
        switch (t) {
            case ValueType::kDecimalTemp:
                // The 5 and 2 must be those with which Make created the temporary, or the packed
                // digits would be read with the point in the wrong place.
                return DecimalToReal(op.value.data(), 5, 2);
            case ValueType::kDecimalVar:
                return DecimalRef(space, decimal).Get();
            case ValueType::kRealTemp:
                return op.RealValue();
            case ValueType::kRealVar:
                return RealRef(space, real).Get();
            case ValueType::kLongTemp:
            case ValueType::kShortTemp:
            case ValueType::kByteTemp:
                return static_cast<double>(op.LongValue());
            case ValueType::kLongVar:
                return static_cast<double>(LongRef(space, long_var).Get());
            case ValueType::kShortVar:
                return static_cast<double>(ShortRef(space, short_var).Get());
            case ValueType::kByteVar:
                return static_cast<double>(ByteRef(space, byte_var).Get());
            case ValueType::kRealStack:
                // Reading a stack back removes the value, so ReadBack may run once per move. The
                // empty-stack checks after it rely on this pop.
                return stacks.PopReal();
            case ValueType::kLongStack:
                return static_cast<double>(stacks.PopInteger());
            case ValueType::kStringTemp:
                return std::string(op.StringValue());
            case ValueType::kStringStack:
                return stacks.PopString();
            case ValueType::kStringVar:
                return StringRef(space, string_var).Get();
            case ValueType::kScreenText:
                return screen.At(2, 3, 10);
            case ValueType::kScreenPicture:
                return screen.At(3, 3, 5);
            case ValueType::kPictureVar:
                return StringRef(space, picture_var).Get();
        }
        return 0.0;
    }

    // Converts through a temporary of the wanted type and returns its value. The source is a copy
    // of the operand, but a stack operand still pops the shared stack.
    std::int32_t AsLong(Operand src) {
        Operand dst = Operand::LongTemp(0);
        Convert(context, src, dst);
        return dst.LongValue();
    }
    // The result is read as a long, so a short's sign survives: a stored -7232 comes back as
    // -7232.
    std::int32_t AsShort(Operand src) {
        Operand dst = Operand::ShortTemp(0);
        Convert(context, src, dst);
        return dst.LongValue();
    }
    std::int32_t AsByte(Operand src) {
        Operand dst = Operand::ByteTemp(0);
        Convert(context, src, dst);
        return dst.LongValue();
    }
    double AsReal(Operand src) {
        Operand dst = Operand::RealTemp(0);
        Convert(context, src, dst);
        return dst.RealValue();
    }
    std::string AsText(Operand src) {
        Operand dst = Operand::StringTemp("");
        Convert(context, src, dst);
        return std::string(dst.StringValue());
    }

    EvalStacks stacks;
    FakeScreen screen;
    // The context holds pointers to this member and to the stacks and the screen, so they have to
    // live as long as the context is used.
    SymbolSpace space;
    OperandContext context;
    std::uint16_t number_picture, grouped_picture, phone_picture, decimal, real, long_var,
        short_var, byte_var, string_var, string5, picture_var, grouped_var, phone_var,
        phone_decimal, screen_text, screen_picture, off_screen_text;
};

TEST_F(ConversionTest, EveryCellMovesTheRepresentativeValue) {
    for (int s = 0; s < kValueTypeCount; ++s) {
        for (int d = 0; d < kValueTypeCount; ++d) {
            // A fresh fixture for each cell keeps a variable's value or a stack entry from leaking
            // into the next one: without it a destination could already hold 42 from an earlier
            // move.
            SetUp();
            auto st = static_cast<ValueType>(s);
            auto dt = static_cast<ValueType>(d);
            SCOPED_TRACE("cell " + std::to_string(s) + " -> " + std::to_string(d));
            Operand src = Make(st, true);
            Operand dst = Make(dt, false);
            Convert(context, src, dst);
            auto got = ReadBack(dt, dst);
            // Numbers are compared as doubles, strings without their padding, and pictures with
            // it, because there the alignment itself is being tested.
            if (IsNumber(dt)) {
                ASSERT_TRUE(std::holds_alternative<double>(got));
                EXPECT_DOUBLE_EQ(std::get<double>(got), 42.0);
            } else if (IsString(dt)) {
                EXPECT_EQ(Trim(std::get<std::string>(got)), "42");
            } else {
                // Numbers and pictures arrive formatted; strings as they stand.
                EXPECT_EQ(std::get<std::string>(got), IsString(st) ? "42   " : "   42");
            }
            // Every stack value was popped when read and pushed when written (the
            // read-back above popped the destination's), or left where it was.
            EXPECT_EQ(stacks.integers.Size(), 0u);
            EXPECT_EQ(stacks.reals.Size(), 0u);
            EXPECT_EQ(stacks.strings.Size(), 0u);
        }
    }
}

TEST_F(ConversionTest, TheTableHasARoutineInEveryCell) {
    for (int s = 0; s < kValueTypeCount; ++s) {
        // Looks at the table directly, so an empty cell shows up as a failed check here and not as
        // a call through a null pointer.
        for (int d = 0; d < kValueTypeCount; ++d) EXPECT_NE(ConversionTable()[s][d], nullptr);
    }
}

TEST_F(ConversionTest, StackRules) {
    // To the same stack: left in place.
    stacks.PushInteger(5);
    stacks.PushInteger(7);
    // Both operands name the integer stack and hold no value of their own. That is why a can serve
    // as the source again below: each use takes whatever is then on top.
    Operand a = Operand::Stack(ValueType::kLongStack), b = a;
    Convert(context, a, b);
    ASSERT_EQ(stacks.integers.Size(), 2u);
    EXPECT_EQ(stacks.integers.Top(), 7);
    // Between stacks: popped from one, pushed on the other.
    Operand r = Operand::Stack(ValueType::kRealStack);
    // The 7 moves to the real stack and leaves the 5, which the next conversion takes as text; the
    // integer stack is then empty, as the error case needs.
    Convert(context, a, r);
    EXPECT_EQ(stacks.integers.Size(), 1u);
    EXPECT_EQ(stacks.PopReal(), 7.0);
    Operand s = Operand::Stack(ValueType::kStringStack);
    Convert(context, a, s);
    EXPECT_TRUE(stacks.integers.Empty());
    EXPECT_EQ(stacks.PopString(), "5");
    // Reading an empty stack is that stack's internal error.
    try {
        // Convert takes its destination by reference, so a new temporary cannot be passed
        // directly; assigning it to b gives an object to refer to.
        Convert(context, a, b = Operand::LongTemp(0));
        // FAIL records the failure and returns from the test. It throws nothing, so the handler
        // below sees errors from Convert and not this one.
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), kErrEmptyIntegerStack);
    }
}

TEST_F(ConversionTest, NumberEdgeValues) {
    struct Case {
        const char* what;
        Operand src;
        char to;  // 'l' long, 's' short, 'b' byte, 'r' real
        double expected;
    };
    // Integers and reals follow different rules into a short. Long 40000 keeps its low 15 bits,
    // 40000 - 32768 = 7232, with the sign bit carried over, so -65536, whose low bits are 0,
    // becomes -32768, while real -65536 becomes 0. A real too big for a long keeps its low 31 bits
    // and its sign: 3000000000 - 2147483648 = 852516352. A byte is the value modulo 256: 300 gives
    // 44. Text read as an integer stops at the first character that is no digit, so "1e3" gives 1.
    const Case cases[] = {
        {"40000 to a short", Operand::LongTemp(40000), 's', 7232},
        {"-40000 to a short", Operand::LongTemp(-40000), 's', -7232},
        {"-32769 to a short", Operand::LongTemp(-32769), 's', -1},
        // The low-bits rule keeps the sign bit even when the low 15 bits are all 0.
        {"-65536 to a short", Operand::LongTemp(-65536), 's', -32768},
        {"real -65536 to a short (low 16 bits 0)", Operand::RealTemp(-65536.0), 's', 0},
        {"real 32768 to a short", Operand::RealTemp(32768.0), 's', 0},
        {"real 65537 to a short", Operand::RealTemp(65537.0), 's', 1},
        {"real -1.5 to a short", Operand::RealTemp(-1.5), 's', -1},
        {"2.9 to a long", Operand::RealTemp(2.9), 'l', 2},
        {"-2.9 to a long", Operand::RealTemp(-2.9), 'l', -2},
        {"-0.5 to a long", Operand::RealTemp(-0.5), 'l', 0},
        {"3000000000.0 to a long", Operand::RealTemp(3000000000.0), 'l', 852516352},
        {"-3000000000.0 to a long", Operand::RealTemp(-3000000000.0), 'l', -852516352},
        {"2^32 to a long", Operand::RealTemp(4294967296.0), 'l', 0},
        {"-2^31 to a long", Operand::RealTemp(-2147483648.0), 'l', -2147483648.0},
        {"1e30 (no 64-bit truncation) to a long", Operand::RealTemp(1e30), 'l', 0},
        {"1e300 to a byte", Operand::RealTemp(1e300), 'b', 0},
        {"257.9 to a byte", Operand::RealTemp(257.9), 'b', 1},
        {"300 to a byte", Operand::LongTemp(300), 'b', 44},
        {"70000 to a byte", Operand::LongTemp(70000), 'b', 112},
        {"short -1 to a byte", Operand::ShortTemp(-1), 'b', 255},
        {"byte 200 to a short", Operand::ByteTemp(200), 's', 200},
        {"byte 255 to a long", Operand::ByteTemp(255), 'l', 255},
        {"short -1 to a long", Operand::ShortTemp(-1), 'l', -1},
        {"short -1 to a real", Operand::ShortTemp(-1), 'r', -1},
        {"text 12.75 to a long", Operand::StringTemp("12.75"), 'l', 12},
        {"text 12.75 to a real", Operand::StringTemp("12.75"), 'r', 12.75},
        {"text 12.75 to a short", Operand::StringTemp("12.75"), 's', 12},
        {"text -5 with blanks", Operand::StringTemp("   -5  "), 'l', -5},
        {"text abc to a long", Operand::StringTemp("abc"), 'l', 0},
        {"text abc to a real", Operand::StringTemp("abc"), 'r', 0},
        {"empty text", Operand::StringTemp(""), 'l', 0},
        {"text 1e3 to a long", Operand::StringTemp("1e3"), 'l', 1},
        {"text 1e3 to a real", Operand::StringTemp("1e3"), 'r', 1000},
        {"text 40000 to a short", Operand::StringTemp("40000"), 's', 7232},
        {"text overflow wraps", Operand::StringTemp("99999999999"), 'l', 1215752191},
        {"only the first 32 characters", Operand::StringTemp(std::string(31, ' ') + "12345"), 'l',
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The letter picks the destination type, and anything other than l, s or b is taken as a
        // real. Longs, shorts and bytes widen to double without loss, so one exact comparison
        // serves the whole table.
        double got = c.to == 'l'   ? AsLong(c.src)
                     : c.to == 's' ? AsShort(c.src)
                     : c.to == 'b' ? AsByte(c.src)
                                   : AsReal(c.src);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(ConversionTest, DecimalDestinationsAndSources) {
    struct Case {
        Operand src;
        int digits, places;
        std::vector<std::uint8_t> bytes;
    };
    // The expected bytes start with a half byte for the sign, 8 for negative, then hold one digit
    // per half byte, with a zero at the end if needed to fill the last byte. So 12.8 with 3 digits
    // and 1 place is sign 0, digits 0 1 2 8 and a filler 0: 00 12 80.
    const Case cases[] = {
        {Operand::RealTemp(2.5), 1, 0, {0x02}},  // "%+#0*.*f" rounds half to even
        {Operand::RealTemp(3.5), 1, 0, {0x04}},
        {Operand::LongTemp(12345), 3, 0, {0x01, 0x23}},  // leftmost digits kept
        {Operand::LongTemp(-7), 3, 0, {0x80, 0x07}},
        {Operand::StringTemp("12.75"), 3, 1, {0x00, 0x12, 0x80}},  // 12.8
    };
    for (const Case& c : cases) {
        // A copy, because the table is const and Convert takes its source by non-const reference.
        Operand src = c.src;
        Operand dst = Operand::DecimalTemp(c.digits, c.places);
        Convert(context, src, dst);
        // The operand's buffer may be longer than the number, so the comparison covers just
        // dst.length bytes.
        EXPECT_EQ(std::vector<std::uint8_t>(dst.value.begin(), dst.value.begin() + dst.length),
                  c.bytes);
    }

    // Decimal to integer and text goes through the decimal's text.
    Operand d = Operand::DecimalTemp(3, 2);
    PackDecimal(-12.75, 3, 2, d.value.data());
    // The text is "-12.75", and reading it as an integer stops at the point, which gives -12 with
    // no rounding.
    EXPECT_EQ(AsLong(d), -12);
    EXPECT_EQ(AsReal(d), -12.75);
    EXPECT_EQ(AsText(d), "-12.75");

    // The same digits and places: a byte copy, which keeps every byte as stored.
    Operand odd = Operand::DecimalTemp(3, 2);
    // Negative zero shows which route was taken: its value equals zero, so the sign byte alone
    // tells a byte copy from a conversion.
    odd.value[0] = 0x80;  // a stored negative zero
    Operand same = Operand::DecimalTemp(3, 2);
    Convert(context, odd, same);
    EXPECT_EQ(same.value[0], 0x80);
    // Other digits: through a real, which gives a positive zero.
    Operand other = Operand::DecimalTemp(4, 1);
    Convert(context, odd, other);
    EXPECT_EQ(other.value[0], 0x00);
}

TEST_F(ConversionTest, NumbersToText) {
    EXPECT_EQ(AsText(Operand::LongTemp(-123)), "-123");
    EXPECT_EQ(AsText(Operand::ByteTemp(200)), "200");
    // 0.1 has no exact binary form, so this checks that the text is rounded to few enough digits
    // to hide the difference. Trailing zeros are absent as well, as 12.5 shows below.
    EXPECT_EQ(AsText(Operand::RealTemp(0.1)), "0.1");
    EXPECT_EQ(AsText(Operand::RealTemp(1.0 / 3)), "0.33333333333333");
    EXPECT_EQ(AsText(Operand::RealTemp(1e20)), "1e+20");
    EXPECT_EQ(AsText(Operand::RealTemp(12.5)), "12.5");

    // A long 7 into a 5-character string variable.
    Operand seven = Operand::LongTemp(7);
    // Unlike a picture, a string variable receives the number from the left, with blanks after it
    // up to its length.
    Operand dst = Var(string5, false);
    Convert(context, seven, dst);
    EXPECT_EQ(StringRef(space, string5).Get(), "7    ");
}

TEST_F(ConversionTest, StringToString) {
    // Fifteen characters into a variable of ten: the first ten stay and the rest is dropped
    // without an error.
    Operand longer = Operand::StringTemp("abcdefghijklmno");
    Operand var = Var(string_var, false);
    Convert(context, longer, var);
    EXPECT_EQ(StringRef(space, string_var).Get(), "abcdefghij");

    Operand shorter = Operand::StringTemp("xy");
    // The same variable still holds "abcdefghij", so this also shows that the blanks are written
    // and old characters do not remain behind a shorter text.
    Convert(context, shorter, var);
    EXPECT_EQ(StringRef(space, string_var).Get(), "xy        ");

    // A temporary or a stack takes at most 255 characters.
    WriteText(context, var, "");
    // The limit applies when the temporary is made, before any conversion: 300 characters go in
    // and the length is 255 at once.
    Operand big = Operand::StringTemp(std::string(300, 'q'));
    EXPECT_EQ(big.length, 255);
    Operand pushed = Operand::Stack(ValueType::kStringStack);
    Convert(context, big, pushed);
    EXPECT_EQ(stacks.PopString().size(), 255u);
}

TEST_F(ConversionTest, ScreenItemsOffTheCurrentScreen) {
    // The 77 is there to be noticed: if the item were read in spite of being off the screen, the
    // number below would be 77 and the text would not be blank.
    screen.rows[1].replace(2, 2, "77");  // where the off-screen item would stand
    Operand off = Var(off_screen_text, true);
    EXPECT_EQ(AsLong(off), 0);
    EXPECT_EQ(AsText(off), std::string(10, ' '));
    Operand write = Var(off_screen_text, false);
    Operand text = Operand::StringTemp("hello");
    // A write to an item off the screen is dropped without an error, so the 77 must still stand in
    // the row.
    Convert(context, text, write);
    EXPECT_EQ(screen.At(2, 3, 10), "77        ");

    // Without any screen interface nothing is on the screen.
    context.screen = nullptr;
    // This item's offset is in screen.on and its cells still start with 77, so the 0 can only come
    // from the missing screen interface.
    Operand on_item = Var(screen_text, true);
    EXPECT_EQ(AsLong(on_item), 0);
}

TEST_F(ConversionTest, PictureCells) {
    // A number into a picture variable is formatted; a string is stored as it stands.
    Operand phone = Var(phone_var, false);
    // A real, because 5551234567 is larger than a 32-bit integer can hold.
    Operand number = Operand::RealTemp(5551234567.0);
    Convert(context, number, phone);
    EXPECT_EQ(StringRef(space, phone_var).Get(), "555-123-4567");

    // Back to a number through the picture: the digits alone.
    Operand from = Var(phone_var, true);
    Operand stored = Var(phone_decimal, false);
    // The dashes are removed by the picture. Plain text reading would stop at the first one and
    // give 555.
    Convert(context, from, stored);
    EXPECT_EQ(DecimalRef(space, phone_decimal).Get(), 5551234567.0);
    // To a string: the text as it stands.
    EXPECT_EQ(AsText(Var(phone_var, true)), "555-123-4567");

    // Between two pictures: deformatted, then formatted through the destination's.
    StringRef(space, picture_var).Set(" 1234");
    Operand a = Var(picture_var, true);
    // The value passes through a number, so the source's own layout is lost: " 1234" becomes 1234
    // and then "  1,234", seven characters wide as the grouped picture asks.
    Operand b = Var(grouped_var, false);
    Convert(context, a, b);
    EXPECT_EQ(StringRef(space, grouped_var).Get(), "  1,234");

    // A display field on the screen shows the formatted value.
    Operand display = Var(screen_picture, false);
    Operand value = Operand::LongTemp(123);
    Convert(context, value, display);
    // The row and the five cells come from the display item's entry and its picture @N#####, which
    // puts 123 at the right.
    EXPECT_EQ(screen.At(3, 3, 5), "  123");
}

TEST_F(ConversionTest, AssignResolvesSymbols) {
    // Chosen outside a short's range, so the stored -7232 proves that Assign goes through the same
    // low-bits rule as Convert.
    LongRef(space, long_var).Set(-40000);
    Assign(context, long_var, short_var);
    EXPECT_EQ(ShortRef(space, short_var).Get(), -7232);
    // -2 as destination pushes, as source pops.
    Assign(context, short_var, static_cast<std::uint16_t>(kOperandIntegerTop));
    EXPECT_EQ(stacks.integers.Top(), -7232);
    // The same symbol as in the call before, now as the source: it pops the -7232 pushed there, so
    // the order of these two calls matters.
    Assign(context, static_cast<std::uint16_t>(kOperandIntegerTop), string_var);
    EXPECT_TRUE(stacks.integers.Empty());
    EXPECT_EQ(StringRef(space, string_var).Get(), "-7232     ");
}

}  // namespace
}  // namespace vdr
