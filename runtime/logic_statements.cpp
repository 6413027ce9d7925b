// Comparisons, logic, jumps and loops.
#include "runtime/logic_statements.h"

#include "core/compare.h"
#include "core/conversion.h"
#include "core/eval_stack.h"
#include "runtime/context.h"
#include "runtime/stop_prompt.h"
#include "runtime/value_statements.h"

namespace vdr::runtime {
namespace {

std::uint16_t Sym(Symbol arg) {
    return arg.Number();
}
Operand Source(Symbol arg) {
    return ResolveOperand(Context(), Sym(arg), true);
}

// Compares through the value system and leaves the result in the compare flag.
void CompareOps(Operand& a, Operand& b) {
    Stacks().SetCompare(CompareOperands(Context(), a, b));
}

void PushIf(bool condition) {
    Stacks().PushBoolean(condition);
}

// An empty text counts as blank too, since the search then finds nothing.
bool AllBlanks(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

void CompareTopConst(int constant) {
    const std::int32_t top = Stacks().PopInteger();
    // The constant is cut to a signed 16-bit value before comparing, so 65535 is compared as -1.
    // The order is tested directly because a subtraction of two 32-bit values could overflow and
    // give the wrong sign.
    const std::int32_t c = static_cast<std::int16_t>(constant);
    Stacks().SetCompare(top < c ? -1 : top > c ? 1 : 0);
}

void CompareConst(Symbol operand, int constant) {
    Operand a = Source(operand);
    Operand b = Operand::ShortTemp(static_cast<std::int16_t>(constant));
    CompareOps(a, b);
}

void Compare(Symbol first, Symbol second) {
    // The operands are resolved in separate statements because the order matters when both name a
    // stack: `first` must be resolved before `second`. Inside one call's argument list C++ would
    // leave that order open.
    Operand a = Source(first);
    Operand b = Source(second);
    CompareOps(a, b);
}

void CompareStringTop(Symbol operand) {
    // The popped top is the first of the two; it is resolved (popped) first.
    Operand a = Source(kStringTop);
    Operand b = Source(operand);
    CompareOps(a, b);
}

// The entry on top is the second operand: after pushing 3 and then 5, `last` is 5 and `first` is
// 3, so the flag becomes -1.
void CompareTopTwo() {
    const std::int32_t last = Stacks().PopInteger();
    const std::int32_t first = Stacks().PopInteger();
    Stacks().SetCompare(first < last ? -1 : first > last ? 1 : 0);
}

void PushIfEqual() {
    PushIf(Stacks().compare_flag == 0);
}
void PushIfNotEqual() {
    PushIf(Stacks().compare_flag != 0);
}
void PushIfLess() {
    PushIf(Stacks().compare_flag < 0);
}
void PushIfGreater() {
    PushIf(Stacks().compare_flag > 0);
}
void PushIfNotGreater() {
    PushIf(Stacks().compare_flag <= 0);
}

// Sets the compare flag as well as pushing the boolean, so an earlier comparison's flag is lost.
// Text is true when it holds a character other than a blank.
void PushTruth(Symbol operand) {
    Operand op = Source(operand);
    if (IsText(op.type)) {
        Stacks().SetCompare(AllBlanks(TextOf(Context(), op)) ? 0 : 1);
    } else if (IsDecimalOrReal(op.type)) {
        // Decimals and reals are read as a double, so a fraction such as 0.4 still counts as true.
        // A NaN fails both tests and counts as false.
        const double v = ReadReal(Context(), op);
        Stacks().SetCompare(v < 0 ? -1 : v > 0 ? 1 : 0);
    } else {
        Stacks().SetCompare(ReadLong(Context(), op));
    }
    PushIf(Stacks().compare_flag != 0);
}

void TruthOfInteger() {
    PushTruth(kIntegerTop);
}
void TruthOfString() {
    PushTruth(kStringTop);
}

// Pops the right operand, then overwrites the left one in place, so two entries become one. The
// pop must come before the reference is taken, or `Top` would name the wrong entry.
void And() {
    const bool b = Stacks().PopBoolean();
    std::uint8_t& a = Stacks().booleans.Top();
    a = (a != kFalseEntry && b) ? kTrueEntry : kFalseEntry;
}

void Or() {
    const bool b = Stacks().PopBoolean();
    std::uint8_t& a = Stacks().booleans.Top();
    a = (a != kFalseEntry || b) ? kTrueEntry : kFalseEntry;
}

void Not() {
    std::uint8_t& a = Stacks().booleans.Top();
    a = a == kFalseEntry ? kTrueEntry : kFalseEntry;
}

bool JumpUnlessTrue() {
    // The boolean is popped and the decision kept before the break check, so the entry is already
    // off the stack when `BreakCheck` runs.
    const bool taken = !Stacks().PopBoolean();
    BreakCheck();
    return taken;
}

bool JumpIfTrue() {
    const bool taken = Stacks().PopBoolean();
    BreakCheck();
    return taken;
}

int CaseBranch(std::int32_t v, int n) {
    // With n = 3, a value of 2 gives branch 2, while 0, -1 and 4 all give branch 4.
    return (v >= 1 && v <= n) ? v : n + 1;
}

int CaseJump(Symbol operand, int n) {
    Operand op = Source(operand);
    return CaseBranch(ReadLong(Context(), op), n);
}

void LoopStartMark() {
    // The mark shares the boolean stack with ordinary truth values. It must be on top again when
    // the loop's first `LoopTest` runs, otherwise that test steps the variable before the first
    // pass.
    Stacks().booleans.Push(kLoopStartMark);
}

void LoopTest(Symbol limit, Symbol step, Symbol variable) {
    OperandContext& ctx = Context();
    const bool first_pass = !Stacks().booleans.Empty() && Stacks().booleans.Top() == kLoopStartMark;
    if (first_pass) Stacks().booleans.Pop();
    Operand var = ResolveOperand(ctx, Sym(variable), true);
    bool finished;
    // The loop variable's type alone picks real or integer arithmetic; step and limit are read in
    // that same type.
    if (IsDecimalOrReal(var.type)) {
        double value = ReadReal(ctx, var);
        double by = 1.0;
        if (!step.IsNone()) {
            // The step is resolved on the first pass too, although it is not added then: its sign
            // decides the direction of the final test.
            Operand s = Source(step);
            by = ReadReal(ctx, s);
        }
        if (!first_pass) {
            value += by;
            Operand out = ResolveOperand(ctx, Sym(variable), false);
            WriteReal(ctx, out, value);
            Operand again = ResolveOperand(ctx, Sym(variable), true);
            value = ReadReal(ctx, again);  // as stored (a decimal rounds)
        }
        // The limit is resolved anew at each test, after the step has been stored, so a limit
        // changed by the loop body takes effect at the next test.
        Operand l = Source(limit);
        const double lim = ReadReal(ctx, l);
        finished = by > 0 ? value > lim : value < lim;
    } else {
        std::int32_t value = ReadLong(ctx, var);
        std::int32_t by = 1;
        if (!step.IsNone()) {
            Operand s = Source(step);
            by = ReadLong(ctx, s);
        }
        if (!first_pass) {
            Operand out = ResolveOperand(ctx, Sym(variable), false);
            WriteLong(ctx, out, WrapAdd(value, by));
            Operand again = ResolveOperand(ctx, Sym(variable), true);
            value = ReadLong(ctx, again);  // as stored (a short or byte wraps)
        }
        Operand l = Source(limit);
        const std::int32_t lim = ReadLong(ctx, l);
        // The limit itself is still a pass: from 5 to 1 by -2 runs with 5, 3 and 1, and ends when
        // the value is -1. A step of 0 uses the downward test.
        finished = by > 0 ? value > lim : value < lim;
    }
    Stacks().PushBoolean(finished);
}

}  // namespace vdr::runtime
