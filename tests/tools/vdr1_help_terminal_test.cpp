// Help end to end in a real terminal: build/vdr1 started in an empty folder
// finds the help file beside itself, F1 on the main menu shows its topic, a link
// leads on and PgUp back, and Esc gives back exactly the screen that was there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace vdr::testing {
namespace {

namespace fs = std::filesystem;

TEST(Vdr1Help, F1OnTheMainMenuShowsItsHelpAndEscGivesTheScreenBack) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/vdr1-help-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    TmuxSession tmux("vdr1help");
    // An empty PATH: the file can only be found beside the program.
    tmux.Start("cd '" + dir.string() + "' && PATH= " + BuildDir() +
               "/vdr1; echo PROGRAM-ENDED=$?; sleep 30");
    ASSERT_TRUE(tmux.WaitForText("MAIN MENU")) << tmux.Pane();
    // The clock on the top line may turn over while help is shown; compare the
    // rest of the screen.
    auto without_clock = [](std::vector<std::string> rows) {
        if (rows.size() > 2) rows[2].clear();
        return rows;
    };
    const std::string before = tmux.PaneWithColours();
    const std::vector<std::string> menu = without_clock(tmux.Rows());

    tmux.Send("F1");
    ASSERT_TRUE(tmux.WaitForText("Help: Main menu")) << tmux.Pane();
    // Tab to the second link and follow it; PgUp comes back.
    tmux.Send("Tab Enter");
    ASSERT_TRUE(tmux.WaitForText("Help: The record form")) << tmux.Pane();
    tmux.Send("PageUp");
    ASSERT_TRUE(tmux.WaitForText("Help: Main menu")) << tmux.Pane();
    tmux.Send("Escape");
    EXPECT_TRUE(tmux.WaitFor([&](const std::vector<std::string>& rows) {
        return without_clock(rows) == menu;
    })) << tmux.Pane();
    // Colours too, row by row except the clock's.
    std::vector<std::string> a = Lines(before), b = Lines(tmux.PaneWithColours());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i != 2) {
            EXPECT_EQ(a[i], b[i]) << "row " << i + 1;
        }
    }

    tmux.Send("Escape");
    EXPECT_TRUE(tmux.WaitForText("PROGRAM-ENDED=0")) << tmux.Pane();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vdr::testing
