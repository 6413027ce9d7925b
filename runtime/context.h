// The current procedure context that every operand is resolved in, and the stack
// of temporarily saved contexts (statements that work in another procedure's or in
// the global symbol context push the current one and pop it again).
//
// Invariants: `Context()` is the one operand context of the run; its `local` is the
// current procedure's space and `global` the program's. Popping the saved-context
// stack when it is empty is internal error 1006.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/operand.h"
#include "core/symbol_reference.h"

namespace vdr::runtime {

OperandContext& Context();

// The saved-context stack.
void PushContext();
void PopContext();
// Makes the oldest saved context current again and empties the stack (the first
// step of a fatal error report). No effect when nothing is saved.
void UnwindContexts();
std::size_t SavedContexts();

// The value of an operand argument read in the current context: as a long, as
// text, or as a long that is nullopt for an omitted argument (-1).
std::int32_t LongOf(Symbol operand);
std::string TextOfOperand(Symbol operand);
std::optional<std::int32_t> LongOrNone(Symbol operand);

}  // namespace vdr::runtime
