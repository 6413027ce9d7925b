// Comparison of two operands by their types, and of two texts through the
// collating table.
//
// Numbers compare numerically and strings as text; a number compared with a string
// compares numerically (the string read as a real). The results are -1, 0 and 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/operand.h"

namespace vdr {

// Compares the first min(la, lb) bytes (through the collating table when the
// language block came from the options file, else raw), as unsigned bytes; when
// they are equal the rest of the longer text is compared with blanks, its bytes
// taken as signed (so 0x80-0xFF count as less than a blank).
int CompareText(const std::uint8_t* a, std::size_t la, const std::uint8_t* b, std::size_t lb);

// Compares a with b by the type rules; stack operands are popped (a first).
int CompareOperands(OperandContext& context, Operand& a, Operand& b);

}  // namespace vdr
