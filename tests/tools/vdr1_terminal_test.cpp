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

}  // namespace
}  // namespace vdr::testing
