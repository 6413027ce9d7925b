// The language block: its built-in fields, case conversion through the letter
// sets, and a block replaced wholesale as an options file does.
#include "core/language_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vdr {
namespace {

TEST(LanguageBlock, BuiltInBlock) {
    LanguageBlock block;
    EXPECT_FALSE(block.FromOptionsFile());
    for (int c = 0; c < 256; ++c) EXPECT_EQ(block.Weight(static_cast<std::uint8_t>(c)), c);
    EXPECT_EQ(block.MonthAbbrev(1), "JAN");
    EXPECT_EQ(block.MonthName(12), "December");
    EXPECT_EQ(block.ChoiceLetter(3), 'F');
    EXPECT_EQ(block.Am(), "AM");
}

TEST(LanguageBlock, CaseThroughTheLetterSets) {
    LanguageBlock block;
    EXPECT_EQ(block.UpperText("Vendor 12, abc-xyz"), "VENDOR 12, ABC-XYZ");
    EXPECT_EQ(block.LowerText("Vendor ABC"), "vendor abc");
    // Bytes outside the sets stay as they are.
    EXPECT_EQ(block.ToUpper(0x84), 0x84);
    EXPECT_FALSE(block.IsUpper('1'));
    EXPECT_TRUE(block.IsLower('q'));

    // A block that pairs two more letters (a-umlaut 0x84 with 0x8E, o-umlaut 0x94
    // with 0x99) and stops the lower set early: letters past the shorter set's
    // end are not paired.
    auto bytes = block.Bytes();
    const char upper[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\x8E\x99";
    const char lower[] = "abcdefghijklmnopqrstuvwxyz\x84";
    std::memset(bytes.data() + LanguageBlock::kUpper, 0, 51);
    std::memset(bytes.data() + LanguageBlock::kLower, 0, 51);
    std::memcpy(bytes.data() + LanguageBlock::kUpper, upper, sizeof upper - 1);
    std::memcpy(bytes.data() + LanguageBlock::kLower, lower, sizeof lower - 1);
    block.Replace(bytes.data());
    EXPECT_TRUE(block.FromOptionsFile());
    EXPECT_EQ(block.ToUpper(0x84), 0x8E);
    EXPECT_EQ(block.ToLower(0x8E), 0x84);
    EXPECT_EQ(block.ToLower(0x99), 0x99);
    EXPECT_FALSE(block.IsUpper(0x99));
    EXPECT_EQ(block.UpperText("\x84x"), "\x8EX");
}

}  // namespace
}  // namespace vdr
