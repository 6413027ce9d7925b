// The symbol table's stored layout: entry lengths per kind, kind attributes, the
// 3-byte reference, symbol numbers and the table walk.
#include "core/symbol_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

namespace vdr {
namespace {

// Pads the given head with zeros to 64 bytes, more than the longest length expected here, 49. A
// missing length therefore means the kind has none, not that the entry was cut short.
std::optional<std::size_t> Length(std::vector<std::uint8_t> entry) {
    entry.resize(std::max<std::size_t>(entry.size(), 64), 0);  // room for any entry
    return EntryLength(entry.data(), entry.size());
}

// Most kinds have a fixed length. Some depend on a count inside the entry: a header has 7 bytes
// and 2 per parameter, so 3 parameters give 13; a key has 10 and 2 per component, so 3 give 16; a
// string constant has 2 and its characters. For kinds 10 and 11 the bit 0x20 in the second byte
// adds 3 bytes.
TEST(SymbolTable, EntryLengthsByKind) {
    struct Case {
        std::vector<std::uint8_t> head;
        std::optional<std::size_t> length;
    };
    const Case cases[] = {
        {{0}, 5},
        {{1}, 8},
        {{2}, 3},
        {{3}, 6},
        {{4, 0, 0, 0}, 7},
        {{5, 0, 0, 3}, 13},  // a function header with 3 parameters
        {{6}, 8},
        {{7}, 8},
        {{8}, 11},
        {{9}, 19},
        {{10, 0x20}, 23},  // selector with text
        {{10, 0x00}, 20},
        {{11, 0x20}, 13},
        {{11, 0x00}, 10},
        {{12}, 11},
        {{13}, 2},
        {{14}, 3},
        {{15}, 5},
        {{16}, 9},
        {{17}, 9},
        {{18, 4}, 6},       // string constant of 4 characters
        {{19, 12, 5}, 25},  // string picture
        {{19, 12, 4}, 49},  // pattern picture of 12 positions
        {{20}, 5},
        {{21}, 8},
        {{22}, 4},
        {{25}, 4},
        {{26}, 6},
        {{27}, 5},
        {{28}, 6},
        {{29}, 11},
        {{30}, 7},
        {{33}, 7},
        {{34}, 9},
        {{35}, 8},
        {{36}, 9},
        {{37}, 12},
        {{38}, std::nullopt},
        {{39, 0, 0, 0, 0, 0, 0, 0, 0, 3}, 16},  // key of 3 components
        {{40, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 12},
        {{41}, 18},
        {{42}, 8},
        {{43}, 11},
        {{44}, 15},
        {{45}, 12},
        {{46}, std::nullopt},
        {{47}, 7},
        {{48}, 8},
        {{49}, 16},
        {{50}, 19},
        {{51}, 21},
        {{52}, 19},
        {{53}, 21},
        {{54}, 11},
        {{55}, 21},
        {{56}, 19},
        {{57}, std::nullopt},
        {{0xFF}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The braces turn the byte into an int, which would otherwise be printed as a character.
        EXPECT_EQ(Length(c.head), c.length) << "kind " << int{c.head[0]};
    }
}

// The string constant needs 2 + 10 = 12 bytes but has 4. The key is cut off before its component
// count at offset 9, so its length cannot even be worked out, and with size 0 the kind itself must
// not be read.
TEST(SymbolTable, EntryThatDoesNotFitHasNoLength) {
    const std::uint8_t string_const[] = {18, 10, 'a', 'b'};
    EXPECT_EQ(EntryLength(string_const, sizeof string_const), std::nullopt);
    const std::uint8_t key_head[] = {39, 0, 0};
    EXPECT_EQ(EntryLength(key_head, sizeof key_head), std::nullopt);
    EXPECT_EQ(EntryLength(key_head, 0), std::nullopt);
}

TEST(SymbolTable, KindAttributes) {
    // The sets are written out by hand and every kind is checked against them, so kinds in neither
    // set must be neither readable nor writable. Constants, 13 to 19, can only be read.
    std::set<int> read_write = {10, 11, 12, 41, 43, 45, 47, 48, 56};
    for (int k = 20; k <= 36; ++k) read_write.insert(k);
    std::set<int> read_only;
    for (int k = 13; k <= 19; ++k) read_only.insert(k);
    for (int kind = 0; kind < kKindCount; ++kind) {
        bool rw = read_write.count(kind) != 0;
        bool ro = read_only.count(kind) != 0;
        EXPECT_EQ(IsReadableKind(kind), rw || ro) << kind;
        EXPECT_EQ(IsWritableKind(kind), rw) << kind;
    }
    struct Range {
        int first, last;
        KindCategory category;
    };
    // The ranges leave out 38 and 46, which have no entry length either, and 37, which is checked
    // by itself below because it belongs with the file objects from 39 on and not with the arrays
    // before it.
    const Range ranges[] = {
        {0, 8, kCategoryStructure},         {9, 12, kCategoryScreenItem},
        {13, 19, kCategoryConstant},        {20, 28, kCategoryVariable},
        {29, 36, kCategoryArray},           {39, 43, kCategoryFileObject},
        {44, 45, kCategoryReportObject},    {47, 48, kCategoryReportObject},
        {49, 56, kCategoryScreenStructure},
    };
    for (const Range& r : ranges) {
        for (int kind = r.first; kind <= r.last; ++kind) {
            EXPECT_EQ(CategoryOf(kind), r.category) << kind;
        }
    }
    EXPECT_EQ(CategoryOf(37), kCategoryFileObject);
    // Numbers outside the kinds give no attributes, negative ones included.
    EXPECT_EQ(KindAttributes(57), 0);
    EXPECT_EQ(KindAttributes(-1), 0);
}

TEST(SymbolReference, StoredHighByteThenLowWord) {
    std::uint8_t bytes[3];
    SymbolReference::Write(bytes, 0x012345);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x45);
    EXPECT_EQ(bytes[2], 0x23);
    EXPECT_EQ(SymbolReference::Read(bytes), 0x012345u);

    // Three FF bytes mean no reference, so 0xFFFFFF cannot serve as an address.
    SymbolReference::Write(bytes, std::nullopt);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(SymbolReference::Read(bytes), std::nullopt);
}

// Bit 15 marks a global symbol and the other 15 bits are its offset, so 0x8007 is global offset 7.
// The top six numbers, 0xFFFA to 0xFFFF, are taken out of the global range as special operands,
// which leaves 0xFFF9 as the last global.
TEST(SymbolNumbers, LocalGlobalAndSpecial) {
    struct Case {
        std::uint16_t symbol;
        bool global, special;
        std::uint16_t offset;
    };
    const Case cases[] = {
        {0x0000, false, false, 0}, {0x7FFF, false, false, 0x7FFF}, {0x8000, true, false, 0},
        {0x8007, true, false, 7},  {0xFFF9, true, false, 0x7FF9},  {0xFFFA, false, true, 0},
        {0xFFFF, false, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsGlobalSymbol(c.symbol), c.global) << c.symbol;
        EXPECT_EQ(IsSpecialOperand(c.symbol), c.special) << c.symbol;
        // Special operands have no offset; the 0 in their rows only fills the column.
        if (!c.special) {
            EXPECT_EQ(SymbolOffset(c.symbol), c.offset);
        }
    }
    // The argument is the number read as a signed 16-bit value.
    EXPECT_EQ(OperandArgument(0xFFFF), -1);
    EXPECT_EQ(OperandArgument(0xFFFA), -6);
}

TEST(SymbolTable, WalkStopsAtAKindWithoutEntries) {
    SymbolTable table({13, 5,            // byte constant
                       27, 0, 0, 0, 10,  // string variable
                       18, 2, 'h', 'i',  // string constant
                       38, 0, 0, 0,      // no such entries: the walk ends
                       13, 9});
    // Entries of 2, 5 and 4 bytes put the starts at 0, 2 and 7 and the unusable kind at 11. The
    // byte constant behind it is not reached, since no length tells where it begins.
    EXPECT_EQ(table.Walk(), (std::vector<std::size_t>{0, 2, 7}));
    EXPECT_TRUE(table.HasEntry(2));
    EXPECT_FALSE(table.HasEntry(11));
    EXPECT_EQ(table.Entry(100), nullptr);

    // A truncated last entry is not walked.
    SymbolTable cut({13, 5, 27, 0, 0});
    // The string variable needs 5 bytes and only 3 are left.
    EXPECT_EQ(cut.Walk(), (std::vector<std::size_t>{0}));
}

TEST(SymbolSpace, DataAtChecksTheArea) {
    SymbolSpace space;
    space.data.resize(10);
    std::uint8_t ref[3];
    SymbolReference::Write(ref, 6);
    // 6 + 4 = 10 just reaches the end of the area, while one byte more is refused. An absent
    // reference gives null even for a length of 0.
    EXPECT_EQ(space.DataAt(ref, 4), space.data.data() + 6);
    EXPECT_EQ(space.DataAt(ref, 5), nullptr);
    SymbolReference::Write(ref, std::nullopt);
    EXPECT_EQ(space.DataAt(ref, 0), nullptr);
}

}  // namespace
}  // namespace vdr
