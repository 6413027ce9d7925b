// The vendor directory end to end in a real terminal: build/vdr1 started in an
// empty folder shows the main menu with its record count, the bar follows the
// arrow keys and a hot letter, Esc leaves, and the terminal gets its own screen
// back (the shell's next line shows on the normal screen).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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

}  // namespace
}  // namespace vdr::testing
