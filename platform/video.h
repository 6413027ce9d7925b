// "Video memory": the 25 x 80 text display of the PC as the engines see it.
//
// Each cell is a character byte (code page 437) and an attribute byte
// (background in bits 4-6, foreground in bits 0-3, blink in bit 7). The cursor
// has a position and a shape given as the BIOS gives it (start and end scan
// lines; start 0x2F or 0x0F with end 0 hides it). The back ends draw whatever is
// here; nothing is drawn anywhere else.
//
// Invariants: every write stays inside the 25 x 80 cells; `generation` grows on
// every change, so a back end can tell cheaply whether anything changed.
#pragma once

#include <array>
#include <cstdint>

namespace vdr::video {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
    std::uint8_t ch = 0x20;
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

// Video modes the layer can stand for: 3 colour text (the default), 2 the
// black-and-white text mode of a colour card, 7 the monochrome adapter.
constexpr int kModeColour = 3;
constexpr int kModeBlackWhite = 2;
constexpr int kModeMono = 7;

class VideoMemory {
  public:
    // Cells, row and column from 0.
    Cell& At(int row, int col) { return cells_[row * kCols + col]; }
    const Cell& At(int row, int col) const { return cells_[row * kCols + col]; }
    void Set(int row, int col, Cell c);
    const std::array<Cell, kRows * kCols>& Cells() const { return cells_; }

    // Cursor position, BIOS style: row and column from 0.
    int CursorRow() const { return cursor_row_; }
    int CursorCol() const { return cursor_col_; }
    void SetCursorPosition(int row, int col);
    // Cursor shape, BIOS function 01h: start scan line in the high byte, end in the low.
    std::uint16_t CursorShape() const { return cursor_shape_; }
    void SetCursorShape(std::uint16_t shape);
    bool CursorHidden() const;

    int Border() const { return border_; }
    void SetBorder(int colour);
    int Mode() const { return mode_; }
    void SetMode(int mode);

    // BIOS function 06h (up) and 07h (down): scroll the rectangle (0-based,
    // inclusive corners, clipped to the display) by `lines`; 0 lines or more than
    // its height clears it. Vacated lines are blanks in `attr`.
    void ScrollUp(int top, int left, int bottom, int right, int lines, std::uint8_t attr);
    void ScrollDown(int top, int left, int bottom, int right, int lines, std::uint8_t attr);

    // The display switched off by the idle blanking: the back end shows black.
    bool DisplayOn() const { return display_on_; }
    void SetDisplayOn(bool on);

    std::uint64_t Generation() const { return generation_; }

  private:
    void Touch() { ++generation_; }
    std::array<Cell, kRows * kCols> cells_{};
    int cursor_row_ = 0;
    int cursor_col_ = 0;
    std::uint16_t cursor_shape_ = 0x0607;
    int border_ = 0;
    int mode_ = kModeColour;
    bool display_on_ = true;
    std::uint64_t generation_ = 0;
};

// The display of the PC installed now (platform/pc_state.h).
VideoMemory& Screen();
// The video mode a value of the VDR_VIDEO_MODE setting selects: "2" black and
// white, "7" monochrome; anything else (or none) colour.
int ModeFromSetting(const char* value);

}  // namespace vdr::video
