// The operand context of the run and the saved-context stack.
#include "runtime/context.h"

#include "core/conversion.h"
#include "core/symbol_reference.h"
#include "runtime/runtime_state.h"

namespace vdr::runtime {
namespace {

GrowableStack<SavedContext>& Saved() {
    return RuntimeEngine().saved_contexts;
}

}  // namespace

OperandContext& Context() {
    return RuntimeEngine().context;
}

// Saves a copy of both spaces and leaves the current context unchanged, so the caller switches
// `local` or `global` itself afterwards and pairs the push with one `PopContext`.
void PushContext() {
    Saved().Push({Context().local, Context().global});
}

void PopContext() {
    const SavedContext c = Saved().Pop();
    Context().local = c.local;
    Context().global = c.global;
}

void UnwindContexts() {
    if (Saved().Empty()) return;
    // `Peek` counts from the newest entry, so with three contexts saved index 2 is the oldest; it
    // is copied out before `Reset` empties the stack.
    const SavedContext oldest = Saved().Peek(Saved().Size() - 1);
    Saved().Reset();
    Context().local = oldest.local;
    Context().global = oldest.global;
}

std::size_t SavedContexts() {
    return Saved().Size();
}

std::int32_t LongOf(Symbol operand) {
    Operand op = ResolveOperand(Context(), operand.Number(), true);
    return ReadLong(Context(), op);
}

std::string TextOfOperand(Symbol operand) {
    Operand op = ResolveOperand(Context(), operand.Number(), true);
    return TextOf(Context(), op);
}

std::optional<std::int32_t> LongOrNone(Symbol operand) {
    // Tested first so that an omitted argument is never resolved as a symbol number.
    if (operand.IsNone()) return std::nullopt;
    return LongOf(operand);
}

}  // namespace vdr::runtime
