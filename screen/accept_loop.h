// `Accept`, the accept loop: puts the user into the open screen's fields one
// after another and returns each time a field is completed, with its number;
// and `SelectField`, which chooses the field the next `Accept` starts in or
// switches pass-through on.
//
// The loop keeps its state in the `ScreenControlBlock` (current field and its
// number, last completed field, next-occurrence flag, field in progress,
// pass-fields flag) and in the field records, so statements may run between two
// calls and the next call goes on from the current field.
//
// Invariants: the current field number is 1..count whenever a field is edited;
// a field is marked visited while it is being edited and stays so until it is
// jumped or passed over; leaving a field backwards never lands on a field that
// was not visited, except field 1; pass-through ends when the loop runs past
// the last field.
#pragma once

#include "core/operand.h"
#include "screen/window_stack.h"

namespace vdr::screen {

// Runs the loop on `screen` until a field completes and returns its number (0
// at once for a screen without fields). `context` resolves the image's symbols.
int Accept(ScreenControlBlock& screen, OperandContext& context);

// -1 switches pass-through on and clears the last key; any other value names the
// field that becomes current (0 and relative values as FieldNumberOf, a result
// of 0 or less taken as 1). Nothing happens without a screen.
void SelectField(ScreenControlBlock* screen, int v);

}  // namespace vdr::screen
