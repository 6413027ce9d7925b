// Shared set-up of the accept loop tests: a screen image built item by item in
// one procedure's symbol space and opened through the screen engine, keys fed by
// name, and the loop run on the open screen. A test that runs out of keys fails
// at once (the loop asked for a key the test did not feed) instead of waiting.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion.h"
#include "core/operand.h"
#include "core/picture_compiler.h"
#include "core/symbol_builder.h"
#include "image_fixture.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "screen/accept_fields.h"
#include "screen/accept_loop.h"
#include "screen/edit_state.h"
#include "screen/key_wait.h"
#include "screen/num_lock.h"

namespace vdr::screen::testing {

struct NoKeysLeft : std::runtime_error {
    NoKeysLeft() : std::runtime_error("the loop asked for a key no test fed") {}
};

class AcceptTest : public ImageTest {
  protected:
    void SetUp() override {
        ImageTest::SetUp();
        SetNumLockHandling(false);
        headless_->SetOnStarved([] { throw NoKeysLeft(); });
    }
    void TearDown() override {
        headless_->SetOnStarved(nullptr);
        ImageTest::TearDown();
    }

    // Feeds keys by name, separated by blanks ("Enter Shift+Tab R").
    void Keys(std::string_view names) {
        std::vector<kbd::Keystroke> keys;
        std::size_t at = 0;
        while (at < names.size()) {
            std::size_t end = names.find(' ', at);
            if (end == std::string_view::npos) end = names.size();
            const std::string_view name = names.substr(at, end - at);
            if (!name.empty()) {
                const auto k = platform::KeystrokeForName(name);
                EXPECT_TRUE(k.has_value()) << name;
                if (k) keys.push_back(k->key);
            }
            at = end + 1;
        }
        headless_->Feed(keys);
    }

    ScreenControlBlock& Screen() { return *CurrentScreen(); }
    int Accept() { return screen::Accept(Screen(), context_); }
    void Select(int v) { SelectField(&Screen(), v); }
    int Beeps() const { return headless_->Beeps(); }

    std::string Value(std::uint16_t symbol) {
        Operand op = ResolveOperand(context_, symbol, true);
        return TextOf(context_, op);
    }
    std::int32_t Number(std::uint16_t symbol) {
        Operand op = ResolveOperand(context_, symbol, true);
        return ReadLong(context_, op);
    }
    void SetNumber(std::uint16_t symbol, std::int32_t v) {
        Operand op = ResolveOperand(context_, symbol, false);
        WriteLong(context_, op, v);
    }
    void SetText(std::uint16_t symbol, std::string_view text) {
        Operand op = ResolveOperand(context_, symbol, false);
        WriteText(context_, op, text);
    }
    static std::string Cells(int row, int column, int count) {
        return ReadChars(row, column, count);
    }
};

}  // namespace vdr::screen::testing
