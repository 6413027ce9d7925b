// The vendor directory in the terminals people have, end to end in tmux: no
// colour (NO_COLOR), a terminal that cannot move its cursor (TERM=dumb), one that
// terminfo does not know.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Writes mouse reports (SGR form) into the pane as a terminal would send them:
// each "row,column" a press and release there, "wheel-down" a turn of the wheel.
void Mouse(const TmuxSession& tmux, const std::vector<std::string>& events) {
    std::string bytes;
    for (const std::string& e : events) {
        if (e == "wheel-down") {
            bytes += "\x1b[<65;1;1M";
            continue;
        }
        const std::size_t comma = e.find(',');
        const std::string at = e.substr(comma + 1) + ";" + e.substr(0, comma);
        bytes += "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
    }
    std::string hex;
    for (unsigned char c : bytes) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02x ", c);
        hex += buf;
    }
    tmux.Send("-H " + hex);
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
    return tmux.Query("#{cursor_y} #{cursor_x}");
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

TEST(Vdr1Terminal, AClickOnTheMarkShowsTheHiddenRowUntilTheNextKey) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Folder dir;
    TmuxSession tmux("vdr1mark");
    tmux.Start(Vdr1In(dir), 80, 24);
    ASSERT_TRUE(tmux.WaitForText("MAIN MENU")) << tmux.Pane();
    ASSERT_TRUE(tmux.WaitForText("\u25BC")) << tmux.Pane();
    Mouse(tmux, {"24,80"});
    // Rows 2-25: the bottom frame on the last row, the mark at the top.
    EXPECT_TRUE(tmux.WaitFor([](const std::vector<std::string>& rows) {
        return rows.size() == 24 && rows[0].find("MAIN MENU") != std::string::npos &&
               rows[0].find("\u25B2") != std::string::npos &&
               rows[23].find("\u255A") != std::string::npos;
    })) << tmux.Pane();
    tmux.Send("Down");
    EXPECT_TRUE(tmux.WaitFor([](const std::vector<std::string>& rows) {
        return rows.size() == 24 && rows[1].find("MAIN MENU") != std::string::npos;
    })) << tmux.Pane();
}

TEST(Vdr1Terminal, OverSshAPgDnWhoseBytesArrive60MsApartPagesTheBrowseAt80x24) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Folder dir;
    {
        std::ofstream csv(dir.path / "rows.csv");
        csv << "PRODUCT\n";
        for (char c = 'A'; c <= 'Z'; ++c) csv << c << "-PRODUCT\n";
    }
    ASSERT_EQ(std::system(("cd '" + dir.path.string() + "' && '" + BuildDir() +
                           "/vdr1-tool' import rows.csv >/dev/null 2>&1")
                              .c_str()),
              0);
    TmuxSession tmux("vdr1ssh");
    // At 80 x 24, where the browse shows its rows and its bar as at 25 rows.
    tmux.Start(Vdr1In(dir, "SSH_CONNECTION='10.0.0.1 5000 10.0.0.2 22'"), 80, 24);
    ASSERT_TRUE(tmux.WaitForText("MAIN MENU")) << tmux.Pane();
    tmux.Send("Enter");
    ASSERT_TRUE(tmux.WaitForText("A-PRODUCT")) << tmux.Pane();
    EXPECT_TRUE(tmux.WaitFor([&](const std::vector<std::string>&) {
        return BackgroundAt(tmux.PaneWithColours(), 6, 10) == "47";  // the bar on row 6
    })) << tmux.PaneWithColours();
    // Esc, then 60 ms later the rest of PgDn, as a slow link delivers it.
    tmux.Send("-H 1b");
    usleep(60 * 1000);
    tmux.Send("-H 5b 36 7e");
    EXPECT_TRUE(tmux.WaitForText("K-PRODUCT")) << tmux.Pane();
    EXPECT_TRUE(tmux.WaitForText("Show Database By Product Description", 500)) << tmux.Pane();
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

TEST(Vdr1Terminal, TheMouseMovesTheBarOpensARecordAndMovesBetweenFields) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Folder dir;
    {
        std::ofstream csv(dir.path / "rows.csv");
        csv << "PRODUCT,CLASS,COMPANY\n";
        for (char c = 'A'; c <= 'L'; ++c) csv << c << "-PRODUCT,X," << c << " VENDOR\n";
    }
    ASSERT_EQ(std::system(("cd '" + dir.path.string() + "' && '" + BuildDir() +
                           "/vdr1-tool' import rows.csv >/dev/null 2>&1")
                              .c_str()),
              0);
    TmuxSession tmux("vdr1mouse");
    tmux.Start(Vdr1In(dir));
    ASSERT_TRUE(tmux.WaitForText("MAIN MENU")) << tmux.Pane();
    auto bar_at = [&](int row, int column, const char* colour) {
        return tmux.WaitFor([&, row, column](const std::vector<std::string>&) {
            return BackgroundAt(tmux.PaneWithColours(), row, column) == colour;
        });
    };
    // A click on a menu line takes the bar there; the wheel moves it on.
    Mouse(tmux, {"10,40"});
    EXPECT_TRUE(bar_at(10, 40, "41")) << tmux.PaneWithColours();
    Mouse(tmux, {"wheel-down"});
    EXPECT_TRUE(bar_at(11, 40, "41")) << tmux.PaneWithColours();
    // A double click chooses: the product browse.
    Mouse(tmux, {"8,40", "8,40"});
    ASSERT_TRUE(tmux.WaitForText("Show Database By Product Description")) << tmux.Pane();
    // The wheel and a click move the bar over the rows; a double click opens one.
    Mouse(tmux, {"wheel-down", "wheel-down"});
    EXPECT_TRUE(bar_at(8, 10, "47")) << tmux.PaneWithColours();
    Mouse(tmux, {"12,10"});
    EXPECT_TRUE(bar_at(12, 10, "47")) << tmux.PaneWithColours();
    Mouse(tmux, {"12,10"});
    ASSERT_TRUE(tmux.WaitForText("Record will be Changed")) << tmux.Pane();
    EXPECT_TRUE(tmux.WaitForText("G-PRODUCT")) << tmux.Pane();
    // On the form a click on a field goes there (as Down and Up would), a click
    // beside the fields does nothing.
    Mouse(tmux, {"12,10"});
    EXPECT_TRUE(tmux.WaitFor([&](const std::vector<std::string>&) {
        return tmux.Query("#{cursor_y}") == "11";  // CITY, row 12
    })) << tmux.Query("#{cursor_y} #{cursor_x}");
    Mouse(tmux, {"7,20"});
    EXPECT_TRUE(tmux.WaitFor([&](const std::vector<std::string>&) {
        return tmux.Query("#{cursor_y} #{cursor_x}") == "6 13";  // VENDOR, row 7
    })) << tmux.Query("#{cursor_y} #{cursor_x}");
    Mouse(tmux, {"2,5"});
    EXPECT_FALSE(tmux.WaitFor(
        [&](const std::vector<std::string>&) {
            return tmux.Query("#{cursor_y} #{cursor_x}") != "6 13";
        },
        500));
}

TEST(Vdr1Terminal, CharactersTheCodePageLacksAreTransliteratedOrRefused) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Folder dir;
    TmuxSession tmux("vdr1translit");
    tmux.Start(Vdr1In(dir));
    ASSERT_TRUE(tmux.WaitForText("MAIN MENU")) << tmux.Pane();
    const fs::path output = dir.path / "output.bin";
    tmux.Send("Enter");
    ASSERT_TRUE(tmux.WaitForText("Record will be Added")) << tmux.Pane();
    tmux.Pipe(output.string());
    // Ł has the form L in the code page; € has none of one character: the beep.
    tmux.Send("-l 'Ł€x café'");
    ASSERT_TRUE(tmux.WaitForText("PRODUCT  : Lx café")) << tmux.Pane();
    tmux.Send("C-j");  // Ctrl+Enter: store, and on to the browse of the new record
    ASSERT_TRUE(tmux.WaitForText("Show Database By Product Description")) << tmux.Pane();
    tmux.Send("Escape");
    tmux.Send("Escape");
    ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED=0")) << tmux.Pane();
    std::ifstream in(output, std::ios::binary);
    const std::string sent((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 1);
    const std::string listed =
        Shell("cd '" + dir.path.string() + "' && '" + BuildDir() + "/vdr1-tool' export 2>&1");
    EXPECT_NE(listed.find("\nLx café,"), std::string::npos) << listed;
}

}  // namespace
}  // namespace vdr::testing
