// Shared set-up of the field editor tests: a fresh headless display and key
// wait, keys fed by name, variables and value copies held in small buffers, and
// a field described at a place on the display.
//
// A test that runs out of keys fails at once instead of waiting for ever: the
// back end throws `OutOfKeys` when an editor asks for a key no test fed, unless
// the test set a hook for that moment (to look at the screen mid-edit and feed
// the next keys).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/conversion.h"
#include "core/operand.h"
#include "core/packed_decimal.h"
#include "core/picture_compiler.h"
#include "display_fixture.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "screen/display.h"
#include "screen/edit_state.h"
#include "screen/key_wait.h"
#include "screen/num_lock.h"

namespace vdr::screen::testing {

struct OutOfKeys : std::runtime_error {
    OutOfKeys() : std::runtime_error("the editor asked for a key no test fed") {}
};

// A memory variable with its own bytes; a copy points at its own bytes.
struct Var {
    std::vector<std::uint8_t> bytes;
    Operand op;

    Var() = default;
    Var(const Var& other) : bytes(other.bytes), op(other.op) { op.place = bytes.data(); }
    Var& operator=(const Var& other) {
        bytes = other.bytes;
        op = other.op;
        op.place = bytes.data();
        return *this;
    }
    Var(Var&& other) noexcept : bytes(std::move(other.bytes)), op(other.op) {
        op.place = bytes.data();
    }
    Var& operator=(Var&& other) noexcept {
        bytes = std::move(other.bytes);
        op = other.op;
        op.place = bytes.data();
        return *this;
    }
};

inline Var StringVar(std::string_view text, int length) {
    Var v;
    v.bytes.assign(static_cast<std::size_t>(length), ' ');
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), v.bytes.size()), v.bytes.begin());
    v.op.type = ValueType::kStringVar;
    v.op.length = static_cast<std::uint16_t>(length);
    v.op.place = v.bytes.data();
    return v;
}

inline Var DecimalVar(int digits, int places) {
    Var v;
    const int size = PackedLength(digits, places);
    v.bytes.assign(static_cast<std::size_t>(size), 0);
    v.op.type = ValueType::kDecimalVar;
    v.op.length = static_cast<std::uint16_t>(size);
    v.op.integer_digits = static_cast<std::uint8_t>(digits);
    v.op.places = static_cast<std::uint8_t>(places);
    v.op.place = v.bytes.data();
    return v;
}

inline Var LongVar(std::int32_t value) {
    Var v;
    v.bytes.assign(4, 0);
    v.op.type = ValueType::kLongVar;
    v.op.length = 4;
    v.op.place = v.bytes.data();
    OperandContext context;
    WriteLong(context, v.op, value);
    return v;
}

// A value copy of a picture field: the formatted text, held in memory.
inline Var PictureCopy(const CompiledPicture& picture) {
    Var v;
    const int length = picture.View().Length();
    v.bytes.assign(static_cast<std::size_t>(length), ' ');
    v.op.type = ValueType::kPictureVar;
    v.op.length = static_cast<std::uint16_t>(length);
    v.op.picture = picture.Bytes();
    v.op.place = v.bytes.data();
    return v;
}

inline std::string Text(const Var& v) {
    return std::string(v.bytes.begin(), v.bytes.end());
}

class EditTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        SetNumLockHandling(false);
        headless_->SetOnStarved([this] {
            if (!on_wait_) throw OutOfKeys();
            auto hook = std::move(on_wait_);
            on_wait_ = nullptr;
            hook();
        });
    }
    void TearDown() override {
        headless_->SetOnStarved(nullptr);
        DisplayTest::TearDown();
    }

    // Feeds keys by name ("Enter", "Ctrl+Home", "a").
    void Keys(std::initializer_list<std::string_view> names) {
        std::vector<kbd::Keystroke> keys;
        for (std::string_view n : names) {
            const auto k = platform::KeystrokeForName(n);
            EXPECT_TRUE(k.has_value()) << n;
            if (k) keys.push_back(k->key);
        }
        headless_->Feed(keys);
    }
    // Feeds the characters of `text` as typed keys.
    void Type(std::string_view text) {
        std::vector<kbd::Keystroke> keys;
        for (char c : text) {
            const std::string name = c == ' ' ? "Space" : std::string(1, c);
            const auto k = platform::KeystrokeForName(name);
            EXPECT_TRUE(k.has_value()) << name;
            if (k) keys.push_back(k->key);
        }
        headless_->Feed(keys);
    }
    // Runs once, the first time an editor waits for a key that was not fed.
    void OnWait(std::function<void()> hook) { on_wait_ = std::move(hook); }

    EditField Field(int row, int column, int length) {
        EditField f;
        f.row = row;
        f.column = column;
        f.length = length;
        f.colour = 0x17;
        f.select_colour = 0x71;
        f.context = &context_;
        return f;
    }

    static std::string Cells(int row, int column, int count) {
        return ReadChars(row, column, count);
    }
    int Beeps() const { return headless_->Beeps(); }

    OperandContext context_;
    std::function<void()> on_wait_;
};

}  // namespace vdr::screen::testing
