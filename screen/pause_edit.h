// `EditPause`: the pause field, which shows its prompt and waits for one key.
//
// Invariants: what lay under the prompt is put back before the field is left;
// in pass-through nothing is shown and no key is read.
#pragma once

#include "screen/accept_fields.h"

namespace vdr::screen {

// Returns n + 1 for any key but Esc and Up, which leave it backwards (n - 1).
int EditPause(LoopField& pause, int n);

}  // namespace vdr::screen
