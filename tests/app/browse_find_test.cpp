// Find (Ctrl+F, F3) in each of the six browses, on a set of 300 records whose
// orders all differ: a word only in one record's notes, a telephone number typed
// with and without its dashes, a text that wraps round to the start of the order,
// one in the last record, one that is nowhere ("Not found"), and Esc, after
// which the browse is cell for cell as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/find_set.h"
#include "support/scripted_run.h"

namespace vdr::testing {
namespace {

struct BrowseCase {
    char letter;      // its choice in the main menu
    int list_column;  // the list's (and the bar's) first display column
};
constexpr BrowseCase kBrowses[] = {{'A', 5}, {'B', 5}, {'C', 5}, {'D', 4}, {'E', 3}, {'F', 5}};

// The list row (1-10) the bar stands on, 0 for none.
int BarRow(const RunResult& r, int screen, const BrowseCase& b) {
    const std::vector<std::string> colours = r.Colours(screen);
    for (int row = 1; row <= 10; ++row)
        if (ColourAt(colours.at(static_cast<std::size_t>(row + 4)), b.list_column) == "71")
            return row;
    return 0;
}

// The text of the bar's row.
std::string BarText(const RunResult& r, int screen, const BrowseCase& b) {
    const int row = BarRow(r, screen, b);
    return row == 0 ? "" : r.Rows(screen).at(static_cast<std::size_t>(row + 4));
}

bool Shows(const RunResult& r, int screen, const std::string& text) {
    for (const std::string& row : r.Rows(screen))
        if (row.find(text) != std::string::npos) return true;
    return false;
}

class BrowseFind : public ScriptedRun, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(BrowseFind, FindsAnythingOnARecordInTheBrowsesOrder) {
    const BrowseCase& b = GetParam();
    Import(FindSetCsv());
    const RunResult r = Run(std::string("\"") + b.letter + "\" Enter snapc " +
                            "Ctrl+F \"iso 9001\" Enter snapc "                        // 1
                            "F3 snapc "                                               // 2
                            "Ctrl+F Ctrl+Home \"555-1234\" Enter snapc "              // 3
                            "Ctrl+PgUp Ctrl+F Ctrl+Home \"5551234\" Enter snapc "     // 4
                            "Ctrl+PgDn Ctrl+F Ctrl+Home \"VERY start\" Enter snapc "  // 5
                            "Ctrl+F Ctrl+Home \"the very end\" Enter snapc "          // 6
                            "Ctrl+F Ctrl+Home \"qqq nowhere\" Enter snapc "           // 7
                            "Esc snapc "                                              // 8
                            "Ctrl+F snapc Esc snapc "                                 // 9, 10
                            "Ctrl+F \"abc\" Esc Esc snapc F3 snapc Esc snapc");       // 11-13
    ASSERT_EQ(r.Screens(), 15) << r.out;  // and the last, when the script is used up

    // The first page: the bar on the first record of the order.
    EXPECT_EQ(BarRow(r, 0, b), 1);
    EXPECT_NE(BarText(r, 0, b).find(FindSetProduct(kFirstRecord)), std::string::npos);
    // A word only in one record's notes; F3 wraps round to that record itself.
    EXPECT_NE(BarText(r, 1, b).find(FindSetProduct(kNotesRecord)), std::string::npos);
    EXPECT_EQ(r.Rows(2), r.Rows(1));
    EXPECT_EQ(r.Colours(2), r.Colours(1));
    // The telephone number as its picture shows it, and as bare digits.
    EXPECT_NE(BarText(r, 3, b).find(FindSetProduct(kPhoneRecord)), std::string::npos);
    EXPECT_NE(BarText(r, 4, b).find(FindSetProduct(kPhoneRecord)), std::string::npos);
    // From the last record round to the first: the first page again.
    EXPECT_EQ(r.Rows(5), r.Rows(0));
    EXPECT_EQ(BarRow(r, 5, b), 1);
    // The last record of the order: the last page with the bar in its last row.
    EXPECT_EQ(BarRow(r, 6, b), 10);
    EXPECT_NE(BarText(r, 6, b).find(FindSetProduct(kLastRecord)), std::string::npos);
    // Nowhere: the window says so; Esc leaves the browse as it was.
    EXPECT_TRUE(Shows(r, 7, "FIND: qqq nowhere")) << r.out;
    EXPECT_TRUE(Shows(r, 7, "Not found"));
    EXPECT_FALSE(Shows(r, 6, "FIND:"));
    for (int after_esc : {8, 10, 11, 13}) {
        SCOPED_TRACE(after_esc);
        EXPECT_EQ(r.Rows(after_esc), r.Rows(6));
        EXPECT_EQ(r.Colours(after_esc), r.Colours(6));
    }
    // The window keeps the last text; a text typed and left with Esc is not kept.
    EXPECT_TRUE(Shows(r, 9, "FIND: qqq nowhere"));
    EXPECT_FALSE(Shows(r, 9, "Not found"));
    EXPECT_TRUE(Shows(r, 12, "FIND: qqq nowhere"));
    EXPECT_TRUE(Shows(r, 12, "Not found"));
}

// The LOCATE text typed before stays when nothing is found or the window is
// left, with the cursor after it; a record found clears it, as any key but
// typing does.
TEST_F(BrowseFind, KeepsTheLocateTextUnlessItMoves) {
    Import(FindSetCsv());
    const RunResult r =
        Run("\"A\" Enter \"PRODUCT 2\" snapc Ctrl+F Esc snapc Ctrl+F \"qqq\" Enter Esc snapc "
            "Ctrl+F Ctrl+Home \"iso 9001\" Enter snapc");
    ASSERT_EQ(r.Screens(), 5) << r.out;
    for (int screen : {1, 2}) {
        SCOPED_TRACE(screen);
        EXPECT_EQ(r.Rows(screen), r.Rows(0));
        EXPECT_EQ(r.Colours(screen), r.Colours(0));
    }
    EXPECT_EQ(TextAt(r.Rows(0)[2], 33, 9), "PRODUCT 2");
    // The cursor after the text, before and after the window (screens 0 to 2).
    std::size_t cursors = 0;
    for (std::size_t at = 0; (at = r.out.find("cursor 3 42 shown", at)) != std::string::npos; ++at)
        ++cursors;
    EXPECT_EQ(cursors, 3u) << r.out;
    EXPECT_EQ(TextAt(r.Rows(3)[2], 33, 9), "         ");
    EXPECT_NE(BarText(r, 3, {'A', 5}).find(FindSetProduct(kNotesRecord)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryBrowse, BrowseFind, ::testing::ValuesIn(kBrowses),
                         [](const ::testing::TestParamInfo<BrowseCase>& info) {
                             return std::string("Choice") + info.param.letter;
                         });

}  // namespace
}  // namespace vdr::testing
