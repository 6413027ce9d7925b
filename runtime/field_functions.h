// The key and field functions: the last key, the key waiting in the keyboard
// buffer, the field the last accept completed, the last menu choice, the number of
// fields of the open screen and a field's place and size. Each pushes on the
// integer stack.
//
// The screen engine answers them through `Queries()`; without an answer (no engine,
// or no screen open) each pushes 0. The completed field number is the statement
// layer's own: the accept statement records it with `RecordCompletedField`, and
// opening a screen clears it.
#pragma once

#include <functional>
#include "core/symbol_reference.h"

namespace vdr::runtime {

struct FieldGeometry {
    int row = 0;
    int column = 0;
    int height = 0;
    int width = 0;
};

struct ScreenQueries {
    std::function<bool()> screen_open;
    std::function<int()> last_key;
    // The key code of the first keystroke waiting, without removing it; 0 for none.
    std::function<int()> pending_key;
    std::function<int()> choice_number;
    std::function<int()> field_count;
    // A field number, a screen item or the screen symbol, or -1 for the field
    // position memory (also what answers when no screen is open).
    std::function<FieldGeometry(int field)> geometry;
};

ScreenQueries& Queries();

void RecordCompletedField(int field);

void LastKey();
void PendingKey();
void FieldNumber();
void ChoiceNumber();
void FieldCount();
// `field` names a screen item or the screen by its symbol, or a field by its
// number (`Symbol{n}`), or is `kNone` for the field position memory.
void FieldRow(Symbol field);
void FieldColumn(Symbol field);
void FieldHeight(Symbol field);
void FieldWidth(Symbol field);

}  // namespace vdr::runtime
