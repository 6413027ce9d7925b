// Key value encoding: for every field type, values in ascending order encode to
// byte strings in ascending memcmp order; case folding and collating weights for
// strings; what counts as an empty key value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/language_block.h"
#include "core/packed_decimal.h"
#include "datafile/key_value.h"

namespace vdr::datafile {
namespace {

// One record layout with a field of every type.
constexpr int kByteAt = 0, kShortAt = 1, kLongAt = 3, kRealAt = 7, kDecAt = 15, kStrAt = 18;
// The fields lie back to back without padding: short at 1-2, long at 3-6, real at 7-14, decimal at
// 15-17, string at 18-21. Most numbers are therefore unaligned, which is why the tests copy them
// with memcpy instead of casting pointers.
constexpr int kRecordSize = 22;

using Record = std::vector<std::uint8_t>;

// The casts narrow silently, so `offset` must fit 16 bits and `length` 8 bits.
KeyDeclaration OneComponent(std::uint8_t type, int offset, int length, std::uint8_t flags = 0) {
    KeyDeclaration k;
    k.name = "T:K";
    k.flags = flags;
    k.components.push_back(KeyComponent{type, 1, static_cast<std::uint16_t>(offset),
                                        static_cast<std::uint8_t>(length)});
    return k;
}

Record Blank() {
    return Record(kRecordSize, 0);
}

// BuildKeyValue receives bare pointers, so the output must be sized from the declaration
// beforehand and `r` must reach past the last component.
std::vector<std::uint8_t> Encode(const KeyDeclaration& k, const Record& r) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(k.Length()));
    BuildKeyValue(k, r.data(), out.data());
    return out;
}

// Encodes each record and expects strictly ascending byte order.
void ExpectAscending(const KeyDeclaration& k, const std::vector<Record>& records) {
    // Comparing neighbours is enough because byte order is transitive. Two equal encodings fail as
    // well, so a list must not repeat a value.
    for (std::size_t i = 1; i < records.size(); ++i) {
        std::vector<std::uint8_t> a = Encode(k, records[i - 1]);
        std::vector<std::uint8_t> b = Encode(k, records[i]);
        EXPECT_LT(std::memcmp(a.data(), b.data(), a.size()), 0) << "values " << i - 1 << ", " << i;
    }
}

// Callers name T explicitly: sizeof v decides how many bytes are written, and plain literals would
// deduce int and spill four bytes into a one- or two-byte field.
template <typename T>
std::vector<Record> Numbers(int offset, std::initializer_list<T> values) {
    std::vector<Record> out;
    for (T v : values) {
        Record r = Blank();
        std::memcpy(r.data() + offset, &v, sizeof v);  // little-endian, as in memory
        out.push_back(r);
    }
    return out;
}

// A sign nibble and five digit nibbles fill the three bytes, so values must stay within -99999 to
// 99999.
std::vector<Record> Decimals(std::initializer_list<double> values) {
    std::vector<Record> out;
    for (double v : values) {
        Record r = Blank();
        PackDecimal(v, 5, 0, r.data() + kDecAt);
        out.push_back(r);
    }
    return out;
}

std::vector<Record> Strings(std::initializer_list<const char*> values) {
    std::vector<Record> out;
    for (const char* v : values) {
        Record r = Blank();
        // Blank() leaves zero bytes, which do not count as blanks, so the field is padded first:
        // "A" becomes 41 20 20 20. Text longer than four characters would run past the end of the
        // record, as the string is its last field.
        std::memset(r.data() + kStrAt, ' ', 4);
        std::memcpy(r.data() + kStrAt, v, std::strlen(v));
        out.push_back(r);
    }
    return out;
}

TEST(KeyValue, EveryTypeEncodesInAscendingOrder) {
    // 127 and 128 are neighbours here because a signed reading of the byte would reverse them.
    ExpectAscending(OneComponent(kFieldByte, kByteAt, 1),
                    Numbers<std::uint8_t>(kByteAt, {0, 1, 127, 128, 255}));
    // Stored little-endian, 255 is FF 00 and 256 is 00 01, so the raw bytes would compare the
    // wrong way round; -1 and 0 do the same for the sign.
    ExpectAscending(OneComponent(kFieldShort, kShortAt, 2),
                    Numbers<std::int16_t>(kShortAt, {-32768, -256, -1, 0, 1, 255, 256, 32767}));
    ExpectAscending(
        OneComponent(kFieldLong, kLongAt, 4),
        Numbers<std::int32_t>(kLongAt, {INT32_MIN, -65536, -1, 0, 1, 65536, INT32_MAX}));
    // Among negatives the larger magnitude must sort lower, and the tiny values on both sides of
    // 0.0 must not merge with it.
    ExpectAscending(
        OneComponent(kFieldReal, kRealAt, 8),
        Numbers<double>(kRealAt, {-1e300, -2.5, -1.0, -1e-300, 0.0, 1e-300, 0.5, 1.0, 2.0, 1e300}));
    ExpectAscending(OneComponent(kFieldDecimal, kDecAt, 3),
                    Decimals({-99999, -10000, -9, -1, 0, 1, 9, 10, 12345, 99999}));
    // The empty string is four blanks (0x20) and sorts first; "A" precedes "AB" because its
    // padding blank is below 'B'; "a" (0x61) comes after every capital.
    ExpectAscending(OneComponent(kFieldString, kStrAt, 4), Strings({"", "A", "AB", "B", "a"}));
}

TEST(KeyValue, DecimalZeroHasOneEncodingWhateverItsSign) {
    KeyDeclaration k = OneComponent(kFieldDecimal, kDecAt, 3);
    Record plus = Blank();
    Record minus = Blank();
    minus[kDecAt] = 0x80;  // sign nibble set, all digits zero
    // Zero sits at 80 00 00, which leaves the lower byte strings to the negative values.
    EXPECT_EQ(Encode(k, plus), (std::vector<std::uint8_t>{0x80, 0, 0}));
    EXPECT_EQ(Encode(k, minus), Encode(k, plus));
    // The emptiness test reads the record itself, so it has to recognise the negative zero
    // separately from the encoding.
    EXPECT_TRUE(IsEmptyKeyValue(k, minus.data()));
    // -0 sorts neither below -1 nor above 1 differently from 0.
    std::vector<Record> around = Decimals({-1});
    around.push_back(minus);
    around.push_back(Decimals({1})[0]);
    ExpectAscending(k, around);
}

TEST(KeyValue, CaseInsensitiveKeysFoldThroughTheLetterSets) {
    KeyDeclaration folded = OneComponent(kFieldString, kStrAt, 4, kKeyCaseInsensitive);
    KeyDeclaration plain = OneComponent(kFieldString, kStrAt, 4);
    std::vector<Record> r = Strings({"abc", "ABC", "Zed"});
    EXPECT_EQ(Encode(folded, r[0]), Encode(folded, r[1]));
    EXPECT_NE(Encode(plain, r[0]), Encode(plain, r[1]));
    // Folded, "abc" sorts before "Zed"; as stored bytes it sorts after.
    EXPECT_LT(std::memcmp(Encode(folded, r[0]).data(), Encode(folded, r[2]).data(), 4), 0);
    // Unfolded, the first byte decides: 'a' is 0x61 and 'Z' is 0x5A. The temporary vectors live
    // until the whole expression ends, so their data pointers stay valid during memcmp.
    EXPECT_GT(std::memcmp(Encode(plain, r[0]).data(), Encode(plain, r[2]).data(), 4), 0);
    // Numbers are never folded.
    KeyDeclaration number = OneComponent(kFieldByte, kByteAt, 1, kKeyCaseInsensitive);
    Record b = Blank();
    b[kByteAt] = 'a';
    // Folding would merge the numbers 97 ('a') and 65 ('A') into one key value.
    EXPECT_EQ(Encode(number, b)[0], 'a');
}

TEST(KeyValue, CollatingWeightsApplyOnlyWithABlockFromTheOptionsFile) {
    KeyDeclaration k = OneComponent(kFieldString, kStrAt, 4);
    LanguageBlock builtin;
    // The table is copied so that `builtin` stays unchanged for the comparison in the second half.
    std::vector<std::uint8_t> bytes(builtin.Bytes().begin(), builtin.Bytes().end());
    // A table that puts 'B' before 'A'.
    std::swap(bytes[LanguageBlock::kCollating + 'A'], bytes[LanguageBlock::kCollating + 'B']);
    LanguageBlock swapped;
    swapped.Replace(bytes.data());
    std::vector<Record> r = Strings({"A", "B"});
    std::vector<std::uint8_t> a(4), b(4);
    BuildKeyValue(k, r[0].data(), a.data(), swapped);
    BuildKeyValue(k, r[1].data(), b.data(), swapped);
    // "A" now carries the weight that belonged to 'B', so it sorts last although its stored byte
    // is lower.
    EXPECT_GT(std::memcmp(a.data(), b.data(), 4), 0);
    BuildKeyValue(k, r[0].data(), a.data(), builtin);
    BuildKeyValue(k, r[1].data(), b.data(), builtin);
    EXPECT_LT(std::memcmp(a.data(), b.data(), 4), 0);
}

// The string is declared first but lies behind the short in the record, so the result shows that
// declaration order counts and not the offset.
TEST(KeyValue, ComponentsConcatenateInDeclarationOrder) {
    KeyDeclaration k;
    k.components.push_back(KeyComponent{kFieldString, 1, kStrAt, 4});
    k.components.push_back(KeyComponent{kFieldShort, 2, kShortAt, 2});
    Record r = Strings({"AB"})[0];
    std::int16_t v = -2;
    std::memcpy(r.data() + kShortAt, &v, 2);
    // -2 is FF FE with the high byte first; inverting the sign bit gives 7F FE, below the 80 00 of
    // zero.
    EXPECT_EQ(Encode(k, r), (std::vector<std::uint8_t>{'A', 'B', ' ', ' ', 0x7F, 0xFE}));
}

TEST(KeyValue, EmptyMeansBlankStringsAndZeroNumbers) {
    KeyDeclaration k;
    k.components.push_back(KeyComponent{kFieldString, 1, kStrAt, 4});
    k.components.push_back(KeyComponent{kFieldDecimal, 2, kDecAt, 3});
    k.components.push_back(KeyComponent{kFieldReal, 3, kRealAt, 8});
    struct Case {
        const char* what;
        const char* text;
        double decimal;
        double real;
        bool empty;
    };
    // Each non-empty case fills just one component, so a single filled one must be enough.
    // Negative zero has its sign bit set, so a check for all-zero bytes would miss it.
    const Case cases[] = {
        {"all blank and zero", "", 0, 0.0, true},
        {"negative zero real", "", 0, -0.0, true},
        {"text", "X", 0, 0.0, false},
        {"decimal", "", 5, 0.0, false},
        {"real", "", 0, 0.25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record r = Strings({c.text})[0];
        PackDecimal(c.decimal, 5, 0, r.data() + kDecAt);
        std::memcpy(r.data() + kRealAt, &c.real, 8);
        EXPECT_EQ(IsEmptyKeyValue(k, r.data()), c.empty);
        EXPECT_EQ(KeyLeavesOut(k, r.data()), c.empty);
        k.flags = kKeyIncludeEmpty;
        EXPECT_FALSE(KeyLeavesOut(k, r.data()));
        // `k` is shared by all cases; a flag left set would make the next empty case fail its
        // KeyLeavesOut check.
        k.flags = 0;
    }
    // A string of zero bytes is not blank.
    Record zeros = Blank();
    // With the decimal and the real both zero, only the string can make this value non-empty.
    PackDecimal(0, 5, 0, zeros.data() + kDecAt);
    EXPECT_FALSE(IsEmptyKeyValue(k, zeros.data()));
}

}  // namespace
}  // namespace vdr::datafile
