// The conversion table: one routine for each pair of source and destination
// `ValueType` (18 x 18), through which every move of a value between two operands
// goes, and the number rules they share.
//
// Conversions never fail: values out of range are cut by the low-bits rules, texts
// that are no number read as 0. A stack source is popped and a stack destination
// pushed, except that a stack moved to the same stack leaves its value in place.
// The source is read completely before the destination is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/operand.h"

namespace vdr {

using ConversionRoutine = void (*)(OperandContext& context, Operand& source, Operand& destination);

// ConversionTable()[source type][destination type].
using ConversionRow = ConversionRoutine[kValueTypeCount];
const ConversionRow* ConversionTable();

// destination := source, through the table.
void Convert(OperandContext& context, Operand& source, Operand& destination);

// Resolves both symbols (the source for reading, first) and converts.
void Assign(OperandContext& context, std::uint16_t source, std::uint16_t destination);

// The number rules, exposed for the arithmetic of the statement layer.
// The low 15 bits of v with the sign bit of v.
std::int16_t LongToShort(std::int32_t v);
// Truncated toward zero to 64 bits; 0 when the low 32 bits are 0, otherwise the low
// 31 bits with bit 31 set for a negative value. A value beyond the 64-bit range
// (or not a number) has no truncation and gives 0.
std::int32_t RealToLong(double x);
// The same with 16 bits.
std::int16_t RealToShort(double x);
// The low 8 bits of the truncated value (0 beyond the 64-bit range).
std::uint8_t RealToByte(double x);
// "%.14g".
std::string RealText(double x);
// The first 32 characters, blanks trimmed, cut at the first "." and read as a
// decimal integer (leading white space, a sign, digits; wraps in 32 bits; 0 when
// there is no number).
std::int32_t TextToLong(std::string_view text);
// The first 32 characters, blanks trimmed, read by strtod (0 when no number).
double TextToReal(std::string_view text);

// Convenience reads and writes through the table, for the engines and the statement
// layer. TextOf gives the operand's string form (a string's stored characters, a
// number's text), without the 255-character limit of a string temporary.
std::int32_t ReadLong(OperandContext& context, Operand& op);
double ReadReal(OperandContext& context, Operand& op);
std::string TextOf(OperandContext& context, Operand& op);
void WriteLong(OperandContext& context, Operand& op, std::int32_t value);
void WriteReal(OperandContext& context, Operand& op, double value);
void WriteText(OperandContext& context, Operand& op, std::string_view text);

}  // namespace vdr
