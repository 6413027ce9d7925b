// The 18 x 18 conversion routines and the number and text rules behind them.
//
// Each cell is an instance of one routine template for its source and destination
// type; the rules below decide by the type groups (numbers, strings, pictures),
// which is what makes the cells that share a routine (rows 12 and 13 for columns
// 16/17 as for 14/15, rows 16 and 17 for columns 0-11 and 12-15) behave alike.
#include "core/conversion.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/packed_decimal.h"
#include "core/picture.h"

namespace vdr {
namespace {

// Applied before blanks are trimmed, so leading blanks use up part of the 32 characters.
constexpr std::size_t kNumberTextLimit = 32;
// Exactly 2^63 as a double. The largest 64-bit integer, 2^63 - 1, has no exact double, so the
// range test excludes this bound above but accepts its negative, which does fit.
constexpr double kTwoTo63 = 9223372036854775808.0;

// The bytes may lie at any address in a record, so they are copied instead of read through a cast
// pointer, which could break alignment and aliasing rules. T must be trivially copyable.
template <typename T>
T Load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Store(std::uint8_t* p, const T& v) {
    std::memcpy(p, &v, sizeof v);
}

// The low 32 bits of the value truncated to 64 bits, and whether it had one.
bool TruncatedLow32(double x, std::uint32_t& low) {
    // Infinities and NaN go first: NaN would pass both range comparisons below, and casting it to
    // an integer is undefined.
    if (!std::isfinite(x)) return false;
    double t = std::trunc(x);
    if (t >= kTwoTo63 || t < -kTwoTo63) return false;
    // The signed cast comes first so that a negative value keeps its two's complement bits: -1.5
    // truncates to -1 and gives 0xFFFFFFFF.
    low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(t)));
    return true;
}

// ---- numbers ---------------------------------------------------------------

// A number as read from a source: an integer, a real, or a packed decimal.
struct Number {
    // Tells which of the fields below holds the value. It starts as kInteger, so the integer cases
    // of ReadNumber set only the integer field.
    enum Form { kInteger, kReal, kDecimal } form = kInteger;
    std::int32_t integer = 0;
    double real = 0;
    std::array<std::uint8_t, Operand::kValueSize> packed{};
    int integer_digits = 0;
    int places = 0;

    // Widens the value to a double whatever its form. Every 32-bit integer is exact as a double,
    // so only the packed form depends on a real conversion here.
    double Real() const {
        switch (form) {
            case kInteger:
                return integer;
            case kReal:
                return real;
            case kDecimal:
                return DecimalToReal(packed.data(), integer_digits, places);
        }
        return 0;
    }
};

// An operand's bytes lie either at its place or, when place is null, inside the operand itself.
const std::uint8_t* DataOf(const Operand& op) {
    return op.place != nullptr ? op.place : op.value.data();
}

// Reading a stack type pops it, so a conversion must call this exactly once for its source. A type
// that is not a number gives the integer 0 and pops nothing.
Number ReadNumber(OperandContext& context, Operand& src) {
    Number n;
    switch (src.type) {
        case ValueType::kDecimalTemp:
        case ValueType::kDecimalVar:
            n.form = Number::kDecimal;
            n.integer_digits = src.integer_digits;
            n.places = src.places;
            // The copy is bounded by the buffer, and bytes past a shorter decimal stay zero. The
            // digit counts travel along because the packed bytes are decoded with them.
            std::memcpy(n.packed.data(), DataOf(src),
                        std::min<std::size_t>(src.length, n.packed.size()));
            break;
        case ValueType::kRealStack:
            n.form = Number::kReal;
            n.real = context.stacks->PopReal();
            break;
        case ValueType::kRealTemp:
        case ValueType::kRealVar:
            n.form = Number::kReal;
            n.real = Load<double>(DataOf(src));
            break;
        case ValueType::kLongStack:
            n.integer = context.stacks->PopInteger();
            break;
        case ValueType::kLongTemp:
        case ValueType::kLongVar:
            n.integer = Load<std::int32_t>(DataOf(src));
            break;
        case ValueType::kShortTemp:
        case ValueType::kShortVar:
            n.integer = Load<std::int16_t>(DataOf(src));  // shorts are signed
            break;
        case ValueType::kByteTemp:
        case ValueType::kByteVar:
            n.integer = *DataOf(src);  // bytes are unsigned
            break;
        default:
            break;
    }
    return n;
}

std::uint8_t* MutableData(Operand& op) {
    return op.place != nullptr ? op.place : op.value.data();
}

// The form of n picks the narrowing rule: integers are cut from their own bits, while reals and
// decimals go through the Real rules, which take the sign from the value.
void PutNumber(OperandContext& context, Operand& dst, const Number& n) {
    switch (dst.type) {
        case ValueType::kDecimalTemp:
        case ValueType::kDecimalVar:
            // Equal digit counts mean an equal layout, so the bytes are copied as they are and
            // avoid a rounding trip through a double. A different shape is repacked from the real
            // value.
            if (n.form == Number::kDecimal && n.integer_digits == dst.integer_digits &&
                n.places == dst.places) {
                std::memcpy(MutableData(dst), n.packed.data(), dst.length);
            } else {
                PackDecimal(n.Real(), dst.integer_digits, dst.places, MutableData(dst));
            }
            break;
        case ValueType::kRealStack:
            context.stacks->PushReal(n.Real());
            break;
        case ValueType::kRealTemp:
        case ValueType::kRealVar:
            Store(MutableData(dst), n.Real());
            break;
        case ValueType::kLongStack:
        case ValueType::kLongTemp:
        case ValueType::kLongVar: {
            std::int32_t v = n.form == Number::kInteger ? n.integer : RealToLong(n.Real());
            if (dst.type == ValueType::kLongStack) {
                context.stacks->PushInteger(v);
            } else {
                Store(MutableData(dst), v);
            }
            break;
        }
        case ValueType::kShortTemp:
        case ValueType::kShortVar:
            Store(MutableData(dst),
                  n.form == Number::kInteger ? LongToShort(n.integer) : RealToShort(n.Real()));
            break;
        case ValueType::kByteTemp:
        // An integer keeps its low 8 bits, so 300 is stored as 44 and -1 as 255.
        case ValueType::kByteVar:
            *MutableData(dst) = n.form == Number::kInteger ? static_cast<std::uint8_t>(n.integer)
                                                           : RealToByte(n.Real());
            break;
        default:
            break;
    }
}

// Integers print all their digits. Decimals share the real path, so a packed value with more than
// 14 significant digits is rounded in its text.
std::string NumberText(const Number& n) {
    return n.form == Number::kInteger ? std::to_string(n.integer) : RealText(n.Real());
}

// A text read as a number for a number destination: integers by the integer rule,
// reals and decimals by strtod.
void PutNumberFromText(OperandContext& context, Operand& dst, std::string_view text) {
    Number n;
    // The text is always read as a 32-bit integer first, and PutNumber then narrows it. "70000"
    // becomes 4464 in a short (its low 15 bits) and 112 in a byte.
    if (IsInteger(dst.type)) {
        n.integer = TextToLong(text);
    } else {
        n.form = Number::kReal;
        n.real = TextToReal(text);
    }
    PutNumber(context, dst, n);
}

// ---- texts -----------------------------------------------------------------

bool OnScreen(const OperandContext& context, const Operand& op) {
    // A screen operand counts only while its item is on the current screen. Otherwise reads give
    // blanks, or "0" for a deformatted picture, and writes are dropped silently.
    return context.screen != nullptr && op.space != nullptr &&
           context.screen->OnCurrentScreen(*op.space, op.entry_offset);
}

// Gives exactly length characters: with length 5, "AB" gains three blanks and "ABCDEFG" becomes
// "ABCDE".
std::string Fitted(std::string_view text, std::size_t length) {
    std::string out(text.substr(0, length));
    out.resize(length, ' ');
    return out;
}

// The template text of a picture entry used as a value: its literal characters,
// blanks at the digit positions.
std::string PictureTemplate(const Operand& op) {
    std::string text(op.length, ' ');
    PictureView view(op.picture);
    // With no usable picture, or one of the string class, the result is blank over the operand's
    // whole length.
    if (!view.Valid() || view.Class() == PictureClass::kString) return text;
    for (int i = 0; i < view.Length(); ++i) {
        std::uint8_t c = view.Position(i).character;
        if (c != 0) text[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
    return text;
}

// The characters of a text source (strings and pictures), as they stand.
std::string ReadText(OperandContext& context, Operand& src) {
    switch (src.type) {
        case ValueType::kStringTemp:
            return std::string(src.StringValue());
        case ValueType::kStringStack:
            return context.stacks->PopString();
        case ValueType::kScreenText:
        case ValueType::kScreenPicture:
            if (!OnScreen(context, src)) return std::string(src.length, ' ');
            return Fitted(context.screen->ReadItem(src), src.length);
        case ValueType::kStringVar:
        case ValueType::kPictureVar:
            // With no storage behind the operand, its value comes from its picture instead.
            if (src.place == nullptr) return PictureTemplate(src);
            return std::string(reinterpret_cast<const char*>(src.place), src.length);
        default:
            return {};
    }
}

// Writes a text to a text destination by the string rules.
void PutText(OperandContext& context, Operand& dst, std::string_view text) {
    switch (dst.type) {
        case ValueType::kStringTemp:
            // A temporary takes its length from the text and is not padded, unlike variables and
            // screen items, which keep their fixed length.
            dst.length = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 255));
            std::memcpy(dst.value.data(), text.data(), dst.length);
            break;
        case ValueType::kStringStack:
            context.stacks->PushString(text);
            break;
        case ValueType::kScreenText:
        case ValueType::kScreenPicture:
            if (OnScreen(context, dst)) context.screen->WriteItem(dst, Fitted(text, dst.length));
            break;
        case ValueType::kStringVar:
        case ValueType::kPictureVar:
            if (dst.place != nullptr) {
                // Fitting covers the whole field, so no characters of an earlier, longer value
                // remain after a short one is stored.
                std::string fitted = Fitted(text, dst.length);
                std::memcpy(dst.place, fitted.data(), fitted.size());
            }
            break;
        default:
            break;
    }
}

// The value text behind a picture source: its text deformatted through its picture.
std::string Deformatted(OperandContext& context, Operand& src) {
    // An item off the screen reads as blanks, so the value is fixed at "0" here without passing
    // those blanks through the picture.
    if (src.type == ValueType::kScreenPicture && !OnScreen(context, src)) return "0";
    std::string shown = ReadText(context, src);
    return DeformatPicture(shown, PictureView(src.picture));
}

std::string Formatted(std::string_view value_text, const Operand& dst) {
    return FormatPicture(value_text, PictureView(dst.picture));
}

// ---- the routines ----------------------------------------------------------

template <int S, int D>
void Cell(OperandContext& context, Operand& src, Operand& dst) {
    // The types are compile-time constants, so each instance keeps only the branch for its own
    // pair and no type test between branches remains at run time.
    constexpr auto s = static_cast<ValueType>(S);
    constexpr auto d = static_cast<ValueType>(D);
    if constexpr (IsStack(s) && s == d) {
        // A stack moved to itself: the value stays where it is.
        (void)context, (void)src, (void)dst;
    } else if constexpr (IsNumber(s)) {
        // The source is held in a local before anything is written, so source and destination may
        // share the same bytes.
        Number n = ReadNumber(context, src);
        if constexpr (IsNumber(d)) {
            PutNumber(context, dst, n);
        } else if constexpr (IsString(d)) {
            PutText(context, dst, NumberText(n));
        } else {
            PutText(context, dst, Formatted(NumberText(n), dst));
        }
    } else if constexpr (IsString(s)) {
        std::string text = ReadText(context, src);
        if constexpr (IsNumber(d)) {
            PutNumberFromText(context, dst, text);
        } else {
            // Strings go into pictures as they stand, unformatted.
            PutText(context, dst, text);
        }
    } else {
        // The destination decides how a picture is read: a number takes the deformatted value, a
        // string takes the characters as shown, and another picture takes the value formatted anew
        // through its own picture.
        if constexpr (IsNumber(d)) {
            PutNumberFromText(context, dst, Deformatted(context, src));
        } else if constexpr (IsString(d)) {
            PutText(context, dst, ReadText(context, src));
        } else {
            PutText(context, dst, Formatted(Deformatted(context, src), dst));
        }
    }
}

// Expands D over 0 to kValueTypeCount - 1, so a routine's column is the numeric code of its
// destination type.
template <int S, std::size_t... D>
constexpr std::array<ConversionRoutine, kValueTypeCount> MakeRow(std::index_sequence<D...>) {
    return {&Cell<S, static_cast<int>(D)>...};
}

template <std::size_t... S>
constexpr std::array<std::array<ConversionRoutine, kValueTypeCount>, kValueTypeCount> MakeTable(
    std::index_sequence<S...>) {
    return {MakeRow<static_cast<int>(S)>(std::make_index_sequence<kValueTypeCount>{})...};
}

struct Table {
    ConversionRow rows[kValueTypeCount];
};

// Built on the first call and kept for the rest of the run, so pointers into it stay valid.
const Table& TheTable() {
    static const Table table = [] {
        Table t{};
        auto built = MakeTable(std::make_index_sequence<kValueTypeCount>{});
        // The nested std::array is copied cell by cell because the header exposes rows as plain C
        // arrays, which a function cannot return by value.
        for (int s = 0; s < kValueTypeCount; ++s) {
            for (int d = 0; d < kValueTypeCount; ++d) t.rows[s][d] = built[s][d];
        }
        return t;
    }();
    return table;
}

// Only blanks are removed, not tabs. A text of 32 blanks followed by "5" ends up empty, because
// the cut comes first.
std::string_view Trimmed(std::string_view text) {
    text = text.substr(0, kNumberTextLimit);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

const ConversionRow* ConversionTable() {
    return TheTable().rows;
}

// Both type codes index the table unchecked, so they must lie within 0 to kValueTypeCount - 1.
void Convert(OperandContext& context, Operand& source, Operand& destination) {
    ConversionTable()[Code(source.type)][Code(destination.type)](context, source, destination);
}

// Both operands are resolved before any value moves; a stack source is popped by the routine that
// Convert runs.
void Assign(OperandContext& context, std::uint16_t source, std::uint16_t destination) {
    Operand src = ResolveOperand(context, source, true);
    Operand dst = ResolveOperand(context, destination, false);
    Convert(context, src, dst);
}

// The sign bit comes from bit 31, not bit 15: 40000 (0x9C40) gives 0x1C40, or 7232, and -40000
// gives -7232.
std::int16_t LongToShort(std::int32_t v) {
    auto bits = static_cast<std::uint32_t>(v);
    return static_cast<std::int16_t>((bits & 0x7FFF) | ((bits >> 16) & 0x8000));
}

std::int32_t RealToLong(double x) {
    std::uint32_t low = 0;
    // The zero test keeps a small negative value from becoming the lowest long: -0.5 truncates to
    // zero, and adding the sign bit would give -2147483648.
    if (!TruncatedLow32(x, low) || low == 0) return 0;
    // The sign comes from x, since bit 31 of the low word may differ from it: 3000000000 gives
    // 852516352 and -3000000000 gives -852516352.
    return static_cast<std::int32_t>((low & 0x7FFFFFFFu) | (x < 0 ? 0x80000000u : 0u));
}

std::int16_t RealToShort(double x) {
    std::uint32_t low = 0;
    // Only the low 16 bits are tested, so -65536.0 gives 0, whereas LongToShort turns the integer
    // -65536 into -32768.
    if (!TruncatedLow32(x, low) || (low & 0xFFFF) == 0) return 0;
    return static_cast<std::int16_t>((low & 0x7FFF) | (x < 0 ? 0x8000u : 0u));
}

// No sign is put back, so -1.0 gives 255 and 300.7 gives 44.
std::uint8_t RealToByte(double x) {
    std::uint32_t low = 0;
    if (!TruncatedLow32(x, low)) return 0;
    return static_cast<std::uint8_t>(low);
}

// At 14 significant digits 0.1 + 0.2 prints as "0.3"; large values switch to an exponent, so 1e15
// prints as "1e+15".
std::string RealText(double x) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14g", x);
    return buffer;
}

std::int32_t TextToLong(std::string_view text) {
    text = Trimmed(text);
    // Without a "." find returns npos and the text stays whole. "-12.75" is cut to "-12", so the
    // fraction is dropped, not rounded.
    text = text.substr(0, text.find('.'));
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    // The index steps past either sign, but only "-" sets the flag.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint32_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Unsigned arithmetic makes overflow wrap in a defined way: "4294967297" gives 1. Reading
        // stops at the first character that is not a digit, so "1e3" gives 1 here but 1000 through
        // TextToReal.
        v = v * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    if (negative) v = 0u - v;
    return static_cast<std::int32_t>(v);
}

double TextToReal(std::string_view text) {
    // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
    std::string copy(Trimmed(text));
    return std::strtod(copy.c_str(), nullptr);
}

// The operand is converted into a long temporary, so reading a stack operand pops it and a second
// call would take the next entry.
std::int32_t ReadLong(OperandContext& context, Operand& op) {
    Operand t = Operand::LongTemp(0);
    Convert(context, op, t);
    return t.LongValue();
}

double ReadReal(OperandContext& context, Operand& op) {
    Operand t = Operand::RealTemp(0);
    Convert(context, op, t);
    return t.RealValue();
}

// Bypasses the table and reads the source directly. A picture gives its characters as shown, not
// its deformatted value, and a stack operand is popped.
std::string TextOf(OperandContext& context, Operand& op) {
    if (IsText(op.type)) return ReadText(context, op);
    return NumberText(ReadNumber(context, op));
}

// The value goes in as a long temporary, so a picture destination gets it formatted and a stack
// destination gets a push.
void WriteLong(OperandContext& context, Operand& op, std::int32_t value) {
    Operand t = Operand::LongTemp(value);
    Convert(context, t, op);
}

void WriteReal(OperandContext& context, Operand& op, double value) {
    Operand t = Operand::RealTemp(value);
    Convert(context, t, op);
}

// Follows the rules for a string source without building a string temporary, which would cut the
// text at 255 characters. A picture therefore receives the text unformatted, unlike with WriteLong
// and WriteReal.
void WriteText(OperandContext& context, Operand& op, std::string_view text) {
    if (IsNumber(op.type)) {
        PutNumberFromText(context, op, text);
    } else {
        PutText(context, op, text);
    }
}

}  // namespace vdr
