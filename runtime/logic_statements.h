// Comparisons, truth tests, boolean logic, the conditional jumps, the case jump and
// counted loops.
//
// A comparison sets the compare flag (-1, 0, 1) and pushes nothing; the relational
// primitives turn the flag into a boolean; the jumps pop a boolean and answer
// whether the jump instruction that follows them in the procedure is taken.
// Both conditional jumps call `BreakCheck` after deciding, so Ctrl-Break is
// noticed at the next condition a procedure tests.
#pragma once

#include <cstdint>
#include "core/symbol_reference.h"

namespace vdr::runtime {

void CompareTopConst(int constant);
void CompareConst(Symbol operand, int constant);
void Compare(Symbol first, Symbol second);
void CompareStringTop(Symbol operand);
void CompareTopTwo();

void PushIfEqual();
void PushIfNotEqual();
void PushIfLess();
void PushIfGreater();
void PushIfNotGreater();

void PushTruth(Symbol operand);
void TruthOfInteger();
void TruthOfString();
void And();
void Or();
void Not();

// Pops a boolean; true when the jump is taken: for `JumpUnlessTrue` when the value
// was false (the else-part), for `JumpIfTrue` when it was true.
bool JumpUnlessTrue();
bool JumpIfTrue();

// The branch a case jump continues at: v for 1 <= v <= n, otherwise n + 1 (the
// otherwise branch). Does not test Ctrl-Break.
int CaseJump(Symbol operand, int n);
int CaseBranch(std::int32_t v, int n);

void LoopStartMark();
// Steps the loop variable (except on the first pass) and pushes whether the loop
// is finished. `step` is an operand or -1 for 1.
void LoopTest(Symbol limit, Symbol step, Symbol variable);

}  // namespace vdr::runtime
