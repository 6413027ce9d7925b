// The runtime's own framed boxes: the halt window, the stop prompt, the
// critical-error box and the help viewer's messages.
//
// A box is drawn in the runtime's window style: a double-line frame in the
// message colour with its interior blanked, a one-cell shadow along the right and
// bottom edges (those cells keep their characters and only take the shadow
// colour), and an optional title centred on the first line inside the frame.
// Opening a box saves the cells it covers, shadow included; closing it gives them
// back.
//
// Invariants: a box restores exactly what it saved, once (closing twice, or
// destroying a closed box, does nothing); the saved area is the rectangle of the
// box plus one row and one column of shadow, clipped to the display.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/display.h"

namespace vdr::screen {

// The frame characters, in the order top-left, horizontal, top-right, vertical,
// bottom-left, bottom-right.
struct FrameChars {
    std::uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
};

inline constexpr FrameChars kDoubleFrame{0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};

// The runtime's window style.
struct MessageBoxStyle {
    FrameChars frame = kDoubleFrame;
    bool shadow = true;
    // The shadow's colour on a colour display, and on monochrome and
    // black-and-white displays (where dark grey would hide the characters).
    std::uint8_t shadow_colour = 0x08;
    std::uint8_t mono_shadow_colour = 0x07;
};

MessageBoxStyle& MessageBoxStyleSetting();

// The column at which a text of `length` cells stands centred in a box of
// `width` columns starting at `left` (the same rule for titles and prompts).
int CentredColumn(int left, int width, int length);

class MessageBox {
  public:
    // Opens the box at (top, left), `height` rows by `width` columns including the
    // frame, in `colour`, with `title` centred on row top + 1.
    MessageBox(int top, int left, int height, int width, std::uint8_t colour,
               std::string_view title = {});
    ~MessageBox();
    MessageBox(const MessageBox&) = delete;
    MessageBox& operator=(const MessageBox&) = delete;

    // Gives the covered cells back. Later calls do nothing.
    void Close();
    bool IsOpen() const { return open_; }

    int Top() const { return top_; }
    int Left() const { return left_; }
    int Height() const { return height_; }
    int Width() const { return width_; }
    std::uint8_t Colour() const { return colour_; }

    // Writes `text` at a display position in the box's colour.
    void Write(int row, int column, std::string_view text) const;
    // Writes `text` centred on `row` between the frame's sides.
    void WriteCentred(int row, std::string_view text) const;

  private:
    int top_, left_, height_, width_;
    std::uint8_t colour_;
    SavedArea saved_;
    bool open_ = true;
};

}  // namespace vdr::screen
