// The picture compiler: every picture this program uses compiles to the header
// and positions its stored form requires, and malformed pictures are refused.
#include "core/picture_compiler.h"

#include <gtest/gtest.h>

#include <string>

namespace vdr {
namespace {

namespace pl = picture_layout;

// Start and last positions count from 0: @P800-###-####P starts overwriting at 4, behind its
// literal 800-, and its digit count of 7 leaves the literal out. The meaning of bytes 7 and 8
// depends on the class: @N###,### has its 6 integer digits in byte 7, while @D1 has its format
// number there and its separator in byte 8.
struct HeaderCase {
    const char* written;
    int length;
    PictureClass cls;
    bool calculator;
    int calc_start, overwrite_start, last_digit, digit_count;
    int byte7, byte8;
    int numeric_flags;
};

// The pictures of the program with the header values they must carry.
const HeaderCase kProgramPictures[] = {
    {"@N###,###", 7, PictureClass::kNumeric, true, 6, 0, 6, 6, 6, 0, pl::kFlagFloating},
    {"@N###", 3, PictureClass::kNumeric, true, 2, 0, 2, 3, 3, 0, pl::kFlagFloating},
    {"@D1", 8, PictureClass::kDate, true, 7, 0, 7, 6, 1, '/', 0},
    {"@T3", 7, PictureClass::kTime, false, 4, 0, 4, 4, 3, 0, 0},
    {"@P###-###-####P", 12, PictureClass::kPattern, true, 11, 0, 11, 10, 0, 0, 0},
    {"@P800-###-####P", 12, PictureClass::kPattern, true, 11, 4, 11, 7, 0, 0, 0},
    {"@P#####-####P", 10, PictureClass::kPattern, true, 9, 0, 9, 9, 0, 0, 0},
    {"@P##/##/##P", 8, PictureClass::kPattern, true, 7, 0, 7, 6, 0, 0, 0},
};

TEST(PictureCompilerTest, ProgramPicturesCarryTheirHeaderValues) {
    for (const HeaderCase& c : kProgramPictures) {
        SCOPED_TRACE(c.written);
        std::string error;
        CompiledPicture p = CompilePicture(c.written, &error);
        ASSERT_TRUE(p.Valid()) << error;
        PictureView v = p.View();
        EXPECT_EQ(v.Header(0), 19);
        EXPECT_EQ(v.Length(), c.length);
        // An entry is a 25-byte header plus two bytes for each position, so the 7 positions of
        // @N###,### make 39 bytes.
        EXPECT_EQ(p.Bytes().size(), 25u + 2u * static_cast<unsigned>(c.length));
        EXPECT_EQ(v.Class(), c.cls);
        EXPECT_FALSE(v.BlankWhenZero());
        EXPECT_EQ(v.CalculatorMode(), c.calculator);
        EXPECT_EQ(v.CalcStart(), c.calc_start);
        EXPECT_EQ(v.OverwriteStart(), c.overwrite_start);
        EXPECT_EQ(v.LastDigit(), c.last_digit);
        EXPECT_EQ(v.DigitCount(), c.digit_count);
        EXPECT_EQ(v.Header(7), c.byte7);
        EXPECT_EQ(v.Header(8), c.byte8);
        EXPECT_EQ(v.Header(9), 0);
        EXPECT_EQ(v.Header(10), 0);
        EXPECT_EQ(v.NumericFlags(), c.numeric_flags);
        // Only the last position carries the end mark.
        for (int i = 0; i < c.length; ++i) {
            EXPECT_EQ(v.Position(i).IsLast(), i == c.length - 1) << "position " << i;
        }
    }
}

// The positions of a picture as readable strings: the class of each position in
// hex, its character ("_" for none) and its leading-zero blank flag ("z").
std::string Classes(const CompiledPicture& p) {
    std::string s;
    // The class indexes a 16-character string, so it must stay below 16. In the rows below, 7 is a
    // digit, 2 a literal, 1 grouping, 6 the point, 3 a sign and b the A/P letter.
    for (int i = 0; i < p.View().Length(); ++i)
        s += "0123456789abcdef"[p.View().Position(i).Class()];
    return s;
}

std::string Characters(const CompiledPicture& p) {
    std::string s;
    for (int i = 0; i < p.View().Length(); ++i) {
        // A character of 0 means the position has no fixed character of its own, as with digits.
        std::uint8_t ch = p.View().Position(i).character;
        s += ch == 0 ? '_' : static_cast<char>(ch);
    }
    return s;
}

std::string BlankZeroFlags(const CompiledPicture& p) {
    std::string s;
    for (int i = 0; i < p.View().Length(); ++i) s += p.View().Position(i).BlankZero() ? 'z' : '.';
    return s;
}

TEST(PictureCompilerTest, ProgramPicturePositions) {
    // The three strings have one character per position, so a picture compiled to a wrong length
    // fails here too.
    struct Case {
        const char* written;
        const char* classes;
        const char* characters;
        const char* blank_zero;
    } cases[] = {
        // The comma is grouping; the digits left of the units digit blank their zero.
        {"@N###,###", "7771777", "___,___", "zzz.zz."},
        {"@N###", "777", "___", "zz."},
        {"@N-0000", "37777", "-____", "....."},  // a zero fill shows its zeros
        {"@N##0.##", "777677", "___.__", "zz...."},
        {"@D1", "77277277", "__/__/__", "........"},
        // The A/P letter position, then the literal M.
        {"@T3", "77277b2", "__:__ M", "......."},
        {"@P###-###-####P", "777277727777", "___-___-____", "............"},
        {"@P800-###-####P", "222277727777", "800-___-____", "............"},
        {"@P#####-####P", "7777727777", "_____-____", ".........."},
        {"@P##/##/##P", "77277277", "__/__/__", "........"},
        {"@P___-___-####P", "777277727777", "___-___-____", "zzz.zzz....."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        CompiledPicture p = CompilePicture(c.written);
        ASSERT_TRUE(p.Valid());
        EXPECT_EQ(Classes(p), c.classes);
        EXPECT_EQ(Characters(p), c.characters);
        EXPECT_EQ(BlankZeroFlags(p), c.blank_zero);
    }
}

TEST(PictureCompilerTest, StringPicturesAreHeadersOnly) {
    // String pictures have no position entries, so the size stays 25 bytes whatever the length.
    // The length takes one byte, which makes 255 the largest.
    for (int n : {1, 2, 5, 15, 16, 23, 27, 30, 65, 255}) {
        CompiledPicture p = CompilePicture("@S" + std::to_string(n));
        ASSERT_TRUE(p.Valid()) << n;
        EXPECT_EQ(p.Bytes().size(), 25u);
        EXPECT_EQ(p.View().Length(), n);
        EXPECT_EQ(p.View().Class(), PictureClass::kString);
    }
}

TEST(PictureCompilerTest, NumericSignsPrefixAndFill) {
    {
        // The sign is at position 0, $ at 1, integer digits at 2, 3 and 5 to 7, the comma at 4,
        // the point at 8 and decimals at 9 and 10; the positions checked below follow from this.
        // The final B takes no position.
        CompiledPicture p = CompilePicture("@N-$##,###.##B");
        ASSERT_TRUE(p.Valid());
        PictureView v = p.View();
        EXPECT_TRUE(v.BlankWhenZero());
        EXPECT_EQ(v.NumericFlags(), pl::kFlagFloating | pl::kFlagLeadingSign | pl::kFlagPrefix | 1);
        EXPECT_EQ(v.Header(pl::kLeadSignChar), '-');
        EXPECT_EQ(v.Header(pl::kLeadSignPos), 0);
        EXPECT_EQ(v.Prefix(), "$");
        EXPECT_EQ(v.IntegerDigits(), 5);
        EXPECT_EQ(v.Decimals(), 2);
        EXPECT_EQ(v.CalcStart(), 7);  // the units digit, left of the point
        EXPECT_EQ(v.OverwriteStart(), 2);
        EXPECT_EQ(v.LastDigit(), 10);
        EXPECT_EQ(Classes(p), "32771777677");
        EXPECT_EQ(BlankZeroFlags(p), "..zz.zz....");
    }
    {
        // A fill character stands for a digit position, and the fill flag replaces the floating
        // one. The brackets act as a pair of signs, the closing one at position 7.
        CompiledPicture p = CompilePicture("@N(***.##)");
        ASSERT_TRUE(p.Valid());
        PictureView v = p.View();
        EXPECT_EQ(v.NumericFlags(), pl::kFlagFill | pl::kFlagLeadingSign | pl::kFlagTrailingSign);
        EXPECT_EQ(v.Header(pl::kFillChar), '*');
        EXPECT_EQ(v.Header(pl::kTrailSignChar), ')');
        EXPECT_EQ(v.Header(pl::kTrailSignPos), 7);
    }
    {
        // Quotes let the prefix hold letters and a blank, and the final X selects fixed placement.
        CompiledPicture p = CompilePicture("@N'DM '###X");
        ASSERT_TRUE(p.Valid());
        EXPECT_EQ(p.View().Prefix(), "DM ");
        EXPECT_EQ(p.View().Header(pl::kPlacement), pl::kPlacementFixed);
    }
}

TEST(PictureCompilerTest, ScientificAndDateHeaders) {
    CompiledPicture e = CompilePicture("@E-#.###E+##");
    ASSERT_TRUE(e.Valid());
    // Class 4 is the E, 5 the exponent's sign and a its digits. They differ from the mantissa's
    // class 7, and the digit and decimal counts below take in the mantissa alone.
    EXPECT_EQ(Classes(e), "37677745aa");
    EXPECT_EQ(e.View().IntegerDigits(), 1);
    EXPECT_EQ(e.View().Decimals(), 3);
    // In this class the header byte that holds a numeric picture's sign character counts the
    // mantissa positions instead: -#.### makes 6.
    EXPECT_EQ(e.View().Header(pl::kLeadSignChar), 6);  // mantissa positions

    struct DateCase {
        const char* written;
        int length, format;
        char separator;
        bool blank;
    } dates[] = {
        {"@D2", 10, 2, '/', false},  {"@D3", 11, 3, ',', false},  {"@D4", 21, 4, ',', false},
        {"@D4 ", 21, 4, ' ', false}, {"@D6.", 10, 6, '.', false}, {"@D7", 9, 7, '-', false},
        {"@D8B", 11, 8, '-', true},  {"@D11", 6, 11, '/', false}, {"@D12", 8, 12, '/', false},
    };
    // A character after the format number replaces the default separator, which varies by format:
    // / for 2, a comma for 3 and 4, - for 7 and 8. Formats 11 and 12 carry / in the header
    // although their text shows none.
    for (const DateCase& c : dates) {
        SCOPED_TRACE(c.written);
        CompiledPicture p = CompilePicture(c.written);
        ASSERT_TRUE(p.Valid());
        EXPECT_EQ(p.View().Length(), c.length);
        EXPECT_EQ(p.View().DateFormat(), c.format);
        EXPECT_EQ(p.View().DateSeparator(), c.separator);
        EXPECT_EQ(p.View().BlankWhenZero(), c.blank);
    }
}

TEST(PictureCompilerTest, MalformedPicturesAreRefused) {
    // The rows cover lengths and formats out of range, leftover characters after a complete
    // picture, a quote or final P that is absent, and signs or points given twice.
    for (const char* written :
         {"",           "@",      "N###",    "@Q12",     "@S0",     "@S256",     "@S12x",
          "@N",         "@N,###", "@N#.#.#", "@N--###",  "@N###-#", "@N'abc",    "@N'TOOLONGX'###",
          "@N#?#",      "@N0*0",  "@N*##X",  "@N-$###X", "@E#.##",  "@E#.##E##", "@E#.##E+",
          "@E#.##E+#x", "@D0",    "@D13",    "@D1x",     "@D1/C",   "@T5",       "@T1Q",
          "@P###",      "@PabcP", "@P##PX"}) {
        SCOPED_TRACE(written);
        std::string error;
        EXPECT_FALSE(CompilePicture(written, &error).Valid());
        EXPECT_FALSE(error.empty());
    }
    // 256 digits are one more than the length byte can count.
    EXPECT_FALSE(CompilePicture(std::string("@N") + std::string(256, '#')).Valid());
    // With fixed placement the prefix must take the first positions.
    EXPECT_TRUE(CompilePicture("@N$-###X").Valid());
}

}  // namespace
}  // namespace vdr
