// Key translation: the key table against the PC keyboard's own table of
// keystrokes (platform/key_names), the shift and Ctrl variants with the
// typeahead rule, scan byte 0, and the Ctrl/Alt fallback by character.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "screen/key_code.h"
#include "screen/key_names.h"
#include "screen/key_table.h"

namespace vdr::screen {
namespace {

std::string Hex(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

bool InTable(std::uint16_t bios) {
    const auto t = KeyTable();
    return std::any_of(t.begin(), t.end(), [&](const KeyTableEntry& e) { return e.bios == bios; });
}

// Every KeyCode of the numbering.
std::vector<KeyCode> AllKeyCodes() {
    std::vector<KeyCode> codes;
    for (int c = 1; c <= 0xFF; ++c) codes.push_back(static_cast<KeyCode>(c));
    for (KeyCode c = kFirstNamedKey; c <= kLastNamedKey; ++c) codes.push_back(c);
    for (char c = 'A'; c <= 'Z'; ++c) codes.push_back(CtrlKey(c));
    for (char c : {'-', '2', '6', '[', '\\', ']'}) codes.push_back(CtrlKey(c));
    for (char c = 'A'; c <= 'Z'; ++c) codes.push_back(AltKey(c));
    for (char c = '0'; c <= '9'; ++c) codes.push_back(AltKey(c));
    for (char c : {'-', '='}) codes.push_back(AltKey(c));
    for (int n = 1; n <= 12; ++n) {
        codes.push_back(FunctionKey(n));
        codes.push_back(ShiftFunctionKey(n));
        codes.push_back(CtrlFunctionKey(n));
        codes.push_back(AltFunctionKey(n));
    }
    return codes;
}

TEST(KeyTable, HoldsItsRowsSortedWithKeypadSlashTwice) {
    const auto t = KeyTable();
    ASSERT_EQ(t.size(), kKeyTableSize);
    EXPECT_EQ(t.size(), 326u);
    for (std::size_t i = 1; i < t.size(); ++i) {
        ASSERT_LE(t[i - 1].bios, t[i].bios) << "row " << i;
        if (t[i - 1].bios == t[i].bios) {
            EXPECT_EQ(t[i].bios, 0xE02F) << "row " << i;
            EXPECT_EQ(t[i].code, '/');
        }
    }
    // Every row gives nothing or a KeyCode of the numbering.
    const std::vector<KeyCode> all = AllKeyCodes();
    for (const KeyTableEntry& e : t) {
        if (e.code == kNoKey) continue;
        EXPECT_NE(std::find(all.begin(), all.end(), e.code), all.end())
            << Hex(e.bios) << " -> " << Hex(e.code);
    }
}

// Every keystroke a PC keyboard gives, in the enhanced and in the plain form,
// is a row of the table (or a character typed with scan byte 0): none falls
// through to the fallback.
TEST(KeyTable, KnowsEveryKeystrokeOfThePcKeyboard) {
    for (const std::string& name : platform::KeyNames()) {
        const auto k = platform::KeystrokeForName(name);
        ASSERT_TRUE(k.has_value()) << name;
        if (k->ctrl_break) continue;
        for (std::uint16_t bios : {k->key.bios, kbd::PlainForm(k->key.bios)}) {
            EXPECT_TRUE((bios >> 8) == 0 || InTable(bios)) << name << " " << Hex(bios);
        }
    }
}

// Every KeyCode that has a key on the PC keyboard comes back from that key:
// its name names the key, the keyboard table gives the keystroke and the
// translation gives the KeyCode, in both keystroke forms.
TEST(KeyTable, EveryKeyCodeComesFromTheKeyItIsNamedFor) {
    std::vector<std::string> without_key;
    for (KeyCode code : AllKeyCodes()) {
        const std::string name = KeyCodeName(code);
        ASSERT_FALSE(name.empty()) << Hex(code);
        const auto k = platform::KeystrokeForName(name);
        if (!k) {
            without_key.push_back(name);
            continue;
        }
        EXPECT_EQ(TranslateKey(k->key.bios, k->key.shift, false), code) << name;
        EXPECT_EQ(TranslateKey(kbd::PlainForm(k->key.bios), k->key.shift, false), code) << name;
    }
    // Only the characters no key types alone (they come with Alt and the keypad
    // digits) have no key of their own.
    for (const std::string& name : without_key) {
        EXPECT_EQ(name.rfind("character ", 0), 0u) << name;
    }
}

// Keys of the PC keyboard whose KeyCode is not named after them.
TEST(KeyTable, KeysThatShareOrLoseTheirKeyCode) {
    struct Case {
        const char* key;
        KeyCode code;
    };
    const Case cases[] = {
        {"keypad Enter", kKeyEnter},
        {"Shift+keypad Enter", kKeyShiftEnter},
        {"Ctrl+keypad Enter", kKeyCtrlEnter},
        {"keypad Home", kKeyHome},
        {"keypad PgDn", kKeyPgDn},
        {"Ctrl+keypad Left", kKeyCtrlLeft},
        {"Shift+Up", kKeyUp},
        {"Shift+Del", kKeyDel},
        {"keypad 7", '7'},
        {"Shift+keypad 7", kKeyHome},
        {"Shift+keypad Home", '7'},
        {"keypad .", '.'},
        {"keypad /", '/'},
        {"Shift+keypad *", kKeyPadStar},
        {"Alt+Space", ' '},
        // Ignored.
        {"Ctrl+keypad -", kNoKey},
        {"Alt+keypad -", kNoKey},
        {"Ctrl+keypad +", kNoKey},
        {"Alt+Esc", kNoKey},
        {"Alt+Enter", kNoKey},
        {"Ctrl+Tab", kNoKey},
        {"Ctrl+Up", kNoKey},
        {"Ctrl+Ins", kNoKey},
        {"Alt+Home", kNoKey},
        {"keypad Center", kNoKey},
        {"Shift+keypad 5", kNoKey},
        {"Alt+[", kNoKey},
        {"Alt+/", kNoKey},
    };
    for (const Case& c : cases) {
        const auto k = platform::KeystrokeForName(c.key);
        ASSERT_TRUE(k.has_value()) << c.key;
        EXPECT_EQ(TranslateKey(k->key.bios, k->key.shift, false), c.code) << c.key;
        EXPECT_EQ(TranslateKey(kbd::PlainForm(k->key.bios), k->key.shift, false), c.code) << c.key;
    }
}

// BIOS keystrokes with the shift state held and whether more keys wait.
TEST(TranslateKey, VariantsScanZeroAndFallback) {
    constexpr std::uint8_t kNone = 0;
    constexpr std::uint8_t kShift = kbd::kLeftShift;
    constexpr std::uint8_t kRight = kbd::kRightShift;
    constexpr std::uint8_t kCtrl = kbd::kCtrl;
    constexpr std::uint8_t kAlt = kbd::kAlt;
    constexpr std::uint8_t kLocks = kbd::kNumLock | kbd::kCapsLock;
    struct Case {
        std::uint16_t bios;
        std::uint8_t shift;
        bool more_waiting;
        KeyCode code;
    };
    const Case cases[] = {
        // Esc and its variants; with typeahead the shift state is not this key's.
        {0x011B, kNone, false, kKeyEsc},
        {0x011B, kShift, false, kKeyShiftEsc},
        {0x011B, kRight, false, kKeyShiftEsc},
        {0x011B, kShift | kRight | kLocks, false, kKeyShiftEsc},
        {0x011B, kCtrl, false, kKeyCtrlEsc},
        {0x011B, kShift, true, kKeyEsc},
        {0x011B, kCtrl, true, kKeyEsc},
        {0x011B, kShift | kCtrl, false, kKeyEsc},
        {0x011B, kAlt, false, kKeyEsc},
        // Enter, Ctrl+Enter (1C0A and E00A), Shift+Enter, keypad Enter.
        {0x1C0D, kNone, false, kKeyEnter},
        {0x1C0D, kShift, false, kKeyShiftEnter},
        {0x1C0D, kCtrl, false, kNoKey},
        {0x1C0A, kCtrl, false, kKeyCtrlEnter},
        {0xE00A, kCtrl, false, kKeyCtrlEnter},
        {0xE00D, kNone, false, kKeyEnter},
        {0xE00D, kShift, false, kKeyShiftEnter},
        {0xE00D, kCtrl, false, kNoKey},
        {0xE00D, kShift, true, kKeyEnter},
        // Backspace, Space, keypad - and +.
        {0x0E08, kShift, false, kKeyShiftBackspace},
        {0x0E08, kCtrl, false, kNoKey},
        {0x0E7F, kCtrl, false, kKeyCtrlBackspace},
        {0x3920, kNone, false, ' '},
        {0x3920, kShift, false, kKeyShiftSpace},
        {0x3920, kCtrl, false, kKeyCtrlSpace},
        {0x3920, kShift, true, ' '},
        {0x4A2D, kNone, false, kKeyPadMinus},
        {0x4A2D, kShift, false, kKeyShiftPadMinus},
        {0x4A2D, kCtrl, false, kNoKey},
        {0x4A2D, kShift, true, kKeyPadMinus},
        {0x8E00, kCtrl, false, kNoKey},
        {0x4E2B, kShift, false, kKeyShiftPadPlus},
        {0x4E2B, kCtrl, false, kNoKey},
        // Shift+Tab and the cursor block in both forms.
        {0x0F00, kShift, false, kKeyShiftTab},
        {0x0F09, kNone, false, kKeyTab},
        {0x4800, kNone, false, kKeyUp},
        {0x48E0, kNone, false, kKeyUp},
        {0x8400, kCtrl, false, kKeyCtrlPgUp},
        {0x84E0, kCtrl, false, kKeyCtrlPgUp},
        {0x7600, kCtrl, false, kKeyCtrlPgDn},
        {0x76E0, kCtrl, false, kKeyCtrlPgDn},
        // Function keys and the 81xx rows.
        {0x3B00, kNone, false, kKeyF1},
        {0x5400, kShift, false, kKeyShiftF1},
        {0x8C00, kAlt, false, AltFunctionKey(12)},
        {0x8118, kNone, false, FunctionKey(11)},
        {0x8117, kNone, false, kKeyCtrlPrtSc},
        {0x8115, kNone, false, CtrlKey('P')},
        // Ctrl and Alt letters.
        {0x310E, kCtrl, false, 590},
        {0x2D00, kAlt, false, AltKey('X')},
        {0x8100, kAlt, false, AltKey('0')},
        // Scan byte 0: the character typed with Alt and the keypad digits.
        {0x00E0, kAlt, false, 0xE0},
        {0x0041, kNone, false, 'A'},
        {0x001B, kNone, false, 0x1B},
        // The empty keystroke Ctrl-Break leaves: nothing.
        {0x0000, kCtrl, false, kNoKey},
        {0x0000, kNone, false, kNoKey},
        // A keystroke the table does not know: its character, or with Ctrl or
        // Alt the first Ctrl row in table order that has the same character.
        {0xB061, kNone, false, 'a'},
        {0xB001, kNone, false, 0x01},
        {0xB001, kCtrl, false, CtrlKey('A')},
        {0xB001, kAlt, false, CtrlKey('A')},
        {0xB014, kCtrl, false, CtrlKey('T')},  // 1414 comes before 8114 (Ctrl+C)
        {0xB01C, kCtrl, false, CtrlKey('\\')},
        {0xB01E, kCtrl, false, CtrlKey('6')},
        {0xB000, kCtrl, false, CtrlKey('2')},  // NUL, as Ctrl+2 types it
        {0xB041, kCtrl, false, 'A'},           // no Ctrl row types 'A'
        {0xB000, kNone, false, kNoKey},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranslateKey(c.bios, c.shift, c.more_waiting), c.code)
            << Hex(c.bios) << " shift " << int{c.shift}
            << (c.more_waiting ? " with typeahead" : "");
    }
}

// The keyboard form: the state of the keystroke just read, and the buffer.
TEST(TranslateKey, ReadsShiftStateAndTypeaheadFromTheKeyboard) {
    kbd::Keyboard& keys = kbd::Keys();
    keys.Clear();
    keys.Push({0x011B, kbd::kLeftShift});
    keys.Read();
    EXPECT_EQ(TranslateKey(0x011B), kKeyShiftEsc);
    keys.Push({0x1E61, 0});
    EXPECT_EQ(TranslateKey(0x011B), kKeyEsc);
    keys.Clear();
}

}  // namespace
}  // namespace vdr::screen
