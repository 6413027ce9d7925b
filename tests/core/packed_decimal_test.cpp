// Packed decimals: the nibble layout, the "%+#0*.*f" rounding, signs, cut integer
// digits, and the text read back.
#include "core/packed_decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vdr {
namespace {

// The 0xEE fill makes a byte that PackDecimal leaves unwritten show up in a comparison, instead of
// passing as two zero digits.
std::vector<std::uint8_t> Pack(double v, int i, int d) {
    std::vector<std::uint8_t> out(PackedLength(i, d), 0xEE);
    PackDecimal(v, i, d, out.data());
    return out;
}

// The size is i + d digit nibbles plus one for the sign, rounded up to whole bytes: 11 digits make
// 12 nibbles and 6 bytes, 2 digits make 3 nibbles and 2 bytes.
TEST(PackedDecimal, LengthIsDigitsPlusSignInHalfBytes) {
    EXPECT_EQ(PackedLength(11, 0), 6u);  // telephone numbers
    EXPECT_EQ(PackedLength(9, 0), 5u);   // ZIP codes
    EXPECT_EQ(PackedLength(7, 0), 4u);   // dates as typed
    EXPECT_EQ(PackedLength(3, 0), 2u);
    EXPECT_EQ(PackedLength(2, 0), 2u);
    EXPECT_EQ(PackedLength(0, 0), 1u);
}

// The sign nibble comes first, then the integer digits with zeros in front, the decimals, and a
// spare 0 if the nibble count is odd. So -12.5 with 3 and 1 digits gives 8, 012, 5, 0, stored as
// 80 12 50.
TEST(PackedDecimal, Packing) {
    struct Case {
        const char* what;
        double value;
        int i, d;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"eleven digits, all stored", 5551234567.0, 11, 0, {0x00, 0x55, 0x51, 0x23, 0x45, 0x67}},
        {"nine digits", 123456789.0, 9, 0, {0x01, 0x23, 0x45, 0x67, 0x89}},
        {"even digit count leaves the last nibble 0", 42, 2, 0, {0x04, 0x20}},
        {"negative: sign nibble 8", -12.5, 3, 1, {0x80, 0x12, 0x50}},
        {"2.5 rounds to even", 2.5, 1, 0, {0x02}},
        {"3.5 rounds to even", 3.5, 1, 0, {0x04}},
        {"0.125 to two places", 0.125, 1, 2, {0x00, 0x12}},
        {"0.126 to two places", 0.126, 1, 2, {0x00, 0x13}},
        {"12345 in three digits keeps 123", 12345, 3, 0, {0x01, 0x23}},
        {"-12345 in three digits keeps -123", -12345, 3, 0, {0x81, 0x23}},
        {"a huge value keeps its leftmost digits", 1e300, 3, 0, {0x01, 0x00}},
        {"no integer digits", 0.75, 0, 2, {0x07, 0x50}},
        {"a negative value rounding to zero is a positive zero", -0.001, 2, 2, {0, 0, 0}},
        {"not a number stores zero", std::numeric_limits<double>::quiet_NaN(), 3, 0, {0, 0}},
        {"infinity stores zero", -std::numeric_limits<double>::infinity(), 3, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Pack(c.value, c.i, c.d), c.bytes);
    }
}

// The whole-number path stores what the real path stores, including a number too
// long for its digits (its leftmost digits kept).
TEST(PackedDecimal, WholeNumbersPackAsReals) {
    struct Case {
        std::uint64_t value;
        int digits;
    } cases[] = {{0, 5},           {7, 1},         {12345, 5},  {12345, 6},
                 {4025551234, 10}, {999999999, 9}, {123456, 4}, {18446744073709551615ull, 10},
                 {68102, 9}};
    for (const Case& c : cases) {
        // Both buffers start as zeros and are compared whole, so a write past the packed length by
        // one path alone also fails.
        std::uint8_t whole[16] = {}, real[16] = {};
        vdr::PackWhole(c.value, c.digits, whole);
        // The cast turns 18446744073709551615 into 18446744073709551616, but both share the ten
        // leftmost digits that are kept, 1844674407.
        vdr::PackDecimal(static_cast<double>(c.value), c.digits, 0, real);
        EXPECT_EQ(std::vector<std::uint8_t>(whole, whole + 16),
                  std::vector<std::uint8_t>(real, real + 16))
            << c.value << " in " << c.digits << " digits";
    }
}

TEST(PackedDecimal, TextAndRealReadBack) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int i, d;
        const char* text;
        double real;
    };
    const Case cases[] = {
        {{0x80, 0x12, 0x50}, 3, 1, "-012.5", -12.5},
        {{0x01, 0x23, 0x00}, 3, 2, "123", 123},  // all decimals 0: no point
        {{0x00, 0x55, 0x51, 0x23, 0x45, 0x67}, 11, 0, "05551234567", 5551234567.0},
        {{0x07, 0x50}, 0, 2, ".75", 0.75},
        {{0x0F, 0x20}, 2, 0, "02", 2},  // a damaged nibble reads as 0
    };
    // The text keeps leading integer zeros. The reals can be compared exactly because these values
    // have exact binary forms.
    for (const Case& c : cases) {
        EXPECT_EQ(DecimalText(c.bytes.data(), c.i, c.d), c.text);
        EXPECT_EQ(DecimalToReal(c.bytes.data(), c.i, c.d), c.real);
    }
}

TEST(PackedDecimal, RoundTripsInsideItsDigits) {
    for (double v : {0.0, 1.0, -1.0, 99999.99, -99999.99, 123.45, -0.01}) {
        auto bytes = Pack(v, 5, 2);
        // Values such as 123.45 have no exact binary form, so the comparison allows a few units in
        // the last place. 99999.99 is the largest value that 5 and 2 digits hold.
        EXPECT_DOUBLE_EQ(DecimalToReal(bytes.data(), 5, 2), v) << v;
    }
}

}  // namespace
}  // namespace vdr
