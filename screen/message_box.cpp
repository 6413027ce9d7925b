// The runtime's framed boxes: drawing, the shadow, the title and the saved area.
#include "screen/message_box.h"

#include <algorithm>
#include <string>

#include "screen/screen_state.h"

namespace vdr::screen {

MessageBoxStyle& MessageBoxStyleSetting() {
    return ScreenEngine().message_box;
}

// An odd spare cell goes to the left: left 10, width 20 and length 5 give 10 + 16 / 2 = 18, with 8
// cells before the text and 7 after. A text longer than the box starts at `left`.
int CentredColumn(int left, int width, int length) {
    return left + std::max(0, width + 1 - length) / 2;
}

namespace {

std::uint8_t ShadowColour(const MessageBoxStyle& style) {
    return MonoAdapter() || BlackWhiteMode() ? style.mono_shadow_colour : style.shadow_colour;
}

// `width` must be at least 1, since front() and back() need a non-empty string; the constructor's
// minimum of 2 ensures it.
void Row(int row, int left, int width, std::uint8_t first, std::uint8_t middle, std::uint8_t last,
         std::uint8_t colour) {
    std::string line(static_cast<std::size_t>(width), static_cast<char>(middle));
    line.front() = static_cast<char>(first);
    line.back() = static_cast<char>(last);
    WriteCells(line, row, left, width, colour, kUseColour);
}

}  // namespace

MessageBox::MessageBox(int top, int left, int height, int width, std::uint8_t colour,
                       std::string_view title)
    : top_(top),
      left_(left),
      height_(std::max(height, 2)),
      width_(std::max(width, 2)),
      colour_(colour) {
    const MessageBoxStyle& style = MessageBoxStyleSetting();
    // The shadow's row and column are saved too, so closing restores them.
    saved_ =
        SaveRect(top_, left_, height_ + (style.shadow ? 1 : 0), width_ + (style.shadow ? 1 : 0));
    const FrameChars& f = style.frame;
    Row(top_, left_, width_, f.top_left, f.horizontal, f.top_right, colour_);
    for (int r = top_ + 1; r < top_ + height_ - 1; ++r) {
        Row(r, left_, width_, f.vertical, ' ', f.vertical, colour_);
    }
    Row(top_ + height_ - 1, left_, width_, f.bottom_left, f.horizontal, f.bottom_right, colour_);
    if (style.shadow) {
        const std::uint8_t shadow = ShadowColour(style);
        // Both strips start one cell in from the box's corner and meet at (top + height, left +
        // width).
        PaintRect(top_ + 1, left_ + width_, height_, 1, shadow);
        PaintRect(top_ + height_, left_ + 1, 1, width_, shadow);
    }
    if (!title.empty()) WriteCentred(top_ + 1, title);
}

MessageBox::~MessageBox() {
    Close();
}

void MessageBox::Close() {
    if (!open_) return;
    // Cleared before restoring, so the destructor after an explicit Close cannot overwrite what
    // was drawn since.
    open_ = false;
    if (saved_.Valid()) RestoreRect(saved_);
}

void MessageBox::Write(int row, int column, std::string_view text) const {
    WriteCells(text, row, column, static_cast<int>(text.size()), colour_, kUseColour);
}

void MessageBox::WriteCentred(int row, std::string_view text) const {
    const int inner = width_ - 2;
    // Cutting to the inner width keeps the frame's sides intact: at width 20, 18 characters remain
    // and start at left + 1.
    if (text.size() > static_cast<std::size_t>(inner)) text = text.substr(0, inner);
    Write(row, CentredColumn(left_, width_, static_cast<int>(text.size())), text);
}

}  // namespace vdr::screen
