// The terminal writer: turns video memory into the bytes an xterm-compatible
// terminal needs to show it.
//
// It keeps a copy of what the terminal shows and sends only the cells that
// differ (after scrolling a band of lines that moved as a whole), a colour change only where the
// colour changes, and the cursor's place, shape (DECSCUSR) and visibility only when they change.
// CP437 bytes go out as their Unicode glyphs in UTF-8, or as ASCII stand-ins where the terminal's
// locale is not UTF-8. Colours are the 16 PC colours: SGR 30-37/90-97 and 40-47
// (ANSI orders red-green-blue where the PC orders blue-green-red), or the exact
// PC palette in direct colour. The blink bit blinks (SGR 5) or, by setting,
// brightens the background.
//
// Invariants: the 80 x 25 screen sits at the terminal's top left; a terminal of
// 24 rows shows 24 of its rows (1-24, or 2-25 while the cursor or what is on row
// 25 needs it) with a one-cell mark at the edge that is hidden; a terminal
// smaller than that shows only a request to enlarge it; auto-wrap is off
// while the program runs (see EnterSequence), so writing the bottom-right cell
// never scrolls; after any output whose effect on the cursor is uncertain the
// next cell is positioned explicitly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video.h"

namespace vdr::platform {

enum class ColourDepth {
    kNone,    // no colour (NO_COLOR, or a terminal without): bold, reverse, underline
    kAnsi8,   // 8 colours: bright foregrounds as bold, bright backgrounds as blink
    kAnsi16,  // the terminal's own 16 colours
    kDirect,  // 24-bit colour: the exact PC palette
};

enum class BlinkStyle {
    kBlink,             // the blink bit blinks (SGR 5)
    kBrightBackground,  // the blink bit selects the bright background colours
};

struct OutputOptions {
    bool utf8 = true;
    ColourDepth depth = ColourDepth::kAnsi16;
    BlinkStyle blink = BlinkStyle::kBlink;
    // The Linux console: bright colours as bold (SGR 1) and blink as the bright
    // background it shows for SGR 5.
    bool linux_console = false;
    // The terminal has xterm's alternate screen (else the screen is cleared on
    // entry and exit), its cursor shapes and its synchronized update.
    bool alternate_screen = true;
    bool xterm_modes = true;
    // Where the locale is not UTF-8: the terminal's line-drawing set (switch in,
    // switch out, and the character it draws for each CP437 byte, 0 for none);
    // without it lines and corners are ASCII stand-ins.
    std::string line_on = {};
    std::string line_off = {};
    std::array<char, 256> line_chars{};
};

struct TerminalCaps;

// The options for the terminal the environment describes: the terminal's
// abilities (terminfo, see terminal_caps.h; TERM=linux is the Linux console),
// COLORTERM (truecolor or 24bit for direct colour), NO_COLOR (set and not
// empty: no colour at all), LC_ALL, LC_CTYPE and LANG (UTF-8 or not), and
// VDR_BLINK ("blink" or "bright") to choose what the blink bit does.
OutputOptions OutputOptionsFor(const TerminalCaps& caps);
OutputOptions OutputOptionsFromEnvironment();

// The PC's 16 colours as 0xRRGGBB.
extern const std::array<std::uint32_t, 16> kPcPalette;

class TerminalOutput {
  public:
    explicit TerminalOutput(OutputOptions options = {});

    // The terminal's size in rows and columns (0 for unknown: taken as 80 x 25).
    void Resize(int rows, int cols);
    // Forgets what the terminal shows: the next Frame draws everything again (after
    // a suspend, or when something else may have written to the terminal).
    void Invalidate();
    // The bytes that bring the terminal up to date with `vm`.
    std::string Frame(const video::VideoMemory& vm);

    const OutputOptions& Options() const { return options_; }
    bool TooSmall() const { return rows_ < video::kRows - 1 || cols_ < video::kCols; }
    // A terminal one row short: it shows 24 of the display's rows.
    bool ShortView() const { return rows_ == video::kRows - 1 && cols_ >= video::kCols; }
    // The display row (0-based) on the terminal's first row: 0, or 1 while the
    // view shows rows 2-25.
    int ViewTop() const { return view_top_; }
    // Whether the terminal cell (0-based) holds the mark of the hidden edge.
    bool MarkAt(int row, int col) const;
    // The user asks for the hidden edge (a click on the mark): it shows until the
    // next key (KeepViewAuto) or until the view's own rule changes.
    void ShowHiddenEdge() { flipped_ = !flipped_; }
    void KeepViewAuto() { flipped_ = false; }

    // Alternate screen on, auto-wrap off, cursor hidden, screen cleared.
    static std::string EnterSequence(bool alternate_screen = true);
    // Colours reset, cursor shape to the terminal's default and shown, auto-wrap
    // on, alternate screen off (with the Linux console's own cursor sequence).
    static std::string LeaveSequence(bool linux_console = false);
    // The same for the terminal these options describe.
    static std::string EnterSequence(const OutputOptions& options);
    static std::string LeaveSequence(const OutputOptions& options);
    // The request shown while the terminal is too small, as one line, and as the
    // lines it is shown in on a terminal of that size: word-wrapped, or a shorter
    // form when it does not fit (never cut in the middle of a word, except the
    // shortest form on a terminal narrower than it).
    static std::string EnlargeRequest(int rows, int cols);
    // What the request adds about quitting.
    static constexpr const char* kQuitHint = "Press Esc three times to quit.";
    static std::vector<std::string> EnlargeRequestLines(int rows, int cols);

  private:
    struct Shown {
        std::uint8_t ch = 0;
        std::uint8_t attr = 0;  // after the monochrome mapping
        bool underline = false;
        bool stale = false;  // a line the terminal scrolled in: its colour is unknown
        bool operator==(const Shown&) const = default;
    };
    Shown Want(const video::VideoMemory& vm, int row, int col) const;
    // Lines that video memory shows moved up or down by a few rows go to their new
    // place by scrolling a region of the terminal, so that only the lines scrolled
    // in are sent cell by cell.
    void ScrollToMatch(const video::VideoMemory& vm, std::string& out);
    void AppendGlyph(std::uint8_t ch, std::string& out);
    void AppendSgr(std::uint8_t attr, bool underline, std::string& out) const;
    void AppendMove(int row, int col, std::string& out);
    void AppendCursorVisible(bool visible, std::string& out);
    void AppendLineSet(bool on, std::string& out);
    // The view's own rule: rows 2-25 while the visible cursor is on row 25, or
    // row 25 holds text (not only a frame) and row 1 does not.
    int AutoViewTop(const video::VideoMemory& vm) const;
    // The mark's place on the terminal (0-based row and column).
    int MarkRow() const { return view_top_ == 0 ? rows_ - 1 : 0; }
    int MarkCol() const { return cols_ > video::kCols ? video::kCols : video::kCols - 1; }
    void AppendMark(std::string& out);

    OutputOptions options_;
    int rows_ = video::kRows;
    int cols_ = video::kCols;
    bool valid_ = false;       // shown_ holds what the terminal shows
    bool requesting_ = false;  // the enlarge request is on the terminal
    std::array<Shown, video::kRows * video::kCols> shown_{};
    int sgr_attr_ = -1;  // the colour the terminal writes in (-1 unknown)
    bool sgr_underline_ = false;
    int at_row_ = -1;  // where the terminal's cursor is (-1 unknown)
    int at_col_ = -1;
    int cursor_visible_ = -1;  // -1 unknown, 0 hidden, 1 shown
    int cursor_style_ = -1;    // the DECSCUSR number last sent
    bool line_set_ = false;    // the terminal draws in its line-drawing set
    int view_top_ = 0;         // see ViewTop
    bool flipped_ = false;     // the user asked for the hidden edge
    int auto_top_ = 0;         // the rule's answer when the user asked
};

}  // namespace vdr::platform
