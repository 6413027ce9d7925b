// KeyCode names: one table for the named keys, rules for the ranges.
//
// Invariants: the named-key table holds 0x0100-0x0122 in order, one name each.
#include "screen/key_names.h"

#include <array>
#include <iterator>

namespace vdr::screen {
namespace {

// Indexed by the code's distance from `kFirstNamedKey`, so the order must follow the constants:
// 0x0105 is entry 5, "Home".
constexpr const char* kNamedKeyNames[] = {
    "Esc",
    "Enter",
    "Backspace",
    "Tab",
    "keypad *",
    "Home",
    "Up",
    "PgUp",
    "keypad -",
    "Left",
    "Right",
    "keypad +",
    "End",
    "Down",
    "PgDn",
    "Ins",
    "Del",
    "Shift+Esc",
    "Shift+Enter",
    "Shift+Backspace",
    "Shift+Tab",
    "Shift+keypad -",
    "Shift+keypad +",
    "Ctrl+Esc",
    "Ctrl+Enter",
    "Ctrl+Backspace",
    "Ctrl+PrtSc",
    "Ctrl+Home",
    "Ctrl+PgUp",
    "Ctrl+Left",
    "Ctrl+Right",
    "Ctrl+End",
    "Ctrl+PgDn",
    "Shift+Space",
    "Ctrl+Space",
};
// Checks only the number of names (0x22 + 1 = 35); two swapped names would still compile.
static_assert(std::size(kNamedKeyNames) == kLastNamedKey - kFirstNamedKey + 1);

// The function-key ranges and the prefix each is named with.
struct FunctionRange {
    // One below the code of F1, so that base + n is Fn.
    KeyCode base;
    const char* prefix;
};
// The bases lie 0x0200 apart, so a code falls within 1 to 12 of at most one of them and the order
// of the rows does not matter.
constexpr FunctionRange kFunctionRanges[] = {
    {kFunctionBase, ""},
    {kShiftFunctionBase, "Shift+"},
    {kCtrlFunctionBase, "Ctrl+"},
    {kAltFunctionBase, "Alt+"},
};

// Capitals only: 0x0241 is "Ctrl+A", while 0x0261 gets no name.
bool IsCtrlCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || c == '-' || c == '2' || c == '6' || c == '[' || c == '\\' ||
           c == ']';
}

bool IsAltCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '=';
}

}  // namespace

std::string KeyCodeName(KeyCode code) {
    if (code == kNoKey) return {};
    if (code < 0x0100) {
        if (code == ' ') return "Space";
        if (code > ' ' && code < 0x7F) return std::string(1, static_cast<char>(code));
        return "character " + std::to_string(code);
    }
    if (code >= kFirstNamedKey && code <= kLastNamedKey) {
        return kNamedKeyNames[code - kFirstNamedKey];
    }
    const KeyCode high = code & 0xFF00;
    const auto low = static_cast<char>(code & 0xFF);
    if (high == kCtrlBase && IsCtrlCharacter(low)) return std::string("Ctrl+") + low;
    if (high == kAltBase && IsAltCharacter(low)) return std::string("Alt+") + low;
    for (const FunctionRange& r : kFunctionRanges) {
        // Signed, so a code below the base gives a negative n and fails the range test. For 0x0E03
        // the plain base gives 1539, the Shift base 3, hence "Shift+F3".
        const int n = code - r.base;
        if (n >= 1 && n <= 12) return r.prefix + std::string("F") + std::to_string(n);
    }
    return {};
}

}  // namespace vdr::screen
