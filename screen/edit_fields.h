// The field range operations: `BlankFields`, `DisplayFields` and
// `UpdateFields`, which clear, show or take over a range of the open screen's
// fields, and the range rule the statements give them.
//
// The operations work on a `FieldSource`, the open screen's fields as the screen
// engine hands them out (each resolved at its current occurrence); no list
// means no open screen and nothing happens.
//
// Invariants: fields are taken from the lower to the higher number; `Pause`
// fields are never touched, `Point` fields only blanked on the screen; a field
// without use variable keeps its value copy (only its cells are blanked).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "screen/edit_state.h"
#include "screen/image_fields.h"
#include "screen/image_layout.h"

namespace vdr::screen {

// The open screen's fields, numbered from 1.
class FieldSource {
  public:
    virtual ~FieldSource() = default;
    virtual int Count() const = 0;
    // The last completed field number (the base of relative field values).
    virtual int LastCompleted() const = 0;
    virtual int Kind(int number) const = 0;  // the item kind (kItemEntry ...)
    // The field at its current occurrence.
    virtual EditField Field(int number) = 0;
    // A `Menu`: redraws its selectors and shows, in the menu's own area, the
    // first selector whose text equals `value`.
    virtual void ShowMenu(int number, const std::string& value) = 0;
};

// The open screen's field list as a `FieldSource`: each field resolved with
// `EditFieldOf` at its current occurrence; menus are shown by `show_menu`.
class ScreenFieldSource : public FieldSource {
  public:
    using ShowMenuFunction = std::function<void(int number, const std::string& value)>;
    ScreenFieldSource(OperandContext& context, SymbolSpace& space, FieldList& fields,
                      int last_completed, ShowMenuFunction show_menu = {})
        : context_(context),
          space_(space),
          fields_(fields),
          last_completed_(last_completed),
          show_menu_(std::move(show_menu)) {}
    int Count() const override { return static_cast<int>(fields_.fields.size()); }
    int LastCompleted() const override { return last_completed_; }
    int Kind(int number) const override;
    EditField Field(int number) override;
    void ShowMenu(int number, const std::string& value) override;

  private:
    OperandContext& context_;
    SymbolSpace& space_;
    FieldList& fields_;
    int last_completed_;
    ShowMenuFunction show_menu_;
};

// The fields a statement's two values name, as (lower, higher), or none when
// the list is empty. -1 as the first means field 1; -1 as the last means the
// first alone, or every field when the first is -1 too; 0 is the last
// completed field and other negative values count from it; a bound of 0 or
// less counts as 1, one past the last field as the last.
std::optional<std::pair<int, int>> FieldRange(int first, int last, int last_completed, int count);

void BlankFields(FieldSource* list, int first, int last);
void DisplayFields(FieldSource* list, int first, int last);
void UpdateFields(FieldSource* list, int first, int last);

// The operations on one field.
void BlankField(int kind, EditField& field);
void DisplayField(int kind, EditField& field, FieldSource* list = nullptr, int number = 0);
void UpdateField(int kind, EditField& field);

// The slot of `record`'s value copy for `occurrence` (1-based, 0 or beyond
// the last taken as 1) as a memory operand: a picture variable when `picture`
// is a non-string picture, else a string of the record's length. The operand
// points into the record's bytes and is valid while the record is unchanged.
Operand ValueCopyOperand(FieldRecord& record, int occurrence,
                         std::span<const std::uint8_t> picture);

// The occurrence of its repeat the field item `entry` of `space` stands at: the
// value of the repeat's index variable (1 when it has no repeat, 0 or less
// counting as 1).
int CurrentOccurrence(OperandContext& context, SymbolSpace& space, const std::uint8_t* entry);

// The field item at `offset` of `space` as the editors see it: its place at the
// current occurrence, length, picture and use variable as `ResolveField` gives
// them, the behaviour bits, the effective select colour and a text field's size
// from the item, and the value copy slot of `record` (when given) for
// `occurrence`. An occurrence of 0 or less means the one the item's repeat index
// variable names; a field whose use variable is an array edits that occurrence's
// element. Internal error 1000 for an item that is no field.
EditField EditFieldOf(OperandContext& context, SymbolSpace& space, std::uint16_t offset,
                      FieldRecord* record, int occurrence);

}  // namespace vdr::screen
