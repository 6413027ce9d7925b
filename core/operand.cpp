// Resolution of symbols into operands: the kind table of types and lengths, the
// stack and reference-stack operands, and by-reference parameters.
#include "core/operand.h"

#include <algorithm>
#include <cstring>

#include "core/packed_decimal.h"
#include "core/runtime_error.h"

namespace vdr {
namespace {

[[noreturn]] void KindRefused(bool for_reading) {
    throw RuntimeError(for_reading ? kErrNotReadable : kErrNotWritable);
}

// Goes through memcpy because values in entries and bindings may lie at unaligned addresses. T
// must be trivially copyable.
template <typename T>
T ReadRaw(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void WriteRaw(std::uint8_t* p, const T& v) {
    std::memcpy(p, &v, sizeof v);
}

// The picture entry named by `symbol` from an entry of `space`.
std::span<const std::uint8_t> PictureOf(OperandContext& context, SymbolSpace& space,
                                        std::uint16_t symbol, bool for_reading) {
    // A local picture symbol is looked up in the space of the entry that names it, not in
    // context.local. This matters for by-reference parameters, whose entry may belong to the
    // caller's space.
    SymbolSpace* owner = IsGlobalSymbol(symbol) ? context.global : &space;
    if (owner == nullptr || IsSpecialOperand(symbol)) KindRefused(for_reading);
    std::uint16_t offset = SymbolOffset(symbol);
    const std::uint8_t* entry = owner->table.Entry(offset);
    if (entry == nullptr || entry[0] != kKindPicture) KindRefused(for_reading);
    const auto& bytes = owner->table.Bytes();
    // The span runs to the end of the table, not of the picture entry; the picture's length has to
    // be taken from its byte 1.
    return std::span<const std::uint8_t>(bytes.data() + offset, bytes.size() - offset);
}

// Memory operand of `type` and `length` at the entry's 3-byte reference (bytes 1-3).
void AtReference(Operand& op, SymbolSpace& space, std::uint8_t* entry, std::uint8_t* place,
                 bool for_reading) {
    // A given place wins over the entry's own reference; it is how array elements and by-reference
    // parameters reach their data. Otherwise op.length bytes are requested, so the caller must
    // have set the length first.
    op.place = place != nullptr ? place : space.DataAt(entry + 1, op.length);
    if (op.place == nullptr) KindRefused(for_reading);
}

// A picture-typed operand (or a string one for a string picture).
void PictureTyped(Operand& op, std::span<const std::uint8_t> picture, bool on_screen) {
    // A string picture turns the operand into plain text and leaves op.picture unset; other
    // pictures travel with the operand. In both cases the length is the picture's, from its byte
    // 1.
    if (IsStringPicture(picture.data())) {
        op.type = on_screen ? ValueType::kScreenText : ValueType::kStringVar;
    } else {
        op.type = on_screen ? ValueType::kScreenPicture : ValueType::kPictureVar;
        op.picture = picture;
    }
    op.length = picture[1];
}

// Follows the binding that BindParameter, BindParked or BindAbsent wrote: 8 bytes of address or
// marker, then the entry pointer or stack index at 8 and the space at 16. A missing binding and an
// absent argument raise the same error.
Operand ResolveParameter(OperandContext& context, SymbolSpace& space, std::uint8_t* entry,
                         bool for_reading) {
    std::uint8_t* binding = space.DataAt(entry + 2, kBindingSize);
    if (binding == nullptr) throw RuntimeError(kErrParameterNotPassed);
    auto data = ReadRaw<std::int64_t>(binding);
    if (data == kBindingAbsent) throw RuntimeError(kErrParameterNotPassed);
    // The markers -2, -3 and -4 stand for a value parked on the integer, real or string stack, in
    // place of a variable's address.
    if (data >= -4 && data <= -2) {
        auto index = ReadRaw<std::uint64_t>(binding + 8);
        EvalStacks& stacks = *context.stacks;
        Operand op;
        if (data == -2) {
            // The index counts from the bottom of the stack while Peek counts from the top, so
            // values pushed later do not shift the binding. With 5 values, index 1 becomes
            // Peek(3). The test also keeps the unsigned subtraction from wrapping.
            if (index >= stacks.integers.Size()) throw RuntimeError(kErrParameterNotPassed);
            op.type = ValueType::kLongVar;
            op.length = 4;
            op.place = reinterpret_cast<std::uint8_t*>(
                &stacks.integers.Peek(stacks.integers.Size() - 1 - index));
        } else if (data == -3) {
            if (index >= stacks.reals.Size()) throw RuntimeError(kErrParameterNotPassed);
            op.type = ValueType::kRealVar;
            op.length = 8;
            op.place = reinterpret_cast<std::uint8_t*>(
                &stacks.reals.Peek(stacks.reals.Size() - 1 - index));
        } else {
            if (index >= stacks.strings.Size()) throw RuntimeError(kErrParameterNotPassed);
            StackString& s = stacks.strings.Peek(stacks.strings.Size() - 1 - index);
            op.type = ValueType::kStringVar;
            // Takes the parked string's current length, not a declared maximum.
            op.length = s.length;
            op.place = reinterpret_cast<std::uint8_t*>(s.chars.data());
        }
        return op;
    }
    auto* caller_entry = ReadRaw<std::uint8_t*>(binding + 8);
    auto* caller_space = ReadRaw<SymbolSpace*>(binding + 16);
    if (caller_entry == nullptr || caller_space == nullptr) {
        throw RuntimeError(kErrParameterNotPassed);
    }
    // The binding holds a pointer to the entry, but ResolveEntry wants an offset, so the entry
    // must lie in the table of the space bound with it.
    auto offset = static_cast<std::uint16_t>(caller_entry - caller_space->table.Bytes().data());
    // The bound address is passed as the place, so a bound array element resolves to that element.
    // If the address is null, the entry's own reference is used instead.
    return ResolveEntry(context, *caller_space, offset, for_reading,
                        reinterpret_cast<std::uint8_t*>(data));
}

}  // namespace

// The temporaries carry their value in the operand's own buffer rather than pointing to memory of
// a symbol space.
Operand Operand::LongTemp(std::int32_t v) {
    Operand op;
    op.type = ValueType::kLongTemp;
    op.length = 4;
    WriteRaw(op.value.data(), v);
    return op;
}

Operand Operand::ShortTemp(std::int16_t v) {
    Operand op;
    op.type = ValueType::kShortTemp;
    op.length = 2;
    WriteRaw(op.value.data(), v);
    return op;
}

Operand Operand::ByteTemp(std::uint8_t v) {
    Operand op;
    op.type = ValueType::kByteTemp;
    op.length = 1;
    op.value[0] = v;
    return op;
}

Operand Operand::RealTemp(double v) {
    Operand op;
    op.type = ValueType::kRealTemp;
    op.length = 8;
    WriteRaw(op.value.data(), v);
    return op;
}

Operand Operand::StringTemp(std::string_view text) {
    Operand op;
    op.type = ValueType::kStringTemp;
    // Longer texts are cut without an error: 300 characters are stored as the first 255.
    op.length = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 255));
    std::memcpy(op.value.data(), text.data(), op.length);
    return op;
}

// Sets the shape only, that is digits, places and packed length; the value bytes are left for the
// caller to fill.
Operand Operand::DecimalTemp(int integer_digits, int places) {
    Operand op;
    op.type = ValueType::kDecimalTemp;
    op.integer_digits = static_cast<std::uint8_t>(integer_digits);
    op.places = static_cast<std::uint8_t>(places);
    op.length = static_cast<std::uint16_t>(PackedLength(integer_digits, places));
    return op;
}

Operand Operand::Stack(ValueType stack_type) {
    Operand op;
    op.type = stack_type;
    // The length is 0 for the string stack, as each string there carries its own.
    op.length =
        stack_type == ValueType::kRealStack ? 8 : (stack_type == ValueType::kLongStack ? 4 : 0);
    return op;
}

// Shorter integers are widened by their own rules: a short keeps its sign, so 0xFFFF gives -1,
// while a byte is unsigned, so 0xFF gives 255. Any other type is read as four raw bytes without
// conversion.
std::int32_t Operand::LongValue() const {
    switch (type) {
        case ValueType::kShortTemp:
            return ReadRaw<std::int16_t>(value.data());
        case ValueType::kByteTemp:
            return value[0];
        default:
            return ReadRaw<std::int32_t>(value.data());
    }
}

double Operand::RealValue() const {
    return ReadRaw<double>(value.data());
}

std::string_view Operand::StringValue() const {
    // The view points into this operand, so it must not be used after the operand is gone. The
    // length is capped at the buffer size.
    return std::string_view(reinterpret_cast<const char*>(value.data()),
                            std::min<std::size_t>(length, kValueSize));
}

Operand ResolveOperand(OperandContext& context, std::uint16_t symbol, bool for_reading) {
    // Special operands are sorted out first, since they name a stack rather than a table entry.
    // The integer, real and string cases only describe the stack and leave its value there.
    if (IsSpecialOperand(symbol)) {
        switch (OperandArgument(symbol)) {
            case kOperandIntegerTop:
                return Operand::Stack(ValueType::kLongStack);
            case kOperandRealTop:
                return Operand::Stack(ValueType::kRealStack);
            case kOperandStringTop:
                return Operand::Stack(ValueType::kStringStack);
            case kOperandReferenceTop: {
                // Resolving this operand uses up the reference, so a second call with the same
                // symbol takes the next one. The layout is the one ReferenceTo writes: space at 0,
                // entry offset at 8, data offset at 10.
                StackReference ref = context.stacks->references.Pop();
                auto* space = ReadRaw<SymbolSpace*>(ref.bytes.data());
                auto offset = ReadRaw<std::uint16_t>(ref.bytes.data() + 8);
                auto data_offset = ReadRaw<std::uint32_t>(ref.bytes.data() + 10);
                if (space == nullptr || data_offset > space->data.size()) {
                    KindRefused(for_reading);
                }
                // Passing the stored position as the place brings back the very element that was
                // pushed, not the start of its array.
                return ResolveEntry(context, *space, offset, for_reading,
                                    space->data.data() + data_offset);
            }
            default:
                throw RuntimeError(kErrMissingOperand);
        }
    }
    SymbolSpace* space = IsGlobalSymbol(symbol) ? context.global : context.local;
    if (space == nullptr) throw RuntimeError(kErrMissingOperand);
    return ResolveEntry(context, *space, SymbolOffset(symbol), for_reading);
}

namespace {

// The numbers of fixed size, constant or in memory: their type and length.
struct NumberKind {
    // The three entry kinds that share one value type and length. They differ in where the value
    // lies: in the entry for a constant, behind a reference for the other two.
    int constant, variable, array;
    ValueType type;
    std::uint16_t length;
};
constexpr NumberKind kNumberKinds[] = {
    {kKindByteConst, kKindByteVar, kKindByteArray, ValueType::kByteVar, 1},
    {kKindShortConst, kKindShortVar, kKindShortArray, ValueType::kShortVar, 2},
    {kKindLongConst, kKindLongVar, kKindLongArray, ValueType::kLongVar, 4},
    {kKindRealConst, kKindRealVar, kKindRealArray, ValueType::kRealVar, 8},
};

const NumberKind* NumberKindOf(int kind) {
    // The second kind of real constant shares the row of the first, so callers that compare with
    // the row's constant must test for it separately.
    if (kind == kKindRealConst16) kind = kKindRealConst;
    for (const NumberKind& k : kNumberKinds) {
        if (kind == k.constant || kind == k.variable || kind == k.array) return &k;
    }
    return nullptr;
}

// The kinds whose value lies in the entry itself: the constants and the picture
// (whose value is its own template text). False for any other kind.
bool ResolveConstant(Operand& op, std::uint8_t* entry, const SymbolSpace& space,
                     std::uint16_t offset) {
    const int kind = entry[0];
    if (kind == kKindStringConst) {
        op.type = ValueType::kStringVar;
        op.length = entry[1];
        // The operand points straight into the symbol table, where the characters follow the
        // length byte.
        op.place = entry + 2;
        return true;
    }
    if (kind == kKindPicture) {
        const auto& bytes = space.table.Bytes();
        op.type = ValueType::kPictureVar;
        op.length = entry[1];
        op.picture = std::span<const std::uint8_t>(bytes.data() + offset, bytes.size() - offset);
        return true;
    }
    const NumberKind* number = NumberKindOf(kind);
    // Variables and arrays match the same rows but must fall through to ResolveVariable, because
    // byte 1 of their entries starts a reference, not the value.
    if (number == nullptr || (kind != number->constant && kind != kKindRealConst16)) return false;
    op.type = number->type;
    op.length = number->length;
    op.place = entry + 1;
    return true;
}

// The kinds whose value lies at the entry's reference in the data area (or at
// `place`, an array element's address): numbers, decimals, strings, groups and
// picture variables. False for any other kind.
bool ResolveVariable(OperandContext& context, Operand& op, std::uint8_t* entry, SymbolSpace& space,
                     std::uint8_t* place, bool for_reading) {
    const int kind = entry[0];
    if (const NumberKind* number = NumberKindOf(kind);
        number && (kind == number->variable || kind == number->array)) {
        op.type = number->type;
        op.length = number->length;
    } else if (kind == kKindDecimalVar || kind == kKindDecimalArray) {
        // An array entry has a 3-byte reference to its description at byte 4, which moves the
        // element's shape from byte 4 to byte 7. The string, group and picture cases below shift
        // in the same way.
        const std::size_t at = kind == kKindDecimalVar ? 4 : 7;
        op.type = ValueType::kDecimalVar;
        op.integer_digits = entry[at];
        op.places = entry[at + 1];
        op.length = static_cast<std::uint16_t>(PackedLength(op.integer_digits, op.places));
    } else if (kind == kKindStringVar || kind == kKindStringArray || kind == kKindReportString) {
        op.type = ValueType::kStringVar;
        // String lengths are a single byte, so at most 255; the group kinds below hold a word.
        op.length = entry[kind == kKindStringVar ? 4 : (kind == kKindStringArray ? 7 : 6)];
    } else if (kind == kKindGroup || kind == kKindMemo || kind == kKindMemoryTable ||
               kind == kKindGroupArray || kind == kKindReportGroup) {
        const std::size_t at = kind == kKindGroupArray ? 7 : (kind == kKindReportGroup ? 10 : 4);
        op.type = ValueType::kStringVar;
        op.length = ReadWord(entry + at);
    } else if (kind == kKindPictureVar || kind == kKindPictureArray || kind == kKindReportPicture) {
        const std::size_t at = kind == kKindPictureVar ? 4 : (kind == kKindPictureArray ? 7 : 6);
        // Picture variables store no length of their own: the word is the symbol of a picture,
        // which supplies both type and length.
        PictureTyped(op, PictureOf(context, space, ReadWord(entry + at), for_reading), false);
    } else {
        return false;
    }
    // Comes after all the cases because the data request needs the length they set.
    AtReference(op, space, entry, place, for_reading);
    return true;
}

// The screen items that are values: text and picture items, shown where the
// current screen has them. False for any other kind.
bool ResolveScreenItem(OperandContext& context, Operand& op, SymbolSpace& space,
                       std::uint16_t offset, bool for_reading) {
    const std::uint8_t* entry = op.entry;
    const int kind = entry[0];
    if (kind == kKindSelector || kind == kKindScreenString) {
        op.type = ValueType::kScreenText;
        op.length = entry[kind == kKindSelector ? 19 : 9];
    } else if (kind == kKindDisplay || kind == kKindPictureSelector) {
        const std::size_t at = kind == kKindDisplay ? 9 : 13;
        PictureTyped(op, PictureOf(context, space, ReadWord(entry + at), for_reading), true);
    } else {
        return false;
    }
    // The position and colour in the entry serve as the default, used when there is no screen or
    // the item is not on the current one.
    ScreenItemPlace where{entry[5], entry[6], entry[4]};
    if (context.screen != nullptr && context.screen->OnCurrentScreen(space, offset)) {
        where = context.screen->PlaceOf(space, offset);
    }
    op.row = where.row;
    op.column = where.column;
    op.colour = where.colour;
    return true;
}

}  // namespace

Operand ResolveEntry(OperandContext& context, SymbolSpace& space, std::uint16_t offset,
                     bool for_reading, std::uint8_t* place) {
    std::uint8_t* entry = space.table.Entry(offset);
    if (entry == nullptr) KindRefused(for_reading);
    const int kind = entry[0];
    // Parameters are followed before the access check, so that the check falls on the caller's
    // entry: a constant passed by reference is judged as a constant.
    if (kind == kKindParameter) return ResolveParameter(context, space, entry, for_reading);
    if (for_reading ? !IsReadableKind(kind) : !IsWritableKind(kind)) KindRefused(for_reading);

    Operand op;
    // Set before the resolvers run, since ResolveScreenItem reads the kind from op.entry.
    op.entry = entry;
    op.entry_offset = offset;
    op.space = &space;
    // Each resolver returns false for a kind it does not handle, and the first to accept ends the
    // search. A kind that passes the access check but that none of them handles is still refused.
    if (!ResolveConstant(op, entry, space, offset) &&
        !ResolveVariable(context, op, entry, space, place, for_reading) &&
        !ResolveScreenItem(context, op, space, offset, for_reading)) {
        KindRefused(for_reading);
    }
    return op;
}

// Yields two operands for one field: the variable it edits, if there is one, and the display area
// on the screen. The display's length depends on the variable, so the variable is resolved first.
FieldOperand ResolveField(OperandContext& context, SymbolSpace& space, std::uint16_t offset) {
    std::uint8_t* entry = space.table.Entry(offset);
    if (entry == nullptr) KindRefused(true);
    int kind = entry[0];
    if (kind < kKindEntry || kind > kKindText || kind == kKindPaint) KindRefused(true);

    FieldOperand field;
    std::uint16_t variable = ReadWord(entry + 17);
    // A pause field's symbol is its prompt, not a variable it edits.
    if (kind != kKindPause && variable != 0xFFFF) {
        // Resolved for writing, so a field placed over an entry that cannot be written is refused
        // here, before anything is shown.
        field.variable = ResolveOperand(context, variable, false);
    }
    Operand& op = field.display;
    op.entry = entry;
    op.entry_offset = offset;
    op.space = &space;
    op.type = ValueType::kScreenText;
    std::uint16_t picture_symbol = ReadWord(entry + 13);
    if (kind == kKindText) {
        // A text field covers an area, so its length is the product of two size bytes: 4 and 20
        // give 80. Even 255 * 255 = 65025 fits the 16-bit length.
        op.length = static_cast<std::uint16_t>(entry[19] * entry[20]);
    } else if (picture_symbol != 0xFFFF) {
        PictureTyped(op, PictureOf(context, space, picture_symbol, true), true);
        // A string picture over a shorter variable shows only the variable's length.
        if (op.type == ValueType::kScreenText && field.variable &&
            field.variable->length < op.length) {
            // Applies to string pictures alone: 20 characters over a 12-byte variable become 12,
            // whereas a number picture keeps its full width.
            op.length = field.variable->length;
        }
    } else if (field.variable) {
        // Without a picture the display is as long as the variable. With neither, the length keeps
        // its initial value.
        op.length = field.variable->length;
    }
    ScreenItemPlace where{entry[5], entry[6], entry[4]};
    if (context.screen != nullptr && context.screen->OnCurrentScreen(space, offset)) {
        where = context.screen->PlaceOf(space, offset);
    }
    op.row = where.row;
    op.column = where.column;
    op.colour = where.colour;
    return field;
}

// Stores the position as an offset into the space's data, so a place 40 bytes in becomes 40. An
// operand without a space yields a null space pointer, which ResolveOperand refuses when the
// reference is popped.
StackReference ReferenceTo(const Operand& op) {
    StackReference ref;
    SymbolSpace* space = op.space;
    std::uint32_t data_offset = 0;
    if (space != nullptr && op.place != nullptr && op.place >= space->data.data() &&
        op.place <= space->data.data() + space->data.size()) {
        // A place outside the data area, such as a constant's inside the symbol table, leaves the
        // offset at 0. For constants that does no harm, as ResolveConstant ignores the place it is
        // given.
        data_offset = static_cast<std::uint32_t>(op.place - space->data.data());
    }
    WriteRaw(ref.bytes.data(), space);
    WriteRaw(ref.bytes.data() + 8, op.entry_offset);
    WriteRaw(ref.bytes.data() + 10, data_offset);
    return ref;
}

// Empty for anything that is not an array, which includes parked stack values, as they have no
// entry. The count is the last word of the 6-byte description that the entry refers to at byte 4.
std::optional<std::uint16_t> ArrayLength(const Operand& array) {
    if (array.entry == nullptr || array.space == nullptr) return std::nullopt;
    int kind = array.entry[0];
    if (kind < kKindGroupArray || kind > kKindPictureArray) return std::nullopt;
    const std::uint8_t* description = array.space->DataAt(array.entry + 4, 6);
    if (description == nullptr) return std::nullopt;
    return ReadWord(description + 4);
}

Operand ArrayElement(const Operand& array, int index) {
    auto count = ArrayLength(array);
    // Subscripts start at 1. When no count is known only the lower bound is tested here, and the
    // data area check below limits the upper end.
    if (index < 1 || (count && index > *count)) throw RuntimeError(kErrSubscriptOutOfRange);
    // The copy keeps the array's entry and space, which lets ReferenceTo and BindParameter pass a
    // single element on: the entry gives its type and the place says which element.
    Operand element = array;
    if (element.place == nullptr) return element;
    // Elements lie one after another without gaps, so element 3 of an array of 8-byte reals starts
    // 16 bytes in.
    std::size_t skip = static_cast<std::size_t>(index - 1) * array.length;
    // The whole element must end within the data area. With 100 bytes of data, an array at 60 and
    // elements of 8 bytes, subscript 5 needs 32 + 8 = 40 of the 40 bytes left and passes;
    // subscript 6 is refused.
    if (array.space != nullptr) {
        const auto& data = array.space->data;
        const std::uint8_t* begin = data.data();
        const std::uint8_t* end = begin + data.size();
        if (array.place >= begin && array.place <= end &&
            skip + array.length > static_cast<std::size_t>(end - array.place)) {
            throw RuntimeError(kErrSubscriptOutOfRange);
        }
    }
    element.place += skip;
    return element;
}

// Expects an operand that is already resolved. A parameter handed on to a further call is thus
// bound to the variable behind it, not to the parameter entry, so bindings do not form chains.
void BindParameter(std::uint8_t* binding, const Operand& caller_variable) {
    WriteRaw(binding, reinterpret_cast<std::int64_t>(caller_variable.place));
    WriteRaw(binding + 8, caller_variable.entry);
    WriteRaw(binding + 16, caller_variable.space);
    WriteRaw(binding + 24, caller_variable.space ? caller_variable.space->data.data() : nullptr);
}

// The index counts from the bottom of the stack, as ResolveParameter expects. Any type other than
// the integer and real stacks is marked as a string.
void BindParked(std::uint8_t* binding, ValueType stack_type, std::size_t index) {
    std::int64_t marker = stack_type == ValueType::kLongStack   ? -2
                          : stack_type == ValueType::kRealStack ? -3
                                                                : -4;
    WriteRaw(binding, marker);
    WriteRaw(binding + 8, static_cast<std::uint64_t>(index));
    // There is no caller entry or space behind a parked value; ResolveParameter returns on the
    // marker before it would read this pointer.
    WriteRaw(binding + 16, static_cast<SymbolSpace*>(nullptr));
    WriteRaw(binding + 24, static_cast<std::uint8_t*>(nullptr));
}

void BindAbsent(std::uint8_t* binding) {
    // This first value alone tells ResolveParameter that the argument is absent; it tests for it
    // before reading the rest, which is just filled.
    WriteRaw(binding, kBindingAbsent);
    std::memset(binding + 8, 0xFF, kBindingSize - 8);
}

}  // namespace vdr
