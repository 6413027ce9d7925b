// The user's key map file: terminal byte sequences bound to keys, for keys a
// terminal sends in a way the decoder does not know, or cannot send at all
// (a spare key can be made to send a sequence and be bound here).
//
// The file is plain text, one binding a line: the byte sequence, blanks, and a
// key name as `KeyPressForName` takes it ("Ctrl+Enter", "keypad +"), or one of
// "Ctrl-prefix", "Alt-prefix" (the sequence acts as that prefix key) and
// "ignore" (the sequence is dropped). '#' starts a comment line. In a sequence
// \e is Esc, \xHH a byte in hex, \s a blank, \\ a backslash, \^ a caret, ^X a
// control character (^? is DEL); anything else stands for itself.
//
// Invariants: a bad line is skipped and reported, never fatal; a sequence bound
// twice keeps the later binding; bindings never have an empty sequence.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_names.h"

namespace vdr::platform {

struct KeyBinding {
    enum class Kind { kKey, kCtrlPrefix, kAltPrefix, kIgnore };
    Kind kind = Kind::kKey;
    KeyPress press;  // for kKey
};

struct KeyMap {
    std::vector<std::pair<std::string, KeyBinding>> bindings;
    std::vector<std::string> problems;  // "LINE: what is wrong", for the user
};

// The bytes a sequence in the file's notation stands for, or nothing.
std::optional<std::string> ParseByteSequence(std::string_view text);

KeyMap ParseKeyMap(std::string_view text);

// Where the map is read from: $VDR_KEYMAP, else $XDG_CONFIG_HOME/vdr1/keys.map,
// else $HOME/.config/vdr1/keys.map ("" when none of them is set).
std::string KeyMapPath();

// The map at KeyMapPath(); an empty map when there is no such file.
KeyMap LoadKeyMap();

}  // namespace vdr::platform
