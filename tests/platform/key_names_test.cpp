// Key names and the PC key table: the names the keyboard tables use map to the
// keystrokes a PC gives, and every name maps back to itself.
#include "platform/key_names.h"

#include <gtest/gtest.h>

#include <set>

namespace vdr::platform {
namespace {

using kbd::kAlt;
using kbd::kCtrl;
using kbd::kLeftShift;

// Checks the key tables from three sides: a name turned into a keystroke by KeystrokeForName, a
// keystroke turned back into a name by KeyName, and a KeyPress turned into a keystroke by
// BiosKeystroke. The round trip test joins the first two and takes its input from KeyNames, so a
// new table row is covered without a change here. The tests share no state and can run in any
// order.
TEST(KeyNamesTest, NamesGiveThePcKeystrokes) {
    // The high byte of bios is the scan code and the low byte the character: Ctrl+N is 0x31 for
    // the key and 0x0E for 'N' (0x4E) less 0x40. A low byte of 0xE0 marks the separate cursor
    // keys, so Down is 0x50E0 while keypad Home is 0x4700.
    struct {
        const char* name;
        std::uint16_t bios;
        std::uint8_t shift;
        bool brk;
    } cases[] = {
        {"Esc", 0x011B, 0, false},
        {"Enter", 0x1C0D, 0, false},
        {"Ctrl+Enter", 0x1C0A, kCtrl, false},
        {"Shift+Enter", 0x1C0D, kLeftShift, false},
        {"Tab", 0x0F09, 0, false},
        {"Shift+Tab", 0x0F00, kLeftShift, false},
        {"Backspace", 0x0E08, 0, false},
        {"Ctrl+Backspace", 0x0E7F, kCtrl, false},
        {"PgDn", 0x51E0, 0, false},
        {"Ctrl+PgDn", 0x76E0, kCtrl, false},
        {"Ctrl+PgUp", 0x84E0, kCtrl, false},
        {"Down", 0x50E0, 0, false},
        {"Ctrl+Home", 0x77E0, kCtrl, false},
        {"Ctrl+Left", 0x73E0, kCtrl, false},
        {"F1", 0x3B00, 0, false},
        {"Shift+F1", 0x5400, kLeftShift, false},
        {"Ctrl+F10", 0x6700, kCtrl, false},
        {"Alt+F12", 0x8C00, kAlt, false},
        {"F11", 0x8500, 0, false},
        {"Ctrl+N", 0x310E, kCtrl, false},
        {"Ctrl+Q", 0x1011, kCtrl, false},
        {"Alt+X", 0x2D00, kAlt, false},
        {"Alt+0", 0x8100, kAlt, false},
        {"Alt+=", 0x8300, kAlt, false},
        {"Ctrl+2", 0x0300, kCtrl, false},
        {"Ctrl+6", 0x071E, kCtrl, false},
        {"Ctrl+-", 0x0C1F, kCtrl, false},
        {"Ctrl+[", 0x1A1B, kCtrl, false},
        {"Ctrl+\\", 0x2B1C, kCtrl, false},
        {"Ctrl+]", 0x1B1D, kCtrl, false},
        {"keypad +", 0x4E2B, 0, false},
        {"keypad -", 0x4A2D, 0, false},
        {"keypad *", 0x372A, 0, false},
        {"keypad /", 0xE02F, 0, false},
        {"keypad Enter", 0xE00D, 0, false},
        {"Shift+keypad -", 0x4A2D, kLeftShift, false},
        {"Shift+keypad +", 0x4E2B, kLeftShift, false},
        {"Ctrl+keypad Enter", 0xE00A, kCtrl, false},
        {"keypad 7", 0x4737, 0, false},
        {"keypad Home", 0x4700, 0, false},
        {"Ctrl+Esc", 0x011B, kCtrl, false},
        {"Shift+Esc", 0x011B, kLeftShift, false},
        {"Space", 0x3920, 0, false},
        {"Shift+Space", 0x3920, kLeftShift, false},
        {"Ctrl+Space", 0x3920, kCtrl, false},
        {"Ctrl+PrtSc", 0x7200, kCtrl, false},
        {"a", 0x1E61, 0, false},
        {"A", 0x1E41, kLeftShift, false},
        {"Shift+a", 0x1E41, kLeftShift, false},
        {"!", 0x0221, kLeftShift, false},
        {"+", 0x0D2B, kLeftShift, false},
        {"Ctrl-Break", 0x0000, kCtrl, true},
        // Names are not case-sensitive, except a character itself.
        {"ctrl+pgdn", 0x76E0, kCtrl, false},
        {"alt+x", 0x2D00, kAlt, false},
        {"KEYPAD +", 0x4E2B, 0, false},
    };
    for (const auto& c : cases) {
        const std::optional<PcKeystroke> k = KeystrokeForName(c.name);
        // Stops the test on an unknown name, since the lines below dereference k.
        ASSERT_TRUE(k.has_value()) << c.name;
        EXPECT_EQ(k->key.bios, c.bios) << c.name;
        EXPECT_EQ(k->key.shift, c.shift) << c.name;
        EXPECT_EQ(k->ctrl_break, c.brk) << c.name;
    }
}

// A name can be refused for its spelling, as with an empty string or a bare modifier, or for lack
// of a keystroke: Ctrl+1 is well formed, yet the PC gives it no code, while Ctrl+2 has one.
TEST(KeyNamesTest, UnknownNamesAndCombinationsThePcLacks) {
    for (const char* name : {"", "Ctrl+", "Hyper+X", "F13", "keypad", "Ctrl+1", "Alt+keypad Up",
                             "PrtSc", "Pause", "Escape key"}) {
        EXPECT_FALSE(KeystrokeForName(name).has_value()) << name;
    }
}

TEST(KeyNamesTest, EveryNameRoundTripsAndIsUnique) {
    const std::vector<std::string>& names = KeyNames();
    std::set<std::string> seen;
    for (const std::string& n : names) {
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate shows up.
        EXPECT_TRUE(seen.insert(n).second) << "twice: " << n;
        const std::optional<PcKeystroke> k = KeystrokeForName(n);
        ASSERT_TRUE(k.has_value()) << n;
        // Needs the exact spelling back, so KeyNames may list one name for a keystroke: A and
        // Shift+a both give 0x1E41 with left Shift, and listing both would fail here.
        EXPECT_EQ(KeyName(*k), n);
    }
    // Every row of the PC's table that names a key is there.
    EXPECT_GT(names.size(), 300u);
}

TEST(KeyNamesTest, NameOfAKeystrokeWithOtherModifiers) {
    // The shift state need not match a table row: 0x011B with Ctrl and Alt together is still Esc.
    // A code that belongs to no key gives an empty string.
    struct {
        std::uint16_t bios;
        std::uint8_t shift;
        const char* name;
    } cases[] = {
        {0x310E, kCtrl | kLeftShift, "Ctrl+N"},  // Shift adds nothing to Ctrl+N
        {0x1E41, 0, "A"},                        // Caps Lock
        {0x011B, kbd::kRightShift, "Shift+Esc"},
        {0x011B, kCtrl | kAlt, "Esc"},
        {0x4800, 0, "keypad Up"},  // the plain functions' form of Up
        {0x0082, 0, ""},           // typed as Alt plus keypad digits: no key
        {0x1234, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyName({{c.bios, c.shift}}), c.name) << std::hex << c.bios;
    }
}

TEST(KeyNamesTest, CharacterKeysWithCtrlAndAltFollowThePc) {
    struct {
        // The flags after the character are Shift, Ctrl and Alt in that order, as the Ctrl+Shift+N
        // row shows.
        KeyPress press;
        std::optional<std::uint16_t> bios;
    } cases[] = {
        {{PcKey::kChar, 'N', true, true, false}, 0x310E},  // Ctrl+Shift+N
        {{PcKey::kChar, '!', true, false, true}, 0x7800},  // Alt+Shift+1
        {{PcKey::kChar, 'x', false, true, true}, 0x2D00},  // Alt wins over Ctrl
        {{PcKey::kChar, '1', false, true, false}, std::nullopt},
        {{PcKey::kChar, 0x82, false, false, false}, 0x0082},
        {{PcKey::kChar, 0x82, false, true, true}, 0x0082},
        {{PcKey::kChar, 0, false, false, false}, std::nullopt},
        {{PcKey::kNone, 0, false, false, false}, std::nullopt},
        {{PcKey::kPause, 0, false, false, false}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<PcKeystroke> k = BiosKeystroke(c.press);
        // Comparing presence first, and stopping on a mismatch, makes the dereference of c.bios
        // below valid whenever k holds a value.
        ASSERT_EQ(k.has_value(), c.bios.has_value()) << int{c.press.ch};
        if (k) {
            EXPECT_EQ(k->key.bios, *c.bios) << int{c.press.ch};
        }
    }
}

}  // namespace
}  // namespace vdr::platform
