// The keyboard statements as the statement layer calls them: `AskKey`,
// `SetAlertKeys`, `LastKey` and `PendingKey`. Operands are symbol numbers
// resolved in the given context, -1 meaning omitted; the two functions push
// their result on the integer stack. The idle-procedure check of `AskKey`
// (error 62) belongs to the statement layer, which knows the call stack.
#pragma once

#include "core/operand.h"
#include "screen/key_code.h"

namespace vdr::screen {

// Waits for one keystroke through ReadKey and returns what ReadKey returned;
// the last key holds the key read (the real key, also for an alert key).
KeyCode AskKey();

// first, last: both -1 clears every alert range; last -1 adds the single key
// of first; otherwise the range between the two values. The values are read as
// integers and taken as KeyCodes (their low 16 bits).
void SetAlertKeys(OperandContext& context, int first, int last);

// Push the last key, and the KeyCode of a waiting keystroke (0 when none).
void LastKey();
void PendingKey();

}  // namespace vdr::screen
