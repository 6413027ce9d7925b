// Scripts for the scripted runner: whitespace-separated tokens, each a key name
// as the keyboard tables write it ("Esc", "Ctrl+Enter", "keypad +"), a
// double-quoted text typed as its characters, `snap` or `snapc` (write the
// screen, plain or with colours), `ahead ... end` (the keys between them put in
// the keyboard buffer at once, as typed ahead), `wait MS` (the program is left
// waiting that many milliseconds, as a person pauses, before the next key), and
// `#` comments to the end of the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/key_names.h"

namespace vdr::script {

struct Action {
    enum Kind { kKey, kSnap, kSnapColours, kAhead, kWait } kind = kKey;
    platform::PcKeystroke key;
    std::vector<platform::PcKeystroke> ahead;  // kAhead: the keys, in typing order
    int wait_ms = 0;                           // kWait
};

// Parses a script; on a token it does not know, returns false with a message
// naming the line and the token.
bool ParseScript(std::string_view text, std::vector<Action>* actions, std::string* error);

}  // namespace vdr::script
