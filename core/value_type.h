// The runtime's value types: the 18 codes an `Operand` carries and by which the
// conversion table is indexed (row = source, column = destination).
//
// The order of the codes is fixed: the groups below (decimals, reals, longs, shorts,
// bytes, strings, pictures) are ranges of it, and the conversion and comparison
// rules test those ranges.
#pragma once

#include <cstdint>

namespace vdr {

enum class ValueType : std::uint8_t {
    kDecimalTemp = 0,     // packed decimal held inside the operand
    kDecimalVar = 1,      // packed decimal in memory
    kRealTemp = 2,        // double held inside the operand
    kRealStack = 3,       // top of the real stack
    kRealVar = 4,         // double in memory
    kLongTemp = 5,        // signed 32-bit integer held inside the operand
    kLongStack = 6,       // top of the integer stack
    kLongVar = 7,         // signed 32-bit integer in memory
    kShortTemp = 8,       // signed 16-bit integer held inside the operand
    kShortVar = 9,        // signed 16-bit integer in memory
    kByteTemp = 10,       // unsigned byte held inside the operand
    kByteVar = 11,        // unsigned byte in memory
    kStringTemp = 12,     // up to 255 characters held inside the operand
    kStringStack = 13,    // top of the string stack
    kScreenText = 14,     // the characters of a screen item on the display
    kStringVar = 15,      // fixed-length, blank-padded string in memory
    kScreenPicture = 16,  // a screen item shown through a picture
    kPictureVar = 17,     // a variable holding the picture-formatted text
};

inline constexpr int kValueTypeCount = 18;

constexpr int Code(ValueType t) {
    return static_cast<int>(t);
}

constexpr bool IsDecimal(ValueType t) {
    return Code(t) <= 1;
}
constexpr bool IsReal(ValueType t) {
    return Code(t) >= 2 && Code(t) <= 4;
}
// Decimals and reals: the types compared and converted as doubles.
constexpr bool IsDecimalOrReal(ValueType t) {
    return Code(t) <= 4;
}
constexpr bool IsLong(ValueType t) {
    return Code(t) >= 5 && Code(t) <= 7;
}
constexpr bool IsShort(ValueType t) {
    return Code(t) == 8 || Code(t) == 9;
}
constexpr bool IsByte(ValueType t) {
    return Code(t) == 10 || Code(t) == 11;
}
// Byte, short and long types.
constexpr bool IsInteger(ValueType t) {
    return Code(t) >= 5 && Code(t) <= 11;
}
// Every number type (0-11).
constexpr bool IsNumber(ValueType t) {
    return Code(t) <= 11;
}
// The string types proper (12-15), pictures excluded.
constexpr bool IsString(ValueType t) {
    return Code(t) >= 12 && Code(t) <= 15;
}
constexpr bool IsPicture(ValueType t) {
    return Code(t) >= 16;
}
// Types whose value is text: strings and pictures (12-17).
constexpr bool IsText(ValueType t) {
    return Code(t) >= 12;
}
constexpr bool IsStack(ValueType t) {
    return t == ValueType::kRealStack || t == ValueType::kLongStack || t == ValueType::kStringStack;
}
constexpr bool IsScreen(ValueType t) {
    return t == ValueType::kScreenText || t == ValueType::kScreenPicture;
}

}  // namespace vdr
