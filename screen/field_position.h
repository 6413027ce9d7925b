// The field position memory: where the user's field is, or the rectangle the
// screen statements that blank, show or scroll an area wrote last. Pop-up windows
// are placed by it, and a value shown without a row or column goes to its place.
//
// Invariants: once set, row is 1-25 and column 1-80, and the height and width are
// clipped so the rectangle ends on the display (0 only when nothing was set).
#pragma once

namespace vdr::screen {

struct FieldPosition {
    int row = 0;
    int column = 0;
    int height = 0;
    int width = 0;
};

const FieldPosition& CurrentFieldPosition();
// Records a rectangle: row and column clamped to the display, height and width
// cut where the rectangle runs past row 25 or column 80 (below 0 they become 0).
void SetFieldPosition(int row, int column, int height, int width);
// Back to nothing recorded.
void ResetFieldPosition();

}  // namespace vdr::screen
