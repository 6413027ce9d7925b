// The field position memory, kept in the screen engine's state.
//
// Invariants: see the header; the only writer is SetFieldPosition, which clips.
#include "screen/field_position.h"

#include <algorithm>

#include "screen/display.h"
#include "screen/screen_state.h"

namespace vdr::screen {

namespace {
FieldPosition& Memory() {
    return ScreenEngine().field_position;
}
}  // namespace

const FieldPosition& CurrentFieldPosition() {
    return Memory();
}

void SetFieldPosition(int row, int column, int height, int width) {
    FieldPosition p;
    p.row = std::clamp(row, 1, kRows);
    p.column = std::clamp(column, 1, kColumns);
    p.height = std::clamp(height, 0, kRows - p.row + 1);
    p.width = std::clamp(width, 0, kColumns - p.column + 1);
    Memory() = p;
}

void ResetFieldPosition() {
    Memory() = FieldPosition{};
}

}  // namespace vdr::screen
