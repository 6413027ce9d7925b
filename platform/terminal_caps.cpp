// The terminal's abilities from terminfo (see terminal_caps.h), read through
// ncurses' low-level terminfo functions. Nothing of curses' screen handling is
// used: the writer and the decoder are the program's own.
//
// Invariant: every terminfo entry loaded here is freed again, and the terminfo
// headers' macros stay inside this file.
#include "platform/terminal_caps.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <string_view>

namespace vdr::platform {
namespace {

std::string StringCap(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
    return s;
}

bool FlagCap(const char* name) {
    return tigetflag(const_cast<char*>(name)) > 0;
}

}  // namespace

TerminalCaps TerminalCapsOf(const char* term) {
    TerminalCaps caps;
    caps.term = term == nullptr ? "" : term;
    if (caps.term.empty()) {
        caps.known = false;
        return caps;
    }
    // Loads the entry without touching any terminal (-1: no descriptor) and
    // without printing (the error code comes back instead).
    TERMINAL* saved = cur_term;
    int error = 0;
    if (setupterm(caps.term.c_str(), -1, &error) != OK) {
        set_curterm(saved);
        caps.known = false;
        return caps;
    }
    const std::string cup = StringCap("cup");
    const std::string smcup = StringCap("smcup");
    caps.moves_cursor = !cup.empty();
    const int colours = tigetnum(const_cast<char*>("colors"));
    caps.colours = colours > 0 ? colours : 0;
    caps.direct_colour = FlagCap("RGB") || FlagCap("Tc");
    caps.alternate_screen = smcup.find("\x1b[?1049h") != std::string::npos;
    // The terminals that keep xterm's private modes are those with its alternate
    // screen mode; the rest (the Linux console, the VT100 family) get none of
    // the requests that belong to them.
    caps.xterm_modes = caps.alternate_screen;
    caps.mouse = !StringCap("kmous").empty();
    caps.acs_on = StringCap("smacs");
    caps.acs_off = StringCap("rmacs");
    caps.acs_map = StringCap("acsc");
    if (caps.acs_on.empty() || caps.acs_off.empty()) caps.acs_map.clear();
    del_curterm(cur_term);
    set_curterm(saved);
    return caps;
}

TerminalCaps TerminalCapsFromEnvironment() {
    return TerminalCapsOf(std::getenv("TERM"));
}

bool NoColourWanted() {
    const char* v = std::getenv("NO_COLOR");
    return v != nullptr && *v != '\0';
}

std::string TerminalRefusal(const TerminalCaps& caps) {
    if (caps.moves_cursor) return {};
    return "the terminal (TERM=" + caps.term +
           ") cannot move its cursor, so the screens cannot be shown; run the program in a "
           "terminal that can (such as TERM=xterm)";
}

std::string UnknownTerminalNote(const TerminalCaps& caps) {
    if (caps.known) return {};
    const std::string name = caps.term.empty() ? "TERM is not set" : "TERM=" + caps.term;
    return "note: the terminal database does not know this terminal (" + name +
           "); it was driven as an xterm";
}

}  // namespace vdr::platform
