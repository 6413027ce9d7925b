// The statements of the accept loop and the field range operations
// (`SelectField`, `Accept`, `DisplayFields`, `UpdateFields`).
//
// Field values given to the statements are operands whose values name fields
// (0 and negative values counted from the last completed field); -1 is the
// omitted argument.
#include <optional>

#include "core/conversion.h"
#include "core/operand.h"
#include "core/runtime_error.h"
#include "runtime/context.h"
#include "runtime/procedures.h"
#include "runtime/screen_statements.h"
#include "screen/accept_fields.h"
#include "screen/accept_loop.h"
#include "screen/edit_fields.h"
#include "screen/window_stack.h"

namespace vdr::runtime {

namespace {

int FieldValue(Symbol symbol) {
    return symbol.IsNone() ? -1 : LongOf(symbol);
}

bool InIdleProcedure() {
    if (CallDepth() == 0) return false;
    const std::uint8_t kind = TopFrame().kind;
    return kind == kFrameIdle || kind == kFrameIdleNested;
}

}  // namespace

void SelectField(Symbol field) {
    screen::SelectField(screen::CurrentScreen(), FieldValue(field));
}

void Accept() {
    if (InIdleProcedure()) throw RuntimeError(kErrAcceptInIdle);
    screen::ScreenControlBlock* s = screen::CurrentScreen();
    if (s == nullptr) throw RuntimeError(kErrNoOpenScreen);
    screen::SetCompletedField(screen::Accept(*s, Context()));
}

void DisplayFields(Symbol first, Symbol last) {
    screen::ScreenControlBlock* s = screen::CurrentScreen();
    if (s == nullptr) return;
    screen::ScreenFields fields(*s, Context());
    screen::DisplayFields(&fields, FieldValue(first), FieldValue(last));
}

void UpdateFields(Symbol first, Symbol last) {
    screen::ScreenControlBlock* s = screen::CurrentScreen();
    if (s == nullptr) return;
    screen::ScreenFields fields(*s, Context());
    screen::UpdateFields(&fields, FieldValue(first), FieldValue(last));
}

}  // namespace vdr::runtime
