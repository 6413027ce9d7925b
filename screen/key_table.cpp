// The key table and the translation of BIOS keystrokes into KeyCodes.
//
// The rows are written below in groups (characters, ignored keystrokes, named
// keys, function keys, Ctrl and Alt keys, the 81xx rows of keyboards with
// their own codes for the keys of a 101-key board) and sorted into keystroke
// order when the table is built at compile time, so the groups stay readable
// and the search still sees one sorted table.
//
// Invariants: exactly kKeyTableSize rows, sorted by keystroke (E02F, keypad /,
// stands twice; both rows give '/').
#include "screen/key_table.h"

#include <algorithm>
#include <array>

#include "platform/keyboard.h"

namespace vdr::screen {
namespace {

// Keystrokes whose KeyCode is their character byte: the typing keys plain and
// shifted, the keypad digits and point with Num Lock, keypad / (twice).
constexpr std::uint16_t kCharacterRows[] = {
    0x0221,
    0x0231,
    0x0332,
    0x0340,
    0x0423,
    0x0433,
    0x0524,
    0x0534,
    0x0625,
    0x0635,
    0x0736,
    0x075E,
    0x0826,
    0x0837,
    0x092A,
    0x0938,
    0x0A28,
    0x0A39,
    0x0B29,
    0x0B30,
    0x0C2D,
    0x0C5F,
    0x0D2B,
    0x0D3D,
    0x1051,
    0x1071,
    0x1157,
    0x1177,
    0x1245,
    0x1265,
    0x1352,
    0x1372,
    0x1454,
    0x1474,
    0x1559,
    0x1579,
    0x1655,
    0x1675,
    0x1749,
    0x1769,
    0x184F,
    0x186F,
    0x1950,
    0x1970,
    0x1A5B,
    0x1A7B,
    0x1B5D,
    0x1B7D,
    0x1E41,
    0x1E61,
    0x1F53,
    0x1F73,
    0x2044,
    0x2064,
    0x2146,
    0x2166,
    0x2247,
    0x2267,
    0x2348,
    0x2368,
    0x244A,
    0x246A,
    0x254B,
    0x256B,
    0x264C,
    0x266C,
    0x273A,
    0x273B,
    0x2822,
    0x2827,
    0x2960,
    0x297E,
    0x2B5C,
    0x2B7C,
    0x2C5A,
    0x2C7A,
    0x2D58,
    0x2D78,
    0x2E43,
    0x2E63,
    0x2F56,
    0x2F76,
    0x3042,
    0x3062,
    0x314E,
    0x316E,
    0x324D,
    0x326D,
    0x332C,
    0x333C,
    0x342E,
    0x343E,
    0x352F,
    0x353F,
    0x3920,
    // Keypad digits and point.
    0x4737,
    0x4838,
    0x4939,
    0x4B34,
    0x4C35,
    0x4D36,
    0x4F31,
    0x5032,
    0x5133,
    0x5230,
    0x532E,
    // Keypad /.
    0xE02F,
    0xE02F,
};

// Keystrokes that are ignored (KeyCode 0): Alt with keys that have no Alt
// code here, Ctrl and Alt with the keypad and the grey keys, and so on.
constexpr std::uint16_t kIgnoredRows[] = {
    0x0100, 0x0E00, 0x1A00, 0x1B00, 0x1C00, 0x2700, 0x2800, 0x2900, 0x2B00, 0x3300, 0x3400,
    0x3500, 0x3700, 0x4A00, 0x4C00, 0x4E00, 0x8D00, 0x8DE0, 0x8E00, 0x8F00, 0x9000, 0x9100,
    0x91E0, 0x9200, 0x92E0, 0x9300, 0x93E0, 0x9400, 0x9500, 0x9600, 0x9700, 0x9800, 0x9900,
    0x9B00, 0x9D00, 0x9F00, 0xA000, 0xA100, 0xA200, 0xA300, 0xA400, 0xA500, 0xA600,
};

// The named keys; the cursor block in both its keypad (xx00) and grey (xxE0)
// forms.
constexpr KeyTableEntry kNamedRows[] = {
    {0x011B, kKeyEsc},       {0x0E08, kKeyBackspace}, {0x0F09, kKeyTab},
    {0x0F00, kKeyShiftTab},  {0x1C0D, kKeyEnter},     {0xE00D, kKeyEnter},
    {0x1C0A, kKeyCtrlEnter}, {0xE00A, kKeyCtrlEnter}, {0x0E7F, kKeyCtrlBackspace},
    {0x372A, kKeyPadStar},   {0x4A2D, kKeyPadMinus},  {0x4E2B, kKeyPadPlus},
    {0x4700, kKeyHome},      {0x47E0, kKeyHome},      {0x4800, kKeyUp},
    {0x48E0, kKeyUp},        {0x4900, kKeyPgUp},      {0x49E0, kKeyPgUp},
    {0x4B00, kKeyLeft},      {0x4BE0, kKeyLeft},      {0x4D00, kKeyRight},
    {0x4DE0, kKeyRight},     {0x4F00, kKeyEnd},       {0x4FE0, kKeyEnd},
    {0x5000, kKeyDown},      {0x50E0, kKeyDown},      {0x5100, kKeyPgDn},
    {0x51E0, kKeyPgDn},      {0x5200, kKeyIns},       {0x52E0, kKeyIns},
    {0x5300, kKeyDel},       {0x53E0, kKeyDel},       {0x7200, kKeyCtrlPrtSc},
    {0x7300, kKeyCtrlLeft},  {0x73E0, kKeyCtrlLeft},  {0x7400, kKeyCtrlRight},
    {0x74E0, kKeyCtrlRight}, {0x7500, kKeyCtrlEnd},   {0x75E0, kKeyCtrlEnd},
    {0x7600, kKeyCtrlPgDn},  {0x76E0, kKeyCtrlPgDn},  {0x7700, kKeyCtrlHome},
    {0x77E0, kKeyCtrlHome},  {0x8400, kKeyCtrlPgUp},  {0x84E0, kKeyCtrlPgUp},
};

// Function keys: the scan code of F1 (F11) in each shift state and the base of
// its KeyCodes. F1-F10 have consecutive scan codes, F11 and F12 too.
struct FunctionKeyRows {
    std::uint8_t f1_scan;
    std::uint8_t f11_scan;
    KeyCode base;
};
constexpr FunctionKeyRows kFunctionRows[] = {
    {0x3B, 0x85, kFunctionBase},
    {0x54, 0x87, kShiftFunctionBase},
    {0x5E, 0x89, kCtrlFunctionBase},
    {0x68, 0x8B, kAltFunctionBase},
};

// Ctrl+A to Ctrl+Z in letter order, then the other Ctrl keys.
constexpr std::uint16_t kCtrlLetterRows[26] = {
    0x1E01, 0x3002, 0x2E03, 0x2004, 0x1205, 0x2106, 0x2207, 0x2308, 0x1709,
    0x240A, 0x250B, 0x260C, 0x320D, 0x310E, 0x180F, 0x1910, 0x1011, 0x1312,
    0x1F13, 0x1414, 0x1615, 0x2F16, 0x1117, 0x2D18, 0x1519, 0x2C1A,
};
constexpr KeyTableEntry kCtrlOtherRows[] = {
    {0x0300, CtrlKey('2')}, {0x071E, CtrlKey('6')},  {0x0C1F, CtrlKey('-')},
    {0x1A1B, CtrlKey('[')}, {0x2B1C, CtrlKey('\\')}, {0x1B1D, CtrlKey(']')},
};

// Alt+A to Alt+Z in letter order, then Alt with the top row.
constexpr std::uint16_t kAltLetterRows[26] = {
    0x1E00, 0x3000, 0x2E00, 0x2000, 0x1200, 0x2100, 0x2200, 0x2300, 0x1700,
    0x2400, 0x2500, 0x2600, 0x3200, 0x3100, 0x1800, 0x1900, 0x1000, 0x1300,
    0x1F00, 0x1400, 0x1600, 0x2F00, 0x1100, 0x2D00, 0x1500, 0x2C00,
};
constexpr KeyTableEntry kAltOtherRows[] = {
    {0x7800, AltKey('1')}, {0x7900, AltKey('2')}, {0x7A00, AltKey('3')}, {0x7B00, AltKey('4')},
    {0x7C00, AltKey('5')}, {0x7D00, AltKey('6')}, {0x7E00, AltKey('7')}, {0x7F00, AltKey('8')},
    {0x8000, AltKey('9')}, {0x8100, AltKey('0')}, {0x8200, AltKey('-')}, {0x8300, AltKey('=')},
};

// Scan byte 0x81 with character bytes 0x14-0x1F.
constexpr KeyTableEntry k81Rows[] = {
    {0x8114, CtrlKey('C')},         {0x8115, CtrlKey('P')},         {0x8116, CtrlKey('S')},
    {0x8117, kKeyCtrlPrtSc},        {0x8118, FunctionKey(11)},      {0x8119, FunctionKey(12)},
    {0x811A, ShiftFunctionKey(11)}, {0x811B, ShiftFunctionKey(12)}, {0x811C, CtrlFunctionKey(11)},
    {0x811D, CtrlFunctionKey(12)},  {0x811E, AltFunctionKey(11)},   {0x811F, AltFunctionKey(12)},
};

using Table = std::array<KeyTableEntry, kKeyTableSize>;

consteval Table BuildTable() {
    Table t{};
    std::size_t n = 0;
    auto add = [&](std::uint16_t bios, KeyCode code) {
        if (n >= t.size()) throw "key table has more rows than kKeyTableSize";
        t[n++] = {bios, code};
    };
    for (std::uint16_t bios : kCharacterRows) add(bios, bios & 0xFF);
    for (std::uint16_t bios : kIgnoredRows) add(bios, kNoKey);
    for (const KeyTableEntry& e : kNamedRows) add(e.bios, e.code);
    for (const FunctionKeyRows& f : kFunctionRows) {
        for (int i = 0; i < 10; ++i) add((f.f1_scan + i) << 8, f.base + 1 + i);
        for (int i = 0; i < 2; ++i) add((f.f11_scan + i) << 8, f.base + 11 + i);
    }
    for (int i = 0; i < 26; ++i) add(kCtrlLetterRows[i], CtrlKey(static_cast<char>('A' + i)));
    for (const KeyTableEntry& e : kCtrlOtherRows) add(e.bios, e.code);
    for (int i = 0; i < 26; ++i) add(kAltLetterRows[i], AltKey(static_cast<char>('A' + i)));
    for (const KeyTableEntry& e : kAltOtherRows) add(e.bios, e.code);
    for (const KeyTableEntry& e : k81Rows) add(e.bios, e.code);
    if (n != t.size()) throw "key table has fewer rows than kKeyTableSize";
    std::sort(t.begin(), t.end(),
              [](const KeyTableEntry& a, const KeyTableEntry& b) { return a.bios < b.bios; });
    return t;
}

constexpr Table kKeyTable = BuildTable();

// The seven keystrokes whose KeyCode depends on Shift or Ctrl held alone.
struct ShiftVariant {
    std::uint16_t bios;
    KeyCode with_shift;
    KeyCode with_ctrl;  // 0: ignored
};
constexpr ShiftVariant kShiftVariants[] = {
    {0x011B, kKeyShiftEsc, kKeyCtrlEsc}, {0x0E08, kKeyShiftBackspace, kNoKey},
    {0x1C0D, kKeyShiftEnter, kNoKey},    {0x3920, kKeyShiftSpace, kKeyCtrlSpace},
    {0x4A2D, kKeyShiftPadMinus, kNoKey}, {0x4E2B, kKeyShiftPadPlus, kNoKey},
    {0xE00D, kKeyShiftEnter, kNoKey},
};

}  // namespace

std::span<const KeyTableEntry> KeyTable() {
    return kKeyTable;
}

KeyCode TranslateKey(std::uint16_t bios, std::uint8_t shift_state, bool more_waiting) {
    // Step 1: the shift state is only this key's while nothing else waits.
    if (!more_waiting) {
        for (const ShiftVariant& v : kShiftVariants) {
            if (v.bios != bios) continue;
            std::uint8_t held = shift_state & (kbd::kCtrl | kbd::kAlt);
            if (shift_state & (kbd::kLeftShift | kbd::kRightShift)) held |= kbd::kLeftShift;
            if (held == kbd::kLeftShift) return v.with_shift;
            if (held == kbd::kCtrl) return v.with_ctrl;
            break;
        }
    }
    const auto ch = static_cast<std::uint8_t>(bios & 0xFF);
    // Step 2: Alt plus keypad digits types the character with scan byte 0.
    if ((bios >> 8) == 0) return ch;
    // Step 3.
    const auto it =
        std::lower_bound(kKeyTable.begin(), kKeyTable.end(), bios,
                         [](const KeyTableEntry& e, std::uint16_t b) { return e.bios < b; });
    if (it != kKeyTable.end() && it->bios == bios) return it->code;
    // Step 4: a keyboard whose scan codes differ from the table still gives
    // the PC's characters; with Ctrl or Alt held the character finds the Ctrl
    // key that types it.
    if ((shift_state & (kbd::kCtrl | kbd::kAlt)) == 0) return ch;
    for (const KeyTableEntry& e : kKeyTable) {
        if ((e.code & kCtrlBase) != 0 && (e.bios & 0xFF) == ch) return e.code;
    }
    return ch;
}

KeyCode TranslateKey(std::uint16_t bios) {
    const kbd::Keyboard& keys = kbd::Keys();
    return TranslateKey(bios, keys.ShiftState(), keys.Typeahead() > 0);
}

}  // namespace vdr::screen
