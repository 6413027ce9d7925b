// The open screen's fields as the accept loop and its editors see them: a field
// of the field list resolved at its current occurrence (its item bytes, its
// repeat, its place, its use variable and the slot of its value copy), the field
// numbers that statements give (0 and the values counted from the last completed
// field), the choice number of the last menu or point field, the number of the
// field the last accept completed, and the open
// screen's fields handed to the field range operations.
//
// Invariants: a resolved field's value-copy slot always lies inside its record's
// buffer (none when the buffer is too short); an occurrence is always 1..count
// (an index of 0 or beyond the repeat means 1); a field number that names no
// record of the list is runtime error 68.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/operand.h"
#include "screen/edit_fields.h"
#include "screen/edit_state.h"
#include "screen/image_draw.h"
#include "screen/image_fields.h"
#include "screen/window_stack.h"

namespace vdr::screen {

// The 1-based number of the selector chosen in the last menu, or of the row
// chosen in the last point field; 0 when nothing was chosen.
int ChoiceNumber();
void SetChoiceNumber(int number);

// The number of the field the last accept completed, as the statement layer
// recorded it; opening a screen sets it back to 0.
int CompletedField();
void SetCompletedField(int field);

// The field number a statement's value names: v > 0 itself, 0 the last
// completed field, v < 0 the last completed field + v + 16384.
int FieldNumberOf(int v, int last_completed);

// One field of the open screen, resolved for editing.
struct LoopField {
    ScreenControlBlock* screen = nullptr;
    OperandContext* context = nullptr;  // resolves the symbols the item names
    FieldRecord* record = nullptr;
    std::uint8_t* item = nullptr;  // the item's bytes in the image
    int number = 0;                // its field number
    std::optional<RepeatShape> repeat;
    int occurrence = 1;
    EditField edit;

    std::uint8_t Kind() const { return item[0]; }
    std::uint16_t Word(std::size_t at) const;
};

// The context the open screen's symbols are resolved in: `context` with the
// screen's owner as its local space.
OperandContext ScreenContext(const ScreenControlBlock& screen, const OperandContext& context);

// Resolves field `number` of `screen` (`context` must outlive the result).
// Runtime error 68 when the list holds no such field.
LoopField ResolveLoopField(ScreenControlBlock& screen, OperandContext& context, int number);

// The value of the symbol `symbol` as text ("" for none).
std::string SymbolText(OperandContext& context, std::uint16_t symbol);

// The open screen's fields for the field range operations.
class ScreenFields : public FieldSource {
  public:
    ScreenFields(ScreenControlBlock& screen, const OperandContext& context)
        : screen_(screen), context_(ScreenContext(screen, context)) {}

    int Count() const override;
    int LastCompleted() const override { return screen_.last_field_number; }
    int Kind(int number) const override;
    EditField Field(int number) override;
    void ShowMenu(int number, const std::string& value) override;

  private:
    ScreenControlBlock& screen_;
    OperandContext context_;
};

// Where a field, a screen item, the screen itself (its symbol) or, for -1 or
// anything else, the field position memory stands: row, column, height, width.
struct FieldBox {
    int row = 0;
    int column = 0;
    int height = 0;
    int width = 0;
};
FieldBox FieldGeometry(ScreenControlBlock* screen, OperandContext& context, int field);

}  // namespace vdr::screen
