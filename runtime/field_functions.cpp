// Key and field functions.
#include "runtime/field_functions.h"

#include "core/eval_stack.h"
#include "runtime/context.h"
#include "screen/accept_fields.h"
#include "screen/key_wait.h"
#include "screen/window_stack.h"

namespace vdr::runtime {
namespace {

// Reads the open screen once, so the block and the argument always match: a screen goes with the
// symbol's argument, null goes with -1. Each geometry function calls this afresh and pushes one
// member of the box.
screen::FieldBox GeometryOf(Symbol field) {
    screen::ScreenControlBlock* open = screen::CurrentScreen();
    // Without an open screen every argument means the field position memory.
    return screen::FieldGeometry(open, Context(), open ? field.Argument() : -1);
}

// A screen can be open without a field list, so both pointers are tested before the size is taken.
int FieldCountOf(const screen::ScreenControlBlock* open) {
    return open && open->fields ? static_cast<int>(open->fields->fields.size()) : 0;
}

}  // namespace

void LastKey() {
    Stacks().PushInteger(static_cast<int>(screen::LastKeyCode()));
}
// KeyAvailable leaves a waiting key in place for a later read.
void PendingKey() {
    Stacks().PushInteger(static_cast<int>(screen::KeyAvailable()));
}
// With no screen open, 0 is pushed whatever CompletedField still holds.
void FieldNumber() {
    Stacks().PushInteger(screen::CurrentScreen() ? screen::CompletedField() : 0);
}
void ChoiceNumber() {
    Stacks().PushInteger(screen::ChoiceNumber());
}
void FieldCount() {
    Stacks().PushInteger(FieldCountOf(screen::CurrentScreen()));
}
void FieldRow(Symbol field) {
    Stacks().PushInteger(GeometryOf(field).row);
}
void FieldColumn(Symbol field) {
    Stacks().PushInteger(GeometryOf(field).column);
}
void FieldHeight(Symbol field) {
    Stacks().PushInteger(GeometryOf(field).height);
}
void FieldWidth(Symbol field) {
    Stacks().PushInteger(GeometryOf(field).width);
}

}  // namespace vdr::runtime
