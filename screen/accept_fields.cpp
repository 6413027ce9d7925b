// Resolving the open screen's fields for the accept loop, the editors and the
// field range operations, the statement field numbers, the choice number, the
// completed field and the field position functions' answers.
#include "screen/accept_fields.h"

#include <algorithm>

#include "core/conversion.h"
#include "core/runtime_error.h"
#include "screen/field_position.h"
#include "screen/image_layout.h"
#include "screen/menu_edit.h"
#include "screen/screen_state.h"

namespace vdr::screen {
namespace {

// The field list position cannot be resolved: the list is damaged.

}  // namespace

// Turns field numbers and item offsets of the open screen into the data that editors and position
// functions work on. ResolveLoopField does the central work: it follows a number to its record,
// the record to its item bytes in the image, and the item to its repeat, occurrence and edit data.
// ScreenFields and FieldGeometry go through it with a context from ScreenContext, so symbols
// resolve in the screen's own space. The choice number and completed field are engine state that
// lasts between calls.
int ChoiceNumber() {
    return ScreenEngine().accept.choice_number;
}

void SetChoiceNumber(int number) {
    ScreenEngine().accept.choice_number = number;
}

int CompletedField() {
    return ScreenEngine().accept.completed_field;
}

void SetCompletedField(int field) {
    ScreenEngine().accept.completed_field = field;
}

// With field 5 completed last, -16383 gives 5 - 16383 + 16384 = 6 and -16385 gives 4. The result
// is not checked against the field count, so callers must handle numbers outside the list.
int FieldNumberOf(int v, int last_completed) {
    if (v > 0) return v;
    if (v == 0) return last_completed;
    return last_completed + v + 16384;
}

std::uint16_t LoopField::Word(std::size_t at) const {
    return screen::Word(item, at);
}

OperandContext ScreenContext(const ScreenControlBlock& screen, const OperandContext& context) {
    OperandContext c = context;
    // The owner's space wins over the image space; with neither, the caller's local space stays.
    // Only the copy is changed.
    if (screen.owner)
        c.local = screen.owner;
    else if (screen.image_space)
        c.local = screen.image_space;
    return c;
}

std::string SymbolText(OperandContext& context, std::uint16_t symbol) {
    if (symbol == kNoSymbol) return {};
    Operand op = ResolveOperand(context, symbol, true);
    return TextOf(context, op);
}

LoopField ResolveLoopField(ScreenControlBlock& screen, OperandContext& context, int number) {
    FieldRecord* record = screen.fields ? screen.fields->Field(number) : nullptr;
    SymbolSpace* space = screen.image_space;
    // This check has to come before the item address is formed below, because record->item is
    // added to the start of the table as a plain offset.
    if (record == nullptr || space == nullptr || !space->table.HasEntry(record->item)) {
        throw RuntimeError(kErrVirtualMemory);
    }
    LoopField f;
    f.screen = &screen;
    f.context = &context;
    f.record = record;
    f.number = number;
    f.item = space->table.Bytes().data() + record->item;
    f.repeat = RepeatOf(space->table, f.item);
    if (f.repeat) {
        const int k = RepeatIndex(context, *f.repeat);
        // For a repeat of 5, an index of 0 or 6 resolves as occurrence 1. The index variable
        // itself is not corrected here.
        f.occurrence = k >= 1 && k <= f.repeat->Count() ? k : 1;
    }
    // The editors' view of the field at that occurrence: its place, picture, use
    // variable (the occurrence's element of an array) and value-copy slot.
    f.edit = EditFieldOf(context, *space, record->item, record, f.occurrence);
    const CellPlace at = OccurrencePlace(screen.top, screen.left, f.item, f.repeat, f.occurrence);
    f.edit.row = at.row;
    f.edit.column = at.column;
    f.edit.colour = f.item[item::kEffectiveColour];
    // Accept copies this flag back to the screen after the editor returns, so a change the editor
    // makes to it lasts.
    f.edit.pass_through = screen.pass_fields;
    return f;
}

int ScreenFields::Count() const {
    return screen_.fields ? static_cast<int>(screen_.fields->fields.size()) : 0;
}

int ScreenFields::Kind(int number) const {
    const FieldRecord* record = screen_.fields ? screen_.fields->Field(number) : nullptr;
    if (record == nullptr) throw RuntimeError(kErrVirtualMemory);
    return record->kind;
}

EditField ScreenFields::Field(int number) {
    return ResolveLoopField(screen_, context_, number).edit;
}

void ScreenFields::ShowMenu(int number, const std::string& value) {
    LoopField menu = ResolveLoopField(screen_, context_, number);
    ShowMenuValue(menu, value);
}

FieldBox FieldGeometry(ScreenControlBlock* screen, OperandContext& context, int field) {
    const FieldPosition& memory = CurrentFieldPosition();
    const FieldBox remembered{memory.row, memory.column, memory.height, memory.width};
    if (screen == nullptr || field == -1 || screen->image_space == nullptr) return remembered;
    OperandContext c = ScreenContext(*screen, context);
    SymbolSpace& space = *screen->image_space;
    if (field == screen->image_offset) {
        return {screen->top, screen->left, screen->Height(), screen->Width()};
    }
    if (!screen->fields) return remembered;
    FieldList& list = *screen->fields;
    const int count = static_cast<int>(list.fields.size());
    // A screen item of this screen: a field among them answers as that field.
    int number = 0;
    // Item offsets are tried before field numbers, so a value that matches an item of the screen
    // is never counted as a number.
    const bool item = std::find(list.items.begin(), list.items.end(),
                                static_cast<std::uint16_t>(field)) != list.items.end();
    if (item) {
        for (int n = 1; n <= count; ++n)
            if (list.fields[static_cast<std::size_t>(n - 1)].item == field) number = n;
        // The item belongs to no field, so there is no record to resolve and its place and size
        // come from the item bytes alone.
        if (number == 0) {
            const std::uint8_t* p = space.table.Entry(static_cast<std::uint16_t>(field));
            const auto repeat = RepeatOf(space.table, p);
            int k = repeat ? RepeatIndex(c, *repeat) : 1;
            if (repeat && (k < 1 || k > repeat->Count())) k = 1;
            const CellPlace at = OccurrencePlace(screen->top, screen->left, p, repeat, k);
            int height = 1;
            int width = ItemWidth(c, space, static_cast<std::uint16_t>(field), screen->text_pool);
            if (p[item::kKind] == kItemPaint) {
                height = p[item::kPaintHeight];
                width = p[item::kPaintWidth];
            }
            return {at.row, at.column, height, width};
        }
    } else {
        number = FieldNumberOf(field, screen->last_field_number);
        // A number outside the list answers with the remembered position here, where
        // ResolveLoopField would raise an error.
        if (number < 1 || number > count) return remembered;
    }
    const LoopField f = ResolveLoopField(*screen, c, number);
    const int kind = f.Kind();
    // Point and text fields cover an area of their own; other kinds take one row, as wide as their
    // edit length.
    if (kind == kItemPoint || kind == kItemText) {
        return {f.edit.row, f.edit.column, f.edit.height, f.edit.width};
    }
    return {f.edit.row, f.edit.column, 1, f.edit.length};
}

}  // namespace vdr::screen
