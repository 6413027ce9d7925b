// The field range operations over the open screen's fields.
//
// Showing a field goes the way the editors show it: a picture field through its
// picture, a string field padded with blanks to its length, a text field line by
// line over its area; the value copy then holds what is shown, so a later
// `UpdateFields` stores back exactly that.
#include "screen/edit_fields.h"

#include <algorithm>
#include <string>

#include "core/conversion.h"
#include "core/file_entry.h"
#include "screen/display.h"
#include "screen/edit_entry.h"

namespace vdr::screen {
namespace {

// Values above 0 are field numbers and 0 is the last completed field. A negative value is an
// offset biased by 16384: with field 5 last completed, -16384 gives 5, -16385 gives 4 and -16383
// gives 6. A small negative such as -2 lands far above the range, at 16387, and is left to the
// clamp in FieldRange.
int Resolve(int value, int last_completed) {
    if (value > 0) return value;
    if (value == 0) return last_completed;
    return last_completed + value + 16384;
}

// A string picture counts as no picture here, so its text is padded or cut to the length instead
// of being formatted.
bool HasPicture(const EditField& field) {
    const PictureView view = field.Picture();
    return view.Valid() && view.Class() != PictureClass::kString;
}

// The field's value as it is shown: through the picture, or fitted to its
// length (a text field: to its area).
std::string ShownText(int kind, EditField& field, Operand& variable) {
    const std::string text = VariableText(field, variable);
    if (kind == kItemText) {
        std::string out = FittedText(text, variable.length);
        // The same string goes to the screen and into the value copy, so zero bytes are turned
        // into blanks for both.
        std::replace(out.begin(), out.end(), '\0', ' ');
        return out;
    }
    if (HasPicture(field)) return FormatPicture(text, field.Picture());
    return FittedText(text, static_cast<std::size_t>(std::max(0, field.length)));
}

void ShowText(int kind, const EditField& field, const std::string& text) {
    if (kind != kItemText) {
        ShowFieldText(field, text, field.colour);
        return;
    }
    const int width = field.AreaWidth();
    for (int r = 0; r < field.AreaHeight(); ++r) {
        // The text is one run without line breaks, cut every `width` characters: at width 20, row
        // 2 starts at character 40.
        const std::size_t from = static_cast<std::size_t>(r * width);
        std::string row =
            from < text.size() ? text.substr(from, static_cast<std::size_t>(width)) : std::string();
        // A short or missing row is filled up with blanks; otherwise cells of an earlier, longer
        // text would stay visible.
        row.resize(static_cast<std::size_t>(width), ' ');
        WriteCells(row, field.row + r, field.column, width, field.colour, kUseColour | kZeroBlank);
    }
}

// The shared walk of the three range operations. `op` gets a field resolved just for this step, so
// changes to the structure itself are dropped; what lasts is what is written through its operands
// or to the screen.
template <typename Op>
void ForRange(FieldSource* list, int first, int last, Op op) {
    if (list == nullptr) return;
    const auto range = FieldRange(first, last, list->LastCompleted(), list->Count());
    if (!range) return;
    for (int n = range->first; n <= range->second; ++n) {
        const int kind = list->Kind(n);
        if (kind == kItemPause) continue;
        EditField field = list->Field(n);
        op(kind, field, n);
    }
}

}  // namespace

// With 8 fields, (-1, -1) gives 1 to 8, (-1, 4) gives 1 to 4, and (3, -1) gives 3 alone.
std::optional<std::pair<int, int>> FieldRange(int first, int last, int last_completed, int count) {
    if (count <= 0) return std::nullopt;
    int a = first == -1 ? 1 : Resolve(first, last_completed);
    int b = 0;
    if (last == -1) {
        b = first == -1 ? count : a;
    } else {
        b = Resolve(last, last_completed);
    }
    // Both bounds are clamped before they are put in order, so reversed or outlying values still
    // give a usable range: with 5 fields, (9, 2) becomes (5, 2) and then (2, 5).
    a = std::clamp(a, 1, count);
    b = std::clamp(b, 1, count);
    if (a > b) std::swap(a, b);
    return std::make_pair(a, b);
}

void BlankField(int kind, EditField& field) {
    if (kind == kItemPause) return;
    const std::string blanks(static_cast<std::size_t>(std::max(0, field.AreaWidth())), ' ');
    for (int r = 0; r < field.AreaHeight(); ++r) {
        // ShowFieldText writes a single row, so a copy of the field is moved down the area and the
        // caller's field keeps its place.
        EditField line = field;
        line.row = field.row + r;
        ShowFieldText(line, blanks, field.colour);
    }
    if (kind == kItemPoint || !field.variable) return;
    StoreText(field, *field.variable, "");
    // The value copy is emptied with the variable; if it kept the old text, a later UpdateField
    // would bring the old value back.
    if (field.value_copy) StoreText(field, *field.value_copy, "");
}

void DisplayField(int kind, EditField& field, FieldSource* list, int number) {
    if (kind == kItemPause || kind == kItemPoint || !field.variable) return;
    const std::string shown = ShownText(kind, field, *field.variable);
    // The copy is taken before the menu branch, so a menu's value copy is refreshed too.
    if (field.value_copy) StoreText(field, *field.value_copy, shown);
    if (kind == kItemMenu) {
        // The menu gets the variable's own text, not the padded `shown`, because the selector is
        // looked up by equal text.
        if (list) list->ShowMenu(number, VariableText(field, *field.variable));
        return;
    }
    ShowText(kind, field, shown);
}

void UpdateField(int kind, EditField& field) {
    if (kind == kItemPause || kind == kItemPoint || !field.variable || !field.value_copy) return;
    // A field without a context is converted under a default one that lives only for this call.
    OperandContext empty;
    Convert(field.context ? *field.context : empty, *field.value_copy, *field.variable);
}

Operand ValueCopyOperand(FieldRecord& record, int occurrence,
                         std::span<const std::uint8_t> picture) {
    const std::size_t length = record.length;
    // The value copy is a row of equal slots, one per occurrence: 30 bytes at length 10 give 3
    // slots, and occurrence 3 starts at byte 20. Occurrence 4 falls back to the first slot. A
    // length of 0 is caught before the division and leaves no slots, so the operand's place is
    // null.
    const std::size_t slots = length == 0 ? 0 : record.value_copy.size() / length;
    std::size_t slot = occurrence >= 1 ? static_cast<std::size_t>(occurrence - 1) : 0;
    if (slot >= slots) slot = 0;
    Operand op;
    const PictureView view(picture);
    op.type = view.Valid() && view.Class() != PictureClass::kString ? ValueType::kPictureVar
                                                                    : ValueType::kStringVar;
    if (op.type == ValueType::kPictureVar) op.picture = picture;
    op.length = record.length;
    op.place = slots == 0 ? nullptr : record.value_copy.data() + slot * length;
    return op;
}

int CurrentOccurrence(OperandContext& context, SymbolSpace& space, const std::uint8_t* entry) {
    const std::uint16_t repeat = ReadWord(entry + item::kRepeatSymbol);
    if (repeat == 0xFFFF) return 1;
    // The top bit picks the symbol space and the other 15 bits the entry: 0x8005 is entry 5 of the
    // global space, 0x0005 entry 5 of the field's own.
    SymbolSpace* where = (repeat & 0x8000) ? context.global : &space;
    if (where == nullptr) return 1;
    const std::uint8_t* r = where->table.Entry(repeat & 0x7FFF);
    if (r == nullptr || r[0] != kItemRepeat) return 1;
    const std::uint16_t index = ReadWord(r + item::kIndexVariable);
    if (index == 0xFFFF) return 1;
    Operand op = ResolveOperand(context, index, true);
    // An index variable that has not been set above 0 still names the first occurrence, so callers
    // can subtract 1 without going negative.
    return std::max(1, ReadLong(context, op));
}

EditField EditFieldOf(OperandContext& context, SymbolSpace& space, std::uint16_t offset,
                      FieldRecord* record, int occurrence) {
    FieldOperand resolved = ResolveField(context, space, offset);
    // This must come before the array step and the value copy, which both use the final occurrence
    // and so stay on the same element.
    if (occurrence <= 0) occurrence = CurrentOccurrence(context, space, resolved.display.entry);
    // A field of a repeat edits the element of its array variable for the occurrence.
    if (resolved.variable && ArrayLength(*resolved.variable)) {
        resolved.variable = ArrayElement(*resolved.variable, occurrence);
    }
    const std::uint8_t* entry = resolved.display.entry;
    EditField f;
    f.row = resolved.display.row;
    f.column = resolved.display.column;
    f.colour = resolved.display.colour;
    f.select_colour = entry[item::kEffectiveSelect];
    f.behaviour = entry[item::kBehaviour];
    f.picture = resolved.display.picture;
    f.context = &context;
    f.variable = resolved.variable;
    // Only these two kinds take a size from the item; for the others height and width keep the
    // defaults of EditField.
    if (entry[0] == kItemText || entry[0] == kItemPoint) {
        f.height = entry[item::kHeight];
        f.width = entry[item::kWidth];
    }
    // For a text field the length is the width of one line, not the size of the whole area.
    f.length = entry[0] == kItemText ? f.width : resolved.display.length;
    if (record) f.value_copy = ValueCopyOperand(*record, occurrence, f.picture);
    // A text field on a memo tells the memo how wide its lines are: the width the
    // user saw them wrapped at.
    if (entry[0] == kItemText && f.variable && f.variable->Kind() == kKindMemo &&
        f.variable->space != nullptr) {
        // The lambda captures the space pointer and the entry offset by value, because `f` is
        // returned and may be copied. The entry address is looked up at each call, and the symbol
        // space must outlive the callback.
        SymbolSpace* memo_space = f.variable->space;
        const std::uint16_t memo = f.variable->entry_offset;
        f.set_memo_line_width = [memo_space, memo](int width) {
            WriteWord(memo_space->table.Entry(memo) + file_entry::kMemoLineWidth,
                      static_cast<std::uint16_t>(width));
        };
    }
    return f;
}

int ScreenFieldSource::Kind(int number) const {
    const FieldRecord* record = fields_.Field(number);
    return record ? record->kind : 0;
}

EditField ScreenFieldSource::Field(int number) {
    FieldRecord* record = fields_.Field(number);
    // An unknown number gives a default field rather than an error, matching the kind 0 that Kind
    // reports for it.
    if (record == nullptr) return EditField{};
    return EditFieldOf(context_, space_, record->item, record, 0);
}

void ScreenFieldSource::ShowMenu(int number, const std::string& value) {
    if (show_menu_) show_menu_(number, value);
}

void BlankFields(FieldSource* list, int first, int last) {
    ForRange(list, first, last, [](int kind, EditField& field, int) { BlankField(kind, field); });
}

// Only this operation hands the list and number on, since a menu is drawn by the list itself.
void DisplayFields(FieldSource* list, int first, int last) {
    ForRange(list, first, last,
             [list](int kind, EditField& field, int n) { DisplayField(kind, field, list, n); });
}

void UpdateFields(FieldSource* list, int first, int last) {
    ForRange(list, first, last, [](int kind, EditField& field, int) { UpdateField(kind, field); });
}

}  // namespace vdr::screen
