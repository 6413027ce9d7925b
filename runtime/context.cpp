// The operand context of the run and the saved-context stack.
#include "runtime/context.h"

#include "core/conversion.h"
#include "core/symbol_reference.h"

namespace vdr::runtime {
namespace {

struct SavedContext {
    SymbolSpace* local;
    SymbolSpace* global;
};

// Entries of 8 bytes in the stored layout: two saved references.
GrowableStack<SavedContext>& Saved() {
    static GrowableStack<SavedContext> saved(10, kErrEmptyContextStack, 8);
    return saved;
}

}  // namespace

OperandContext& Context() {
    static OperandContext context;
    return context;
}

void PushContext() {
    // Only the two pointers are saved, so both symbol spaces must still exist when the entry is
    // popped.
    Saved().Push({Context().local, Context().global});
}

void PopContext() {
    const SavedContext c = Saved().Pop();
    Context().local = c.local;
    Context().global = c.global;
}

void UnwindContexts() {
    if (Saved().Empty()) return;
    // Peek counts from the newest entry, so with three saved contexts index 2 is the oldest. It is
    // copied out before Reset empties the stack; the current context and the entries in between
    // are simply dropped.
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
    // The omitted case is settled first, so an operand of -1 never gets as far as ResolveOperand
    // from here.
    if (operand.IsNone()) return std::nullopt;
    return LongOf(operand);
}

}  // namespace vdr::runtime
