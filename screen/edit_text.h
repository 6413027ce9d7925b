// `EditText`: the editor of a `Text` field, a block of lines over the field's
// height x width area that scrolls by whole lines, with insert typing that
// pushes the text up to the next double blank, word moves, paging and, with
// behaviour bit 0x04, word wrap.
//
// Invariants: the text buffer is the variable's length rounded up to whole
// lines; the cells past the variable's length show a light shade (0xB1) while
// the field is edited, are never typed into, and show as blanks once it is
// left; the cursor always stands on a visible line.
#pragma once

#include "screen/edit_state.h"

namespace vdr::screen {

inline constexpr char kTextShade = static_cast<char>(0xB1);

// Edits the field (its height and width give the area); returns n + 1 when it
// is completed, n - 1 when it is left backwards. Ended by the data-changed key
// (another program changed the file), it keeps the cursor's place, and the same
// field entered again next goes on from there. A field without use variable,
// with a variable of length 0, or that runs past row 25 or column 80 completes
// at once.
int EditText(EditField& field, int n);

}  // namespace vdr::screen
