// KeyCode names as the key viewer shows them. That every KeyCode of the
// numbering has a name that names its key is tested with the key table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "screen/key_code.h"
#include "screen/key_names.h"

namespace vdr::screen {
namespace {

TEST(KeyCodeName, NamesByRange) {
    const struct {
        KeyCode code;
        const char* name;
    } cases[] = {
        {kKeyEsc, "Esc"},
        {kKeyCtrlEnter, "Ctrl+Enter"},
        {kKeyPadPlus, "keypad +"},
        {kKeyShiftPadMinus, "Shift+keypad -"},
        {kKeyCtrlSpace, "Ctrl+Space"},
        {kKeyF1, "F1"},
        {kKeyShiftF1, "Shift+F1"},
        {CtrlFunctionKey(12), "Ctrl+F12"},
        {AltFunctionKey(10), "Alt+F10"},
        {590, "Ctrl+N"},
        {CtrlKey('\\'), "Ctrl+\\"},
        {AltKey('X'), "Alt+X"},
        {AltKey('0'), "Alt+0"},
        {AltKey('='), "Alt+="},
        {'a', "a"},
        {'~', "~"},
        {' ', "Space"},
        {0x1B, "character 27"},
        {0xE0, "character 224"},
        // Not a KeyCode.
        {kNoKey, ""},
        {0x0123, ""},
        {CtrlKey('a'), ""},
        {CtrlKey('1'), ""},
        {AltKey('a'), ""},
        {FunctionKey(0), ""},
        {FunctionKey(13), ""},
        {0x0900, ""},
        {0xFFFF, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyCodeName(c.code), c.name) << c.code;
}

TEST(KeyCodeName, NoTwoKeyCodesShareAName) {
    std::set<std::string> seen;
    for (int code = 1; code <= 0xFFFF; ++code) {
        const std::string name = KeyCodeName(static_cast<KeyCode>(code));
        if (!name.empty()) {
            EXPECT_TRUE(seen.insert(name).second) << name;
        }
    }
    // 255 characters, 35 named keys, 32 Ctrl, 38 Alt, 48 function keys.
    EXPECT_EQ(seen.size(), 255u + 35 + 32 + 38 + 48);
}

}  // namespace
}  // namespace vdr::screen
