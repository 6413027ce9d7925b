// `EditString`: the editor of an `Entry` field whose value is a string (or that
// has no use variable), with insert and overwrite typing, the cursor keys, word
// moves, undo with Esc, and a visible window that scrolls sideways when the
// field runs past column 80.
//
// Invariants: the edit buffer always holds exactly the field's length in
// characters; the cursor stays inside it and inside the visible window; a
// refused key beeps and changes nothing.
#pragma once

#include <string>

#include "screen/edit_state.h"

namespace vdr::screen {

// Edits the field; returns n + 1 when it is completed, n - 1 when it is left
// backwards (the entry rules of edit_entry.h apply).
int EditString(EditField& field, int n);

// The sideways window of a field of `length` characters at `column`: how many
// are visible (cut at column 80), and the first visible character that keeps
// `cursor` in view when the window started at `first`.
int VisibleWidth(int column, int length);
int ScrollWindow(int first, int cursor, int visible);

}  // namespace vdr::screen
