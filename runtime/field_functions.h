// The key and field functions: the last key, the key waiting in the keyboard
// buffer, the field the last accept completed, the last menu choice, the number of
// fields of the open screen and a field's place and size. Each pushes on the
// integer stack.
//
// They ask the screen engine directly. Without an open screen the completed field
// and the field count are 0, and the geometry functions answer with the field
// position memory. The accept statement records the completed field; opening a
// screen clears it.
#pragma once

#include "core/symbol_reference.h"

namespace vdr::runtime {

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
