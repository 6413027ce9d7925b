// The display statements of the procedures: blank, show and scroll an area, place
// the cursor, set the colour and border overrides, beep.
//
// Arguments arrive as values already read from their operands; an omitted
// argument is nullopt. Positions are display positions (not window-relative): rows
// are clamped to 1-25 and columns to 1-80. The statements that blank, show or
// scroll an area record the rectangle they wrote in the field position memory.
//
// Invariants: nothing is written outside the display; with the colour override on
// the cells written take the override colour, with none they keep their colours.
#pragma once

#include <optional>
#include <string_view>

namespace vdr::screen {

using Arg = std::optional<int>;

int ClampRow(int row);
int ClampColumn(int column);

void BlankArea(Arg row, Arg column, Arg height, Arg width);
// `text` is the value's display form, already formatted through its picture (or cut
// or padded to its length); omitted row or column come from the field position
// memory.
void ShowValue(Arg row, Arg column, std::string_view text);
void ScrollArea(Arg row, Arg column, Arg height, Arg width, Arg count);
// Either argument omitted hides the cursor; otherwise it is placed there with the
// overwrite shape.
void PlaceCursor(Arg row, Arg column);
void SetColour(Arg foreground, Arg background, Arg border);
void Beep(Arg frequency, Arg duration);

// The override colour `SetColour` makes of a foreground (0-15, plus 16 for blink)
// and a background (0-7).
int OverrideAttribute(int foreground, int background);

}  // namespace vdr::screen
