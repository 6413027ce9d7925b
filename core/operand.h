// Operands: what a 16-bit symbol argument resolves to, and the context it is
// resolved in.
//
// An `Operand` carries its `ValueType`, its length and where its value is: inside
// the operand itself for the temporary types, at `place` in a data area for the
// memory types, on an evaluation stack for the stack types, on the display for the
// screen types. Resolving checks that the kind may be read (internal error 1000) or
// written (1001); -1 and -6 are internal error 1011; -5 pops the reference stack.
// A by-reference parameter (kind 20) is followed to the caller's variable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/eval_stack.h"
#include "core/screen_operands.h"
#include "core/symbol_table.h"
#include "core/value_type.h"

namespace vdr {

enum OperandError : int {
    kErrNotReadable = 1000,
    kErrNotWritable = 1001,
    kErrMissingOperand = 1011,
};

struct Operand {
    static constexpr std::size_t kValueSize = 257;

    ValueType type = ValueType::kLongTemp;
    // The entry the operand was resolved from (nullptr for stacks and temporaries),
    // its offset and the space it lives in.
    const std::uint8_t* entry = nullptr;
    std::uint16_t entry_offset = 0;
    SymbolSpace* space = nullptr;
    // Strings: characters; decimals: packed length; numbers: 1, 2, 4 or 8.
    std::uint16_t length = 0;
    // The picture entry of `ScreenPicture` and `PictureVar` (empty otherwise); the
    // span may run on past the entry.
    std::span<const std::uint8_t> picture;
    std::uint8_t row = 0;
    std::uint8_t column = 0;
    std::uint8_t colour = 0;
    std::uint8_t integer_digits = 0;
    std::uint8_t places = 0;
    // The data of the memory types.
    std::uint8_t* place = nullptr;
    // The value of the temporary types.
    std::array<std::uint8_t, kValueSize> value{};

    int Kind() const { return entry ? entry[0] : -1; }

    static Operand LongTemp(std::int32_t v);
    static Operand ShortTemp(std::int16_t v);
    static Operand ByteTemp(std::uint8_t v);
    static Operand RealTemp(double v);
    // Cut at 255 characters.
    static Operand StringTemp(std::string_view text);
    static Operand DecimalTemp(int integer_digits, int places);
    static Operand Stack(ValueType stack_type);

    // The values held inside a temporary.
    std::int32_t LongValue() const;
    double RealValue() const;
    std::string_view StringValue() const;
};

// Everything a symbol is resolved against: the current procedure's space, the
// global one, the stacks and the display.
struct OperandContext {
    SymbolSpace* local = nullptr;
    SymbolSpace* global = nullptr;
    EvalStacks* stacks = &Stacks();
    ScreenOperands* screen = nullptr;  // none: no item is on the screen
};

// Resolves `symbol` for reading (`for_reading`) or writing.
Operand ResolveOperand(OperandContext& context, std::uint16_t symbol, bool for_reading);

// The operand of the entry at `offset` of `space`, its data at `place` (the
// entry's own data when nullptr). The kind is checked as ResolveOperand does.
Operand ResolveEntry(OperandContext& context, SymbolSpace& space, std::uint16_t offset,
                     bool for_reading, std::uint8_t* place = nullptr);

// A screen field (kinds 50-53, 55) as the field editor sees it: its place on the
// display, typed by its picture (`ScreenPicture`, or `ScreenText` for a string
// picture, no picture or a multi-line text field), and its use variable.
struct FieldOperand {
    Operand display;
    std::optional<Operand> variable;  // none when the field names no variable
};
// The field item at `offset` of `space`; internal error 1000 for another kind.
FieldOperand ResolveField(OperandContext& context, SymbolSpace& space, std::uint16_t offset);

// The reference stack entry that names `op` (a memory operand) at run time: its
// space, entry and data offset. Resolving -5 gives the same operand back.
StackReference ReferenceTo(const Operand& op);

// The number of elements of an array operand (kinds 29-36), from its description;
// nullopt when it has none.
std::optional<std::uint16_t> ArrayLength(const Operand& array);
// Element `index` (1-based) of an array operand, which names its first element.
// Runtime error 21 ("SUBSCRIPT OUT OF RANGE") for an index outside 1..count, or
// for an element that would lie outside the array's data area.
Operand ArrayElement(const Operand& array, int index);

// Binding of a by-reference parameter, filled by each call: 32 bytes in the
// callee's data area at the reference of its kind 20 entry.
//   0-7   the caller's data address, or -1 not passed, -2/-3/-4 a value parked on
//         the integer, real or string stack
//   8-15  the caller's entry (for a parked value: its index from the stack bottom)
//   16-23 the caller's space
//   24-31 the caller's data area
inline constexpr std::size_t kBindingSize = 32;
inline constexpr std::int64_t kBindingAbsent = -1;
void BindParameter(std::uint8_t* binding, const Operand& caller_variable);
void BindParked(std::uint8_t* binding, ValueType stack_type, std::size_t index);
void BindAbsent(std::uint8_t* binding);

}  // namespace vdr
