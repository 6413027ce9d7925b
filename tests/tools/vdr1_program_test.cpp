// The vendor directory end to end in a real terminal: build/vdr1 started in an
// empty folder shows the main menu with its record count, the bar follows the
// arrow keys and a hot letter, Esc leaves, and the terminal gets its own screen
// back (the shell's next line shows on the normal screen).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace vdr::testing {
namespace {

namespace fs = std::filesystem;

// Whether the bar (yellow on red) is on the cell at `row`, `column`.
bool BarAt(const TmuxSession& tmux, int row, int column) {
    return BackgroundAt(tmux.PaneWithColours(), row, column) == "41";
}

TEST(Vdr1Program, StartsOnTheMainMenuMovesTheBarAndLeavesOnEsc) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/vdr1-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    TmuxSession tmux("vdr1program");
    tmux.Start("cd '" + dir.string() + "' && " + BuildDir() +
               "/vdr1; echo PROGRAM-ENDED=$?; sleep 30");
    ASSERT_TRUE(tmux.WaitForText("MAIN MENU")) << tmux.Pane();
    std::vector<std::string> rows = tmux.Rows();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_NE(rows[2].find("TOTAL RECORDS       0"), std::string::npos) << rows[2];
    EXPECT_NE(rows[7].find("A   Show Database By Product"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "VDR1.DAT"));
    EXPECT_TRUE(BarAt(tmux, 8, 30));
    EXPECT_FALSE(BarAt(tmux, 8, 34));

    // Right moves the bar to the text beside the letter (each is a selector of its
    // own); "R" to the letter R.
    tmux.Send("Right");
    EXPECT_TRUE(tmux.WaitFor([&](const std::vector<std::string>&) { return BarAt(tmux, 8, 34); }))
        << tmux.PaneWithColours();
    tmux.Send("R");
    EXPECT_TRUE(tmux.WaitFor([&](const std::vector<std::string>&) { return BarAt(tmux, 15, 30); }))
        << tmux.PaneWithColours();

    tmux.Send("Escape");
    EXPECT_TRUE(tmux.WaitForText("PROGRAM-ENDED=0")) << tmux.Pane();
    rows = tmux.Rows();
    // The alternate screen is gone: the main menu no longer shows.
    for (const std::string& r : rows) EXPECT_EQ(r.find("MAIN MENU"), std::string::npos);
    fs::remove_all(dir);
}

// A scratch folder that goes with the test.
struct Folder {
    Folder() {
        char tmpl[] = "/tmp/vdr1-e2e-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) path = tmpl;
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

TEST(Vdr1Program, KeysTypedWhileTheTerminalIsTooSmallWaitUntilItIsLargeAgain) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Folder dir;
    TmuxSession tmux("vdr1small");
    tmux.Start("cd '" + dir.path.string() + "' && " + BuildDir() +
               "/vdr1; echo PROGRAM-ENDED=$?; sleep 30");
    ASSERT_TRUE(tmux.WaitForText("MAIN MENU")) << tmux.Pane();
    tmux.Resize(70, 20);
    ASSERT_TRUE(tmux.WaitForText("Please enlarge the terminal to 80 x 25")) << tmux.Pane();
    // Quit, typed unseen: held back, not acted on. (Ended, the program would say
    // so within this wait.)
    tmux.Send("Q Enter");
    EXPECT_FALSE(tmux.WaitForText("PROGRAM-ENDED", 700)) << tmux.Pane();
    tmux.Resize(80, 25);
    EXPECT_TRUE(tmux.WaitForText("PROGRAM-ENDED=0")) << tmux.Pane();
}

TEST(Vdr1Program, AMessageAboutTheCommandLineIsReadOnTheTerminalAfterTheProgram) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Folder dir;
    TmuxSession tmux("vdr1args");
    tmux.Start("cd '" + dir.path.string() + "' && " + BuildDir() +
               "/vdr1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19; echo PROGRAM-ENDED=$?; "
               "sleep 30");
    ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED=255")) << tmux.Pane();
    EXPECT_TRUE(tmux.WaitForText("Too many arguments on the command line!", 1000)) << tmux.Pane();
}

// The browses in a real terminal: the product browse lists an imported
// directory, a Down in the last row scrolls it by one row (the terminal scrolls
// the band of lines), LOCATE finds by typing; each of the six lists the directory
// in its own order, and Esc goes back to the menu with the bar on its choice.
TEST(Vdr1Program, TheBrowsesListScrollLocateAndReturnToTheMenu) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/vdr1-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    {
        std::ofstream csv(dir / "rows.csv");
        // Each order puts another record first: the columns are the letters A-T
        // in orders of their own.
        csv << "PRODUCT,CLASS,COMPANY,CONTACT,CITY,STATE\n";
        auto letter = [](int n) { return static_cast<char>('A' + n % 20); };
        for (int i = 0; i < 20; ++i)
            csv << letter(i) << "-PRODUCT," << letter(19 - i) << "," << letter(i * 3 + 1)
                << " VENDOR," << letter(i * 7 + 2) << " CONTACT," << letter(i * 9 + 5) << " CITY,"
                << letter(i * 11 + 7) << letter(i * 11 + 7) << "\n";
    }
    ASSERT_EQ(std::system(("cd '" + dir.string() + "' && '" + BuildDir() +
                           "/vdr1-tool' import rows.csv >/dev/null 2>&1")
                              .c_str()),
              0);
    TmuxSession tmux("vdr1browse");
    tmux.Start("cd '" + dir.string() + "' && " + BuildDir() + "/vdr1; sleep 30");
    ASSERT_TRUE(tmux.WaitForText("MAIN MENU")) << tmux.Pane();
    tmux.Send("Enter");
    ASSERT_TRUE(tmux.WaitForText("Show Database By Product Description")) << tmux.Pane();
    for (int i = 0; i < 10; ++i) tmux.Send("Down");
    auto row_starts = [&](int row, const std::string& text) {
        return [&tmux, row, text](const std::vector<std::string>& rows) {
            return static_cast<int>(rows.size()) >= row &&
                   rows[static_cast<std::size_t>(row - 1)].find(text) != std::string::npos &&
                   BackgroundAt(tmux.PaneWithColours(), 15, 10) == "47";
        };
    };
    EXPECT_TRUE(tmux.WaitFor(row_starts(6, "B-PRODUCT"))) << tmux.Pane();
    EXPECT_NE(tmux.Rows()[14].find("K-PRODUCT"), std::string::npos) << tmux.Pane();
    tmux.Send("-l p");
    EXPECT_TRUE(tmux.WaitFor([&](const std::vector<std::string>& rows) {
        return rows.size() >= 15 && rows[2].find("LOCATE:p") != std::string::npos &&
               rows[5].find("K-PRODUCT") != std::string::npos &&
               BackgroundAt(tmux.PaneWithColours(), 11, 10) == "47";  // the bar on P
    })) << tmux.Pane();
    tmux.Send("Escape");
    EXPECT_TRUE(tmux.WaitFor([&](const std::vector<std::string>&) {
        return BarAt(tmux, 8, 30) && tmux.Pane().find("TOTAL RECORDS      20") != std::string::npos;
    })) << tmux.PaneWithColours();

    // The other five, each in its own order, and back to the menu on its choice.
    struct Other {
        const char* letter;
        const char* title;
        const char* first;  // the first record in its order
        int menu_row;
    } others[] = {{"B", "By Classification", "T-PRODUCT", 9},
                  {"C", "By Vendor Name", "N-PRODUCT", 10},
                  {"D", "By Contact Name", "O-PRODUCT", 11},
                  {"E", "By City", "P-PRODUCT", 12},
                  {"F", "By State", "D-PRODUCT", 13}};
    for (const Other& o : others) {
        SCOPED_TRACE(o.letter);
        tmux.Send(std::string(o.letter) + " Enter");
        EXPECT_TRUE(tmux.WaitFor([&](const std::vector<std::string>& rows) {
            return rows.size() >= 6 && rows[1].find(o.title) != std::string::npos &&
                   rows[5].find(o.first) != std::string::npos;
        })) << tmux.Pane();
        tmux.Send("Escape");
        EXPECT_TRUE(tmux.WaitFor([&](const std::vector<std::string>&) {
            return BarAt(tmux, o.menu_row, 30);
        })) << tmux.PaneWithColours();
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vdr::testing
