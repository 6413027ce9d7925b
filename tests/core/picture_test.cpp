// Formatting values through pictures and reading display texts back, for all six
// picture classes, with the pictures of this program and the values its files
// hold. Pictures are written in the compiler's notation to keep the cases short.
#include "core/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/language_block.h"
#include "core/picture_compiler.h"

namespace vdr {
namespace {

// EXPECT is used because the ASSERT macros need a function returning void. A picture that fails to
// compile is reported and returned anyway, so the test goes on with an invalid entry.
CompiledPicture Pic(const std::string& written) {
    std::string error;
    CompiledPicture p = CompilePicture(written, &error);
    EXPECT_TRUE(p.Valid()) << written << ": " << error;
    return p;
}

// Values reach FormatPicture as text, so a date is passed as its day number in decimal digits.
std::string Day(int month, int day, int year) {
    return std::to_string(DateToDayNumber(month, day, year));
}
// Time values count hundredths of a second and start at 1 for midnight, so 8640000 is the last of
// the day. That leaves 0 free to mean no time.
std::string Time(int h, int m, int s = 0) {
    return std::to_string(TimeToValue(h, m, s, 0));
}

struct Case {
    std::string picture;
    std::string input;
    std::string expected;
};

void CheckFormat(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string got = FormatPicture(c.input, Pic(c.picture));
        EXPECT_EQ(got, c.expected) << c.picture << " <- \"" << c.input << "\"";
        // A display fills its picture exactly, whether blank, padded or overflowed to asterisks.
        // CheckDeformat has no such check, as a value read back has no fixed width.
        EXPECT_EQ(got.size(), static_cast<std::size_t>(Pic(c.picture).View().Length()));
    }
}

void CheckDeformat(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(DeformatPicture(c.input, Pic(c.picture)), c.expected)
            << c.picture << " <- \"" << c.input << "\"";
    }
}

TEST(PictureTest, NumericFormat) {
    // Rounding works on the decimal digits, with halves going away from zero: 0.995 gives 1.00
    // although its nearest double lies just below. Packed decimals differ: there 2.5 rounds to 2.
    // If digits, sign and prefix do not fit, the whole display becomes asterisks: 999999.5 carries
    // to 1000000, seven digits for six positions. A floating sign stands right before the number
    // and the prefix before the sign, so -5 shows as $-5.00.
    CheckFormat({
        // The record count of the main menu.
        {"@N###,###", "1234567", "*******"},
        {"@N###,###", "1234", "  1,234"},
        {"@N###,###", "5", "      5"},
        {"@N###,###", "0", "      0"},
        {"@N###,###", "123456", "123,456"},
        {"@N###,###", "999999.5", "*******"},  // the carry adds a seventh digit
        {"@N###,###", "1.2E3", "  1,200"},
        {"@N###,###", "  42  ", "     42"},
        // Anything but a plain number is 0.
        {"@N###,###", "", "      0"},
        {"@N###,###", "+5", "      0"},
        {"@N###,###", "12abc", "      0"},
        {"@N###,###", "1E99999999999", "*******"},
        // Rounding with carry: report page numbers.
        {"@N###", "2.5", "  3"},
        {"@N###", "0.5", "  1"},
        {"@N###", "0.4", "  0"},
        {"@N###", "9.99E2", "999"},
        {"@N###", "999.5", "***"},
        {"@N###", "1E-7", "  0"},
        {"@N###.##", "0.995", "  1.00"},
        {"@N###.##", "12.344999", " 12.34"},
        {"@N###.##", "0.5", "  0.50"},
        {"@N.##", "0.5", ".50"},  // no room for the "0" before the point
        // Floating leading sign and prefix.
        {"@N-###.##", "-1.5", "  -1.50"},
        {"@N-###.##", "-0.5", "  -0.50"},
        {"@N-###.##", "-123.45", "-123.45"},
        {"@N-###.##", "1.5", "   1.50"},
        {"@N-###.##", "-0.004", "   0.00"},  // rounds to zero: no sign
        {"@N-###.##", "-999.995", "*******"},
        {"@N-.##", "-0.5", "-.50"},
        {"@N-.##", "0.5", " .50"},
        {"@N$###,###.##", "1234.5", "  $1,234.50"},
        {"@N$###,###.##", "5", "      $5.00"},
        {"@N$###,###.##", "123456", "$123,456.00"},
        {"@N-$###.##", "-5", "  $-5.00"},
        // Fixed sign and prefix.
        {"@N$-###.##X", "-5", "$-  5.00"},
        {"@N$-###.##X", "5", "$   5.00"},
        // Fill characters: leading digits and grouping show the fill.
        {"@N*,***.##", "12.5", "***12.50"},
        {"@N*,***.##", "1234.5", "1,234.50"},
        {"@N-0000", "-42", "-0042"},
        {"@N-0000", "42", " 0042"},
        // Trailing signs.
        {"@N###.##-", "-1.5", "  1.50-"},
        {"@N###.##-", "1.5", "  1.50 "},
        {"@N(###.##)", "-1.5", "  (1.50)"},
        {"@N(###.##)", "1.5", "   1.50 "},
        // Blank when zero looks at the value, not at its rounding.
        {"@N###.##B", "0", "      "},
        {"@N###.##B", "-0.00", "      "},
        {"@N###.##B", "0.001", "  0.00"},
    });
}

TEST(PictureTest, NumericRoomForSignAndPrefix) {
    // A sign reserved left of a point that has no position before it.
    CompiledPicture p = Pic("@N.##");
    // The header is edited by hand to get a sign flag without a sign position. The value is
    // positive and .50 would fit, yet room for the sign is still reserved, so the display
    // overflows.
    p.MutableBytes()[picture_layout::kNumericFlags] |= picture_layout::kFlagLeadingSign;
    EXPECT_EQ(FormatPicture("0.5", p), "***");
    // A floating sign with no position left of the leftmost digit.
    CompiledPicture q = Pic("@N###");
    q.MutableBytes()[picture_layout::kNumericFlags] |= picture_layout::kFlagLeadingSign;
    // With no sign position of its own, the sign takes a free digit position: -12 leaves one of
    // the three, -123 leaves none.
    q.MutableBytes()[picture_layout::kLeadSignChar] = '-';
    EXPECT_EQ(FormatPicture("-12", q), "-12");
    EXPECT_EQ(FormatPicture("-123", q), "***");
}

TEST(PictureTest, NumericDeformat) {
    // The picture decides what a position means, so the point is supplied even where the text has
    // a blank. Leading zeros and trailing decimal zeros go, but one decimal stays: 12.00 reads as
    // 12.0.
    CheckDeformat({
        {"@N###,###", "  1,234", "1234"},
        {"@N###,###", "      0", "0"},
        {"@N###,###", "       ", "0"},
        {"@N###,###", "*******", "0"},
        {"@N###,###", "    007", "7"},
        {"@N-###.##", "  -1.50", "-1.5"},
        {"@N-###.##", "   0.50", "0.5"},
        {"@N-###.##", "  12.00", "12.0"},
        {"@N-###.##", "   1 5 ", "1.5"},  // blanks in digit positions count as 0
        {"@N.##", ".50", "0.5"},
        {"@N###.##-", "  1.50-", "-1.5"},
        {"@N(###.##)", "  (1.50)", "-1.5"},
        {"@N$###,###.##", "  $1,234.50", "1234.5"},
        {"@N*,***.##", "***12.50", "12.5"},
        {"@N###", " -5", "-5"},  // a minus typed into a digit position
        {"@N###", "1x2", "12"},
    });
}

TEST(PictureTest, ScientificFormatAndDeformat) {
    // The mantissa is scaled to the digits before the point, then rounded: 12345 becomes 1.2345
    // and then 1.235 with one digit, 12.345 and then 12.35 with two, the exponent falling from 4
    // to 3. 1E150 overflows because its exponent needs three digits and the picture has two.
    CheckFormat({
        {"@E-#.###E+##", "12345", " 1.235E+04"},
        {"@E-#.###E+##", "-0.00012345", "-1.235E-04"},
        {"@E-#.###E+##", "9.9996", " 1.000E+01"},  // the carry raises the exponent
        {"@E-#.###E+##", "0", " 0.000E+00"},
        {"@E-#.###E+##", "1E150", "**********"},
        {"@E-#.###E+##B", "0", "          "},
        {"@E-##.##E+##", "12345", " 12.35E+03"},
        {"@E-.###E+##", "-12345", "-.123E+05"},
        {"@E#.##E+#", "-5", "*******"},  // no room for the sign
    });
    CheckDeformat({
        {"@E-#.###E+##", " 1.235E+04", "1.235E+04"},
        {"@E-#.###E+##", "-1.235E-04", "-1.235E-04"},
        {"@E-#.###E+##", " 1.000E+01", "1.0E+01"},
    });
}

TEST(PictureTest, DateFormats) {
    const std::string jan5 = Day(1, 5, 1993);
    const std::string sep30 = Day(9, 30, 2005);
    const std::string y2000 = Day(1, 5, 2000);
    // A leading zero shows as a blank where the day or month comes first, but is kept where the
    // year does, as in 00/01/05. Month names vary in length, so format 4 pads on the right to 21.
    CheckFormat({
        {"@D1", jan5, " 1/05/93"},
        {"@D2", jan5, " 1/05/1993"},
        {"@D3", jan5, "JAN  5,1993"},
        {"@D4", jan5, "January 5, 1993      "},
        {"@D4", sep30, "September 30, 2005   "},
        {"@D4 ", jan5, "January 5 1993       "},  // a blank separator closes up
        {"@D5", jan5, " 5/01/93"},
        {"@D6", jan5, " 5/01/1993"},
        {"@D7", jan5, " 5-JAN-93"},
        {"@D8", jan5, " 5-JAN-1993"},
        {"@D9", jan5, "93/01/05"},
        {"@D10", jan5, "1993/01/05"},
        {"@D11", jan5, "930105"},
        {"@D12", jan5, "19930105"},
        {"@D9", y2000, "00/01/05"},
        {"@D11", y2000, "000105"},
        {"@D1", sep30, " 9/30/05"},
        {"@D6.", sep30, "30.09.2005"},
        // The ends of the calendar, and outside it the bare template.
        {"@D1", "4", " 1/01/01"},
        {"@D2", "109211", "12/31/2099"},
        {"@D1", "3", "  /  /  "},
        {"@D1", "109212", "  /  /  "},
        {"@D1", "0", "  /  /  "},
        {"@D1", "-5", "  /  /  "},
        {"@D1B", "0", "        "},
        {"@D3", "3", "      ,    "},
    });
}

TEST(PictureTest, DateDeformat) {
    const std::string jan5 = Day(1, 5, 1993);
    // A typed - is accepted where the picture has /, and @D1 also takes a four-digit year if the
    // text fits its 8 characters, as 1/5/1993 does. The longer 01/05/1993 is cut to 01/05/19. A
    // date that does not exist or lies outside the calendar gives 0.
    CheckDeformat({
        {"@D1", " 1/05/93", jan5},
        {"@D1", "1/5/1993", jan5},
        {"@D1", "\t1-5-93", jan5},
        {"@D1", "01/05/1993", Day(1, 5, 1919)},  // cut to the picture's length
        {"@D1", "13/05/93", "0"},
        {"@D1", "2/29/00", "0"},  // 1900 is no leap year
        {"@D2", "2/29/2000", Day(2, 29, 2000)},
        {"@D1", "1/1/1800", "0"},
        {"@D1", "1/1/2100", "0"},
        {"@D1", "  /  /  ", "0"},
        {"@D1", "99999999999/1/1", "0"},
        {"@D2", " 1/05/1993", jan5},
        {"@D3", "jan  5,1993", jan5},
        {"@D3", "January 5, 1993", "0"},  // format 3 reads abbreviations
        {"@D4", "JANUARY 5, 1993", jan5},
        {"@D4", "Janu 5, 1993", "0"},
        {"@D5", " 5/01/93", jan5},
        {"@D6", " 5/01/1993", jan5},
        {"@D7", " 5-Jan-93", jan5},
        {"@D8", " 5-JAN-1993", jan5},
        {"@D9", "93/01/05", jan5},
        {"@D10", "1993/01/05", jan5},
        {"@D11", "930105", jan5},
        {"@D12", "19930105", jan5},
    });
}

TEST(PictureTest, DatesReadBackWhatTheyShow) {
    // Four-digit years over the whole calendar; two-digit years over 1900-1999,
    // which is what a typed two-digit year means.
    for (int f = 1; f <= 12; ++f) {
        bool two_digit = f == 1 || f == 5 || f == 7 || f == 9 || f == 11;
        CompiledPicture p = Pic("@D" + std::to_string(f));
        int first = two_digit ? DateToDayNumber(1, 1, 1900) : kFirstDayNumber;
        int last = two_digit ? DateToDayNumber(12, 31, 1999) : kLastDayNumber;
        // Steps of 97 days sample the range, landing on changing months and days without
        // formatting each date.
        for (int n = first; n <= last; n += 97) {
            std::string shown = FormatPicture(std::to_string(n), p);
            ASSERT_EQ(DeformatPicture(shown, p), std::to_string(n)) << f << " " << shown;
        }
    }
}

TEST(PictureTest, TimeFormats) {
    // Units not shown are cut, not rounded: 8640000 is a hundredth short of midnight and still
    // shows 23:59. Midnight itself is 24:00 in the 24-hour formats, while five past midnight shows
    // hour 0.
    CheckFormat({
        {"@T1", "1", "24:00"},
        {"@T1", Time(0, 5), " 0:05"},
        {"@T1", Time(7, 5), " 7:05"},
        {"@T1", Time(13, 45), "13:45"},
        {"@T1", "8640000", "23:59"},
        {"@T1", "0", "  :  "},
        {"@T1", "8640001", "  :  "},
        {"@T1B", "0", "     "},
        {"@T2", Time(7, 5), "0705"},
        {"@T2", Time(0, 5), "0005"},
        {"@T2", "1", "2400"},
        {"@T3", "1", "12:00AM"},
        {"@T3", Time(0, 30), "12:30AM"},
        {"@T3", Time(9, 0), " 9:00AM"},
        {"@T3", Time(12, 30), "12:30PM"},
        {"@T3", Time(13, 5), " 1:05PM"},
        {"@T3", Time(23, 59), "11:59PM"},
        {"@T4", "1", "24:00:00"},
        {"@T4", Time(7, 5, 9), " 7:05:09"},
        {"@T4", Time(0, 0, 30), " 0:00:30"},
    });
}

TEST(PictureTest, TimeDeformat) {
    // In format 3, hour 12 counts as 0 and PM adds 12: 12:30AM is 0:30, 12:30PM is 12:30 and
    // 1:05pm is 13:05. A typed hour 24 is taken as hour 0, so 24:30 is 0:30.
    CheckDeformat({
        {"@T3", "12:30PM", Time(12, 30)},
        {"@T3", "12:30AM", Time(0, 30)},
        {"@T3", " 1:05pm", Time(13, 5)},
        {"@T3", " 1:05AM", Time(1, 5)},
        {"@T3", "12:00AM", "1"},
        {"@T3", "13:00PM", "0"},
        {"@T1", "00:00", "0"},  // nothing typed: no time
        {"@T1", "24:00", "1"},  // midnight
        {"@T1", "24:30", Time(0, 30)},
        {"@T1", "25:00", "0"},
        {"@T1", "12:60", "0"},
        {"@T1", "     ", "0"},
        {"@T1", " 7:05", Time(7, 5)},
        {"@T2", "0705", Time(7, 5)},
        {"@T2", "2400", "1"},
        {"@T4", " 7:05:09", Time(7, 5, 9)},
        {"@T4", "24:00:00", "1"},
        {"@T4", " 7:05:60", "0"},
    });
}

TEST(PictureTest, MonthNamesAndHalvesComeFromTheLanguageBlock) {
    // Language() hands out shared state, so a copy is kept for the restore at the end; without it
    // later tests would find MRZ in place of MAR.
    const LanguageBlock saved = Language();
    std::array<std::uint8_t, LanguageBlock::kSize> bytes = saved.Bytes();
    // Clears the whole field before copying, so nothing of a longer old text stays behind the new
    // one. The text must fit its field, as the copy does not check it.
    auto put = [&bytes](std::size_t at, std::size_t size, const std::string& text) {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), size, 0);
        std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    };
    // Abbreviations take 4 bytes and full names 13, with January at index 0, so index 2 is March.
    put(LanguageBlock::kMonthAbbrev + 4 * 2, 4, "MRZ");
    put(LanguageBlock::kMonthName + 13 * 2, 13, "Maerz");
    put(LanguageBlock::kAm, 3, "VM");
    put(LanguageBlock::kPm, 3, "NM");
    Language().Replace(bytes.data());

    const std::string march3 = Day(3, 3, 1993);
    CheckFormat({
        {"@D8.", march3, " 3.MRZ.1993"},
        {"@D4", march3, "Maerz 3, 1993        "},
        {"@T3", Time(13, 5), " 1:05NM"},
        {"@T3", Time(1, 5), " 1:05VM"},
    });
    // Names match in either case but fail differently: an unknown month gives 0, while PM, unknown
    // now that the block says NM, leaves 1:05 a morning time.
    CheckDeformat({
        {"@D8.", " 3.mrz.1993", march3},
        {"@D8.", " 3.MAR.1993", "0"},
        {"@D4", "MAERZ 3, 1993", march3},
        {"@T3", " 1:05nm", Time(13, 5)},
        {"@T3", " 1:05PM", Time(1, 5)},
    });
    // The checks above use EXPECT, so a failed case does not return early and the restore is still
    // reached.
    Language() = saved;
}

TEST(PictureTest, PatternFormat) {
    // The whole part of the number fills the digit positions from the right, with zeros in front:
    // 21340000 becomes 02134-0000. A literal 800 takes none of the digits. Blanking of leading
    // zeros starts anew after a literal: in 8000000012 the zeros behind the 8 stay, while the
    // middle group 000 turns blank.
    CheckFormat({
        // Telephone and fax numbers as the vendor file stores them.
        {"@P###-###-####P", "8005550012", "800-555-0012"},
        {"@P###-###-####P", "8005550012.0", "800-555-0012"},
        {"@P###-###-####P", "8.005550012E+09", "800-555-0012"},
        {"@P###-###-####P", "5550012", "000-555-0012"},
        {"@P###-###-####P", "0", "000-000-0000"},
        {"@P###-###-####P", "", "000-000-0000"},
        {"@P###-###-####P", "12345678901", "************"},
        {"@P###-###-####P", "1E+3", "000-000-1000"},
        {"@P###-###-####P", "1E-3", "000-000-0000"},
        {"@P###-###-####PB", "0", "            "},
        // Toll-free numbers keep their literal 800.
        {"@P800-###-####P", "5550012", "800-555-0012"},
        {"@P800-###-####P", "0", "800-000-0000"},
        // ZIP codes and the typed date of last contact.
        {"@P#####-####P", "123456789", "12345-6789"},
        {"@P#####-####P", "21340000", "02134-0000"},
        {"@P##/##/##P", "10593", "01/05/93"},
        // Positions that show a leading zero as a blank.
        {"@P___-___-####P", "5550012", "   -555-0012"},
        {"@P___-___-####P", "8005550012", "800-555-0012"},
        {"@P___-___-####P", "8000000012", "800-   -0012"},
    });
}

TEST(PictureTest, PatternDeformat) {
    // Digits are gathered as text, so leading zeros stay. A character that is no digit counts as 0
    // in a # position, so 5x5 reads as 505, whereas a leading blank in a _ position is dropped. If
    // nothing remains, the result is 0.
    CheckDeformat({
        {"@P###-###-####P", "800-555-0012", "8005550012"},
        {"@P###-###-####P", "000-000-0000", "0000000000"},
        {"@P###-###-####P", "800-5x5-0012", "8005050012"},
        {"@P800-###-####P", "800-555-0012", "5550012"},
        {"@P#####-####P", "12345-6789", "123456789"},
        {"@P##/##/##P", "01/05/93", "010593"},
        {"@P___-___-####P", "   -555-0012", "5550012"},
        {"@P___-___-####P", "   -   -    ", "0000"},
        {"@P___-___-____P", "   -   -    ", "0"},
    });
}

TEST(PictureTest, StringPictures) {
    // Text is cut or padded on the right to the picture's length. Reading back also cuts first, so
    // 1234 in three positions gives 123. It then keeps the digits, the first point, a minus before
    // the digits and an E after them: 1.2.3 gives 1.23 and E5 gives 5.
    CheckFormat({
        {"@S30", std::string(40, 'x'), std::string(30, 'x')},
        {"@S5", "ab", "ab   "},
        {"@S1", "", " "},
    });
    // Read back as a number, the number text found in the text.
    CheckDeformat({
        {"@S30", "abc 12.50", "12.50"},
        {"@S30", "Total: -0012.5", "-12.5"},
        {"@S30", "007", "7"},
        {"@S30", "0.50", ".50"},
        {"@S30", "1E-5", "1E-5"},
        {"@S30", "E5", "5"},
        {"@S30", "--5", "-5"},
        {"@S30", "5-", "5"},
        {"@S30", "1.2.3", "1.23"},
        {"@S30", "0E5", "0"},
        {"@S30", "x", "0"},
        {"@S3", "1234", "123"},
    });
    EXPECT_EQ(DeformatPicture("  -3.25 ", nullptr), "-3.25");
    // Without a picture the text is still cut, here after 300 characters: the 1 is the 300th and
    // the 2 is lost.
    EXPECT_EQ(DeformatPicture(std::string(299, ' ') + "12", nullptr), "1");
}

TEST(PictureTest, FormattedTextsReadBackToTheSameDisplay) {
    const char* pictures[] = {"@N###,###",
                              "@N-$##,###.##",
                              "@N(***.##)",
                              "@N###.##-",
                              "@E-#.###E+##",
                              "@P###-###-####P",
                              "@P___-___-####P",
                              "@T3",
                              "@T4",
                              "@D3",
                              "@D4"};
    const char* values[] = {"0",     "1",        "-1",      "12.345",   "-0.5",
                            "99.99", "123456.7", "5550012", "43200001", "36528"};
    for (const char* w : pictures) {
        CompiledPicture p = Pic(w);
        for (const char* v : values) {
            // The display is compared with its own second formatting, not with the value, since
            // formatting drops digits: 12.345 shows as 12.35 in two decimals and has to stay so.
            std::string shown = FormatPicture(v, p);
            // Asterisks read back as 0, so an overflowed display cannot return to itself.
            if (shown.find_first_not_of('*') == std::string::npos) continue;  // overflow
            EXPECT_EQ(FormatPicture(DeformatPicture(shown, p), p), shown) << w << " " << v;
        }
    }
}

TEST(PictureTest, DamagedEntriesAreNotRead) {
    std::vector<std::uint8_t> bytes = Pic("@P###-###-####P").Bytes();
    // Cut short: the positions no longer fit.
    PictureView cut(std::span<const std::uint8_t>(bytes.data(), 30));
    // 30 bytes hold the header and two and a half positions, while the length byte still says 12.
    // The view is invalid but keeps that length, so formatting falls back to plain text padded to
    // 12.
    EXPECT_FALSE(cut.Valid());
    EXPECT_EQ(FormatPicture("8005550012", cut), "8005550012  ");
    EXPECT_EQ(DeformatPicture("800-555-0012", cut), "8005550012");
    // An unknown class or kind.
    std::vector<std::uint8_t> bad = bytes;
    // The class takes the low three bits of byte 2, and 7 lies beyond the six classes. Byte 0 must
    // be 19.
    bad[2] = 7;
    EXPECT_FALSE(PictureView(bad).Valid());
    bad = bytes;
    bad[0] = 18;
    EXPECT_FALSE(PictureView(bad).Valid());
    // Nothing at all.
    EXPECT_EQ(FormatPicture("123", PictureView()), "");
    // A view of an entry inside a longer table reads only the entry.
    bytes.resize(bytes.size() + 10, 0xEE);
    // The end of the entry comes from its own length byte, not from the span: 25 + 2 * 12 = 49
    // bytes.
    PictureView inside(bytes);
    EXPECT_TRUE(inside.Valid());
    EXPECT_EQ(inside.Bytes().size(), 25u + 24u);
    EXPECT_EQ(CompiledPicture(bytes).Bytes().size(), 25u + 24u);
}

TEST(PictureTest, ArbitraryEntriesStayInsideTheirBytes) {
    // Headers and positions of any content, as a damaged table could hold them:
    // every result has the picture's length and nothing is read outside the entry.
    std::uint32_t seed = 12345;
    // The fixed seed repeats the same entries in each run. Unsigned arithmetic wraps by
    // definition, and the shift drops the low bits, which have the shortest cycles. The bound must
    // not be 0, which n + 2 below ensures even for an empty picture.
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    const std::string alphabet = "0123456789.-+Ee ,/:(APMjanJAN*$";
    for (int round = 0; round < 20000; ++round) {
        const std::uint8_t n = static_cast<std::uint8_t>(next(40));
        std::vector<std::uint8_t> bytes(25 + 2 * n);
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(next(256));
        // Kind, length and class get valid values, or the view would be refused before the other
        // bytes mattered. The upper five bits of byte 2 stay random.
        bytes[0] = 19;
        bytes[1] = n;
        bytes[2] = static_cast<std::uint8_t>((bytes[2] & 0xF8) | next(6));
        // About half of these bytes get a value from 0 to n + 1, so positions and counts often
        // fall inside the picture or just past its end; the others stay random.
        for (std::size_t i = 3; i <= 24; ++i) {
            if (next(2)) bytes[i] = static_cast<std::uint8_t>(next(n + 2));  // in-range values
        }
        for (std::size_t i = 25; i + 1 < bytes.size(); i += 2) {
            // The low four bits hold the position's class, here 0 to 11, with random flags above.
            bytes[i + 1] = static_cast<std::uint8_t>((bytes[i + 1] & 0xF0) | next(12));
        }
        PictureView view(bytes);
        ASSERT_TRUE(view.Valid());
        std::string text;
        for (std::uint32_t k = next(30); k > 0; --k) text += alphabet[next(alphabet.size())];
        std::string shown = FormatPicture(text, view);
        ASSERT_EQ(shown.size(), n) << round;
        ASSERT_FALSE(DeformatPicture(shown, view).empty()) << round;
        ASSERT_FALSE(DeformatPicture(text, view).empty()) << round;
    }
}

}  // namespace
}  // namespace vdr
