// `EditNumber`: the editor of an `Entry` field whose value is a number, a date
// or a time, edited through the field's picture. Only the picture's digit
// positions change; literals, signs and separators stay in place. Two modes:
// calculator (digits enter at the entry position and push the others left) and
// overwrite (digits replace the one under the cursor and move right).
//
// Invariants: the edit text always has the picture's length and its non-digit
// positions keep the picture's characters; digit positions hold a digit or a
// blank; what the field completes with is the edit text read back through the
// same picture.
#pragma once

#include "screen/edit_state.h"

namespace vdr::screen {

// Edits the field; returns n + 1 when it is completed, n - 1 when it is left
// backwards (the entry rules of edit_entry.h apply). A field without a usable
// picture, or whose picture runs past column 80, completes at once.
int EditNumber(EditField& field, int n);

}  // namespace vdr::screen
