// The keys of the PC keyboard, the BIOS keystroke each gives with Shift, Ctrl
// or Alt held, and the names keys are written with ("Esc", "Ctrl+PgDn",
// "keypad +", "Shift+F1", "Alt+X", "Ctrl-Break" ...).
//
// `BiosKeystroke` is the one table from a key press to what the BIOS of a PC
// with an enhanced (101-key) US keyboard puts in its buffer: the scan code, the
// character and the shift bits held. The terminal input decoder, the key map
// file and the name lookup all go through it, so a key reaches the program the
// same way whichever path it took.
//
// Invariants: Alt takes precedence over Ctrl and Ctrl over Shift when the BIOS
// code is chosen, as on the PC; the shift bits always record every modifier
// held. A combination the PC does not produce (Ctrl+1) has no keystroke. Every
// name `KeyNames` lists maps to a keystroke whose `KeyName` is that name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace vdr::platform {

// The keys that are not a character of their own. The grey keys (the cursor
// block between the typing keys and the keypad) carry E0h in the character byte;
// the keypad's keys with Num Lock off (kKpHome ...) carry 00h; kKp0 to kKp9 and
// kKpPoint are the keypad with Num Lock on.
enum class PcKey : std::uint8_t {
    kNone,
    kChar,  // a character key: `ch` is the character (CP437)
    kEsc,
    kEnter,
    kBackspace,
    kTab,
    kUp,
    kDown,
    kLeft,
    kRight,
    kHome,
    kEnd,
    kPgUp,
    kPgDn,
    kIns,
    kDel,
    kKpHome,
    kKpUp,
    kKpPgUp,
    kKpLeft,
    kKpCenter,
    kKpRight,
    kKpEnd,
    kKpDown,
    kKpPgDn,
    kKpIns,
    kKpDel,
    kKp0,
    kKp1,
    kKp2,
    kKp3,
    kKp4,
    kKp5,
    kKp6,
    kKp7,
    kKp8,
    kKp9,
    kKpPoint,
    kKpStar,
    kKpMinus,
    kKpPlus,
    kKpSlash,
    kKpEnter,
    kF1,
    kF2,
    kF3,
    kF4,
    kF5,
    kF6,
    kF7,
    kF8,
    kF9,
    kF10,
    kF11,
    kF12,
    kPrtSc,
    kPause,  // with Ctrl: Ctrl-Break
    kCount
};

// A key with the modifiers held.
struct KeyPress {
    PcKey key = PcKey::kNone;
    std::uint8_t ch = 0;  // for kChar: the character typed (CP437), Shift already in it
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// What a key press puts in the BIOS buffer: a keystroke, or Ctrl-Break (which
// sets the break flag and leaves the empty keystroke).
struct PcKeystroke {
    kbd::Keystroke key;
    bool ctrl_break = false;
    bool operator==(const PcKeystroke&) const = default;
};

// The BIOS keystroke of a key press, or nothing when the PC gives none.
std::optional<PcKeystroke> BiosKeystroke(const KeyPress& press);

// The character the typing key with this scan code gives without Shift (US
// layout), or 0 when no typing key has it.
std::uint8_t CharacterOfScan(std::uint8_t scan);

// The character a US keyboard gives for `ch` with Shift held ('a' -> 'A',
// '1' -> '!'); characters without a shifted form come back unchanged.
std::uint8_t ShiftedCharacter(std::uint8_t ch);

// The key a name stands for ("Ctrl+PgDn", "keypad +", "A", "Space",
// "Ctrl-Break"). Modifier prefixes and key words are matched without regard to
// case, except a single character, which is itself ("a" and "A" differ).
std::optional<KeyPress> KeyPressForName(std::string_view name);
// The keystroke a name stands for.
std::optional<PcKeystroke> KeystrokeForName(std::string_view name);

// The name of a keystroke: the name whose keystroke has this BIOS code and
// these modifiers, else one with the same BIOS code, else "" (an unknown code).
std::string KeyName(const PcKeystroke& k);

// Every name the lookup knows, one for each keystroke a PC keyboard gives.
const std::vector<std::string>& KeyNames();

}  // namespace vdr::platform
