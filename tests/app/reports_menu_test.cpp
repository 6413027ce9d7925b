// The reports menu and the destination window through the scripted runner: how
// they look, where the window opens, what each way out of it does, and where the
// report then goes: a file, a file appended to, the standard printer, a device
// setting, a print command, and a print command that fails.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scripted_run.h"

namespace vdr::app {
namespace {

using testing::ColourAt;
using testing::RunResult;
using testing::TextAt;

// The column (1-based) of the first cell holding colour `c` on a colour row.
int FirstColumnOf(const std::string& colours, const std::string& c) {
    for (std::size_t i = 0; i + 1 < colours.size(); i += 2)
        if (colours.compare(i, 2, c) == 0) return static_cast<int>(i / 2) + 1;
    return 0;
}
int Width(const std::string& text) {
    return static_cast<int>(text.size());
}

const char kRecords[] =
    "PRODUCT,CLASS,COMPANY,CONTACT,CITY,STATE\n"
    "WIDGETS,A,ACME CORP,JOHN SMITH,SPRINGFIELD,IL\n"
    "GADGETS,B,BETA INC,JANE DOE,CHICAGO,IL\n";

class ReportsMenu : public testing::ScriptedRun {
  protected:
    void SetUp() override {
        ScriptedRun::SetUp();
        Import(kRecords);
    }
};

TEST_F(ReportsMenu, MenuScreenAndItsColours) {
    // Six P's walk the bar down the six "Print ..." texts to the labels.
    const RunResult r = Run("\"R\" Enter snapc \"PPPPPP\" snapc");
    ASSERT_EQ(r.exit, 3) << r.out;
    const std::vector<std::string> rows = r.Rows(0);
    const std::vector<std::string> colours = r.Colours(0);
    ASSERT_EQ(colours.size(), 25u) << r.out;
    EXPECT_EQ(TextAt(rows[1], 34, 15), "Menu of Reports");
    EXPECT_EQ(TextAt(rows[19], 1, 3), "\u2560\u2550\u2550");  // the separator above row 21
    const struct {
        int row;
        const char* letter;
        const char* text;
    } choices[] = {{4, "A", "Print Database By Product"},    {6, "B", "Print Database By Class"},
                   {8, "C", "Print Database By Vendor"},     {10, "D", "Print Database By City"},
                   {12, "E", "Print Database By Zip Codes"}, {14, "F", "Print Mailing Labels"},
                   {18, "Q", "Quit, Return To Main Menu"}};
    for (const auto& c : choices) {
        EXPECT_EQ(TextAt(rows[c.row - 1], 27, 1), c.letter) << c.row;
        EXPECT_EQ(TextAt(rows[c.row - 1], 32, Width(c.text)), c.text) << c.row;
    }
    // The instructions, each line centred.
    for (auto [row, text] :
         {std::pair<int, std::string>{21,
                                      "Select the report of your choice by "
                                      "entering one of the above letters and"},
          {22, "pressing the ENTER key."},
          {23,
           "Reports will be sent to LPT1 unless you specify another "
           "destination"},
          {24, "on the TELL ME WHERE TO SEND IT screen that follows this menu."}}) {
        const int column = static_cast<int>(80 - text.size()) / 2 + 1;
        EXPECT_EQ(TextAt(rows[row - 1], column - 1, Width(text) + 2), " " + text + " ") << row;
    }
    // Frame light blue on red, the red band inside the side lines, the screen
    // blue, the bar on A yellow on red, the highlighted words.
    for (int column : {1, 40, 80}) EXPECT_EQ(ColourAt(colours[0], column), "49");
    for (int row : {2, 10, 19}) {
        EXPECT_EQ(ColourAt(colours[row - 1], 1), "49") << row;
        EXPECT_EQ(ColourAt(colours[row - 1], 2), "4F") << row;
        EXPECT_EQ(ColourAt(colours[row - 1], 79), "4F") << row;
        EXPECT_EQ(ColourAt(colours[row - 1], 3), "1F") << row;
    }
    EXPECT_EQ(ColourAt(colours[3], 27), "4E");
    EXPECT_EQ(ColourAt(colours[13], 32), "1F");
    EXPECT_EQ(ColourAt(colours[20], 3), "4F");
    EXPECT_EQ(FirstColumnOf(colours[20], "4E"), 66);  // "letters"
    EXPECT_EQ(FirstColumnOf(colours[21], "4E"), 42);  // "ENTER"

    // The labels' text highlighted yellow on blue.
    const std::vector<std::string> labels = r.Colours(1);
    ASSERT_EQ(labels.size(), 25u);
    EXPECT_EQ(ColourAt(labels[13], 32), "1E");
    EXPECT_EQ(ColourAt(labels[3], 27), "1F");
}

TEST_F(ReportsMenu, DestinationWindowOpensBesideTheChoice) {
    // On the letter A (row 4, column 27, one cell): below it and right of it.
    // On the labels' text (row 14, column 32, 20 cells): below it, and centred
    // across, since it fits neither right nor left of the text.
    // (A report reads and drops the keys typed while it prints: a snap after the
    // key that starts it holds the next keys back until it is done.)
    const RunResult r = Run("\"R\" Enter \"A\" Enter snapc Esc snap \"PPPPPP\" Enter snap");
    ASSERT_EQ(r.exit, 3) << r.out;
    struct Case {
        int screen, top, left;
    };
    for (const Case c : {Case{0, 5, 28}, Case{2, 15, 19}}) {
        const std::vector<std::string> rows = r.Rows(c.screen);
        ASSERT_EQ(rows.size(), 25u) << r.out;
        const std::string top = TextAt(rows[c.top - 1], c.left, 44);
        EXPECT_EQ(top, "\u250C" + testing::Repeat("\u2500", 42) + "\u2510") << c.screen;
        EXPECT_EQ(TextAt(rows[c.top], c.left + 10, 24), "TELL ME WHERE TO SEND IT") << c.screen;
        EXPECT_EQ(TextAt(rows[c.top + 3], c.left + 5, 34), "Enter the FILENAME or PRINTER PORT");
        EXPECT_EQ(TextAt(rows[c.top + 4], c.left + 2, 40),
                  "below for the destination of this report");
        EXPECT_EQ(TextAt(rows[c.top + 7], c.left + 5, 35), "Enter the range of records to print");
        EXPECT_EQ(TextAt(rows[c.top + 8], c.left + 4, 6), "START:");
        EXPECT_EQ(TextAt(rows[c.top + 9], c.left, 1), "\u2514") << c.screen;
    }
    const std::vector<std::string> colours = r.Colours(0);
    ASSERT_EQ(colours.size(), 25u);
    EXPECT_EQ(ColourAt(colours[4], 28), "6E");   // the frame
    EXPECT_EQ(ColourAt(colours[5], 40), "6F");   // the window
    EXPECT_EQ(ColourAt(colours[10], 35), "1E");  // the destination being edited
}

TEST_F(ReportsMenu, WhereTheReportGoes) {
    struct Case {
        const char* what;
        std::string before;       // "name=bytes" written first, or ""
        std::string environment;  // device settings
        std::string keys;         // after "R" Enter "A" Enter
        std::string file;         // where the report must be
        bool appended;            // after the bytes written before
    };
    const Case cases[] = {
        {"a file", "OUT.TXT=old", "", "\"OUT.TXT\" Enter \"WIDGETS\" Enter", "OUT.TXT", false},
        {"appended", "OUT.TXT=old", "", "\"+OUT.TXT\" Enter \"WIDGETS\" Enter", "OUT.TXT", true},
        {"blank: the standard printer", "", "", "Enter \"WIDGETS\" Enter", "LPT1.PRN", false},
        {"Esc in the destination still prints", "", "", "Esc", "LPT1.PRN", false},
        {"a port set to a file", "", "VDR_LPT2=port2.txt", "\"LPT2\" Enter \"WIDGETS\" Enter",
         "port2.txt", false},
        {"a port set to a command", "", "VDR_LPT1='|cat > job.out'",
         "\"lpt1\" Enter \"WIDGETS\" Enter", "job.out", false},
        {"leading blanks of START dropped", "", "", "\"OUT.TXT\" Enter \"   WIDGETS\" Enter",
         "OUT.TXT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string old;
        if (!c.before.empty()) {
            const std::size_t eq = c.before.find('=');
            old = c.before.substr(eq + 1);
            std::ofstream(dir_ / c.before.substr(0, eq), std::ios::binary) << old;
        }
        const RunResult r = Run("\"R\" Enter \"A\" Enter " + c.keys + " snap", "", c.environment);
        ASSERT_EQ(r.exit, 3) << r.out;
        const std::string bytes = Bytes((c.file).c_str());
        const std::string title = "SUPPLYLINE DIRECTORY By Product";
        ASSERT_NE(bytes.find(title), std::string::npos) << bytes;
        const std::string kept = c.appended ? old : "";
        EXPECT_EQ(bytes.substr(0, kept.size() + 2), kept + "\r ") << "the test CR, then the header";
        EXPECT_EQ(bytes.find("WIDGETS") != std::string::npos,
                  c.keys.find("WIDGETS") != c.keys.npos);
        EXPECT_EQ(bytes.find("GADGETS"), std::string::npos);
        std::filesystem::remove(dir_ / c.file);
    }
}

TEST_F(ReportsMenu, SelectionIsStoredWithoutLeadingBlanksAndKept) {
    // The second report's window shows what the first stored.
    const RunResult r =
        Run("\"R\" Enter \"A\" Enter \"OUT.TXT\" Enter \"  WIDGETS\" Enter snap \"B\" Enter snap");
    ASSERT_EQ(r.exit, 3) << r.out;
    const std::vector<std::string> rows = r.Rows(1);
    ASSERT_EQ(rows.size(), 25u);
    // B is on row 6: the window's rows 7-17, columns 28-71.
    EXPECT_EQ(TextAt(rows[12], 35, 7), "OUT.TXT");
    EXPECT_EQ(TextAt(rows[15], 38, 10), "WIDGETS   ");
}

TEST_F(ReportsMenu, CtrlEscInTheDestinationWindowPrintsNothing) {
    std::ofstream(dir_ / "OUT.TXT", std::ios::binary) << "keep";
    const RunResult r = Run("\"R\" Enter \"A\" Enter \"OUT.TXT\" Enter \"WIDGETS\" Ctrl+Esc snap");
    ASSERT_EQ(r.exit, 3) << r.out;
    EXPECT_EQ(Bytes("OUT.TXT"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "LPT1.PRN"));
}

TEST_F(ReportsMenu, BarStaysOnTheReportPrinted) {
    const RunResult r = Run("\"R\" Enter \"C\" Enter \"OUT.TXT\" Enter Enter snapc");
    ASSERT_EQ(r.exit, 3) << r.out;
    const std::vector<std::string> colours = r.Colours(0);
    ASSERT_EQ(colours.size(), 25u) << r.out;
    EXPECT_EQ(ColourAt(colours[7], 27), "4E");
    EXPECT_EQ(ColourAt(colours[3], 27), "1F");
    EXPECT_NE(Bytes("OUT.TXT").find("By Vendor"), std::string::npos);
}

TEST_F(ReportsMenu, FailingPrintCommandShowsThePrinterWindowAndRetryPrints) {
    const std::string fails_once =
        "VDR_LPT1='|if [ -e tried ]; then cat > job.out; else touch tried; exit 1; fi'";
    const RunResult r =
        Run("\"R\" Enter \"A\" Enter \"LPT1\" Enter \"WIDGETS\" Enter snap \"r\" snap", "", fails_once);
    ASSERT_EQ(r.exit, 3) << r.out;
    const std::vector<std::string> window = r.Rows(0);
    ASSERT_EQ(window.size(), 25u);
    std::string all;
    for (const std::string& row : window) all += row + "\n";
    EXPECT_NE(all.find("Error on LPT1"), std::string::npos) << all;
    EXPECT_NE(all.find("Printer off-line"), std::string::npos) << all;
    EXPECT_NE(all.find("(R)etry"), std::string::npos);
    EXPECT_NE(all.find("(F)ail"), std::string::npos);
    // Retry ran the command again with the whole report; the menu is back.
    const std::string job = Bytes("job.out");
    EXPECT_EQ(job.rfind("\r ", 0), 0u);
    EXPECT_NE(job.find("WIDGETS"), std::string::npos);
    EXPECT_EQ(job.substr(job.size() - 3), "\r\f\r");
    EXPECT_EQ(TextAt(r.Rows(1)[1], 34, 15), "Menu of Reports");
}

}  // namespace
}  // namespace vdr::app
