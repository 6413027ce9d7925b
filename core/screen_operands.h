// The interface through which screen items used as operands (texts, display fields,
// picture selectors) are read from and written to the display.
//
// The value system only knows which entry an item is; the screen engine that has
// the screen open knows whether the item belongs to the current screen, where its
// current occurrence stands and in which colour it is drawn. The engine provides an
// implementation and hands it to the operand context; without one no item is on
// the screen, reads give blanks and writes do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vdr {

struct Operand;
struct SymbolSpace;

// Where a screen item's current occurrence stands on the display (1-based) and its
// effective colour.
struct ScreenItemPlace {
    std::uint8_t row = 0;
    std::uint8_t column = 0;
    std::uint8_t colour = 0;
};

class ScreenOperands {
  public:
    virtual ~ScreenOperands() = default;

    // Whether the entry at `offset` of `space` is one of the current screen's own
    // items (only those can be read from or written to the display).
    virtual bool OnCurrentScreen(const SymbolSpace& space, std::uint16_t offset) const = 0;
    // The place and colour of that item's current occurrence.
    virtual ScreenItemPlace PlaceOf(const SymbolSpace& space, std::uint16_t offset) const = 0;
    // The characters under the item: its length from its place (a multi-line item
    // gives its rows one after another). Called only for items on the current screen.
    virtual std::string ReadItem(const Operand& item) = 0;
    // Writes `text` (already cut or padded to the item's length) at the item's place
    // in its colour; a multi-line item takes consecutive slices of its width.
    // Called only for items on the current screen.
    virtual void WriteItem(const Operand& item, std::string_view text) = 0;
};

}  // namespace vdr
