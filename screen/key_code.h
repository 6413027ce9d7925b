// The KeyCode numbering: the 16-bit number every keystroke reaches the program
// as, independent of the keyboard's scan codes. The procedures compare these
// numbers after an accept or a key wait, so the values are part of the
// program's interface and never change.
//
//   0x0001-0x00FF  the character itself
//   0x0100-0x0122  named keys (the constants below)
//   0x0200 + ch    Ctrl combinations: Ctrl+A-Z 0x0241-0x025A, Ctrl+- 0x022D,
//                  Ctrl+2 0x0232, Ctrl+6 0x0236, Ctrl+[ \ ] 0x025B-0x025D
//   0x0400 + ch    Alt+A-Z (capital letter), Alt+0-9, Alt+-, Alt+=
//   0x0801-0x080C  F1-F12; Shift 0x0E01, Ctrl 0x0A01, Alt 0x0C01 onward
//   0x1000         no keystroke: another program changed the file data the
//                  screen shows (a watched key wait, key_wait.h)
//   0              no key: a keystroke that translates to 0 is thrown away
#pragma once

#include <cstdint>

namespace vdr::screen {

using KeyCode = std::uint16_t;

constexpr KeyCode kNoKey = 0x0000;

// What a watched key wait returns when the data it shows changed (key_wait.h).
constexpr KeyCode kKeyDataChanged = 0x1000;

// Named keys.
constexpr KeyCode kKeyEsc = 0x0100;
constexpr KeyCode kKeyEnter = 0x0101;  // also keypad Enter
constexpr KeyCode kKeyBackspace = 0x0102;
constexpr KeyCode kKeyTab = 0x0103;
constexpr KeyCode kKeyPadStar = 0x0104;  // the PrtSc key's keypad *
constexpr KeyCode kKeyHome = 0x0105;
constexpr KeyCode kKeyUp = 0x0106;
constexpr KeyCode kKeyPgUp = 0x0107;
constexpr KeyCode kKeyPadMinus = 0x0108;
constexpr KeyCode kKeyLeft = 0x0109;
constexpr KeyCode kKeyRight = 0x010A;
constexpr KeyCode kKeyPadPlus = 0x010B;
constexpr KeyCode kKeyEnd = 0x010C;
constexpr KeyCode kKeyDown = 0x010D;
constexpr KeyCode kKeyPgDn = 0x010E;
constexpr KeyCode kKeyIns = 0x010F;
constexpr KeyCode kKeyDel = 0x0110;
constexpr KeyCode kKeyShiftEsc = 0x0111;
constexpr KeyCode kKeyShiftEnter = 0x0112;  // also Shift+keypad Enter
constexpr KeyCode kKeyShiftBackspace = 0x0113;
constexpr KeyCode kKeyShiftTab = 0x0114;
constexpr KeyCode kKeyShiftPadMinus = 0x0115;
constexpr KeyCode kKeyShiftPadPlus = 0x0116;
constexpr KeyCode kKeyCtrlEsc = 0x0117;
constexpr KeyCode kKeyCtrlEnter = 0x0118;  // also Ctrl+keypad Enter
constexpr KeyCode kKeyCtrlBackspace = 0x0119;
constexpr KeyCode kKeyCtrlPrtSc = 0x011A;
constexpr KeyCode kKeyCtrlHome = 0x011B;
constexpr KeyCode kKeyCtrlPgUp = 0x011C;
constexpr KeyCode kKeyCtrlLeft = 0x011D;
constexpr KeyCode kKeyCtrlRight = 0x011E;
constexpr KeyCode kKeyCtrlEnd = 0x011F;
constexpr KeyCode kKeyCtrlPgDn = 0x0120;
constexpr KeyCode kKeyShiftSpace = 0x0121;
constexpr KeyCode kKeyCtrlSpace = 0x0122;
constexpr KeyCode kFirstNamedKey = kKeyEsc;
constexpr KeyCode kLastNamedKey = kKeyCtrlSpace;

// The bases of the combination ranges.
constexpr KeyCode kCtrlBase = 0x0200;
constexpr KeyCode kAltBase = 0x0400;
constexpr KeyCode kFunctionBase = 0x0800;
constexpr KeyCode kCtrlFunctionBase = 0x0A00;
constexpr KeyCode kAltFunctionBase = 0x0C00;
constexpr KeyCode kShiftFunctionBase = 0x0E00;

// Ctrl+letter ('A'-'Z') or one of Ctrl+- Ctrl+2 Ctrl+6 Ctrl+[ Ctrl+\ Ctrl+].
constexpr KeyCode CtrlKey(char ch) {
    return static_cast<KeyCode>(kCtrlBase + static_cast<unsigned char>(ch));
}
// Alt+capital letter, Alt+digit, Alt+-, Alt+=.
constexpr KeyCode AltKey(char ch) {
    return static_cast<KeyCode>(kAltBase + static_cast<unsigned char>(ch));
}
// F1-F12 plain and with Shift, Ctrl or Alt (n from 1 to 12).
constexpr KeyCode FunctionKey(int n) {
    return static_cast<KeyCode>(kFunctionBase + n);
}
constexpr KeyCode ShiftFunctionKey(int n) {
    return static_cast<KeyCode>(kShiftFunctionBase + n);
}
constexpr KeyCode CtrlFunctionKey(int n) {
    return static_cast<KeyCode>(kCtrlFunctionBase + n);
}
constexpr KeyCode AltFunctionKey(int n) {
    return static_cast<KeyCode>(kAltFunctionBase + n);
}

constexpr KeyCode kKeyF1 = FunctionKey(1);
constexpr KeyCode kKeyShiftF1 = ShiftFunctionKey(1);

}  // namespace vdr::screen
