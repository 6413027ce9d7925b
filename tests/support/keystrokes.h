// The keystroke a PC delivers for a key named as the key table writes it
// ("Enter", "Ctrl+Esc", "x"), for tests that feed keys to the headless back end.
#pragma once

#include <gtest/gtest.h>

#include "platform/key_names.h"

namespace vdr::testing {

inline kbd::Keystroke Key(const char* name) {
    const auto k = platform::KeystrokeForName(name);
    EXPECT_TRUE(k.has_value()) << name;
    return k ? k->key : kbd::Keystroke{};
}

}  // namespace vdr::testing
