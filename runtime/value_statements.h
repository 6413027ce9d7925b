// The statements that move values between operands and the evaluation stacks, and
// the arithmetic on the integer stack.
//
// Arguments are operand symbols (a local or global symbol, or -1 to -6) or 16-bit
// constants, as each primitive states. A stack operand used as a source is popped,
// used as a destination pushed. Integer arithmetic wraps in 32 bits.
#pragma once

#include <cstdint>
#include "core/symbol_reference.h"

namespace vdr::runtime {

// destination := source, through the conversion table.
void Assign(Symbol source, Symbol destination);
// destination := the 16-bit constant.
void AssignConst(int constant, Symbol destination);
void PushInteger(Symbol source);
void PopInteger(Symbol destination);
void PushString(Symbol source);
void PopString(Symbol destination);
// Pushes the 16-bit constant (sign-extended) on the integer stack.
void PushConst(int constant);
void DropInteger();
void DupInteger();

// `mode` is an operand: omitted (-1) or a value of 0 gives blanks and zeros, a
// negative value the lowest values, a positive one the highest.
void ClearVariable(Symbol operand, Symbol mode = kNone);

void AddToTop(Symbol operand);
void AddConstToTop(int constant);
void SubtractFromTop(Symbol operand);
void IncrementTop();
void DecrementTop();
void NegateTop();
void IncrementVariable(Symbol operand);
void DecrementVariable(Symbol operand);

// Wrapping 32-bit arithmetic.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b);
std::int32_t WrapNegate(std::int32_t a);

}  // namespace vdr::runtime
