/*
 * Checks three small pieces on their own, with no shared fixture: the message text looked up by
 * error number, the error object that carries a fault's details, and the wording and case pairs a
 * language block has before any options are loaded.
 */
#include "core/runtime_error.h"

#include <gtest/gtest.h>

#include "core/language_block.h"

namespace vdr {
namespace {

TEST(ErrorMessage, TableEndsAndInternalErrors) {
    struct Case {
        int number;
        const char* text;
    } cases[] = {
        {0, ""},
        {1, "INVALID FUNCTION NUMBER"},
        {18, "NO MORE FILES"},
        {28, ""},
        {52, " HAS COMPILE ERRORS"},
        {72, "RUN TIME HALT"},
        {73, "** INTERNAL ERROR **"},
        {999, ""},
        {1011, "** INTERNAL ERROR **"},
    };
    // Numbers with no text, such as 28 and 999, must give an empty string. 73 and 1011 share one
    // text, so the streamed number is what tells a failing row.
    for (const auto& c : cases) EXPECT_EQ(ErrorMessage(c.number), c.text) << c.number;
}

TEST(RuntimeError, CarriesNumberExtraAndDosError) {
    RuntimeError e(38, "C:\\VDR1.K01", 5);
    EXPECT_EQ(e.Number(), 38);
    EXPECT_EQ(e.Extra(), "C:\\VDR1.K01");
    EXPECT_EQ(e.DosError(), 5);
}

TEST(LanguageBlock, BuiltInFieldsAndCase) {
    LanguageBlock b;
    EXPECT_EQ(b.MonthAbbrev(1), "JAN");
    EXPECT_EQ(b.MonthName(9), "September");
    EXPECT_EQ(b.DeviceErrorText(LanguageBlock::kPrinterOffLine), "Printer off-line");
    EXPECT_EQ(b.ChoiceLine(LanguageBlock::kFailLine), "(F)ail   - Return error to program");
    EXPECT_EQ(b.ChoiceLetter(3), 'F');
    EXPECT_EQ(b.Am(), "AM");
    EXPECT_EQ(b.Pm(), "PM");
    EXPECT_EQ(b.ToUpper('q'), 'Q');
    EXPECT_EQ(b.ToLower('Q'), 'q');
    // 0x84 comes back unchanged, because a character without a pair maps to itself.
    EXPECT_EQ(b.ToUpper(0x84), 0x84);  // no pair in the built-in sets
    EXPECT_FALSE(b.FromOptionsFile());
}

}  // namespace
}  // namespace vdr
