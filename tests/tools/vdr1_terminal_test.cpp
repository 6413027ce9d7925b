// The vendor directory in the terminals people have, end to end in tmux: no
// colour (NO_COLOR), a terminal that cannot move its cursor (TERM=dumb), one that
// terminfo does not know.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace vdr::testing {
namespace {

namespace fs = std::filesystem;

// A scratch folder that goes with the test.
struct Folder {
    Folder() {
        char tmpl[] = "/tmp/vdr1-term-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) path = tmpl;
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

// The program started in `dir` with `env` before it; the shell says its status.
std::string Vdr1In(const Folder& dir, const std::string& env = "") {
    return "cd '" + dir.path.string() + "' && " + env + " " + BuildDir() +
           "/vdr1; echo PROGRAM-ENDED=$?; sleep 30";
}

TEST(Vdr1Terminal, NoColorShowsTheScreensWithoutAnyColour) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Folder dir;
    TmuxSession tmux("vdr1nocolor");
    tmux.Start(Vdr1In(dir, "NO_COLOR=1"));
    ASSERT_TRUE(tmux.WaitForText("MAIN MENU")) << tmux.Pane();
    // Every SGR tmux reproduces from the pane is bold, underline or reverse (or
    // tmux's own return to the default colours, 39 and 49).
    const std::string pane = tmux.PaneWithColours();
    const std::regex sgr("\x1b\\[([0-9;]*)m");
    int reverse = 0;
    for (auto it = std::sregex_iterator(pane.begin(), pane.end(), sgr);
         it != std::sregex_iterator(); ++it) {
        const std::string params = (*it)[1];
        EXPECT_TRUE(std::regex_match(params, std::regex("((0|1|4|7|39|49);?)*"))) << params;
        reverse += std::regex_search(params, std::regex("(^|;)7(;|$)"));
    }
    EXPECT_GT(reverse, 0) << "the bar shows in reverse";
    tmux.Send("Escape");
    EXPECT_TRUE(tmux.WaitForText("PROGRAM-ENDED=0")) << tmux.Pane();
}

TEST(Vdr1Terminal, ADumbTerminalIsRefusedAndAnUnknownOneIsAnXterm) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Folder dir;
    {
        TmuxSession tmux("vdr1dumb");
        tmux.Start(Vdr1In(dir, "TERM=dumb"));
        ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED=2")) << tmux.Pane();
        EXPECT_TRUE(tmux.WaitForText("cannot move its cursor", 1000)) << tmux.Pane();
    }
    TmuxSession tmux("vdr1unknown");
    tmux.Start(Vdr1In(dir, "TERM=no-such-terminal"));
    ASSERT_TRUE(tmux.WaitForText("MAIN MENU")) << tmux.Pane();
    tmux.Send("Escape");
    ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED=0")) << tmux.Pane();
    EXPECT_TRUE(tmux.WaitForText("it was driven as an xterm", 1000)) << tmux.Pane();
}

// The cursor's place in the pane, "row column" from 0.
std::string CursorOf(const TmuxSession& tmux) {
    return Trimmed(tmux.Query("#{cursor_y} #{cursor_x}"));
}

TEST(Vdr1Terminal, EightyByTwentyFourShowsWhereTheCursorIs) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Folder dir;
    TmuxSession tmux("vdr1rows24");
    tmux.Start(Vdr1In(dir), 80, 24);
    ASSERT_TRUE(tmux.WaitForText("MAIN MENU")) << tmux.Pane();
    // Rows 1-24: the title on row 2, the mark where row 25 is hidden.
    EXPECT_TRUE(tmux.WaitFor([](const std::vector<std::string>& rows) {
        return rows.size() == 24 && rows[1].find("MAIN MENU") != std::string::npos &&
               rows[23].find("\u25BC") != std::string::npos;
    })) << tmux.Pane();
    // The form on its last field, then the notes page on its last line: the
    // cursor shows on its row of the display.
    tmux.Send("Enter");
    ASSERT_TRUE(tmux.WaitForText("EDIT THE DATABASE RECORDS")) << tmux.Pane();
    tmux.Send("-l Widget");  // a record needs its product before the cursor moves on
    for (int i = 0; i < 16; ++i) tmux.Send("Down");
    EXPECT_TRUE(tmux.WaitFor([&](const std::vector<std::string>&) {
        return CursorOf(tmux).substr(0, 3) == "16 ";  // the last comment line, row 17
    })) << CursorOf(tmux);
    tmux.Send("C-n");
    ASSERT_TRUE(tmux.WaitForText("NOTES ON DATABASE RECORD")) << tmux.Pane();
    for (int i = 0; i < 19; ++i) tmux.Send("Down");
    EXPECT_TRUE(tmux.WaitFor([&](const std::vector<std::string>&) {
        return CursorOf(tmux).substr(0, 3) == "23 ";  // the last line, row 24
    })) << CursorOf(tmux)
        << "\n"
        << tmux.Pane();
}

TEST(Vdr1Terminal, ThreeEscEndTheProgramWhileTheTerminalIsTooSmall) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Folder dir;
    TmuxSession tmux("vdr1tiny");
    tmux.Start(Vdr1In(dir), 60, 20);
    ASSERT_TRUE(tmux.WaitForText("Press Esc three times to quit.")) << tmux.Pane();
    // Two are not enough, and other keys wait as before.
    tmux.Send("Escape Escape");
    EXPECT_FALSE(tmux.WaitForText("PROGRAM-ENDED", 700)) << tmux.Pane();
    tmux.Send("Escape");
    EXPECT_TRUE(tmux.WaitForText("PROGRAM-ENDED=0")) << tmux.Pane();
    EXPECT_TRUE(fs::exists(dir.path / "VDR1.DAT"));  // the files were closed normally
}

}  // namespace
}  // namespace vdr::testing
