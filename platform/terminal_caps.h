// What the terminal can do, as the terminfo database describes the terminal that
// TERM names: whether it can move its cursor at all, its colours, its alternate
// screen, its line-drawing set, and whether it speaks xterm's private modes (the
// mouse, the keyboard protocols, the window size).
//
// A terminal that terminfo does not know (or a machine without the database) is
// taken for an xterm, which nearly every terminal today imitates; `known` says so,
// and the program tells the user after it ends.
//
// Invariant: the answer depends only on TERM and the database; nothing is written
// to the terminal to find it out.
#pragma once

#include <string>

namespace vdr::platform {

struct TerminalCaps {
    std::string term;              // TERM as given
    bool known = true;             // terminfo has an entry for it
    bool moves_cursor = true;      // cursor addressing (cup): without it nothing can be drawn
    int colours = 16;              // max_colors; 0 for none
    bool direct_colour = false;    // 24-bit colour (the RGB or Tc flag)
    bool alternate_screen = true;  // xterm's alternate screen (smcup ?1049)
    bool xterm_modes = true;       // answers xterm's private modes and requests
    bool mouse = true;             // reports the mouse the xterm way (kmous)
    // The line-drawing set for terminals whose locale is not UTF-8: the switch into
    // it and back (smacs, rmacs) and the VT100 names it maps (acsc pairs). Empty
    // when the terminal has none.
    std::string acs_on, acs_off, acs_map;
};

// The abilities of the terminal named `term` (nullptr or empty: unknown).
TerminalCaps TerminalCapsOf(const char* term);
// The abilities of the terminal TERM names.
TerminalCaps TerminalCapsFromEnvironment();

// NO_COLOR is set and not empty (no-color.org): the terminal shows no colour.
bool NoColourWanted();

// Why the program cannot run on this terminal (one line), or empty when it can.
std::string TerminalRefusal(const TerminalCaps& caps);
// The line said after the program ends on a terminal terminfo does not know, or
// empty when it knows it.
std::string UnknownTerminalNote(const TerminalCaps& caps);

}  // namespace vdr::platform
