// The terminal writer: video memory to xterm bytes, sending only what changed.
//
// Invariants: `shown_` is what the terminal shows whenever `valid_` is set; the
// tracked cursor place and colour are either right or marked unknown, never
// guessed; every byte sent for a cell is UTF-8 (or ASCII) for exactly one glyph.
#include "platform/terminal_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/cp437.h"
#include "platform/terminal_caps.h"

namespace vdr::platform {

const std::array<std::uint32_t, 16> kPcPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

constexpr std::size_t kSynchronizeAbove = 512;

// PC colour bits are blue 1, green 2, red 4; ANSI's are red 1, green 2, blue 4.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool ContainsNoCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < word.size() && same; ++j) {
            char a = text[i + j];
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            same = a == word[j];
        }
        if (same) return true;
    }
    return false;
}

std::string_view Env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string_view{} : std::string_view{v};
}

void AppendInt(int n, std::string& out) {
    char buf[16];
    const int len = std::snprintf(buf, sizeof buf, "%d", n);
    out.append(buf, static_cast<std::size_t>(len));
}

void AppendRgb(std::uint32_t rgb, std::string& out) {
    AppendInt(static_cast<int>((rgb >> 16) & 0xFF), out);
    out += ';';
    AppendInt(static_cast<int>((rgb >> 8) & 0xFF), out);
    out += ';';
    AppendInt(static_cast<int>(rgb & 0xFF), out);
}

// The monochrome adapter knows only normal, bright, underlined, reverse and
// invisible; every other attribute shows as one of those.
struct MonoLook {
    std::uint8_t attr;
    bool underline;
};
MonoLook Monochrome(std::uint8_t a) {
    const std::uint8_t blink = a & 0x80;
    if ((a & 0x77) == 0x70) return {static_cast<std::uint8_t>(0x70 | blink), false};
    if ((a & 0x77) == 0x00) return {static_cast<std::uint8_t>(blink), false};
    const std::uint8_t fg = 0x07 | (a & 0x08);
    return {static_cast<std::uint8_t>(fg | blink), (a & 0x07) == 0x01};
}

// A block for a cursor at least half the cell high (insert, numeric-only), an
// underline for the low two or three lines (overwrite).
bool BlockCursor(const video::VideoMemory& vm) {
    const int start = (vm.CursorShape() >> 8) & 0x1F;
    const int end = vm.CursorShape() & 0x1F;
    const int height = vm.Mode() == video::kModeMono ? 14 : 8;
    return (end - start + 1) * 2 >= height;
}

// The VT100 line-drawing names of the CP437 lines, corners, joints and blocks
// (the double and mixed forms drawn with the single ones the set has).
constexpr struct {
    char vt100;
    const char* cp437;
} kLineDrawing[] = {
    {'q', "\xC4\xCD"},
    {'x', "\xB3\xBA"},
    {'l', "\xDA\xC9\xD5\xD6"},
    {'k', "\xBF\xBB\xB8\xB7"},
    {'m', "\xC0\xC8\xD4\xD3"},
    {'j', "\xD9\xBC\xBE\xBD"},
    {'t', "\xC3\xCC\xC6\xC7"},
    {'u', "\xB4\xB9\xB5\xB6"},
    {'v', "\xC1\xCA\xCF\xD0"},
    {'w', "\xC2\xCB\xD1\xD2"},
    {'n', "\xC5\xCE\xD7\xD8"},
    {'a', "\xB0\xB1\xB2"},
    {'0', "\xDB"},
};

// The character the terminal's line-drawing set draws for each CP437 byte, from
// terminfo's acsc pairs (a VT100 name, then the terminal's character for it).
std::array<char, 256> LineChars(std::string_view acsc) {
    std::array<char, 256> chars{};
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
        for (const auto& d : kLineDrawing) {
            if (d.vt100 != acsc[i]) continue;
            for (const char* c = d.cp437; *c != '\0'; ++c)
                chars[static_cast<unsigned char>(*c)] = acsc[i + 1];
        }
    }
    return chars;
}

}  // namespace

OutputOptions OutputOptionsFromEnvironment() {
    return OutputOptionsFor(TerminalCapsFromEnvironment());
}

OutputOptions OutputOptionsFor(const TerminalCaps& caps) {
    OutputOptions o;
    // The first of these that is set names the character set, as for setlocale.
    std::string_view locale = Env("LC_ALL");
    if (locale.empty()) locale = Env("LC_CTYPE");
    if (locale.empty()) locale = Env("LANG");
    o.utf8 = ContainsNoCase(locale, "utf-8") || ContainsNoCase(locale, "utf8");

    // Colours as terminfo counts them; xterm's own entries say 8 but every xterm
    // shows the bright 16, and a terminal terminfo does not know is an xterm.
    const std::string_view term = caps.term;
    if (caps.known && caps.colours < 16 && term.substr(0, 5) != "xterm") {
        o.depth = caps.colours >= 8 ? ColourDepth::kAnsi8 : ColourDepth::kNone;
    }
    const std::string_view colorterm = Env("COLORTERM");
    if (o.depth != ColourDepth::kNone &&
        (caps.direct_colour || ContainsNoCase(colorterm, "truecolor") ||
         ContainsNoCase(colorterm, "24bit")))
        o.depth = ColourDepth::kDirect;
    o.alternate_screen = caps.alternate_screen;
    o.xterm_modes = caps.xterm_modes;
    if (!o.utf8 && !caps.acs_map.empty()) {
        o.line_on = caps.acs_on;
        o.line_off = caps.acs_off;
        o.line_chars = LineChars(caps.acs_map);
    }

    o.linux_console = term == "linux";
    // The Linux console shows SGR 5 as a bright background: that is what it can do.
    o.blink = o.linux_console ? BlinkStyle::kBrightBackground : BlinkStyle::kBlink;
    const std::string_view blink = Env("VDR_BLINK");
    if (blink == "bright") o.blink = BlinkStyle::kBrightBackground;
    if (blink == "blink") o.blink = BlinkStyle::kBlink;
    if (o.linux_console) o.depth = ColourDepth::kAnsi16;
    // https://no-color.org: set and not empty, no colour whatever the terminal has.
    if (NoColourWanted()) o.depth = ColourDepth::kNone;
    return o;
}

TerminalOutput::TerminalOutput(OutputOptions options) : options_(options) {}

void TerminalOutput::Resize(int rows, int cols) {
    if (rows <= 0 || cols <= 0) {
        rows = video::kRows;
        cols = video::kCols;
    }
    if (rows == rows_ && cols == cols_) return;
    rows_ = rows;
    cols_ = cols;
    // A resize may reflow or clear what the terminal shows: draw it all again
    // (the enlarge request too, which names the size).
    Invalidate();
    requesting_ = false;
}

void TerminalOutput::Invalidate() {
    valid_ = false;
    requesting_ = false;
    sgr_attr_ = -1;
    at_row_ = at_col_ = -1;
    cursor_visible_ = -1;
    cursor_style_ = -1;
    line_set_ = true;  // unknown: switched back before the next text
}

std::string TerminalOutput::EnterSequence(bool alternate_screen) {
    std::string s = alternate_screen ? "\x1b[?1049h" : "";  // alternate screen
    s += "\x1b[?7l"                                         // auto-wrap off
         "\x1b[?25l"                                        // cursor hidden
         "\x1b[0m\x1b[H\x1b[2J";
    return s;
}

std::string TerminalOutput::EnterSequence(const OutputOptions& options) {
    return EnterSequence(options.alternate_screen);
}

std::string TerminalOutput::LeaveSequence(const OutputOptions& options) {
    if (options.alternate_screen) return options.line_off + LeaveSequence(options.linux_console);
    // Without an alternate screen the program's screen is cleared instead.
    std::string s = options.line_off + "\x1b[0m\x1b[H\x1b[2J";
    if (options.linux_console) s += "\x1b[?0c";
    if (options.xterm_modes) s += "\x1b[0 q";
    s += "\x1b[?25h\x1b[?7h";
    return s;
}

std::string TerminalOutput::LeaveSequence(bool linux_console) {
    // The normal screen first: leaving the alternate screen restores the cursor
    // state saved on entry, and some terminals count visibility in it.
    std::string s = "\x1b[0m\x1b[?1049l";
    s += linux_console ? "\x1b[?0c" : "\x1b[0 q";  // the terminal's own cursor shape
    s += "\x1b[?25h"                               // cursor shown
         "\x1b[?7h";                               // auto-wrap on
    return s;
}

std::string TerminalOutput::EnlargeRequest(int rows, int cols) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Please enlarge the terminal to 80 x 25 (it is %d x %d).", cols,
                  rows);
    return buf;
}

bool TerminalOutput::MarkAt(int row, int col) const {
    return ShortView() && row == MarkRow() && col == MarkCol();
}

namespace {

// Whether a row holds more than blanks and the lines of a frame.
bool HoldsText(const video::VideoMemory& vm, int row) {
    for (int col = 0; col < video::kCols; ++col) {
        const std::uint8_t ch = vm.At(row, col).ch;
        if (ch != 0x00 && ch != 0x20 && ch != 0xFF && !(ch >= 0xB3 && ch <= 0xDA)) return true;
    }
    return false;
}

}  // namespace

int TerminalOutput::AutoViewTop(const video::VideoMemory& vm) const {
    const int last = video::kRows - 1;
    if (vm.DisplayOn() && !vm.CursorHidden() && vm.CursorCol() < video::kCols)
        return vm.CursorRow() == last ? 1 : 0;
    return HoldsText(vm, last) && !HoldsText(vm, 0) ? 1 : 0;
}

void TerminalOutput::AppendMark(std::string& out) {
    // An arrow in reverse pointing at the hidden row.
    AppendLineSet(false, out);
    AppendMove(MarkRow(), MarkCol(), out);
    AppendSgr(0x70, false, out);
    sgr_attr_ = 0x70;
    const bool down = view_top_ == 0;
    if (options_.utf8) {
        out += down ? "\u25BC" : "\u25B2";
    } else {
        out += down ? 'v' : '^';
    }
    at_row_ = at_col_ = -1;
}

std::vector<std::string> TerminalOutput::EnlargeRequestLines(int rows, int cols) {
    // The longest form whose words fit the terminal's lines, so that even a tiny
    // terminal says what it needs; only the last resort is cut.
    const std::string quit = kQuitHint;
    const std::string forms[] = {
        EnlargeRequest(rows, cols) + " " + quit,
        "Please enlarge the terminal to 80 x 25. " + quit,
        "Enlarge to 80 x 25. Esc Esc Esc quits.",
        EnlargeRequest(rows, cols),
        "Please enlarge the terminal to 80 x 25.",
        "Enlarge to 80 x 25",
        "Enlarge: 80x25",
        "80x25",
    };
    const std::size_t width = static_cast<std::size_t>(std::max(cols, 1));
    const std::size_t height = static_cast<std::size_t>(std::max(rows, 1));
    for (const std::string& text : forms) {
        std::vector<std::string> lines;
        bool fits = true;
        std::size_t at = 0;
        while (fits && at < text.size()) {
            std::size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(at, end - at);
            at = end + 1;
            if (word.size() > width) {
                fits = false;
            } else if (!lines.empty() && lines.back().size() + 1 + word.size() <= width) {
                lines.back() += " " + word;
            } else {
                lines.push_back(word);
            }
        }
        if (fits && lines.size() <= height) return lines;
    }
    return {std::string(forms[std::size(forms) - 1]).substr(0, width)};
}

TerminalOutput::Shown TerminalOutput::Want(const video::VideoMemory& vm, int row, int col) const {
    if (!vm.DisplayOn()) return Shown{0x20, 0x00, false};
    const video::Cell c = vm.At(row, col);
    if (options_.depth == ColourDepth::kNone) {
        // Without colours black on black cannot be sent: the cell shows blank.
        const MonoLook look = Monochrome(c.attr);
        const bool invisible = (look.attr & 0x77) == 0;
        return Shown{invisible ? std::uint8_t{0x20} : c.ch, look.attr, look.underline};
    }
    if (vm.Mode() == video::kModeMono) {
        const MonoLook look = Monochrome(c.attr);
        return Shown{c.ch, look.attr, look.underline};
    }
    return Shown{c.ch, c.attr, false};
}

void TerminalOutput::AppendGlyph(std::uint8_t ch, std::string& out) {
    if (options_.utf8) {
        AppendCp437Utf8(ch, out);
    } else if (options_.line_chars[ch] != 0) {
        AppendLineSet(true, out);
        out += options_.line_chars[ch];
    } else {
        AppendLineSet(false, out);
        out += Cp437ToAscii(ch);
    }
}

void TerminalOutput::AppendLineSet(bool on, std::string& out) {
    if (options_.line_on.empty() || line_set_ == on) return;
    out += on ? options_.line_on : options_.line_off;
    line_set_ = on;
}

void TerminalOutput::AppendSgr(std::uint8_t attr, bool underline, std::string& out) const {
    const int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    const bool blink_bit = (attr & 0x80) != 0;
    const bool bright_bg = blink_bit && options_.blink == BlinkStyle::kBrightBackground;
    out += "\x1b[0";
    if (options_.depth == ColourDepth::kNone) {
        // The monochrome look: bright as bold, reverse, underline; nothing else.
        const bool reverse = (attr & 0x70) != 0;
        if (!reverse && (fg & 8)) out += ";1";
        if (underline) out += ";4";
        if (reverse) out += ";7";
        out += 'm';
        return;
    }
    if (underline) out += ";4";
    if (options_.depth == ColourDepth::kDirect) {
        if (bright_bg) bg += 8;
        if (blink_bit && !bright_bg) out += ";5";
        out += ";38;2;";
        AppendRgb(kPcPalette[fg], out);
        out += ";48;2;";
        AppendRgb(kPcPalette[bg], out);
    } else if (options_.linux_console || options_.depth == ColourDepth::kAnsi8) {
        // Bold brightens the foreground and blink the background on the console
        // and on the other terminals of 8 colours.
        if (fg & 8) out += ";1";
        if (blink_bit) out += ";5";
        out += ";3";
        AppendInt(kPcToAnsi[fg & 7], out);
        out += ";4";
        AppendInt(kPcToAnsi[bg], out);
    } else {
        if (blink_bit && !bright_bg) out += ";5";
        out += ';';
        AppendInt((fg & 8 ? 90 : 30) + kPcToAnsi[fg & 7], out);
        out += ';';
        AppendInt((bright_bg ? 100 : 40) + kPcToAnsi[bg], out);
    }
    out += 'm';
}

void TerminalOutput::AppendMove(int row, int col, std::string& out) {
    if (row == at_row_ && col == at_col_) return;
    out += "\x1b[";
    AppendInt(row + 1, out);
    out += ';';
    AppendInt(col + 1, out);
    out += 'H';
    at_row_ = row;
    at_col_ = col;
}

void TerminalOutput::AppendCursorVisible(bool visible, std::string& out) {
    if (cursor_visible_ == (visible ? 1 : 0)) return;
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = visible ? 1 : 0;
}

void TerminalOutput::ScrollToMatch(const video::VideoMemory& vm, std::string& out) {
    // Scrolling costs the sequences and a full redraw of the lines scrolled in,
    // so a band is moved only when that sends fewer cells than the plain diff.
    constexpr int kMaxShift = 3;
    constexpr int kOverheadCells = 12;
    std::array<Shown, video::kRows * video::kCols> want;
    for (int row = 0; row < video::kRows; ++row)
        for (int col = 0; col < video::kCols; ++col)
            want[row * video::kCols + col] = Want(vm, row, col);
    auto differ = [&](int want_row, int shown_row) {
        int n = 0;
        for (int col = 0; col < video::kCols; ++col)
            n += !(want[want_row * video::kCols + col] == shown_[shown_row * video::kCols + col]);
        return n;
    };
    std::array<int, video::kRows> in_place{};
    for (int row = 0; row < video::kRows; ++row) in_place[row] = differ(row, row);

    // The best band: rows a..b show what the terminal shows d rows further down
    // (d > 0, the text moved up) or up (d < 0).
    int best_gain = 0, best_a = 0, best_b = -1, best_d = 0;
    for (int d = -kMaxShift; d <= kMaxShift; ++d) {
        if (d == 0) continue;
        int row = 0;
        while (row < video::kRows) {
            if (row + d < 0 || row + d >= video::kRows || differ(row, row + d) != 0) {
                ++row;
                continue;
            }
            const int a = row;
            while (row < video::kRows && row + d >= 0 && row + d < video::kRows &&
                   differ(row, row + d) == 0)
                ++row;
            const int b = row - 1;
            // The lines scrolled in: below the band when moving up, above it when down.
            const int in_first = d > 0 ? b + 1 : a + d;
            const int in_last = d > 0 ? b + d : a - 1;
            int gain = -kOverheadCells;
            for (int r = a; r <= b; ++r) gain += in_place[r];
            for (int r = in_first; r <= in_last; ++r) gain -= video::kCols - in_place[r];
            if (gain > best_gain) {
                best_gain = gain;
                best_a = a;
                best_b = b;
                best_d = d;
            }
        }
    }
    if (best_gain <= 0) return;

    const int d = best_d;
    const int top = d > 0 ? best_a : best_a + d;
    const int bottom = d > 0 ? best_b + d : best_b;
    AppendCursorVisible(false, out);
    out += "\x1b[";
    AppendInt(top + 1, out);
    out += ';';
    AppendInt(bottom + 1, out);
    out += 'r';  // the scroll region (the cursor goes home)
    at_row_ = at_col_ = -1;
    // IND at the bottom margin scrolls the region up, RI at the top margin down.
    AppendMove(d > 0 ? bottom : top, 0, out);
    for (int i = 0; i < (d > 0 ? d : -d); ++i)
        out += d > 0 ? "\x1b"
                       "D"
                     : "\x1b"
                       "M";
    out += "\x1b[r";  // the whole screen again (the cursor goes home)
    at_row_ = at_col_ = -1;

    auto line = [&](int row) { return shown_.begin() + row * video::kCols; };
    if (d > 0) {
        std::copy(line(top + d), line(bottom + 1), line(top));
        for (int r = bottom - d + 1; r <= bottom; ++r)
            std::fill(line(r), line(r + 1), Shown{0x20, 0, false, true});
    } else {
        std::copy_backward(line(top), line(bottom + 1 + d), line(bottom + 1));
        for (int r = top; r < top - d; ++r)
            std::fill(line(r), line(r + 1), Shown{0x20, 0, false, true});
    }
}

std::string TerminalOutput::Frame(const video::VideoMemory& vm) {
    std::string out;
    if (TooSmall()) {
        if (!requesting_) {
            // Only the request: anything drawn on a terminal this small would wrap
            // or be cut off and mislead.
            AppendLineSet(false, out);
            out += "\x1b[0m\x1b[H\x1b[2J";
            const std::vector<std::string> lines = EnlargeRequestLines(rows_, cols_);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                out += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[i];
            }
            Invalidate();
            requesting_ = true;
            AppendCursorVisible(false, out);
        }
        return out;
    }
    int top = 0;
    if (ShortView()) {
        const int rule = AutoViewTop(vm);
        if (flipped_ && rule != auto_top_) flipped_ = false;  // the rule moved on
        auto_top_ = rule;
        top = flipped_ ? 1 - rule : rule;
    }
    if (top != view_top_) {
        view_top_ = top;
        valid_ = false;
    }
    if (!valid_ || requesting_) {
        // Clear everything, including what lies beyond 80 x 25 on a larger terminal.
        AppendCursorVisible(false, out);
        out += "\x1b[0m\x1b[H\x1b[2J";
        sgr_attr_ = -1;
        at_row_ = at_col_ = 0;
        requesting_ = false;
    }
    const bool redraw_all = !valid_;
    const bool short_view = ShortView();
    if (!redraw_all && !short_view) ScrollToMatch(vm, out);
    const int first = view_top_;
    const int last = short_view ? view_top_ + rows_ - 1 : video::kRows - 1;
    for (int row = first; row <= last; ++row) {
        for (int col = 0; col < video::kCols; ++col) {
            if (short_view && MarkAt(row - view_top_, col)) continue;
            const Shown want = Want(vm, row, col);
            Shown& shown = shown_[row * video::kCols + col];
            if (!redraw_all && shown == want) continue;
            AppendCursorVisible(false, out);
            AppendMove(row - view_top_, col, out);
            const int key = want.attr | (want.underline ? 0x100 : 0);
            if (key != sgr_attr_) {
                AppendSgr(want.attr, want.underline, out);
                sgr_attr_ = key;
            }
            AppendGlyph(want.ch, out);
            shown = want;
            // With auto-wrap off the cursor stays in the last column; and some
            // terminals draw the control-code symbols two cells wide.
            if (col == video::kCols - 1 || (options_.utf8 && Cp437AmbiguousWidth(want.ch))) {
                at_row_ = at_col_ = -1;
            } else {
                ++at_col_;
            }
        }
    }
    if (redraw_all && short_view) AppendMark(out);
    valid_ = true;

    const bool visible = vm.DisplayOn() && !vm.CursorHidden() && vm.CursorRow() >= first &&
                         vm.CursorRow() <= last && vm.CursorCol() < video::kCols;
    if (visible) {
        // DECSCUSR 1 and 3 (blinking, as the PC's cursor blinks); the Linux
        // console has its own form (CSI ? 6 c full block, CSI ? 2 c underline)
        // and would print the "q" of the other.
        const bool block = BlockCursor(vm);
        const int style = options_.linux_console ? (block ? 6 : 2) : (block ? 1 : 3);
        if (style != cursor_style_ && (options_.xterm_modes || options_.linux_console)) {
            out += options_.linux_console ? "\x1b[?" : "\x1b[";
            AppendInt(style, out);
            out += options_.linux_console ? "c" : " q";
            cursor_style_ = style;
        }
        AppendMove(vm.CursorRow() - view_top_, vm.CursorCol(), out);
    }
    AppendCursorVisible(visible, out);
    // A large update (a new screen) goes out as one synchronized update, so a
    // terminal that knows the mode shows it whole rather than half drawn; others
    // ignore the mode.
    if (out.size() > kSynchronizeAbove && !options_.linux_console && options_.xterm_modes)
        out = "\x1b[?2026h" + out + "\x1b[?2026l";
    return out;
}

}  // namespace vdr::platform
