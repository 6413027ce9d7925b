// The keystroke a PC delivers for a key named as the key table writes it
// ("Enter", "Ctrl+Esc", "x"), for tests that feed keys to the headless back end.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "platform/key_names.h"

namespace vdr::testing {

inline kbd::Keystroke Key(const char* name) {
    const auto k = platform::KeystrokeForName(name);
    EXPECT_TRUE(k.has_value()) << name;
    return k ? k->key : kbd::Keystroke{};
}

// The keystrokes of several keys named that way, in order.
inline std::vector<kbd::Keystroke> Keys(std::initializer_list<const char*> names) {
    std::vector<kbd::Keystroke> keys;
    for (const char* n : names) keys.push_back(Key(n));
    return keys;
}

}  // namespace vdr::testing
