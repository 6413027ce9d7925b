// The fields and menu choices of an open screen: the `FieldRecord` list that the
// accept loop walks, each menu's `SelectorRecord`s, and the geometric computation of
// a menu's up, down, left and right neighbours.
//
// Invariants: fields are numbered 1, 2, 3 ... in image order, field n being
// `fields[n - 1]`; a menu's selectors are in image order and their neighbour links
// are indices into that same menu's list (kNone: no neighbour), never into another
// menu's; a selector is never its own neighbour.
#pragma once

#include <cstdint>
#include <vector>

namespace vdr::screen {

struct SelectorRecord {
    static constexpr int kNone = -1;
    int up = kNone;
    int down = kNone;
    int left = kNone;
    int right = kNone;
    std::uint16_t item = 0;  // the selector's item symbol
    int row = 0;             // its place on the display (its current occurrence)
    int column = 0;
    int width = 0;  // its display width
};

struct FieldRecord {
    bool visited = false;
    std::uint16_t item = 0;  // the field's item symbol
    std::uint8_t kind = 0;
    // The field's value for every occurrence of its repeat, `length` bytes each.
    int occurrences = 1;
    std::uint16_t length = 0;
    std::vector<std::uint8_t> value_copy;
    std::vector<SelectorRecord> selectors;  // a menu's choices
};

struct FieldList {
    std::vector<FieldRecord> fields;
    // The symbols of the open screen's own items, in image order: only these can
    // be read from or written to the screen.
    std::vector<std::uint16_t> items;

    FieldRecord* Field(int number) {
        return number >= 1 && number <= static_cast<int>(fields.size())
                   ? &fields[static_cast<std::size_t>(number - 1)]
                   : nullptr;
    }
};

// Computes the neighbour links of a menu's selectors from their places and widths
// (`wrap`: the menu's wrap-around flag).
void ComputeNeighbours(std::vector<SelectorRecord>& selectors, bool wrap);

}  // namespace vdr::screen
