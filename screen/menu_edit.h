// `EditMenu`: the menu field, whose choices (its selectors) are picked with the
// cursor keys, Tab and Shift+Tab, Home and End, or a hot key, the bar moving to
// the geometric neighbours computed when the screen was drawn. While the user is
// in the menu, the menu's own area shows the value of the selector under the
// bar.
//
// Invariants: the bar never rests on a selector whose cells are blank; the
// colours under the bar are put back before every key is acted on; the use
// variable changes only when a selector is chosen without the alert flag; the
// choice number follows the bar and is 0 whenever the field is left without a
// choice.
#pragma once

#include <string>

#include "screen/accept_fields.h"

namespace vdr::screen {

// Edits the menu; returns n + 1 when it is completed, n - 1 when it is left
// backwards.
int EditMenu(LoopField& menu, int n);

// The text of a menu's selector: its stored text, or the characters on the
// screen over its width for a selector without text.
std::string SelectorText(const LoopField& menu, const SelectorRecord& selector);

// Redraws the menu's selectors and shows, in its own area and normal colour, the
// value of the first selector whose text equals `value` (blanks when none does).
void ShowMenuValue(LoopField& menu, const std::string& value);

}  // namespace vdr::screen
