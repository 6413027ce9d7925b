// Moves between operands and stacks, clearing, and the integer-stack arithmetic.
#include "runtime/value_statements.h"

#include <cfloat>
#include <cstring>

#include "core/conversion.h"
#include "core/eval_stack.h"
#include "core/file_entry.h"
#include "core/packed_decimal.h"
#include "runtime/context.h"

namespace vdr::runtime {
namespace {

// Moves values between variables and the evaluation stacks, clears variables, and does 32-bit
// arithmetic on the integer top. An operand is resolved either for reading or for writing, and for
// a stack operand that decides between a pop and a push, so the order of resolving matters.
// Clearing runs from `ClearVariable` to `ClearWith`, which splits a file into record and memo and
// hands a group to `ClearGroup` and a single variable to `ClearOperand`. The arithmetic statements
// read their operand first and then change the top in place.
std::uint16_t Sym(Symbol arg) {
    return arg.Number();
}

Operand Source(Symbol arg) {
    return ResolveOperand(Context(), Sym(arg), true);
}
Operand Destination(Symbol arg) {
    return ResolveOperand(Context(), Sym(arg), false);
}

// The value a mode of ClearVariable puts into each part.
enum class Fill { kBlanks, kLowest, kHighest };

// Writes the lowest byte first whatever the host's byte order: 0x1234 in 2 bytes becomes 34 12.
void StoreLittle(std::uint8_t* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Packed decimal of all nines with the given sign, or zero.
void FillDecimal(Operand& op, Fill fill) {
    // All zero bytes are the decimal zero, and they also keep the nibbles that hold no digit at 0.
    std::memset(op.place, 0, op.length);
    if (fill == Fill::kBlanks) return;
    const int digits = op.integer_digits + op.places;
    // Digit k (0-based) sits in the low nibble of byte 0, then two a byte, high first.
    for (int k = 0; k < digits; ++k) {
        const int nibble = k + 1;
        // The last digit lies in byte digits / 2, so the place must hold at least digits / 2 + 1
        // bytes.
        std::uint8_t& b = op.place[nibble / 2];
        b = static_cast<std::uint8_t>((nibble % 2) ? (b & 0xF0) | 9 : (b & 0x0F) | 0x90);
    }
    // The sign is the top bit of byte 0, whose high nibble holds no digit. Three digits give 09 99
    // as the highest value and 89 99 as the lowest.
    if (fill == Fill::kLowest) op.place[0] |= 0x80;
}

// Clears one operand that stands for a single variable.
void ClearOperand(Operand& op, Fill fill) {
    switch (op.type) {
        case ValueType::kByteVar:
            // A byte has no sign, so its lowest value and its blank value are both 0.
            op.place[0] = fill == Fill::kHighest ? 255 : 0;
            return;
        case ValueType::kShortVar:
            // The lowest value is -32767, not -32768, so the two extremes are each other's
            // negation. It is stored as 01 80.
            StoreLittle(op.place,
                        static_cast<std::uint16_t>(fill == Fill::kBlanks   ? 0
                                                   : fill == Fill::kLowest ? -32767
                                                                           : 32767),
                        2);
            return;
        case ValueType::kLongVar:
            // Symmetric like the short: the lowest is one above the smallest 32-bit number.
            StoreLittle(op.place,
                        static_cast<std::uint32_t>(fill == Fill::kBlanks   ? 0
                                                   : fill == Fill::kLowest ? -2147483647
                                                                           : 2147483647),
                        4);
            return;
        case ValueType::kRealVar: {
            // The lowest real is -DBL_MAX; DBL_MIN would be the smallest positive number instead.
            const double v = fill == Fill::kBlanks   ? 0.0
                             : fill == Fill::kLowest ? -DBL_MAX
                                                     : DBL_MAX;
            std::uint64_t bits;
            // Copies the bit pattern unchanged, so that it can be stored lowest byte first like
            // the integers.
            std::memcpy(&bits, &v, 8);
            StoreLittle(op.place, bits, 8);
            return;
        }
        case ValueType::kDecimalVar:
            FillDecimal(op, fill);
            return;
        case ValueType::kStringVar:
        case ValueType::kPictureVar:
            if (fill == Fill::kBlanks && op.type == ValueType::kPictureVar) {
                WriteLong(Context(), op, 0);  // zero, formatted through the picture
                return;
            }
            // The extremes fill the raw bytes, for a picture variable too, without going through
            // its picture.
            std::memset(op.place,
                        fill == Fill::kBlanks   ? ' '
                        : fill == Fill::kLowest ? 0
                                                : 0xFF,
                        op.length);
            return;
        default:
            // Stacks, temporaries and screen items: an ordinary assignment.
            if (fill == Fill::kBlanks) {
                if (IsText(op.type)) {
                    WriteText(Context(), op, "");
                } else {
                    WriteLong(Context(), op, 0);
                }
            }
            return;
    }
}

bool IsLeafVariableKind(int kind) {
    // Relies on the single-variable kinds being numbered in one unbroken run from byte to picture.
    return kind >= kKindByteVar && kind <= kKindPictureVar;
}

// A group (or a memory table's entry) clears every variable whose data lies inside
// its bytes: the variables that follow it in the table, up to the first one whose
// data lies outside.
void ClearGroup(Operand& group, Fill fill) {
    SymbolSpace& space = *group.space;
    const std::uint8_t* start = group.place;
    const std::uint8_t* end = group.place + group.length;
    // Anything outside a declared field (filler bytes) gets the string fill.
    std::memset(group.place,
                fill == Fill::kBlanks   ? ' '
                : fill == Fill::kLowest ? 0
                                        : 0xFF,
                group.length);
    const auto offsets = space.table.Walk();
    bool after = false;
    for (std::size_t offset : offsets) {
        // The walk covers the whole table, so everything up to and including the group's own entry
        // is skipped.
        if (offset == group.entry_offset) {
            after = true;
            continue;
        }
        if (!after) continue;
        // Nested groups and entries without data (names, constants) are passed
        // over: the fields of a nested group follow it.
        if (!IsLeafVariableKind(space.table.KindAt(offset))) continue;
        Operand field = ResolveEntry(Context(), space, static_cast<std::uint16_t>(offset), false);
        // The fields of a group follow it without a gap in the table, so the first one outside its
        // bytes ends the work. For a group of 10 bytes, a field starting at byte 10 is already
        // outside.
        if (field.place < start || field.place >= end) break;
        // Replaces the string fill with the value for the field's type; a short left with two
        // blanks would read as 0x2020, which is 8224.
        ClearOperand(field, fill);
    }
}

}  // namespace

std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    // Added as unsigned numbers, because signed overflow is undefined in C++: 2147483647 + 1 gives
    // -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t WrapNegate(std::int32_t a) {
    // The smallest number, -2147483648, has no positive counterpart and stays itself.
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
}

void Assign(Symbol source, Symbol destination) {
    vdr::Assign(Context(), Sym(source), Sym(destination));
}

void AssignConst(int constant, Symbol destination) {
    // The constant is cut to 16 bits and then converted like a short variable, so 40000 arrives as
    // -25536.
    Operand src = Operand::ShortTemp(static_cast<std::int16_t>(constant));
    Operand dst = Destination(destination);
    Convert(Context(), src, dst);
}

void PushInteger(Symbol source) {
    // The integer top as a destination means a push, so the source is converted to an integer on
    // the way.
    Assign(source, kIntegerTop);
}
void PopInteger(Symbol destination) {
    Assign(kIntegerTop, destination);
}
void PushString(Symbol source) {
    Assign(source, kStringTop);
}
void PopString(Symbol destination) {
    Assign(kStringTop, destination);
}

void PushConst(int constant) {
    // 65535 is pushed as -1.
    Stacks().PushInteger(static_cast<std::int16_t>(constant));
}
void DropInteger() {
    Stacks().integers.Pop();
}
void DupInteger() {
    Stacks().PushInteger(Stacks().integers.Top());
}

namespace {

void ClearWith(Symbol operand, Fill fill) {
    // A data file clears its record and its memo (the file entry itself holds no value).
    const std::uint16_t sym = Sym(operand);
    // Stack tops and the other special operands have no table entry to look up, so they go
    // straight to the single-operand path.
    if (!IsSpecialOperand(sym)) {
        SymbolSpace* space = IsGlobalSymbol(sym) ? Context().global : Context().local;
        const std::uint8_t* entry = space ? space->table.Entry(SymbolOffset(sym)) : nullptr;
        if (entry != nullptr && entry[0] == kKindFile) {
            const std::uint16_t scope = IsGlobalSymbol(sym) ? kGlobalBit : 0;
            const std::uint16_t record = ReadWord(entry + file_entry::kRecordSymbol);
            const std::uint16_t memo = ReadWord(entry + file_entry::kMemoSymbol);
            // The entry's symbols are reduced to their offsets and given the file's own scope, so
            // they resolve in the same symbol space as the file. The record then takes the group
            // path if it is a group.
            ClearWith(Symbol(SymbolOffset(record) | scope), fill);
            // 0xFFFF marks a file without a memo.
            if (memo != 0xFFFF) ClearWith(Symbol(SymbolOffset(memo) | scope), fill);
            return;
        }
    }
    Operand op = Destination(operand);
    const int kind = op.Kind();
    if (kind == kKindGroup || kind == kKindMemoryTable) {
        ClearGroup(op, fill);
    } else if (kind == kKindMemo) {
        std::memset(op.place,
                    fill == Fill::kBlanks   ? ' '
                    : fill == Fill::kLowest ? 0
                                            : 0xFF,
                    op.length);
    } else {
        ClearOperand(op, fill);
    }
}

}  // namespace

void ClearVariable(Symbol operand, Symbol mode) {
    Fill fill = Fill::kBlanks;
    if (!mode.IsNone()) {
        Operand m = Source(mode);
        const std::int32_t v = ReadLong(Context(), m);
        // Only the sign of the mode counts, so -5 acts like -1.
        fill = v < 0 ? Fill::kLowest : v > 0 ? Fill::kHighest : Fill::kBlanks;
    }
    ClearWith(operand, fill);
}

void AddToTop(Symbol operand) {
    Operand op = Source(operand);  // read first: it may be the integer top itself
    const std::int32_t v = ReadLong(Context(), op);
    // Taken after the read, since a popped operand changes which entry is the top: with 2 below 5
    // and the integer top as operand, 5 is popped and 2 becomes 7.
    std::int32_t& top = Stacks().integers.Top();
    top = WrapAdd(top, v);
}

void AddConstToTop(int constant) {
    std::int32_t& top = Stacks().integers.Top();
    // The constant counts as a signed 16-bit number, so 65535 subtracts 1.
    top = WrapAdd(top, static_cast<std::int16_t>(constant));
}

void SubtractFromTop(Symbol operand) {
    Operand op = Source(operand);
    const std::int32_t v = ReadLong(Context(), op);
    std::int32_t& top = Stacks().integers.Top();
    // Adding the wrapped negation gives the wrapped difference even for the smallest operand. With
    // 10 below 3 and the integer top as operand, the 3 is popped and 10 becomes 7.
    top = WrapAdd(top, WrapNegate(v));
}

void IncrementTop() {
    std::int32_t& top = Stacks().integers.Top();
    top = WrapAdd(top, 1);
}

void DecrementTop() {
    std::int32_t& top = Stacks().integers.Top();
    top = WrapAdd(top, -1);
}

void NegateTop() {
    std::int32_t& top = Stacks().integers.Top();
    top = WrapNegate(top);
}

namespace {

void StepVariable(Symbol operand, int delta) {
    // The integer and real tops are stepped in place, with no pop and push.
    if (operand == kIntegerTop) {
        std::int32_t& top = Stacks().integers.Top();
        top = WrapAdd(top, delta);
        return;
    }
    if (operand == kRealTop) {
        Stacks().reals.Top() += delta;
        return;
    }
    // The same variable is resolved twice, once to read its old value and once to write the new
    // one.
    Operand read = Source(operand);
    Operand write = Destination(operand);
    // Decimals and reals keep their fraction, so 1.5 steps to 2.5. Other types, text included, are
    // read as a 32-bit integer, and the step wraps before the result is written back.
    if (IsDecimalOrReal(read.type)) {
        WriteReal(Context(), write, ReadReal(Context(), read) + delta);
    } else {
        WriteLong(Context(), write, WrapAdd(ReadLong(Context(), read), delta));
    }
}

}  // namespace

void IncrementVariable(Symbol operand) {
    StepVariable(operand, 1);
}
void DecrementVariable(Symbol operand) {
    StepVariable(operand, -1);
}

}  // namespace vdr::runtime
