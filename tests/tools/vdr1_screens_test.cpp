// The screen engine end to end in a real terminal: vdr1-screens opens a full
// screen, then a window with an item of every kind over it; the window's texts,
// frame pieces and colours reach the terminal where the image puts them, and
// closing it (the procedure's return) gives back exactly what lay beneath.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace vdr::testing {
namespace {

TEST(Vdr1Screens, AWindowOfEveryItemKindDrawsOverAScreenAndClosesBackToIt) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TmuxSession tmux("vdr1screens");
    tmux.Start(BuildDir() + "/vdr1-screens; echo SCREENS-ENDED=$?; sleep 30");
    ASSERT_TRUE(tmux.WaitForText("EVERY ITEM")) << tmux.Pane();

    std::vector<std::string> rows = tmux.Rows();
    ASSERT_GE(rows.size(), 25u);
    // The full screen's frame and title, around the window at row 8, column 20.
    EXPECT_EQ(rows[0].rfind("╔═══", 0), 0u) << rows[0];
    EXPECT_NE(rows[1].find("SCREEN ENGINE DEMO"), std::string::npos);
    EXPECT_NE(rows[23].find("A window with every kind of item is open"), std::string::npos);
    // The window: its inherited-colour title, a repeat of two by two, a run-coded
    // line, the menu's two selectors; and the background beside it.
    EXPECT_EQ(rows[7].substr(0, 3), "║");
    EXPECT_NE(rows[7].find("EVERY ITEM"), std::string::npos);
    EXPECT_NE(rows[8].find("Repeated      Repeated"), std::string::npos);
    EXPECT_NE(rows[9].find("Repeated      Repeated"), std::string::npos);
    EXPECT_NE(rows[12].find("─────────────────────┤"), std::string::npos);
    EXPECT_NE(rows[13].find("Yes   No"), std::string::npos);
    EXPECT_NE(rows[13].find("colour 0"), std::string::npos);
    // The title row's paint: yellow on red (SGR 93 on 41) where the window is.
    EXPECT_NE(tmux.PaneWithColours().find("\x1b[93m\x1b[41m"), std::string::npos);

    tmux.Send("x");
    ASSERT_TRUE(tmux.WaitFor([](const std::vector<std::string>& r) {
        return r.size() >= 14 && r[7].find("EVERY ITEM") == std::string::npos;
    })) << tmux.Pane();
    rows = tmux.Rows();
    for (int row = 7; row <= 14; ++row) {
        const std::string& text = rows[static_cast<std::size_t>(row)];
        EXPECT_EQ(text.find("Repeated"), std::string::npos) << row;
        EXPECT_EQ(text.rfind("║", 0), 0u) << row << ": " << text;
    }
    EXPECT_NE(rows[13].find("colour 0 ░▒▓░▒▓░▒▓░▒▓░▒▓░"), std::string::npos) << rows[13];
    EXPECT_NE(rows[14].find("colour 1 ░▒▓░▒▓░▒▓░▒▓░▒▓░"), std::string::npos) << rows[14];

    tmux.Send("y");
    EXPECT_TRUE(tmux.WaitForText("SCREENS-ENDED=0")) << tmux.Pane();
}

}  // namespace
}  // namespace vdr::testing
