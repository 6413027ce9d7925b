// `EditPoint`: the point field, a highlight bar over the occurrences of a repeat
// (the rows of a browse list), moved with the cursor keys, Tab, Shift+Tab, Home
// and End, and completed by Enter and the other keys that act on a row.
//
// Invariants: the bar never rests on an occurrence whose rows are blank; the
// cells under the bar are put back before every key is acted on; the repeat's
// index variable is written only when the field completes; beyond the ends of a
// column without wrap the field completes with choice number 0, so the procedure
// sees the key and can scroll its list.
#pragma once

#include "screen/accept_fields.h"

namespace vdr::screen {

// Edits the point field; returns n + 1 when it is completed, n - 1 when it is
// left backwards.
int EditPoint(LoopField& point, int n);

}  // namespace vdr::screen
