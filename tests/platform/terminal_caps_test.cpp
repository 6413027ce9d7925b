// The terminal's abilities as terminfo gives them, and what the writer and the
// session make of them: colours, the alternate screen, xterm's modes, the
// terminals that cannot be driven and the ones terminfo does not know.
#include "platform/terminal_caps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "platform/term_input.h"
#include "platform/terminal_output.h"
#include "support/vterm_grid.h"

namespace vdr::platform {
namespace {

TEST(TerminalCaps, FromTerminfo) {
    struct Case {
        const char* term;
        bool known, moves, alternate, xterm_modes, mouse;
        int colours;
        ColourDepth depth;
    };
    // Entries of ncurses' base set, present wherever terminfo is.
    const Case cases[] = {
        {"xterm-256color", true, true, true, true, true, 256, ColourDepth::kAnsi16},
        {"xterm", true, true, true, true, true, 8, ColourDepth::kAnsi16},
        {"screen", true, true, true, true, true, 8, ColourDepth::kAnsi8},
        {"vt100", true, true, false, false, false, 0, ColourDepth::kNone},
        {"dumb", true, false, false, false, false, 0, ColourDepth::kNone},
        {"no-such-terminal-here", false, true, true, true, true, 16, ColourDepth::kAnsi16},
        {"", false, true, true, true, true, 16, ColourDepth::kAnsi16},
    };
    unsetenv("COLORTERM");
    unsetenv("NO_COLOR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const TerminalCaps caps = TerminalCapsOf(c.term);
        EXPECT_EQ(caps.known, c.known);
        EXPECT_EQ(caps.moves_cursor, c.moves);
        EXPECT_EQ(caps.alternate_screen, c.alternate);
        EXPECT_EQ(caps.xterm_modes, c.xterm_modes);
        EXPECT_EQ(caps.mouse, c.mouse);
        if (c.known) {
            EXPECT_EQ(caps.colours, c.colours);
        }
        EXPECT_EQ(OutputOptionsFor(caps).depth, c.depth);
        EXPECT_EQ(TerminalRefusal(caps).empty(), c.moves);
        EXPECT_EQ(UnknownTerminalNote(caps).empty(), c.known);
    }
    EXPECT_NE(TerminalRefusal(TerminalCapsOf("dumb")).find("TERM=dumb"), std::string::npos);
    EXPECT_NE(UnknownTerminalNote(TerminalCapsOf("foo")).find("driven as an xterm"),
              std::string::npos);
}

// Every SGR parameter the bytes carry.
std::vector<int> SgrParameters(const std::string& bytes) {
    std::vector<int> params;
    const std::regex sgr("\x1b\\[([0-9;]*)m");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), sgr);
         it != std::sregex_iterator(); ++it) {
        std::string p = (*it)[1];
        std::size_t at = 0;
        while (at <= p.size()) {
            const std::size_t end = std::min(p.find(';', at), p.size());
            params.push_back(end == at ? 0 : std::stoi(p.substr(at, end - at)));
            at = end + 1;
        }
    }
    return params;
}

video::VideoMemory EveryColour(int mode = video::kModeColour) {
    video::VideoMemory vm;
    vm.SetMode(mode);  // (setting the mode clears the screen, as the BIOS does)
    for (int a = 0; a < 256; ++a)
        vm.Set(a / 80, a % 80, video::Cell{'A', static_cast<std::uint8_t>(a)});
    return vm;
}

TEST(TerminalCaps, NoColorSendsBoldReverseAndUnderlineOnly) {
    setenv("NO_COLOR", "1", 1);
    const OutputOptions o = OutputOptionsFor(TerminalCapsOf("xterm-256color"));
    unsetenv("NO_COLOR");
    ASSERT_EQ(o.depth, ColourDepth::kNone);
    for (int mode : {video::kModeColour, video::kModeMono}) {
        const video::VideoMemory vm = EveryColour(mode);
        TerminalOutput out(o);
        const std::string bytes = out.Frame(vm);
        for (int p : SgrParameters(bytes)) EXPECT_TRUE(p == 0 || p == 1 || p == 4 || p == 7) << p;
        test::VtermGrid grid;
        grid.Write(bytes);
        // The monochrome look: normal, bright (bold), underline, reverse, invisible.
        EXPECT_FALSE(grid.At(0, 0x07).bold);
        EXPECT_TRUE(grid.At(0, 0x0F).bold);
        EXPECT_TRUE(grid.At(0, 0x01).underline);
        EXPECT_EQ(grid.At(0, 0x00).ch, U' ');
        EXPECT_EQ(grid.At(0, 0x07).ch, U'A');
    }
    // An empty NO_COLOR is not set.
    setenv("NO_COLOR", "", 1);
    EXPECT_EQ(OutputOptionsFor(TerminalCapsOf("xterm-256color")).depth, ColourDepth::kAnsi16);
    unsetenv("NO_COLOR");
}

TEST(TerminalCaps, EightColourAndPlainTerminals) {
    // 8 colours: bright foregrounds as bold, never the 90-97 of 16-colour terminals.
    TerminalOutput eight(OutputOptionsFor(TerminalCapsOf("screen")));
    for (int p : SgrParameters(eight.Frame(EveryColour()))) EXPECT_LT(p, 90) << p;

    // A VT100: no alternate screen (cleared instead), no cursor shapes, no
    // synchronized update, and of the keyboard modes only the keypad's.
    const OutputOptions vt = OutputOptionsFor(TerminalCapsOf("vt100"));
    const std::string enter = TerminalOutput::EnterSequence(vt);
    const std::string leave = TerminalOutput::LeaveSequence(vt);
    EXPECT_EQ(enter.find("?1049"), std::string::npos);
    EXPECT_EQ(leave.find("?1049"), std::string::npos);
    EXPECT_NE(leave.find("\x1b[2J"), std::string::npos);
    TerminalOutput out(vt);
    video::VideoMemory vm = EveryColour();
    vm.SetCursorPosition(3, 3);
    vm.SetCursorShape(0x0607);
    const std::string bytes = out.Frame(vm);
    EXPECT_EQ(bytes.find(" q"), std::string::npos);
    EXPECT_EQ(bytes.find("?2026"), std::string::npos);
    EXPECT_EQ(InputModesOn({false, false}), "\x1b=");
    EXPECT_EQ(InputModesOff({false, false}), "\x1b>");

    // An xterm gets exactly what it always got.
    const OutputOptions x = OutputOptionsFor(TerminalCapsOf("xterm-256color"));
    EXPECT_EQ(TerminalOutput::EnterSequence(x), TerminalOutput::EnterSequence());
    EXPECT_EQ(TerminalOutput::LeaveSequence(x), TerminalOutput::LeaveSequence());
    EXPECT_EQ(InputModesOn({true, false}), InputModesOn());
}

}  // namespace
}  // namespace vdr::platform
