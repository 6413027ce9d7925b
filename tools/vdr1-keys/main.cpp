// vdr1-keys: the key viewer. Run it in the terminal the program will run in;
// each key pressed shows as the BIOS keystroke the program receives (in hex,
// with the form the plain keyboard functions give after it when that differs),
// the shift state held with it, and its name. Three Esc in a row end it.
//
// With --bytes it shows instead the bytes the terminal sends for each key, in
// the notation of the key map file, so that a key the decoder does not know can
// be bound there.
//
// Invariants: the terminal is always put back as it was (the terminal session
// and its signal handling see to it); the key list scrolls within rows 3-25.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/key_map.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "platform/term_input.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "screen/key_names.h"
#include "screen/key_table.h"
#include "tools/common/command_line.h"

namespace {

using vdr::kbd::Keystroke;

constexpr std::uint8_t kTitleAttr = 0x1F;  // bright white on blue
constexpr std::uint8_t kHeadAttr = 0x0E;   // yellow
constexpr std::uint8_t kLineAttr = 0x07;   // grey
constexpr std::uint8_t kNoteAttr = 0x0C;   // bright red
constexpr int kFirstListRow = 2;           // rows from 0

void Put(int row, int col, const std::string& text, std::uint8_t attr) {
    auto& screen = vdr::video::Screen();
    for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) < vdr::video::kCols; ++i) {
        screen.Set(row, col + static_cast<int>(i), {static_cast<std::uint8_t>(text[i]), attr});
    }
}

void AddLine(const std::string& text, std::uint8_t attr) {
    auto& screen = vdr::video::Screen();
    const int last = vdr::video::kRows - 1;
    screen.ScrollUp(kFirstListRow, 0, last, vdr::video::kCols - 1, 1, kLineAttr);
    Put(last, 0, text, attr);
    screen.SetCursorPosition(last, 0);
}

std::string ShiftText(std::uint8_t s) {
    std::string t;
    auto add = [&](bool on, const char* name) {
        if (!on) return;
        if (!t.empty()) t += '+';
        t += name;
    };
    add(s & vdr::kbd::kLeftShift, "LShift");
    add(s & vdr::kbd::kRightShift, "RShift");
    add(s & vdr::kbd::kCtrl, "Ctrl");
    add(s & vdr::kbd::kAlt, "Alt");
    return t.empty() ? "-" : t;
}

// The KeyCode the program makes of a keystroke, in hex, decimal and by name.
std::string KeyCodeText(const Keystroke& k, bool ctrl_break, bool more_waiting) {
    if (ctrl_break) return "----";
    const vdr::screen::KeyCode code = vdr::screen::TranslateKey(k.bios, k.shift, more_waiting);
    if (code == 0) return "0000     (ignored)";
    char text[48];
    std::snprintf(text, sizeof text, "%04X %-3d %s", code, code,
                  vdr::screen::KeyCodeName(code).c_str());
    return text;
}

std::string Describe(const Keystroke& k, bool ctrl_break, bool more_waiting) {
    char code[16];
    if (ctrl_break) {
        std::snprintf(code, sizeof code, "----     ");
    } else if (vdr::kbd::PlainForm(k.bios) != k.bios) {
        std::snprintf(code, sizeof code, "%04X/%04X", k.bios, vdr::kbd::PlainForm(k.bios));
    } else {
        std::snprintf(code, sizeof code, "%04X     ", k.bios);
    }
    std::string name = vdr::platform::KeyName({k, ctrl_break});
    if (k.bios == vdr::kbd::kMouseKeystroke && !ctrl_break) {
        const vdr::kbd::MouseClick& c = vdr::kbd::Keys().LastClick();
        name = "mouse click at " + std::to_string(c.row) + "," + std::to_string(c.column) +
               (c.twice ? " twice" : "");
    } else if (k.bios == vdr::kbd::kRefusedKeystroke && !ctrl_break) {
        name = "not in the code page: beep";
    }
    if (name.empty()) name = "(no key of the PC keyboard)";
    if (ctrl_break) name += "  (break flag set)";
    char line[160];
    std::snprintf(line, sizeof line, " %s  %02X %-13s %-20s %s", code, k.shift & 0x0F,
                  ShiftText(k.shift).c_str(), KeyCodeText(k, ctrl_break, more_waiting).c_str(),
                  name.c_str());
    return line;
}

void DrawFrame() {
    auto& screen = vdr::video::Screen();
    screen.ScrollUp(0, 0, vdr::video::kRows - 1, vdr::video::kCols - 1, 0, kLineAttr);
    std::string title =
        " vdr1-keys: press keys to see what the program receives."
        " Esc Esc Esc ends.";
    title.resize(vdr::video::kCols, ' ');
    Put(0, 0, title, kTitleAttr);
    Put(1, 0, " BIOS       shift             KeyCode              key", kHeadAttr);
}

int RunViewer() {
    std::string error;
    auto backend = vdr::platform::TerminalBackend::Open(&error);
    if (!backend) {
        std::fprintf(stderr, "vdr1-keys: %s\n", error.empty() ? "no terminal" : error.c_str());
        return 1;
    }
    vdr::platform::TerminalBackend* term = backend.get();
    vdr::platform::SetBackend(std::move(backend));
    vdr::kbd::Keyboard& keys = vdr::kbd::Keys();
    keys.SetEnhanced(true);  // show the keystrokes as the buffer holds them
    DrawFrame();
    const vdr::platform::KeyMap map = vdr::platform::LoadKeyMap();
    for (const std::string& p : map.problems) {
        AddLine(" key map " + p, kNoteAttr);
    }
    int escapes = 0;
    while (escapes < 3) {
        term->Pump(-1);
        while (keys.Typeahead() > 0 && escapes < 3) {
            const Keystroke k = keys.Read();
            const bool brk = k.bios == 0 && keys.BreakFlag();
            if (brk) keys.SetBreakFlag(false);
            AddLine(Describe(k, brk, keys.Typeahead() > 0), kLineAttr);
            const bool plain_esc = k.bios == 0x011B && (k.shift & 0x0F) == 0;
            escapes = plain_esc ? escapes + 1 : 0;
        }
    }
    term->Present();
    term->Close();
    return 0;
}

// The bytes mode: the tty raw, each read shown in key map notation.
std::string Notation(const char* data, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        char buf[8];
        if (c == 0x1B) {
            out += "\\e";
        } else if (c == ' ') {
            out += "\\s";
        } else if (c == '\\' || c == '^') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += '^';
            out += static_cast<char>(c + '@');
        } else if (c == 0x7F) {
            out += "^?";
        } else if (c >= 0x80) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int RunBytes() {
    if (!isatty(0)) {
        std::fprintf(stderr, "vdr1-keys: standard input is not a terminal\n");
        return 1;
    }
    termios saved{};
    tcgetattr(0, &saved);
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSAFLUSH, &raw);
    const std::string on = vdr::platform::InputModesOn();
    const std::string off = vdr::platform::InputModesOff();
    const char intro[] = "Press keys to see their bytes; Esc Esc Esc (slowly) ends.\r\n";
    [[maybe_unused]] ssize_t w = write(1, on.data(), on.size());
    w = write(1, intro, sizeof intro - 1);
    int escapes = 0;
    while (escapes < 3) {
        char buf[256];
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) break;
        escapes = (n == 1 && buf[0] == 0x1B) ? escapes + 1 : 0;
        const std::string line = Notation(buf, static_cast<std::size_t>(n)) + "\r\n";
        w = write(1, line.data(), line.size());
    }
    w = write(1, off.data(), off.size());
    tcsetattr(0, TCSAFLUSH, &saved);
    return 0;
}

}  // namespace

constexpr vdr::cli::Option kOptions[] = {
    {"bytes", 0, "",
     "show the bytes the terminal sends instead, in the notation of the key map file"},
};

vdr::cli::ProgramText ProgramText() {
    vdr::cli::ProgramText t;
    t.name = "vdr1-keys";
    t.purpose = "show each key as the vendor directory receives it";
    t.synopsis = {"[--bytes]"};
    t.description =
        "Run it in the terminal the program will run in: each key pressed shows as the BIOS\n"
        "keystroke, the Shift, Ctrl and Alt state and the key's name. Esc Esc Esc ends.";
    t.options = kOptions;
    t.sections.push_back(
        {"Exit status",
         "",
         {{"0", "ended by Esc Esc Esc"}, {"1", "no terminal"}, {"2", "a wrong command line"}}});
    t.sections.push_back({"Environment",
                          "",
                          {{"VDR_KEYMAP", "the key map file (default ~/.config/vdr1/keys.map)"}}});
    t.see_also = "vdr1(1)";
    return t;
}

int main(int argc, char** argv) {
    vdr::cli::Parsed o;
    if (auto done =
            vdr::cli::ParseProgram(ProgramText(), std::vector<std::string>(argv + 1, argv + argc),
                                   vdr::cli::Stop::kNever, &o))
        return *done;
    if (!o.positional.empty())
        return vdr::cli::WrongCommandLine(
            "vdr1-keys", "unknown argument '" + o.positional[0] + "' (vdr1-keys --help)");
    return o.Has("bytes") ? RunBytes() : RunViewer();
}
