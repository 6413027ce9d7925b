// The keyboard statements.
//
// Invariants: a statement changes nothing but the key wait's state and the top
// of the integer stack.
#include "screen/key_statements.h"

#include <optional>

#include "core/conversion.h"
#include "core/eval_stack.h"
#include "screen/key_wait.h"

namespace vdr::screen {
namespace {

constexpr int kOmitted = -1;

std::optional<KeyCode> KeyOperand(OperandContext& context, int symbol) {
    if (symbol == kOmitted) return std::nullopt;
    Operand op = ResolveOperand(context, static_cast<std::uint16_t>(symbol), true);
    return static_cast<KeyCode>(ReadLong(context, op) & 0xFFFF);
}

}  // namespace

KeyCode AskKey() {
    return ReadKey();
}

void SetAlertKeys(OperandContext& context, int first, int last) {
    const std::optional<KeyCode> low = KeyOperand(context, first);
    const std::optional<KeyCode> high = KeyOperand(context, last);
    SetAlertKeys(low, high);
}

void LastKey() {
    Stacks().PushInteger(LastKeyCode());
}

void PendingKey() {
    Stacks().PushInteger(KeyAvailable());
}

}  // namespace vdr::screen
