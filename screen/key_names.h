// The names of KeyCodes, for display (the key viewer shows each key's KeyCode
// in hex and by name). Names are written the way the keyboard's own key names
// are ("Esc", "Ctrl+Enter", "Shift+F1", "Ctrl+N", "Alt+X", "keypad +"), so a
// KeyCode's name also names a key that gives it.
//
// Invariants: every KeyCode of the numbering has a name; 0 and numbers outside
// the numbering have none (an empty name).
#pragma once

#include <string>

#include "screen/key_code.h"

namespace vdr::screen {

// The name of `code`: a printable character is itself ("A", "/"), the blank
// is "Space", other characters are "character N" (N in decimal, as typed with
// Alt and the keypad digits); "" for 0 and for numbers no key has.
std::string KeyCodeName(KeyCode code);

}  // namespace vdr::screen
