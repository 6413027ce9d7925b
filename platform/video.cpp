// Video memory: the cells, cursor, border and mode of the one text display, and
// the BIOS scroll service (interrupt 10h functions 06h and 07h).
//
// Invariants: nothing is written outside the 25 x 80 cells (rectangles are
// clipped, single writes out of range are dropped); every change that a back end
// must show advances the generation; the video mode is always 2, 3 or 7.
#include "platform/video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/pc_state.h"

namespace vdr::video {
namespace {

bool Inside(int row, int col) {
    return row >= 0 && row < kRows && col >= 0 && col < kCols;
}

bool KnownMode(int mode) {
    return mode == kModeColour || mode == kModeBlackWhite || mode == kModeMono;
}

// The BIOS default cursor of a mode: two lines at the bottom of the character
// cell (8 scan lines on a colour card, 14 on the monochrome adapter).
std::uint16_t DefaultShape(int mode) {
    return mode == kModeMono ? 0x0B0C : 0x0607;
}

}  // namespace

void VideoMemory::Set(int row, int col, Cell c) {
    if (!Inside(row, col)) return;
    Cell& cell = cells_[row * kCols + col];
    if (cell == c) return;
    cell = c;
    Touch();
}

void VideoMemory::SetCursorPosition(int row, int col) {
    // The BIOS takes any byte values; a position off the display (row 25 is the
    // classic way to park the cursor) simply shows no cursor.
    row = std::clamp(row, 0, 255);
    col = std::clamp(col, 0, 255);
    if (row == cursor_row_ && col == cursor_col_) return;
    cursor_row_ = row;
    cursor_col_ = col;
    Touch();
}

void VideoMemory::SetCursorShape(std::uint16_t shape) {
    if (shape == cursor_shape_) return;
    cursor_shape_ = shape;
    Touch();
}

bool VideoMemory::CursorHidden() const {
    const int start = cursor_shape_ >> 8;
    const int end = cursor_shape_ & 0xFF;
    // Bit 5 of the start line switches the cursor off (0x2F00); a start line
    // below the end line draws nothing on an EGA or VGA (0x0F00).
    return (start & 0x20) != 0 || (start & 0x1F) > (end & 0x1F);
}

void VideoMemory::SetBorder(int colour) {
    colour &= 0x0F;
    if (colour == border_) return;
    border_ = colour;
    Touch();
}

void VideoMemory::SetMode(int mode) {
    if (!KnownMode(mode)) return;
    // Setting a mode clears the display and resets the cursor, as BIOS function
    // 00h does, even when the mode does not change.
    mode_ = mode;
    cells_.fill(Cell{});
    cursor_row_ = 0;
    cursor_col_ = 0;
    cursor_shape_ = DefaultShape(mode);
    Touch();
}

void VideoMemory::SetDisplayOn(bool on) {
    if (on == display_on_) return;
    display_on_ = on;
    Touch();
}

namespace {

struct Rect {
    int top, left, bottom, right;
    bool Empty() const { return top > bottom || left > right; }
};

Rect Clip(int top, int left, int bottom, int right) {
    return Rect{std::max(top, 0), std::max(left, 0), std::min(bottom, kRows - 1),
                std::min(right, kCols - 1)};
}

}  // namespace

void VideoMemory::ScrollUp(int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
    const Rect r = Clip(top, left, bottom, right);
    if (r.Empty()) return;
    const int height = r.bottom - r.top + 1;
    if (lines <= 0 || lines > height) lines = height;
    const Cell blank{0x20, attr};
    for (int row = r.top; row <= r.bottom; ++row) {
        const int from = row + lines;
        for (int col = r.left; col <= r.right; ++col)
            At(row, col) = from <= r.bottom ? At(from, col) : blank;
    }
    Touch();
}

void VideoMemory::ScrollDown(int top, int left, int bottom, int right, int lines,
                             std::uint8_t attr) {
    const Rect r = Clip(top, left, bottom, right);
    if (r.Empty()) return;
    const int height = r.bottom - r.top + 1;
    if (lines <= 0 || lines > height) lines = height;
    const Cell blank{0x20, attr};
    for (int row = r.bottom; row >= r.top; --row) {
        const int from = row - lines;
        for (int col = r.left; col <= r.right; ++col)
            At(row, col) = from >= r.top ? At(from, col) : blank;
    }
    Touch();
}

int ModeFromSetting(const char* value) {
    if (value == nullptr) return kModeColour;
    if (std::strcmp(value, "2") == 0) return kModeBlackWhite;
    if (std::strcmp(value, "7") == 0) return kModeMono;
    return kModeColour;
}

VideoMemory& Screen() {
    return platform::Pc().video;
}

}  // namespace vdr::video
