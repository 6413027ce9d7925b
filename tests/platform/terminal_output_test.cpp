// The terminal writer, checked against a real terminal emulator (libvterm): what
// it sends must show exactly the characters, colours and cursor of video memory,
// and only changed cells may be sent.
#include "platform/terminal_output.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/cp437.h"
#include "support/vterm_grid.h"

namespace vdr::platform {
namespace {

using test::VtCell;
using test::VtColour;
using test::VtermGrid;
using video::Cell;
using video::kCols;
using video::kRows;
using video::VideoMemory;

// What the terminal must show for each PC colour: the ANSI palette index (the PC
// orders blue-green-red, ANSI red-green-blue) and the PC's own RGB values.
constexpr int kAnsiIndex[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
// The index bits are 1 blue, 2 green, 4 red and 8 bright. A set colour bit gives AA and bright
// adds 55 to all three channels, so 12 (bright red) is FF5555. Entry 6 breaks the pattern: its
// green is 55 instead of AA, which makes brown, not dark yellow.
constexpr std::uint32_t kRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// PC colour 1 is expected as RGB 0000AA in direct depth and as palette index 4 otherwise. Depths
// other than kDirect all take the palette branch, indexes 8 to 15 included, so this fits terminals
// with sixteen colours and not those with fewer. pc must be 0 to 15, since it indexes the tables
// unchecked.
VtColour Expected(int pc, ColourDepth depth) {
    if (depth == ColourDepth::kDirect) return {VtColour::kRgb, kRgb[pc]};
    return {VtColour::kIndexed, static_cast<std::uint32_t>(kAnsiIndex[pc])};
}

// Compares every cell of the terminal with video memory; returns the first
// mismatch as text, or "" when they agree.
std::string Mismatch(const VtermGrid& grid, const VideoMemory& vm, const OutputOptions& o) {
    // Only the 25 by 80 area is read, so a larger terminal passes whatever lies outside it; a test
    // that cares about the margin has to look there itself.
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const Cell want = vm.At(r, c);
            const VtCell got = grid.At(r, c);
            const bool blink = (want.attr & 0x80) != 0;
            // Attribute bit 7 has two readings, chosen by the options. Attribute 9E has background
            // bits 1: with kBlink the cell must blink on colour 1 (ANSI 4), with kBrightBackground
            // it must stand still on colour 9 (ANSI 12).
            const bool bright_bg = blink && o.blink == BlinkStyle::kBrightBackground;
            const int bg = ((want.attr >> 4) & 7) + (bright_bg ? 8 : 0);
            const char32_t glyph = Cp437ToUnicode(want.ch);
            std::string what;
            // Each check overwrites the one before, so a cell wrong in several ways is reported
            // under the last of them: blink before background, then foreground, then glyph.
            if (got.ch != glyph) what = "glyph";
            if (!(got.fg == Expected(want.attr & 0x0F, o.depth))) what = "foreground";
            if (!(got.bg == Expected(bg, o.depth))) what = "background";
            if (got.blink != (blink && !bright_bg)) what = "blink";
            if (!what.empty()) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "%s at %d,%d (ch %02X attr %02X)", what.c_str(), r,
                              c, want.ch, want.attr);
                // The return type is std::string, so the text is copied out before buf goes out of
                // scope.
                return buf;
            }
        }
    }
    return "";
}

// Every character and every attribute, in two different pairings.
void FillAll(VideoMemory& vm, int salt) {
    // The 2000 cells run through the 256 characters more than seven times. With salt 0 the
    // attribute equals the character code; with another salt it moves on by 37 each cell, and as
    // 37 is odd it still meets all 256 values before repeating. With salt 11, cell 1 holds
    // character 01 with attribute 30 hex (37 + 11 = 48).
    for (int i = 0; i < kRows * kCols; ++i)
        vm.Set(i / kCols, i % kCols,
               Cell{static_cast<std::uint8_t>(i % 256),
                    static_cast<std::uint8_t>((i * (salt ? 37 : 1) + salt) % 256)});
}

// The options are filled by position in the table below, so a change to the order of
// OutputOptions' fields has to be carried over there.
struct Variant {
    const char* name;
    OutputOptions options;
};
// Two colour depths crossed with two readings of the blink bit, so both branches of Expected and
// both of bright_bg in Mismatch are used.
const Variant kVariants[] = {
    {"ansi16", {true, ColourDepth::kAnsi16, BlinkStyle::kBlink, false}},
    {"direct", {true, ColourDepth::kDirect, BlinkStyle::kBlink, false}},
    {"ansi16 bright background",
     {true, ColourDepth::kAnsi16, BlinkStyle::kBrightBackground, false}},
    {"direct bright background",
     {true, ColourDepth::kDirect, BlinkStyle::kBrightBackground, false}},
};

// Writer and terminal are new for each combination, so the frame checked here is a first one, with
// no earlier picture to save bytes on. Incremental frames are covered by the random test that
// follows.
TEST(TerminalOutput, AllCharactersAndColoursShowExactly) {
    for (const Variant& v : kVariants) {
        for (int salt : {0, 11}) {
            SCOPED_TRACE(testing::Message() << v.name << " salt " << salt);
            VideoMemory vm;
            FillAll(vm, salt);
            TerminalOutput out(v.options);
            VtermGrid grid;
            grid.Write(TerminalOutput::EnterSequence());
            const std::string frame = out.Frame(vm);
            grid.Write(frame);
            EXPECT_EQ(Mismatch(grid, vm, v.options), "");
            // A whole screen goes out as one synchronized update.
            EXPECT_EQ(frame.rfind("\x1b[?2026h", 0), 0u);
            // The closing sequence is eight bytes long, hence the 8. The rfind with position 0
            // above can match only at the very start, so the two checks together pin both ends of
            // the frame.
            EXPECT_EQ(frame.substr(frame.size() - 8), "\x1b[?2026l");
        }
    }
}

TEST(TerminalOutput, RandomFramesKeepTheTerminalInStep) {
    // The fixed seed makes a failing frame number repeatable with the same build. The generator is
    // shared by the variants, so each gets different frames, and adding or reordering variants
    // changes what the later ones see.
    std::mt19937 rng(20261220);
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        VideoMemory vm;
        TerminalOutput out(v.options);
        VtermGrid grid;
        grid.Write(TerminalOutput::EnterSequence());
        for (int frame = 0; frame < 150; ++frame) {
            // From 0 to 59 cells; a frame with no change at all is among the possible ones.
            const int changes = static_cast<int>(rng() % 60);
            for (int i = 0; i < changes; ++i)
                vm.Set(static_cast<int>(rng() % kRows), static_cast<int>(rng() % kCols),
                       Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())});
            // The rectangle may reach past the screen, as with top 20 and bottom 29, and the line
            // count may be 0. Whatever video memory makes of that, the terminal must end up
            // showing the same.
            if (rng() % 5 == 0) {
                const int top = static_cast<int>(rng() % kRows),
                          left = static_cast<int>(rng() % kCols);
                vm.ScrollUp(top, left, top + static_cast<int>(rng() % 10),
                            left + static_cast<int>(rng() % 30), static_cast<int>(rng() % 4),
                            static_cast<std::uint8_t>(rng()));
            }
            if (rng() % 3 == 0)
                vm.SetCursorPosition(static_cast<int>(rng() % kRows),
                                     static_cast<int>(rng() % kCols));
            if (rng() % 4 == 0) {
                // The last two shapes hide the cursor and the first three show it, so visibility
                // goes back and forth between frames.
                const std::uint16_t shapes[] = {0x0607, 0x0407, 0x0107, 0x2F00, 0x0F00};
                vm.SetCursorShape(shapes[rng() % 5]);
            }
            grid.Write(out.Frame(vm));
            const std::string m = Mismatch(grid, vm, v.options);
            // ASSERT ends the test at the first bad frame: each frame builds on what the terminal
            // already shows, so later mismatches would only be echoes of this one.
            ASSERT_EQ(m, "") << "frame " << frame;
            ASSERT_EQ(grid.CursorVisible(), !vm.CursorHidden()) << "frame " << frame;
            // A hidden cursor may stand anywhere on the terminal, so its position is compared only
            // while it shows.
            if (!vm.CursorHidden()) {
                ASSERT_EQ(grid.CursorRow(), vm.CursorRow());
                ASSERT_EQ(grid.CursorCol(), vm.CursorCol());
            }
        }
    }
}

// Three properties are checked for a small change: few bytes are sent, no other cell is disturbed,
// and the cursor ends where video memory has it even though writing the cell moved it.
TEST(TerminalOutput, OneChangedCellSendsOnlyThatCell) {
    VideoMemory vm;
    FillAll(vm, 11);
    vm.SetCursorPosition(10, 10);
    TerminalOutput out;
    VtermGrid grid;
    grid.Write(TerminalOutput::EnterSequence());
    grid.Write(out.Frame(vm));
    EXPECT_EQ(out.Frame(vm), "");  // nothing changed: nothing sent

    // The first cell, one in the middle and the last. The last is the delicate one, because a
    // character written in the bottom right corner could make a terminal wrap and scroll. FillAll
    // put characters 00, E8 and CF there, so DB is a real change in all three.
    for (auto [row, col] : {std::pair{0, 0}, {12, 40}, {24, 79}}) {
        SCOPED_TRACE(testing::Message() << row << "," << col);
        VtCell before[kRows][kCols];
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) before[r][c] = grid.At(r, c);
        vm.Set(row, col, Cell{0xDB, 0x4E});
        const std::string bytes = out.Frame(vm);
        // The limit leaves room for cursor moves, colours and one character in UTF-8, but not for
        // a row of 80 cells. Such a small update also goes out without the synchronized update's
        // brackets, which the next check confirms.
        EXPECT_LT(bytes.size(), 64u);
        EXPECT_EQ(bytes.find("2026"), std::string::npos);
        grid.Write(bytes);
        int differ = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                const VtCell now = grid.At(r, c);
                // The || gives 0 or 1, so a cell counts once however many of its properties
                // changed. A total of 1 therefore means one cell.
                differ += now.ch != before[r][c].ch || !(now.fg == before[r][c].fg) ||
                          !(now.bg == before[r][c].bg);
            }
        EXPECT_EQ(differ, 1);
        EXPECT_EQ(grid.At(row, col).ch, U'█');
        EXPECT_EQ(grid.CursorRow(), 10);  // the cursor goes back to its place
        EXPECT_EQ(grid.CursorCol(), 10);
    }
}

// A list of ten rows inside a framed window, scrolled by one row as a browse
// scrolls it: the terminal scrolls the band and gets only the rows that came in
// (and the highlight bar moved off and on), not the whole list.
TEST(TerminalOutput, AListScrolledByOneRowSendsAboutOneRow) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        VideoMemory vm;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) vm.Set(r, c, Cell{0x20, 0x1F});
        // These frame columns lie outside the area scrolled below, columns 4 to 76. They are alike
        // on all rows, so they still look right if the terminal moves whole rows.
        for (int r = 0; r < kRows; ++r) {
            vm.Set(r, 1, Cell{0xBA, 0x4F});
            vm.Set(r, 78, Cell{0xBA, 0x4F});
        }
        // Fills columns 4 to 76 of one row, 73 cells, with blanks after the text. The blanks
        // matter: they carry the bar's colour to the end of the row and wipe a longer text that
        // was there before.
        auto write_row = [&](int row, int record, std::uint8_t attr) {
            const std::string text =
                "record " + std::to_string(record) + " of the list, its columns";
            for (int c = 4; c < 77; ++c) {
                const std::size_t i = static_cast<std::size_t>(c - 4);
                vm.Set(row, c,
                       Cell{static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '), attr});
            }
        };
        for (int i = 0; i < 10; ++i) write_row(5 + i, 1 + i, i == 9 ? 0x71 : 0x1F);
        TerminalOutput out(v.options);
        VtermGrid grid;
        grid.Write(TerminalOutput::EnterSequence());
        grid.Write(out.Frame(vm));

        // Down in the last row: the bar comes off, the area scrolls up, the new
        // record is written in the last row with the bar on it.
        write_row(14, 10, 0x1F);
        // Rows 5 to 14 held records 1 to 10; after this rows 5 to 13 hold 2 to 10 and row 14 is
        // blank. The bar had to come off first, or it would have moved up to row 13 with record
        // 10.
        vm.ScrollUp(5, 4, 14, 76, 1, 0x1F);
        write_row(14, 11, 0x71);
        std::string bytes = out.Frame(vm);
        grid.Write(bytes);
        EXPECT_EQ(Mismatch(grid, vm, v.options), "");
        // Written out cell by cell, ten rows of 73 cells would take 730 bytes before any colours,
        // so sending the whole list again that way breaks this limit.
        EXPECT_LT(bytes.size(), 300u);

        // Up in the first row after moving the bar there: the area scrolls down.
        write_row(14, 11, 0x1F);
        write_row(5, 2, 0x71);
        // The bar's move is sent as a frame of its own, so the bytes measured below belong only to
        // the scroll down, which turns records 2 to 11 into 1 to 10.
        grid.Write(out.Frame(vm));
        write_row(5, 2, 0x1F);
        vm.ScrollDown(5, 4, 14, 76, 1, 0x1F);
        write_row(5, 1, 0x71);
        bytes = out.Frame(vm);
        grid.Write(bytes);
        EXPECT_EQ(Mismatch(grid, vm, v.options), "");
        EXPECT_LT(bytes.size(), 300u);
    }
}

TEST(TerminalOutput, SmallTerminalShowsTheEnlargeRequestThenTheScreen) {
    VideoMemory vm;
    FillAll(vm, 0);
    TerminalOutput out;
    VtermGrid grid;
    grid.Write(TerminalOutput::EnterSequence());
    grid.Write(out.Frame(vm));

    // Terminal and writer are told of the new size separately; the writer learns it only through
    // its own Resize, and the two must agree for the bytes to fit.
    grid.Resize(20, 60);
    out.Resize(20, 60);
    grid.Write(out.Frame(vm));
    const std::string request = TerminalOutput::EnlargeRequest(20, 60);
    const std::string quit = TerminalOutput::kQuitHint;
    EXPECT_EQ(grid.RowText(0), request + std::string(60 - request.size(), ' '));
    EXPECT_EQ(grid.RowText(1), quit + std::string(60 - quit.size(), ' '));
    for (int r = 2; r < 20; ++r) EXPECT_EQ(grid.RowText(r), std::string(60, ' ')) << r;
    EXPECT_FALSE(grid.CursorVisible());
    // Nothing is sent for this change yet, but it must not be lost: the comparison after the
    // terminal has grown again reads this x from video memory.
    vm.Set(5, 5, Cell{'x', 0x07});
    EXPECT_EQ(out.Frame(vm), "");  // still too small: nothing more is drawn

    grid.Resize(25, 80);
    out.Resize(25, 80);
    grid.Write(out.Frame(vm));
    EXPECT_EQ(Mismatch(grid, vm, out.Options()), "");

    // A terminal narrower than the request: its words wrap, or a shorter form
    // says what is needed; each line is whole words.
    struct Case {
        // lines needs at least as many entries as rows, because the loop below takes one for each
        // terminal row.
        int rows, cols;
        std::vector<std::string> lines;
    } cases[] = {
        {4,
         20,
         {"Please enlarge the", "terminal to 80 x 25.", "Press Esc three", "times to quit."}},
        {2, 20, {"Enlarge to 80 x 25.", "Esc Esc Esc quits."}},
        {1, 20, {"Enlarge to 80 x 25"}},
        {2, 8, {"Enlarge:", "80x25"}},
        {1, 4, {"80x2"}},
    };
    for (const Case& c : cases) {
        TerminalOutput narrow;
        VtermGrid tiny(c.rows, c.cols);
        narrow.Resize(c.rows, c.cols);
        tiny.Write(narrow.Frame(vm));
        for (int r = 0; r < c.rows; ++r) {
            std::string want = c.lines[static_cast<std::size_t>(r)];
            // RowText includes trailing blanks, so the expected line is padded to the full width.
            // In the four-column case even the shortest form, 80x25, does not fit, and its first
            // four characters are expected.
            want.resize(static_cast<std::size_t>(c.cols), ' ');
            EXPECT_EQ(tiny.RowText(r), want) << c.cols << " x " << c.rows << " row " << r;
        }
    }
}

// A display whose rows say which they are ("row 01" ... "row 25"), framed on
// row 25 as the program's screens are.
VideoMemory NumberedRows() {
    VideoMemory vm;
    for (int r = 0; r < kRows; ++r) {
        char text[16];
        std::snprintf(text, sizeof text, "row %02d", r + 1);
        for (int c = 0; c < kCols; ++c)
            vm.Set(r, c, Cell{static_cast<std::uint8_t>(c < 6 ? text[c] : ' '), 0x07});
    }
    // This replaces the text "row 25", leaving a last row that is nothing but a frame line. That
    // is what lets the row be hidden when no cursor stands on it.
    for (int c = 0; c < kCols; ++c) vm.Set(kRows - 1, c, Cell{0xCD, 0x07});
    return vm;
}

// One row of the display has to be hidden, and the steps change in turn what decides which: the
// cursor, text on the last row, and a request to see the hidden edge. The steps share one writer
// and one terminal, so each also tests the change from the view before it.
TEST(TerminalOutput, TwentyFourRowsShowTheRowsTheCursorNeedsWithAMark) {
    for (const int cols : {80, 100}) {
        SCOPED_TRACE(cols);
        VideoMemory vm = NumberedRows();
        TerminalOutput out;
        out.Resize(24, cols);
        ASSERT_FALSE(out.TooSmall());
        VtermGrid grid(24, cols);
        grid.Write(TerminalOutput::EnterSequence());
        // With 80 columns there is no spare room and the mark covers the display's last column,
        // 79. A wider terminal has it just to the right of the display, in column 80.
        const int mark_col = cols > 80 ? 80 : 79;
        // first_row counts from 1, like the texts: with 2, terminal row 0 must say "row 02" and
        // terminal row 23 would be row 25, which is skipped because it has no number.
        auto shows = [&](int first_row, const char32_t mark, int mark_row) {
            for (int r = 0; r < 24; ++r) {
                char text[16];
                std::snprintf(text, sizeof text, "row %02d", first_row + r);
                if (first_row + r == 25) continue;  // the frame
                EXPECT_EQ(grid.RowText(r).substr(0, 6), text) << r;
            }
            EXPECT_EQ(grid.At(mark_row, mark_col).ch, mark);
        };
        // Rows 1-24, the mark at the bottom edge; row 25 (its frame) is hidden.
        grid.Write(out.Frame(vm));
        shows(1, U'\u25BC', 23);
        // ViewTop counts from 0, so 0 goes with first row 1 in shows.
        EXPECT_EQ(out.ViewTop(), 0);

        // The cursor on row 25: rows 2-25, the mark at the top; the cursor shows
        // on the terminal's last row.
        vm.SetCursorPosition(24, 10);
        vm.SetCursorShape(0x0607);
        grid.Write(out.Frame(vm));
        shows(2, U'\u25B2', 0);
        // Display row 24 less a view top of 1 gives terminal row 23.
        EXPECT_EQ(grid.CursorRow(), 23);
        EXPECT_EQ(grid.CursorCol(), 10);
        EXPECT_TRUE(grid.CursorVisible());
        // Only what changes is sent in the new view.
        vm.Set(12, 40, Cell{'x', 0x07});
        EXPECT_LT(out.Frame(vm).size(), 60u);

        // Cursor hidden again: rows 1-24; text on row 25 (not a frame) shows it.
        vm.SetCursorShape(0x2000);
        // The cursor is still on row 25, but once hidden it no longer holds the view there.
        grid.Write(out.Frame(vm));
        shows(1, U'\u25BC', 23);
        // With row 1 a frame as on the program's screens, text on row 25 (not only
        // its frame) shows that row.
        const VideoMemory numbered = vm;
        // With a frame on row 1 and text on row 25, the top row is the one that can be spared. The
        // view moves down by one, and display row 24 appears on terminal row 23.
        for (int c = 0; c < kCols; ++c) vm.Set(0, c, Cell{0xCD, 0x07});
        vm.Set(24, 20, Cell{'!', 0x07});
        grid.Write(out.Frame(vm));
        EXPECT_EQ(grid.At(23, 20).ch, U'!');
        // The numbered rows come back because shows reads "row 01" again after the click has been
        // undone.
        vm = numbered;

        // A click on the mark shows the hidden edge until the next key.
        grid.Write(out.Frame(vm));
        // This only sets the wish; the next Frame draws it. Video memory has not changed and the
        // cursor is hidden, so ViewTop can be 1 here only because of this call. KeepViewAuto gives
        // the choice back to the contents.
        out.ShowHiddenEdge();
        grid.Write(out.Frame(vm));
        EXPECT_EQ(out.ViewTop(), 1);
        EXPECT_EQ(grid.At(23, 5).ch, U'\u2550');  // row 25's frame
        out.KeepViewAuto();
        grid.Write(out.Frame(vm));
        shows(1, U'\u25BC', 23);

        // 25 rows again: the whole display, no mark.
        grid.Resize(25, cols);
        out.Resize(25, cols);
        grid.Write(out.Frame(vm));
        EXPECT_EQ(Mismatch(grid, vm, out.Options()), "");
    }
}

TEST(TerminalOutput, LargerTerminalShowsTheScreenTopLeftAndClearsTheRest) {
    VtermGrid grid(30, 100);
    grid.Write(std::string(30 * 100, '#'));
    VideoMemory vm;
    FillAll(vm, 11);
    TerminalOutput out;
    out.Resize(30, 100);
    grid.Write(TerminalOutput::EnterSequence());
    grid.Write(out.Frame(vm));
    EXPECT_EQ(Mismatch(grid, vm, out.Options()), "");
    // The margin is columns 80 to 99 beside the display and whole rows below it: 25 times 20 plus
    // 5 times 100, 1000 cells.
    for (int r = 0; r < 30; ++r)
        for (int c = r < kRows ? kCols : 0; c < 100; ++c)
            ASSERT_EQ(grid.At(r, c).ch, U' ') << r << "," << c;
}

TEST(TerminalOutput, CursorShapeAndVisibility) {
    struct Case {
        std::uint16_t shape;
        int mode;
        bool visible;
        int vterm_shape;  // 1 block, 2 underline
    };
    // The high byte is the cursor's first scan line and the low byte its last. In colour mode 0607
    // is a thin line at the foot of the cell, while 0407 covers half of it and becomes a block.
    // 2F00 has the bit that turns the cursor off, and 0F00 starts below its end. The monochrome
    // cell is taller, so there 0B0D is the thin line.
    const Case cases[] = {
        {0x0607, video::kModeColour, true, 2},  // overwrite
        {0x0407, video::kModeColour, true, 1},  // insert
        {0x0107, video::kModeColour, true, 1},  // numeric only
        {0x0B0D, video::kModeMono, true, 2},    {0x050D, video::kModeMono, true, 1},
        {0x2F00, video::kModeColour, false, 0}, {0x0F00, video::kModeColour, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.shape);
        VideoMemory vm;
        vm.SetMode(c.mode);
        vm.SetCursorPosition(7, 33);
        vm.SetCursorShape(c.shape);
        TerminalOutput out;
        VtermGrid grid;
        grid.Write(TerminalOutput::EnterSequence());
        grid.Write(out.Frame(vm));
        EXPECT_EQ(grid.CursorVisible(), c.visible);
        // A vterm_shape of 0 in the hidden cases is only a filler and is not compared.
        if (c.visible) {
            EXPECT_EQ(grid.CursorShape(), c.vterm_shape);
            EXPECT_TRUE(grid.CursorBlink());
            EXPECT_EQ(grid.CursorRow(), 7);
            EXPECT_EQ(grid.CursorCol(), 33);
        }
    }
    // A cursor parked below the display is not shown.
    VideoMemory vm;
    // Rows count from 0, so 25 is the first one below the display.
    vm.SetCursorPosition(25, 0);
    TerminalOutput out;
    VtermGrid grid;
    grid.Write(out.Frame(vm));
    EXPECT_FALSE(grid.CursorVisible());
}

TEST(TerminalOutput, BlankedDisplayShowsBlackAndComesBack) {
    VideoMemory vm;
    FillAll(vm, 11);
    vm.SetCursorShape(0x0607);
    TerminalOutput out;
    VtermGrid grid;
    grid.Write(out.Frame(vm));
    // Nothing fills video memory again after this. The last comparison therefore holds only if the
    // writer sends the whole picture anew when the display comes back on, although no cell was set
    // in between.
    vm.SetDisplayOn(false);
    grid.Write(out.Frame(vm));
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const VtCell cell = grid.At(r, c);
            ASSERT_EQ(cell.ch, U' ');
            ASSERT_EQ(cell.bg, Expected(0, ColourDepth::kAnsi16));
        }
    EXPECT_FALSE(grid.CursorVisible());
    vm.SetDisplayOn(true);
    grid.Write(out.Frame(vm));
    EXPECT_EQ(Mismatch(grid, vm, out.Options()), "");
    EXPECT_TRUE(grid.CursorVisible());
}

TEST(TerminalOutput, MonochromeShowsNormalBrightUnderlineReverseAndInvisible) {
    struct Case {
        std::uint8_t attr;
        int fg, bg;  // ANSI indexes
        bool underline;
    };
    // Monochrome attributes are not colour pairs. Low bits 001 mean underline, 08 means bright, 70
    // is reverse and 00 hides the character by drawing black on black. Attribute 1E shows that
    // other background bits have no effect: it is bright on black, not yellow on blue. Mismatch
    // would read these as colours, so the cells are checked by hand.
    const Case cases[] = {
        {0x07, 7, 0, false}, {0x0F, 15, 0, false}, {0x01, 7, 0, true},   {0x09, 15, 0, true},
        {0x70, 0, 7, false}, {0x00, 0, 0, false},  {0x1E, 15, 0, false},
    };
    VideoMemory vm;
    // The mode is set before the cells, since setting it clears the screen.
    vm.SetMode(video::kModeMono);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        vm.Set(0, i, Cell{'A', cases[i].attr});
    TerminalOutput out;
    VtermGrid grid;
    grid.Write(out.Frame(vm));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(testing::Message() << std::hex << int{cases[i].attr});
        const VtCell cell = grid.At(0, i);
        EXPECT_EQ(cell.fg.value, static_cast<std::uint32_t>(cases[i].fg));
        EXPECT_EQ(cell.bg.value, static_cast<std::uint32_t>(cases[i].bg));
        EXPECT_EQ(cell.underline, cases[i].underline);
    }
}

TEST(TerminalOutput, AsciiFallbackSendsOnlyAsciiWithLinesAndCorners) {
    VideoMemory vm;
    const std::string box =
        "\xDA\xC4\xC2\xBF\xB3\xC3\xC5\xB4\xC0\xC1\xD9\xC9\xCD\xBB\xBA\xC8\xBC\xDB\x82";
    for (std::size_t i = 0; i < box.size(); ++i)
        vm.Set(0, static_cast<int>(i), Cell{static_cast<std::uint8_t>(box[i]), 0x07});
    // This brings all 256 characters into the frame, so the check for plain ASCII covers the full
    // set. It also writes over row 0, which is why the box has to be put there afterwards.
    FillAll(vm, 0);
    for (std::size_t i = 0; i < box.size(); ++i)
        vm.Set(0, static_cast<int>(i), Cell{static_cast<std::uint8_t>(box[i]), 0x07});
    OutputOptions o;
    o.utf8 = false;
    TerminalOutput out(o);
    const std::string bytes = out.Frame(vm);
    // The loop variable is unsigned on purpose: as a signed char, a byte of 80 hex or more would
    // be negative and pass the test.
    for (unsigned char b : bytes) ASSERT_LT(b, 0x80);
    VtermGrid grid;
    grid.Write(bytes);
    // Corners and junctions become +, single and double horizontals - and =, both verticals |, the
    // full block # and the accented 82 a plain e.
    EXPECT_EQ(grid.RowText(0).substr(0, box.size()), "+-++|+++++++=+|++#e");
}

TEST(TerminalOutput, LinuxConsoleBrightensWithBoldAndBlink) {
    VideoMemory vm;
    vm.Set(0, 0, Cell{'A', 0x9E});  // yellow on bright blue (blink bit)
    OutputOptions o;
    o.linux_console = true;
    o.blink = BlinkStyle::kBrightBackground;
    TerminalOutput out(o);
    VtermGrid grid;
    const std::string bytes = out.Frame(vm);
    grid.Write(bytes);
    const VtCell cell = grid.At(0, 0);
    // Foreground 14 is 6 plus bright: 6 is ANSI 3 and bold supplies the brightness. Background 9
    // is 1 plus bright: 1 is ANSI 4 and blink supplies it. So the indexes below stay under 8,
    // where a 16-colour terminal would get 11 and 12.
    EXPECT_TRUE(cell.bold);
    EXPECT_TRUE(cell.blink);
    EXPECT_EQ(cell.fg.value, 3u);
    EXPECT_EQ(cell.bg.value, 4u);
    // The console's own cursor shapes: it would print the "q" of DECSCUSR.
    EXPECT_NE(bytes.find("\x1b[?2c"), std::string::npos);
    EXPECT_EQ(bytes.find(" q"), std::string::npos);
    // No cell changes here, so the new shape alone must cause output.
    vm.SetCursorShape(0x0407);
    EXPECT_NE(out.Frame(vm).find("\x1b[?6c"), std::string::npos);
    EXPECT_EQ(TerminalOutput::LeaveSequence(true).find(" q"), std::string::npos);
}

TEST(TerminalOutput, EnterAndLeaveSequences) {
    VtermGrid grid;
    // The cursor is hidden and given another shape beforehand, so the visible cursor after leaving
    // must come from the leave sequence itself and not from a state the terminal already had.
    grid.Write("\x1b[?25l\x1b[3 q");
    grid.Write(TerminalOutput::EnterSequence());
    EXPECT_TRUE(grid.AltScreen());
    EXPECT_FALSE(grid.CursorVisible());
    grid.Write(std::string(80, 'x'));  // auto-wrap off: the line does not wrap
    // With wrapping off, the y overwrites the last column of row 0. With it on, the y would open
    // row 1, which is expected to be blank.
    grid.Write("y");
    EXPECT_EQ(grid.RowText(1), std::string(80, ' '));
    grid.Write(TerminalOutput::LeaveSequence());
    EXPECT_FALSE(grid.AltScreen());
    EXPECT_TRUE(grid.CursorVisible());
    grid.Write(std::string(81, 'z'));  // auto-wrap back on
    EXPECT_EQ(grid.At(1, 0).ch, U'z');
}

TEST(TerminalOutput, OptionsFromTheEnvironment) {
    struct Case {
        const char *lang, *lc_all, *colorterm, *term, *blink;
        bool utf8;
        ColourDepth depth;
        BlinkStyle style;
        bool linux_console;
    };
    // An empty LC_ALL leaves the choice to LANG, while "C" overrides a UTF-8 LANG. On the linux
    // terminal COLORTERM does not raise the depth. An empty VDR_BLINK takes the terminal's
    // default, bright backgrounds on linux and blinking on xterm, and "bright" or "blink"
    // overrides it.
    const Case cases[] = {
        {"en_US.UTF-8", "", "", "xterm-256color", "", true, ColourDepth::kAnsi16,
         BlinkStyle::kBlink, false},
        {"de_DE.utf8", "", "truecolor", "xterm", "", true, ColourDepth::kDirect, BlinkStyle::kBlink,
         false},
        {"C", "", "24bit", "xterm", "bright", false, ColourDepth::kDirect,
         BlinkStyle::kBrightBackground, false},
        {"en_US.UTF-8", "C", "", "xterm", "", false, ColourDepth::kAnsi16, BlinkStyle::kBlink,
         false},
        {"en_US.UTF-8", "", "truecolor", "linux", "", true, ColourDepth::kAnsi16,
         BlinkStyle::kBrightBackground, true},
        {"en_US.UTF-8", "", "", "linux", "blink", true, ColourDepth::kAnsi16, BlinkStyle::kBlink,
         true},
    };
    const char* names[] = {"LANG", "LC_ALL", "LC_CTYPE", "COLORTERM", "TERM", "VDR_BLINK"};
    std::string saved[6];
    bool had[6];
    for (int i = 0; i < 6; ++i) {
        // Whether a variable was set is kept apart from its value, because unset and empty must be
        // restored differently. The value is copied at once, as the pointer from getenv may not
        // outlive the setenv calls below.
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        if (v) saved[i] = v;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lang << " " << c.lc_all << " " << c.colorterm << " "
                                        << c.term << " " << c.blink);
        setenv("LANG", c.lang, 1);
        setenv("LC_ALL", c.lc_all, 1);
        // A value inherited from the caller's shell would rank above LANG and upset the cases that
        // rely on LANG.
        unsetenv("LC_CTYPE");
        setenv("COLORTERM", c.colorterm, 1);
        setenv("TERM", c.term, 1);
        setenv("VDR_BLINK", c.blink, 1);
        const OutputOptions o = OutputOptionsFromEnvironment();
        // These are EXPECT and not ASSERT, so a failure does not leave the test before the
        // environment is restored.
        EXPECT_EQ(o.utf8, c.utf8);
        EXPECT_EQ(o.depth, c.depth);
        EXPECT_EQ(o.blink, c.style);
        EXPECT_EQ(o.linux_console, c.linux_console);
    }
    // The environment belongs to the whole process, so tests that run later would otherwise see
    // the last case's values.
    for (int i = 0; i < 6; ++i) {
        if (had[i]) {
            setenv(names[i], saved[i].c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
}

}  // namespace
}  // namespace vdr::platform
