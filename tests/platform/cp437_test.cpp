// The CP437 glyph tables: spot checks against the PC's character set in every
// region of the table, a one-to-one Unicode map, and ASCII stand-ins.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vdr::platform {
namespace {

TEST(Cp437, GlyphsInEveryRegionOfTheTable) {
    struct Case {
        std::uint8_t byte;
        const char* utf8;
    };
    // 0x00 and 0x20 both give a plain space. 0xFF gives a no-break space, written as an escape
    // because it would look the same here.
    const Case cases[] = {
        {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x07, "•"}, {0x0A, "◙"},
        {0x0D, "♪"}, {0x10, "►"}, {0x13, "‼"}, {0x14, "¶"}, {0x15, "§"}, {0x1B, "←"},
        {0x1F, "▼"}, {0x20, " "}, {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"},
        {0x9E, "₧"}, {0x9F, "ƒ"}, {0xA9, "⌐"}, {0xB0, "░"}, {0xB3, "│"}, {0xBA, "║"},
        {0xBF, "┐"}, {0xC4, "─"}, {0xC5, "┼"}, {0xCD, "═"}, {0xCE, "╬"}, {0xD9, "┘"},
        {0xDA, "┌"}, {0xDB, "█"}, {0xDF, "▀"}, {0xE0, "α"}, {0xE1, "ß"}, {0xE6, "µ"},
        {0xEE, "ε"}, {0xF0, "≡"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00A0"},
    };
    for (const Case& c : cases) {
        // The call appends, so each case needs its own empty string.
        std::string got;
        AppendCp437Utf8(c.byte, got);
        // The cast to int makes a failure print the byte as a hex number, not as a character.
        EXPECT_EQ(got, c.utf8) << std::hex << int{c.byte};
    }
}

TEST(Cp437, UnicodeMapIsOneToOneAndReverses) {
    std::set<char32_t> seen;
    // Byte 0 is left out: it shows as a space like 0x20, and a space can reverse to one byte only,
    // 0x20.
    for (int b = 1; b < 256; ++b) {
        const char32_t u = Cp437ToUnicode(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(seen.insert(u).second)
            << "byte " << b << " repeats U+" << std::hex << static_cast<std::uint32_t>(u);
        EXPECT_EQ(UnicodeToCp437(u), b);
        // 0x7F is exempt along with the control codes, since its glyph is a house (U+2302).
        EXPECT_TRUE(b < 0x20 || b >= 0x7F || u == static_cast<char32_t>(b));  // ASCII stays
    }
    EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
    // CP437 has no euro sign; -1 lies outside 0 to 255, so it can't be mistaken for a byte.
    EXPECT_EQ(UnicodeToCp437(U'€'), -1);
}

TEST(Cp437, AsciiStandInsArePrintable) {
    for (int b = 0; b < 256; ++b) {
        const char a = Cp437ToAscii(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << b;
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(a, static_cast<char>(b));
        }
    }
    const std::string lines = "\xB3\xBA\xC4\xCD\xDA\xBF\xC0\xD9\xC9\xBB\xC8\xBC\xC5\xCE\xDB\xB1";
    std::string got;
    for (unsigned char b : lines) got += Cp437ToAscii(b);
    EXPECT_EQ(got, "||-=++++++++++##");
}

// One strict reading of UTF-8 for every reader of outside text: a form that a
// lenient decoder would take for another character (an overlong "/"), a
// surrogate and a code point past U+10FFFF are no UTF-8 at all.
TEST(Utf8, OnlyWellFormedTextDecodes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t first_invalid;  // npos: every byte is UTF-8
        std::u32string decoded;
    };
    const std::size_t none = std::string_view::npos;
    const Case cases[] = {
        {"ASCII", "ab/", none, U"ab/"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", none,
         U"\u00E9\u20AC\U0001F600"},
        {"an overlong slash", "a\xC0\xAF", 1, U""},
        {"an overlong three-byte form", "\xE0\x80\xAF", 0, U""},
        {"a surrogate", "x\xED\xA0\x80", 1, U""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, U""},
        {"a stray continuation byte", "ab\x80", 2, U""},
        {"a sequence cut short", "ab\xE2\x82", 2, U""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstInvalidUtf8(c.bytes), c.first_invalid);
        const auto decoded = DecodeUtf8(c.bytes);
        EXPECT_EQ(decoded.has_value(), c.first_invalid == none);
        if (decoded) {
            EXPECT_EQ(*decoded, c.decoded);
        }
    }
}

}  // namespace
}  // namespace vdr::platform
