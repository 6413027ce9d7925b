// The six browses through the scripted runner, on data files built with the
// data tool: their screens cell for cell and colour for colour; paging and
// scrolling at both ends of a 25-record file; LOCATE with its edge cases; equal
// key values paged over in record-number order; the way back to the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "support/scripted_run.h"

namespace vdr::testing {
namespace {

// The 25 products, in product order; the vendors run the other way, so the
// vendor order is the reverse of the product order.
const char* const kProducts[] = {
    "ANVILS", "BOLTS",  "CABLES",  "DRILLS", "ENGINES", "FILTERS", "GEARS", "HOSES",  "INSULATION",
    "JACKS",  "KNIVES", "LADDERS", "MOTORS", "NAILS",   "OILS",    "PUMPS", "QUARTZ", "RIVETS",
    "SCREWS", "TAPES",  "UNIONS",  "VALVES", "WIDGETS", "XYLENE",  "YARN"};
constexpr int kRecords = 25;

std::string Vendor(int i) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "VENDOR %02d", kRecords - i);
    return buf;
}

std::string TwentyFiveRecords() {
    std::string csv = "PRODUCT,CLASS,COMPANY,CONTACT,PHONE,CITY,STATE\n";
    const char* const states[] = {"CA", "NY", "TX", "WA"};
    for (int i = 0; i < kRecords; ++i) {
        char row[160];
        std::snprintf(row, sizeof row, "%s,A%d,%s,CONTACT %02d,800555%04d,CITY %02d,%s\n",
                      kProducts[i], i % 3, Vendor(i).c_str(), i, i, i % 7, states[i % 4]);
        csv += row;
    }
    return csv;
}

// Where a browse's window and list stand on the display.
struct Place {
    char letter;      // its choice in the main menu
    int window;       // the window's first display column
    int width;        // the window's width
    int list_column;  // the list's (and the bar's) first display column
    int bar;          // the bar's width
};
constexpr Place kProductPlace{'A', 2, 78, 5, 73};
constexpr Place kCompanyPlace{'C', 2, 78, 5, 73};

std::string Open(const Place& p) {
    return std::string("\"") + p.letter + "\" Enter ";
}

std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The first column of the ten list rows, trimmed.
std::vector<std::string> FirstColumn(const std::vector<std::string>& rows, const Place& p,
                                     int length) {
    std::vector<std::string> out;
    for (int r = 6; r <= 15; ++r)
        out.push_back(Trim(TextAt(rows[static_cast<std::size_t>(r - 1)], p.list_column, length)));
    return out;
}

// The list row (1-10) the bar stands on, 0 for none.
int BarRow(const std::vector<std::string>& colours, const Place& p) {
    for (int r = 1; r <= 10; ++r)
        if (ColourAt(colours[static_cast<std::size_t>(r + 4)], p.list_column) == "71") return r;
    return 0;
}

std::vector<std::string> Products(int first, int count) {
    return {kProducts + first - 1, kProducts + first - 1 + count};
}

std::vector<std::string> VendorsFrom(int first, int count) {
    std::vector<std::string> out;
    for (int v = first; v < first + count; ++v) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "VENDOR %02d", v);
        out.push_back(buf);
    }
    return out;
}

class Browse : public ScriptedRun {};

// What a browse's window shows: texts at window columns.
struct Text {
    int column;
    std::string text;
};

// A window row: side lines at columns 1 and `width`, texts between them.
std::string WindowRow(int width, const std::vector<Text>& texts) {
    std::vector<std::string> cells(static_cast<std::size_t>(width), " ");
    cells.front() = cells.back() = "\u2551";
    for (const Text& t : texts) {
        const std::vector<std::string> glyphs = Cells(t.text);
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            cells[static_cast<std::size_t>(t.column - 1) + i] = glyphs[i];
    }
    std::string row;
    for (const std::string& c : cells) row += c;
    return row;
}

struct ScreenCase {
    Place place;
    std::vector<Text> title;
    int locate_column;
    std::vector<Text> headings;
    std::vector<Text> first_row;
    std::string notes;
    std::string fill;
    int fill_column;
};

// The six screens with one record: every row of the window, and every colour.
TEST_F(Browse, TheSixScreensCellForCellAndColourForColour) {
    Import(
        "PRODUCT,CLASS,COMPANY,CONTACT,PHONE,CITY,STATE\n"
        "WIDGETS,A1,ACME TOOLS,JANE DOE,8005550123,BOSTON,MA\n");
    const std::string highlighted = "to look at the notes page of the highlighted record";
    const std::string view = "to view the notes page for the highlighted record";
    const std::string fill = "This will fill in all fields but the ";
    const ScreenCase cases[] = {
        {{'A', 2, 78, 5, 73},
         {{22, "Show"}, {27, "Database"}, {36, "By Product"}, {47, "Description"}},
         25,
         {{4, "PRODUCT"}, {29, "CLASS"}, {36, "VENDOR NAME"}, {65, "VOICE NUMBER"}},
         {{4, "WIDGETS"}, {29, "A1"}, {36, "ACME TOOLS"}, {65, "800-555-0123"}},
         highlighted,
         fill + "PRODUCT field from this view.",
         7},
        {{'B', 2, 78, 5, 74},
         {{24, "Show"}, {29, "Database "}, {38, "By Class"}, {46, "ification"}},
         34,
         {{4, "CLASS"}, {11, "PRODUCT"}, {36, "VENDOR NAME"}, {64, "VOICE NUMBER"}},
         {{4, "A1"}, {11, "WIDGETS"}, {36, "ACME TOOLS"}, {64, "800-555-0123"}},
         "to look at the notes page of the highleted record",
         fill + "CLASS field from this view.",
         8},
        {{'C', 2, 78, 5, 73},
         {{26, "Show"}, {31, "Database"}, {40, "By"}, {43, "Vendor Name"}},
         23,
         {{4, "VENDOR NAME"}, {33, "PRODUCT"}, {58, "CLASS"}, {65, "VOICE NUMBER"}},
         {{4, "ACME TOOLS"}, {33, "WIDGETS"}, {58, "A1"}, {65, "800-555-0123"}},
         view,
         fill + "VENDOR field from this view.",
         7},
        {{'D', 1, 80, 4, 74},
         {{26, "Show"}, {31, "Database"}, {40, "By Contact"}, {51, "Name"}},
         29,
         {{4, "CONTACT"}, {21, "PRODUCT"}, {45, "CLASS"}, {51, "VENDOR NAME"}},
         {{4, "JANE DOE"}, {21, "WIDGETS"}, {45, "A1"}, {51, "ACME TOOLS"}},
         view,
         fill + "CONTACT field from this view.",
         8},
        {{'E', 1, 80, 3, 76},
         {{30, "Show"}, {35, "Database"}, {44, "By City"}},
         30,
         {{3, "CITY"}, {20, "PRODUCT"}, {45, "VENDOR NAME"}, {74, "CLASS"}},
         {{3, "BOSTON"}, {20, "WIDGETS"}, {45, "ACME TOOLS"}, {74, "A1"}},
         view,
         fill + "CITY field from this view.",
         9},
        {{'F', 2, 78, 5, 73},
         {{29, "Show"}, {34, "Database"}, {43, "By State"}},
         35,
         {{4, "ST"}, {7, "PRODUCT"}, {31, "CLASS"}, {37, "VENDOR NAME"}, {65, "VOICE NUMBER"}},
         {{4, "MA"}, {7, "WIDGETS"}, {31, "A1"}, {37, "ACME TOOLS"}, {65, "800-555-0123"}},
         view,
         "This will fill in allfields but the STATE field from this view.",
         8},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.place.letter);
        const RunResult r = Run(Open(c.place) + "snapc");
        const std::vector<std::string> rows = r.Rows(0), colours = r.Colours(0);
        ASSERT_EQ(rows.size(), 25u) << r.out;
        ASSERT_EQ(colours.size(), 25u) << r.out;
        const int w = c.place.width;
        const int note = w == 78 ? 5 : 6, second = w == 78 ? 7 : 8;
        const std::string line = Repeat("\u2550", w - 2);
        std::vector<std::string> expected(25, WindowRow(w, {}));
        expected[0] = "\u2554" + line + "\u2557";
        expected[1] = WindowRow(w, c.title);
        expected[2] = WindowRow(w, {{c.locate_column, "LOCATE:"}});
        expected[3] = WindowRow(w, c.headings);
        expected[4] = expected[15] = "\u2560" + line + "\u2563";
        expected[5] = WindowRow(w, c.first_row);
        expected[16] = WindowRow(w, {{4, "Ins to ADD record"},
                                     {27, "\u2193 for NEXT record"},
                                     {51, "Enter to EDIT record"}});
        expected[17] = WindowRow(w, {{4, "Del to DELETE record"},
                                     {27, "\u2191 for PREVIOUS record"},
                                     {51, "Esc to EXIT to menu"}});
        expected[18] = WindowRow(w, {{4, "CTRL + N " + c.notes}});
        expected[19] = WindowRow(w, {{4, "CLASS is a user defined rating"}});
        expected[21] = WindowRow(
            w, {{note, "To enter MULTIPLE PRODUCTS for a vendor, highlight the vendor and then"}});
        expected[22] = WindowRow(
            w, {{second, "press the ENTER key, then the ESCAPE key, and then the INSERT key."}});
        expected[23] = WindowRow(w, {{c.fill_column, c.fill}});
        expected[24] = "\u255A" + line + "\u255D";
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(TextAt(rows[static_cast<std::size_t>(row - 1)], c.place.window, w),
                      expected[static_cast<std::size_t>(row - 1)])
                << "row " << row;

        // Colours: the frame bright white on red; "LOCATE:" and the key names
        // yellow; the note light red; the bar on the first row in reverse; all
        // else bright white on blue.
        std::vector<std::vector<std::string>> want(25, std::vector<std::string>(w, "1F"));
        auto paint = [&](int row, int column, int length, const char* colour) {
            for (int i = 0; i < length; ++i)
                want[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1 + i)] =
                    colour;
        };
        for (int row : {1, 5, 16, 25}) paint(row, 1, w, "4F");
        for (int row = 1; row <= 25; ++row) {
            paint(row, 1, 1, "4F");
            paint(row, w, 1, "4F");
        }
        paint(3, c.locate_column, 7, "1E");
        for (auto [row, column, length] : {std::tuple{17, 4, 4},
                                           {17, 27, 1},
                                           {17, 51, 6},
                                           {18, 4, 4},
                                           {18, 27, 1},
                                           {18, 51, 4},
                                           {19, 4, 9}})
            paint(row, column, length, "1E");
        paint(22, note, 54, "1C");  // the two texts of the first line, a blank between
        paint(22, note + 55, 15, "1C");
        paint(23, second, 66, "1C");
        paint(24, c.fill_column, static_cast<int>(c.fill.size()), "1C");
        paint(6, c.place.list_column - c.place.window + 1, c.place.bar, "71");
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= w; ++column)
                EXPECT_EQ(
                    ColourAt(colours[static_cast<std::size_t>(row - 1)],
                             c.place.window + column - 1),
                    want[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)])
                    << "row " << row << " column " << column;
        // The cursor waits after "LOCATE:".
        EXPECT_NE(r.out.find("cursor 3 " + std::to_string(c.place.window + c.locate_column + 6) +
                             " shown"),
                  std::string::npos);
    }
}

// PgDn, PgDn, Ctrl+PgDn, Down at the end, then back to the start: the pages the
// edge cases name, in two key orders.
TEST_F(Browse, PagesAndScrollsThroughTwentyFiveRecordsInTwoOrders) {
    Import(TwentyFiveRecords());
    struct Case {
        Place place;
        int length;
        std::vector<std::string> (*names)(int first, int count);
    } cases[] = {{kProductPlace, 23, Products}, {kCompanyPlace, 27, VendorsFrom}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place.letter);
        const RunResult r = Run(Open(c.place) +
                                "snapc PgDn snapc PgDn snapc Ctrl+PgUp Ctrl+PgDn snapc Down snapc "
                                "Ctrl+PgUp Up snapc "
                                "Down Down Down Down Down Down Down Down Down Down snapc "
                                "Up Up Up Up Up Up Up Up Up Up snapc");
        ASSERT_EQ(r.Screens(), 9) << r.out;  // and the last, when the script is used up
        auto page = [&](int n) { return FirstColumn(r.Rows(n), c.place, c.length); };
        auto bar = [&](int n) { return BarRow(r.Colours(n), c.place); };
        EXPECT_EQ(page(0), c.names(1, 10));
        EXPECT_EQ(bar(0), 1);
        EXPECT_EQ(page(1), c.names(11, 10));  // PgDn
        EXPECT_EQ(bar(1), 1);
        EXPECT_EQ(page(2), c.names(16, 10));  // PgDn near the end fills up from the end
        EXPECT_EQ(page(3), c.names(16, 10));  // Ctrl+PgDn: the bar on the last record
        EXPECT_EQ(bar(3), 10);
        EXPECT_EQ(page(4), c.names(16, 10));  // Down in the last row at the end
        EXPECT_EQ(bar(4), 10);
        EXPECT_EQ(page(5), c.names(1, 10));  // Up in the first row at the start
        EXPECT_EQ(bar(5), 1);
        EXPECT_EQ(page(6), c.names(2, 10));  // ten Downs: one row scrolled in
        EXPECT_EQ(bar(6), 10);
        EXPECT_EQ(page(7), c.names(1, 10));  // ten Ups: scrolled back
        EXPECT_EQ(bar(7), 1);
    }
}

// LOCATE: the first record at or after the text, the last page past the end,
// the first page before the start; 23 characters kept of 24; any other key
// clears the text.
TEST_F(Browse, LocateFindsTheFirstRecordAtOrAfterTheTypedText) {
    Import(TwentyFiveRecords());
    struct Case {
        Place place;
        int length;
        const char* typed;
        std::vector<std::string> page;
        int bar;
    } cases[] = {
        {kProductPlace, 23, "WID", Products(16, 10), 8},   // WIDGETS, on the last page
        {kProductPlace, 23, "fil", Products(6, 10), 1},    // FILTERS, in any letter case
        {kProductPlace, 23, "ZZZ", Products(16, 10), 10},  // past the last: YARN
        {kProductPlace, 23, "AAA", Products(1, 10), 1},    // before the first
        {kCompanyPlace, 27, "VENDOR 1", VendorsFrom(10, 10), 1},
        {kCompanyPlace, 27, "VENDOR 3", VendorsFrom(16, 10), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The bar starts elsewhere, so that a search that did not happen shows.
        const RunResult r = Run(Open(c.place) + "Down Down \"" + c.typed + "\" snapc PgDn snapc");
        ASSERT_EQ(r.Screens(), 3) << r.out;
        EXPECT_EQ(FirstColumn(r.Rows(0), c.place, c.length), c.page);
        EXPECT_EQ(BarRow(r.Colours(0), c.place), c.bar);
        const int text_column = c.place.letter == 'A' ? 33 : 31;
        const std::string typed = c.typed;
        EXPECT_EQ(TextAt(r.Rows(0)[2], text_column, static_cast<int>(typed.size())), typed);
        // PgDn clears the text.
        EXPECT_EQ(Trim(TextAt(r.Rows(1)[2], text_column, c.length)), "");
    }

    // Backspace takes the last character back and searches again; on an empty
    // text it does nothing.
    {
        const RunResult r = Run(Open(kProductPlace) + "Backspace \"WIZ\" Backspace snapc");
        ASSERT_EQ(r.Screens(), 2) << r.out;
        EXPECT_EQ(TextAt(r.Rows(0)[2], 33, 3), "WI ");
        EXPECT_EQ(FirstColumn(r.Rows(0), kProductPlace, 23), Products(16, 10));
        EXPECT_EQ(BarRow(r.Colours(0), kProductPlace), 8);  // WIDGETS
        EXPECT_NE(r.out.find("cursor 3 35 shown"), std::string::npos);
    }
    // Each key reaches the browse when it waits, not when it looks for keys
    // typed ahead: "q" is searched for before the Backspace takes it back.
    {
        const RunResult r = Run(Open(kProductPlace) + "Down Down \"q\" Backspace snapc");
        ASSERT_EQ(r.Screens(), 2) << r.out;
        EXPECT_EQ(TextAt(r.Rows(0)[2], 33, 1), " ");
        EXPECT_EQ(FirstColumn(r.Rows(0), kProductPlace, 23), Products(16, 10));
        EXPECT_EQ(BarRow(r.Colours(0), kProductPlace), 2);  // QUARTZ
    }

    // One character more than the locate field holds is not kept.
    struct Long {
        Place place;
        const char* typed;
        const char* kept;  // and a blank after it
        int column;        // of the locate text on the display
    } longs[] = {{kProductPlace, "ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGHIJKLMNOPQRSTUVW", 33},
                 {{'F', 2, 78, 5, 73}, "TXA", "TX", 43}};
    for (const Long& c : longs) {
        SCOPED_TRACE(c.typed);
        const RunResult r = Run(Open(c.place) + "\"" + c.typed + "\" snap");
        const int kept = static_cast<int>(std::string(c.kept).size());
        EXPECT_EQ(TextAt(r.Rows(0)[2], c.column, kept + 1), std::string(c.kept) + " ");
        EXPECT_NE(r.out.find("cursor 3 " + std::to_string(c.column + kept) + " shown"),
                  std::string::npos)
            << r.out;
    }
}

// Typed ahead, the three letters reach the browse together: it shows the same
// page as when typed one by one.
TEST_F(Browse, LocateTypedAheadFindsTheSameRecord) {
    Import(TwentyFiveRecords());
    const RunResult r = Run(Open(kProductPlace) + "Down ahead \"fil\" end snapc");
    ASSERT_EQ(r.Screens(), 2) << r.out;
    EXPECT_EQ(FirstColumn(r.Rows(0), kProductPlace, 23), Products(6, 10));
    EXPECT_EQ(BarRow(r.Colours(0), kProductPlace), 1);
}

// Two records alike in every key field are both listed, in record-number order,
// when a row scrolls in across them in either direction and when a page is read.
TEST_F(Browse, EqualKeyValuesAreListedInRecordNumberOrderBothWays) {
    // ITEM 01 .. ITEM 19, and a second ITEM 10 as the last record: in key order
    // the two ITEM 10 stand 10th and 11th, told apart by their phone numbers.
    std::string csv = "PRODUCT,CLASS,COMPANY,PHONE\n";
    std::vector<std::string> order;
    char row[80];
    for (int i = 1; i <= 19; ++i) {
        std::snprintf(row, sizeof row, "ITEM %02d,A,ACME,80055501%02d\n", i, i);
        csv += row;
        std::snprintf(row, sizeof row, "800-555-01%02d", i);
        order.push_back(row);
        if (i == 10) order.push_back("800-555-0199");
    }
    csv += "ITEM 10,A,ACME,8005550199\n";
    Import(csv);
    const std::string ten_downs = "Down Down Down Down Down Down Down Down Down Down ";
    const std::string ten_ups = "Up Up Up Up Up Up Up Up Up Up ";
    const RunResult r = Run(Open(kProductPlace) + "snap " + ten_downs + "snap PgDn snap " +
                            ten_ups + "snap PgUp snap");
    ASSERT_EQ(r.Screens(), 6) << r.out;
    auto phones = [&](int n) {
        std::vector<std::string> out;
        for (int line = 6; line <= 15; ++line)
            out.push_back(TextAt(r.Rows(n)[static_cast<std::size_t>(line - 1)], 66, 12));
        return out;
    };
    auto entries = [&](int first) {
        return std::vector<std::string>(order.begin() + first - 1, order.begin() + first + 9);
    };
    EXPECT_EQ(phones(0), entries(1));   // the first page ends with the first ITEM 10
    EXPECT_EQ(phones(1), entries(2));   // Down past the last row: the second scrolls in
    EXPECT_EQ(phones(2), entries(11));  // PgDn: the page starts with the second
    EXPECT_EQ(phones(3), entries(10));  // Up past the first row: the first scrolls in
    EXPECT_EQ(phones(4), entries(1));   // PgUp
}

// LOCATE in SHO_CLASS on a blank CLASS finds the records of blank class first;
// SHO_STATE finds a state typed in lower case.
TEST_F(Browse, LocateOnABlankClassAndOnALowerCaseState) {
    Import(
        "PRODUCT,CLASS,COMPANY,STATE\n"
        "ONE,B,V1,WA\nTWO,,V2,CA\nTHREE,A,V3,TX\nFOUR,,V4,NY\nFIVE,C,V5,TX\n");
    const Place class_place{'B', 2, 78, 5, 74};
    RunResult r = Run(Open(class_place) + "Down Down Down \" \" snapc");
    ASSERT_EQ(r.Screens(), 2) << r.out;
    EXPECT_EQ(TextAt(r.Rows(0)[5], 12, 5), "TWO  ");  // product column of SHO_CLASS
    EXPECT_EQ(BarRow(r.Colours(0), class_place), 1);

    const Place state_place{'F', 2, 78, 5, 73};
    r = Run(Open(state_place) + "\"tx\" snapc");
    ASSERT_EQ(r.Screens(), 2) << r.out;
    EXPECT_EQ(FirstColumn(r.Rows(0), state_place, 2),
              (std::vector<std::string>{"CA", "NY", "TX", "TX", "WA", "", "", "", "", ""}));
    EXPECT_EQ(BarRow(r.Colours(0), state_place), 3);
}

// Esc and Ctrl+Esc leave a browse for the main menu, with the bar on the choice
// that called it; an empty file ends the browse when nothing is added.
TEST_F(Browse, LeavesForTheMainMenuWithTheBarOnItsChoice) {
    struct Case {
        const char* script;
        int bar_row;
    } cases[] = {
        {"\"C\" Enter Esc snapc", 10},
        {"\"E\" Enter Ctrl+Esc snapc", 12},
        {"\"F\" Right Enter Esc snapc", 13},
    };
    Import(TwentyFiveRecords());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const RunResult r = Run(c.script);
        ASSERT_EQ(r.exit, 3) << r.out;
        EXPECT_NE(r.Rows(0)[1].find("MAIN MENU"), std::string::npos);
        const int column = std::string(c.script).find("Right") != std::string::npos ? 34 : 30;
        EXPECT_EQ(ColourAt(r.Colours(0)[static_cast<std::size_t>(c.bar_row - 1)], column), "4E");
    }
}

// With an empty file the add form opens at once; leaving it without storing
// ends the browse, storing lists the new record with the bar on it.
TEST_F(Browse, AnEmptyFileOpensTheAddFormAtOnce) {
    for (const auto& [place, bar_row] : {std::pair{kProductPlace, 8}, {kCompanyPlace, 10}}) {
        SCOPED_TRACE(place.letter);
        const RunResult r = Run(Open(place) + "snap Esc snapc");
        ASSERT_EQ(r.Screens(), 3) << r.out;
        EXPECT_NE(r.Rows(0)[2].find("Record will be Added"), std::string::npos);
        EXPECT_NE(r.Rows(1)[1].find("MAIN MENU"), std::string::npos);
        EXPECT_EQ(ColourAt(r.Colours(1)[static_cast<std::size_t>(bar_row - 1)], 30), "4E");
    }
    const RunResult r = Run(Open(kProductPlace) + "\"HAMMERS\" Ctrl+Enter snapc");
    ASSERT_EQ(r.Screens(), 2) << r.out;
    EXPECT_EQ(FirstColumn(r.Rows(0), kProductPlace, 23),
              (std::vector<std::string>{"HAMMERS", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(BarRow(r.Colours(0), kProductPlace), 1);
}

// Deleting the highlighted record redraws the page from its first row with the
// bar on the same row; a changed key field pages around the record's new place.
TEST_F(Browse, DeleteAndChangeRedrawThePage) {
    struct Case {
        Place place;
        int length;
        std::vector<std::string> (*names)(int first, int count);
        const char* edit;          // the key that opens the form on the record
        const char* to_key_field;  // from the form's first field to the browse's key field
        const char* changed;       // a key value past every other
    } cases[] = {{kProductPlace, 23, Products, "Enter ", "", "ZEBRA"},
                 {kCompanyPlace, 27, VendorsFrom, "Ctrl+Enter ", "Enter Enter ", "ZZZ VENDOR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place.letter);
        Import(TwentyFiveRecords());
        RunResult r = Run(Open(c.place) + "Down Down Del Enter snapc");
        ASSERT_EQ(r.Screens(), 2) << r.out;
        std::vector<std::string> expected = c.names(1, 2);
        for (const std::string& n : c.names(4, 8)) expected.push_back(n);
        EXPECT_EQ(FirstColumn(r.Rows(0), c.place, c.length), expected);
        EXPECT_EQ(BarRow(r.Colours(0), c.place), 3);

        // The first record gets a key value past the last: the last page, the bar on it.
        r = Run(Open(c.place) + c.edit + c.to_key_field + "Ctrl+Home \"" + c.changed +
                "\" Ctrl+Enter snapc");
        ASSERT_EQ(r.Screens(), 2) << r.out;
        const std::vector<std::string> page = FirstColumn(r.Rows(0), c.place, c.length);
        EXPECT_EQ(page.back(), c.changed);
        EXPECT_EQ(std::vector<std::string>(page.begin(), page.end() - 1), c.names(17, 9));
        EXPECT_EQ(BarRow(r.Colours(0), c.place), 10);
        ScriptedRun::TearDown();
        ScriptedRun::SetUp();
    }
}

// Enter, Esc, Ins: the add form opens on the highlighted record's values but the
// browse's locate field; Ins followed at once by typing is not lost.
TEST_F(Browse, MultipleProductsForOneVendor) {
    Import(TwentyFiveRecords());
    RunResult r = Run(Open(kProductPlace) + "Down Enter Esc Ins snap");
    ASSERT_EQ(r.Screens(), 2) << r.out;
    EXPECT_NE(r.Rows(0)[2].find("Record will be Added"), std::string::npos);
    EXPECT_NE(r.Rows(0)[4].find("PRODUCT  :                                    USER CLASS : A1"),
              std::string::npos)
        << r.Rows(0)[4];
    EXPECT_NE(r.Rows(0)[6].find("VENDOR   : VENDOR 24"), std::string::npos) << r.Rows(0)[6];

    r = Run(Open(kCompanyPlace) + "Down Enter Esc Ins snap");
    ASSERT_EQ(r.Screens(), 2) << r.out;
    EXPECT_NE(r.Rows(0)[4].find("PRODUCT  : XYLENE"), std::string::npos) << r.Rows(0)[4];
    EXPECT_NE(r.Rows(0)[6].find("VENDOR   :                "), std::string::npos) << r.Rows(0)[6];

    r = Run(Open(kProductPlace) + "ahead Ins \"AARDVARKS\" end Ctrl+Enter snapc");
    ASSERT_EQ(r.Screens(), 2) << r.out;
    EXPECT_EQ(FirstColumn(r.Rows(0), kProductPlace, 23)[0], "AARDVARKS");
    EXPECT_EQ(BarRow(r.Colours(0), kProductPlace), 1);
}

// The entry mode the browse was called with (0 from the main menu) is put back
// before every accept: after the form was left with Esc in change mode, the notes
// page from the browse stores nothing.
TEST_F(Browse, TheEntryModeIsPutBackBeforeEveryAccept) {
    Import(TwentyFiveRecords());
    const RunResult r =
        Run(Open(kProductPlace) + "Enter Esc Ctrl+N \"TYPED OVER\" Ctrl+Enter snap");
    ASSERT_EQ(r.Screens(), 2) << r.out;
    const std::string cmd = "cd '" + dir_.string() + "' && '" VDR_BUILD_DIR "/vdr1-tool' export";
    std::string exported;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) exported.append(buf, n);
    pclose(p);
    EXPECT_NE(exported.find("ANVILS"), std::string::npos);
    EXPECT_EQ(exported.find("TYPED OVER"), std::string::npos);
}

// Ctrl+N opens the notes page of the highlighted record over the browse; leaving
// it shows the same page again.
TEST_F(Browse, CtrlNOpensTheNotesPageOfTheHighlightedRecord) {
    Import(TwentyFiveRecords());
    const RunResult r = Run(Open(kCompanyPlace) + "Down Ctrl+N snap Esc snapc");
    ASSERT_EQ(r.Screens(), 3) << r.out;
    EXPECT_NE(r.Rows(0)[2].find("NOTES ON DATABASE RECORD"), std::string::npos);
    EXPECT_NE(r.Rows(0)[3].find("VENDOR: VENDOR 02"), std::string::npos) << r.Rows(0)[3];
    EXPECT_EQ(FirstColumn(r.Rows(1), kCompanyPlace, 27), VendorsFrom(1, 10));
    EXPECT_EQ(BarRow(r.Colours(1), kCompanyPlace), 2);
}

}  // namespace
}  // namespace vdr::testing
