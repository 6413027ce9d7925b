// Drawing an opened screen image and building its field list: the `ColourMap`, the
// places of a repeat's occurrences, and the three passes over the items (register
// fields and menu choices and draw `Paint`s; compute the effective and select
// colours; write texts and paint field areas).
//
// Invariants: items are processed in image order in every pass; the bytes filled
// at open (offsets 4 and 10 of an item) are written into the image in its symbol
// table and mean nothing before the screen is opened; nothing is drawn outside the
// 25 x 80 display (the cell writer clips); a damaged image (an item count beyond
// its bytes, a repeat symbol that names no repeat, a repeat with a count of 0)
// draws what it can and never reads outside the table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/operand.h"
#include "screen/display.h"
#include "screen/image_layout.h"
#include "screen/window_stack.h"

namespace vdr::screen {

// One colour byte per display cell: the colour painted there while the image is
// drawn, which items with an inherited colour take.
class ColourMap {
  public:
    void Fill(std::uint8_t colour) { cells_.fill(colour); }
    // 1-based display positions; off the display reads 0 and writes nothing.
    std::uint8_t At(int row, int column) const;
    void Set(int row, int column, std::uint8_t colour);

  private:
    std::array<std::uint8_t, kRows * kColumns> cells_{};
};

// The shape of a `Repeat`: D occurrences down each of A columns.
struct RepeatShape {
    int down = 1;
    int across = 1;
    int row_step = 0;
    int column_step = 0;
    std::uint16_t index = kNoSymbol;  // the index variable
    int first_field = 0;
    int last_field = 0;
    int Count() const { return down * across; }
};
// The repeat the item at `item` of `table` belongs to; nullopt for an item in no
// repeat (or naming something that is no repeat). Counts of 0 are taken as 1.
std::optional<RepeatShape> RepeatOf(const SymbolTable& table, const std::uint8_t* item);

// Where occurrence `k` (1-based) of an item stands on the display, the window's
// top-left corner at (top, left); k outside 1..count is occurrence 1.
struct CellPlace {
    int row = 0;
    int column = 0;
};
CellPlace OccurrencePlace(int top, int left, const std::uint8_t* item,
                          const std::optional<RepeatShape>& repeat, int k);

// The current value of a repeat's index variable (0 when it has none); `context`
// resolves the symbol.
int RepeatIndex(OperandContext& context, const RepeatShape& repeat);

// The display width of a text or selector item (expanded text, stored length, or
// picture display length); pictures are resolved in `context`.
int ItemWidth(OperandContext& context, SymbolSpace& space, std::uint16_t offset,
              const void* text_pool);

// Draws the image of `screen` (already opened as a window or full screen) and
// builds its field list; field 1 becomes current. `context` resolves the symbols
// the items name; its local space is taken to be the screen's owner.
void DrawImage(ScreenControlBlock& screen, OperandContext& context);

}  // namespace vdr::screen
