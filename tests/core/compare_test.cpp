// Comparison: across the type groups, of texts with blanks and high bytes, and
// through the collating table of an options file.
#include "core/compare.h"

#include <gtest/gtest.h>

#include <string>

#include "core/language_block.h"
#include "core/packed_decimal.h"
#include "core/symbol_builder.h"
#include "core/typed_access.h"

namespace vdr {
namespace {

// Passes the lengths beside the pointers, so a zero byte inside a std::string counts as text and
// does not end it; the "AB\0" case depends on that.
int Text(const std::string& a, const std::string& b) {
    return CompareText(reinterpret_cast<const std::uint8_t*>(a.data()), a.size(),
                       reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
}

// Packs v into a temporary with i digits before the point and d after it. The same i and d must go
// to both calls, because they fix the layout of the packed bytes.
Operand Decimal(double v, int i, int d) {
    Operand op = Operand::DecimalTemp(i, d);
    PackDecimal(v, i, d, op.value.data());
    return op;
}

TEST(CompareText, BlanksAndHighBytes) {
    struct Case {
        std::string a, b;
        int expected;
    };
    // Where one text is longer, its rest is weighed against blanks. "ABC\x80" is less than "ABC"
    // because 0x80 read as a signed byte is -128, below the blank's 32; in "ABC \xE9" the first
    // extra byte ties with a blank and 0xE9, read as -23, makes the longer text the lesser.
    const Case cases[] = {
        {"ABC", "ABC  ", 0},  // trailing blanks never matter
        {"ABC  ", "ABC", 0},
        {"ABC", "AB", 1},
        {"AB", "ABC", -1},
        {"", "   ", 0},
        {"ABD", "ABC", 1},
        {"ABC", "abc", -1},      // raw bytes without an options file
        {"\x80", "A", 1},        // unsigned in the common part
        {"ABC\x80", "ABC", -1},  // the signed-byte rule in the rest
        {"ABC", "ABC \xE9", 1},
        {"ABC\x01", "ABC", -1},  // a control character is less than a blank
        {std::string("AB\0", 3), "AB", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
    }
}

TEST(CompareText, CollatingTableOnlyFromTheOptionsFile) {
    // The language block is shared state, so a copy is kept and put back before the last two
    // checks. EXPECT does not leave the test on a failure, so the block is restored even then.
    LanguageBlock saved = Language();
    // A table that sorts lower case with upper case and puts 'Z' before 'A'.
    std::array<std::uint8_t, LanguageBlock::kSize> block = Language().Bytes();
    for (int c = 'a'; c <= 'z'; ++c) block[c] = static_cast<std::uint8_t>(c - 32);
    // Both cases of Z get weight 64, one below 'A' at 65, so "ZOO" sorts before "APE" while the
    // table is in force.
    block['Z'] = block['z'] = 'A' - 1;
    Language().Replace(block.data());
    EXPECT_EQ(Text("abc", "ABC"), 0);
    EXPECT_EQ(Text("ZOO", "APE"), -1);
    EXPECT_EQ(Text("abc  ", "ABC"), 0);
    Language() = saved;
    // With the saved block back, raw bytes decide again: 'a' is 97 against 65 for 'A', and 'Z' is
    // 90 against 65.
    EXPECT_EQ(Text("abc", "ABC"), 1);
    EXPECT_EQ(Text("ZOO", "APE"), 1);
}

class CompareOperandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        stacks.Reset();
        SymbolBuilder b;
        string_var = b.StringVar(5);
        space = b.Finish();
        context.local = context.global = &space;
        context.stacks = &stacks;
    }
    // Takes the operands by value, so the const cases of a table can be handed over as copies.
    int Compare(Operand a, Operand b) { return CompareOperands(context, a, b); }

    EvalStacks stacks;
    SymbolSpace space;
    OperandContext context;
    std::uint16_t string_var = 0;
};

TEST_F(CompareOperandsTest, ByTypeGroup) {
    struct Case {
        const char* what;
        Operand a, b;
        int expected;
    };
    // The values are picked so that a wrong width or sign changes the result: 70000 less 65536 is
    // 4464, which would compare equal if the long were cut to 16 bits, and byte 255 read as signed
    // would equal short -1.
    const Case cases[] = {
        {"string 10 with number 9: numerically", Operand::StringTemp("10"), Operand::LongTemp(9),
         1},
        {"number 9 with string 10", Operand::LongTemp(9), Operand::StringTemp("10"), -1},
        {"strings 10 and 9: as text", Operand::StringTemp("10"), Operand::StringTemp("9"), -1},
        {"byte 200 with short -1", Operand::ByteTemp(200), Operand::ShortTemp(-1), 1},
        {"short -1 with byte 255", Operand::ShortTemp(-1), Operand::ByteTemp(255), -1},
        {"long -1 with byte 255", Operand::LongTemp(-1), Operand::ByteTemp(255), -1},
        {"short -2 with long 5", Operand::ShortTemp(-2), Operand::LongTemp(5), -1},
        {"long 70000 with short 4464 (no wrap)", Operand::LongTemp(70000), Operand::ShortTemp(4464),
         1},
        {"short 3 with real 2.5", Operand::ShortTemp(3), Operand::RealTemp(2.5), 1},
        {"long 2 with real 2.5", Operand::LongTemp(2), Operand::RealTemp(2.5), -1},
        {"real 2.5 with long 2", Operand::RealTemp(2.5), Operand::LongTemp(2), 1},
        {"decimal 1.5 with real 1.5", Decimal(1.5, 3, 1), Operand::RealTemp(1.5), 0},
        {"decimal -1.5 with decimal 1.5", Decimal(-1.5, 3, 1), Decimal(1.5, 5, 2), -1},
        {"real with text", Operand::RealTemp(12.75), Operand::StringTemp(" 12.75 "), 0},
        {"text that is no number reads 0", Operand::StringTemp("abc"), Operand::LongTemp(0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Compare(c.a, c.b), c.expected);
    }
}

TEST_F(CompareOperandsTest, StoredTextsAndStacks) {
    StringRef(space, string_var).Set("AB");
    Operand var = ResolveOperand(context, string_var, true);
    EXPECT_EQ(Compare(Operand::StringTemp("AB"), var), 0);  // "AB   " stored
    EXPECT_EQ(Compare(var, Operand::StringTemp("ABC")), -1);

    // Stack operands are popped, the first operand first.
    stacks.PushString("B");
    // "A" is pushed last and so is on top: the first operand takes "A", the second "B", and the
    // result is -1. Popping in the other order would give 1.
    stacks.PushString("A");
    EXPECT_EQ(
        Compare(Operand::Stack(ValueType::kStringStack), Operand::Stack(ValueType::kStringStack)),
        -1);
    EXPECT_TRUE(stacks.strings.Empty());
    stacks.PushInteger(3);
    EXPECT_EQ(Compare(Operand::Stack(ValueType::kLongStack), Operand::LongTemp(3)), 0);
    EXPECT_TRUE(stacks.integers.Empty());
}

}  // namespace
}  // namespace vdr
