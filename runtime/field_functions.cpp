// Key and field functions.
#include "runtime/field_functions.h"

#include "core/eval_stack.h"

namespace vdr::runtime {
namespace {

int completed_field = 0;

bool ScreenOpen() {
    return Queries().screen_open && Queries().screen_open();
}

int Ask(const std::function<int()>& query) {
    return query ? query() : 0;
}

FieldGeometry GeometryOf(Symbol field) {
    if (!Queries().geometry) return {};
    // Without an open screen every argument means the field position memory.
    return Queries().geometry(ScreenOpen() ? field.Argument() : -1);
}

}  // namespace

ScreenQueries& Queries() {
    static ScreenQueries queries;
    return queries;
}

void RecordCompletedField(int field) {
    completed_field = field;
}

void LastKey() {
    Stacks().PushInteger(Ask(Queries().last_key));
}
void PendingKey() {
    Stacks().PushInteger(Ask(Queries().pending_key));
}
void FieldNumber() {
    Stacks().PushInteger(ScreenOpen() ? completed_field : 0);
}
void ChoiceNumber() {
    Stacks().PushInteger(Ask(Queries().choice_number));
}
void FieldCount() {
    Stacks().PushInteger(ScreenOpen() ? Ask(Queries().field_count) : 0);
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
