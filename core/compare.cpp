// Operand comparison by type group and text comparison with the collating table.
#include "core/compare.h"

#include <algorithm>
#include <string>

#include "core/conversion.h"
#include "core/language_block.h"

namespace vdr {
namespace {

// Needs only `<`; values that are ordered neither way count as equal.
template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareReals(OperandContext& context, Operand& a, Operand& b) {
    // Reading into locals fixes the order, `a` before `b`, which C++ leaves open for function
    // arguments.
    double x = ReadReal(context, a);
    double y = ReadReal(context, b);
    return Sign(x, y);
}

int CompareTexts(const std::string& x, const std::string& y) {
    return CompareText(reinterpret_cast<const std::uint8_t*>(x.data()), x.size(),
                       reinterpret_cast<const std::uint8_t*>(y.data()), y.size());
}

// The text of a string-group operand as a string temporary holds it (at most 255
// characters), or the stored text of a variable as it stands.
std::string AsTemp(OperandContext& context, Operand& op) {
    Operand t = Operand::StringTemp("");
    Convert(context, op, t);
    return std::string(t.StringValue());
}

bool IsStoredText(ValueType t) {
    return t == ValueType::kStringVar || t == ValueType::kPictureVar;
}

}  // namespace

// Compares as if the shorter text were padded with blanks: "AB" equals "AB  ", but is greater than
// "AB" followed by a tab, as a tab is below a blank.
int CompareText(const std::uint8_t* a, std::size_t la, const std::uint8_t* b, std::size_t lb) {
    const LanguageBlock& language = Language();
    bool collate = language.FromOptionsFile();
    std::size_t common = std::min(la, lb);
    for (std::size_t i = 0; i < common; ++i) {
        // Collating weights apply only when the language came from the options file; otherwise raw
        // unsigned bytes decide.
        std::uint8_t x = collate ? language.Weight(a[i]) : a[i];
        std::uint8_t y = collate ? language.Weight(b[i]) : b[i];
        if (x != y) return x < y ? -1 : 1;
    }
    const std::uint8_t* rest = la > lb ? a : b;
    std::size_t rest_length = la > lb ? la : lb;
    int longer = la > lb ? 1 : -1;
    for (std::size_t i = common; i < rest_length; ++i) {
        // The tail is read as signed bytes without weights, so values from 0x80 up are negative
        // and count as below a blank.
        auto c = static_cast<std::int8_t>(rest[i]);
        if (c != ' ') return c > ' ' ? longer : -longer;
    }
    return 0;
}

// The type of `a` picks the branch and `b` then decides how both are read. Text is compared as
// text only when both sides are text; if either is a number, the comparison is numeric.
int CompareOperands(OperandContext& context, Operand& a, Operand& b) {
    if (IsDecimalOrReal(a.type)) return CompareReals(context, a, b);
    if (IsLong(a.type)) {
        // Two integers are compared in 32 bits. Against anything else `a` widens to double, which
        // holds every 32-bit integer exactly.
        if (IsInteger(b.type)) {
            std::int32_t x = ReadLong(context, a);
            std::int32_t y = ReadLong(context, b);
            return Sign(x, y);
        }
        double x = ReadLong(context, a);
        return Sign(x, ReadReal(context, b));
    }
    if (IsShort(a.type) || IsByte(a.type)) {
        // Bytes and shorts go through a short temporary, so both share one path before widening.
        Operand s = Operand::ShortTemp(0);
        Convert(context, a, s);
        std::int32_t x = s.LongValue();
        if (IsLong(b.type)) return Sign(x, ReadLong(context, b));
        if (IsShort(b.type) || IsByte(b.type)) {
            Operand t = Operand::ShortTemp(0);
            Convert(context, b, t);
            return Sign<std::int32_t>(x, t.LongValue());
        }
        return Sign(static_cast<double>(x), ReadReal(context, b));
    }
    // a is text.
    if (IsNumber(b.type)) return CompareReals(context, a, b);
    // Stored variables are compared at full length, other text through a temporary of at most 255
    // characters.
    std::string x = IsStoredText(a.type) ? TextOf(context, a) : AsTemp(context, a);
    std::string y = IsStoredText(b.type) ? TextOf(context, b) : AsTemp(context, b);
    return CompareTexts(x, y);
}

}  // namespace vdr
