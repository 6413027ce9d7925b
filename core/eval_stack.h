// The evaluation stacks: five growable arrays of fixed-size entries (integer, real,
// string, reference, boolean) through which the procedures compute expressions, and
// the compare flag that the last comparison or truth test leaves behind.
//
// Invariants: every stack starts with its initial capacity (10 entries, 20 for the
// booleans) and, when full, grows by half of its capacity; a growth whose new size
// would pass 65,519 bytes is runtime error 8 ("INSUFFICIENT MEMORY") and leaves the
// stack as it was. Popping or reading the top of an empty stack is the internal error
// of that stack (1002 integer, 1003 real, 1004 string, 1005 reference, 1007 boolean).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime_error.h"

namespace vdr {

// The largest size in bytes a growable stack may reach.
inline constexpr std::size_t kStackByteLimit = 65519;

// Internal errors of the empty evaluation stacks (and of the context stack).
enum StackError : int {
    kErrEmptyIntegerStack = 1002,
    kErrEmptyRealStack = 1003,
    kErrEmptyStringStack = 1004,
    kErrEmptyReferenceStack = 1005,
    kErrEmptyContextStack = 1006,
    kErrEmptyBooleanStack = 1007,
};

// A growable stack of fixed-size entries. `entry_bytes` is the size an entry has in
// the stored layout, which is what the growth limit counts (normally sizeof(T)).
template <typename T>
class GrowableStack {
  public:
    GrowableStack(std::size_t initial_capacity, int empty_error,
                  std::size_t entry_bytes = sizeof(T))
        : initial_capacity_(initial_capacity),
          entry_bytes_(entry_bytes),
          empty_error_(empty_error) {
        Reset();
    }

    void Push(const T& value) {
        if (entries_.size() == capacity_) Grow();
        entries_.push_back(value);
    }
    T Pop() {
        CheckNotEmpty();
        T value = entries_.back();
        entries_.pop_back();
        return value;
    }
    T& Top() {
        CheckNotEmpty();
        return entries_.back();
    }
    const T& Top() const {
        CheckNotEmpty();
        return entries_.back();
    }
    // The entry `depth` places below the top (0 is the top itself).
    T& Peek(std::size_t depth) {
        if (depth >= entries_.size()) throw RuntimeError(empty_error_);
        return entries_[entries_.size() - 1 - depth];
    }

    bool Empty() const { return entries_.empty(); }
    std::size_t Size() const { return entries_.size(); }
    std::size_t Capacity() const { return capacity_; }
    int EmptyError() const { return empty_error_; }

    // Drops every entry and returns to the initial capacity (the state after start-up).
    void Reset() {
        entries_.clear();
        entries_.shrink_to_fit();
        capacity_ = initial_capacity_;
        entries_.reserve(capacity_);
    }
    // Drops entries until `size` remain (no effect when fewer are there).
    void Truncate(std::size_t size) {
        if (size < entries_.size()) entries_.resize(size);
    }

  private:
    void CheckNotEmpty() const {
        if (entries_.empty()) throw RuntimeError(empty_error_);
    }
    void Grow() {
        std::size_t grown = capacity_ + capacity_ / 2;
        if (grown == capacity_) grown = capacity_ + 1;
        if (grown * entry_bytes_ > kStackByteLimit) throw RuntimeError(kErrInsufficientMemory);
        entries_.reserve(grown);
        capacity_ = grown;
    }

    std::vector<T> entries_;
    std::size_t capacity_ = 0;
    std::size_t initial_capacity_;
    std::size_t entry_bytes_;
    int empty_error_;
};

// A string stack entry: a length byte and up to 255 characters.
struct StackString {
    static constexpr std::size_t kMaxLength = 255;

    std::uint8_t length = 0;
    std::array<char, kMaxLength> chars{};

    StackString() = default;
    // The text, cut at 255 characters.
    explicit StackString(std::string_view text) { Assign(text); }
    void Assign(std::string_view text) {
        length = static_cast<std::uint8_t>(text.size() < kMaxLength ? text.size() : kMaxLength);
        for (std::size_t i = 0; i < length; ++i) chars[i] = text[i];
    }
    std::string_view Text() const { return std::string_view(chars.data(), length); }
    std::string Str() const { return std::string(Text()); }
};
static_assert(sizeof(StackString) == 256);

// A reference stack entry: 16 opaque bytes that describe an operand computed at run
// time. The operand resolver packs and unpacks them; the stack only moves them.
struct StackReference {
    std::array<std::uint8_t, 16> bytes{};
};
static_assert(sizeof(StackReference) == 16);

// Values of the boolean stack.
enum BooleanEntry : std::uint8_t {
    kFalseEntry = 0,
    kTrueEntry = 1,
    kLoopStartMark = 0xFF,
};

// The five stacks and the compare flag, alive for the whole run.
struct EvalStacks {
    static constexpr std::size_t kInitialCapacity = 10;
    static constexpr std::size_t kInitialBooleanCapacity = 20;

    GrowableStack<std::int32_t> integers{kInitialCapacity, kErrEmptyIntegerStack};
    GrowableStack<double> reals{kInitialCapacity, kErrEmptyRealStack};
    GrowableStack<StackString> strings{kInitialCapacity, kErrEmptyStringStack};
    GrowableStack<StackReference> references{kInitialCapacity, kErrEmptyReferenceStack};
    GrowableStack<std::uint8_t> booleans{kInitialBooleanCapacity, kErrEmptyBooleanStack};

    // Result of the last comparison or truth test: negative, zero or positive.
    std::int8_t compare_flag = 0;

    // Convenience forms used throughout the statement layer.
    void PushInteger(std::int32_t v) { integers.Push(v); }
    std::int32_t PopInteger() { return integers.Pop(); }
    void PushReal(double v) { reals.Push(v); }
    double PopReal() { return reals.Pop(); }
    void PushString(std::string_view text) { strings.Push(StackString(text)); }
    std::string PopString() { return strings.Pop().Str(); }
    void PushBoolean(bool v) { booleans.Push(v ? kTrueEntry : kFalseEntry); }
    // Pops a boolean; the loop-start mark counts as true, as any non-zero byte does.
    bool PopBoolean() { return booleans.Pop() != kFalseEntry; }
    void SetCompare(int result) {
        compare_flag = static_cast<std::int8_t>(result < 0 ? -1 : (result > 0 ? 1 : 0));
    }

    // Back to the state after start-up: all empty, initial capacities, flag zero.
    void Reset();
};

// The stacks of the run installed now (core/core_state.h).
EvalStacks& Stacks();

}  // namespace vdr
