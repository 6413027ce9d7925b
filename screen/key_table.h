// Translation of BIOS keystrokes into KeyCodes.
//
// `KeyTable` is the one table from a BIOS keystroke (scan code in the high
// byte, character in the low byte, as the BIOS read function returns it) to
// its KeyCode: 326 rows sorted by the keystroke, searched by lower bound. On
// top of it `TranslateKey` applies the Shift and Ctrl variants of seven keys
// (only when nothing else waits in the buffer, since the shift state read now
// belongs to the last key typed, not to this one), the Alt-plus-keypad rule
// (scan byte 0: the character itself) and, for keystrokes the table does not
// know, the Ctrl/Alt fallback by character.
//
// Invariants: the table is sorted by keystroke (checked when it is built);
// a KeyCode of 0 means the keystroke is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "screen/key_code.h"

namespace vdr::screen {

struct KeyTableEntry {
    std::uint16_t bios;  // scan << 8 | character
    KeyCode code;        // 0: ignored
};

constexpr std::size_t kKeyTableSize = 326;

// The rows in keystroke order.
std::span<const KeyTableEntry> KeyTable();

// The KeyCode of `bios` typed with `shift_state` (the bits of BIOS function
// 02h) when `more_waiting` tells whether further keystrokes wait behind it;
// 0 when the keystroke is ignored.
KeyCode TranslateKey(std::uint16_t bios, std::uint8_t shift_state, bool more_waiting);

// The KeyCode of a keystroke just read from the keyboard buffer: the shift
// state and the typeahead are the keyboard's own.
KeyCode TranslateKey(std::uint16_t bios);

}  // namespace vdr::screen
