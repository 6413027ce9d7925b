// The accept loop in its steps: choose the field (going back to field 1 past
// the end, stepping a repeat to its next occurrence), mark it and place the
// field position memory, call the editor of its kind, then move forward
// (through the repeat's occurrences, or to the next field) and return, or move
// back (to the field a go-to-back symbol names, or to the nearest visited
// field) and go on.
#include "screen/accept_loop.h"

#include <algorithm>

#include "core/conversion.h"
#include "screen/accept_fields.h"
#include "screen/display.h"
#include "screen/edit_number.h"
#include "screen/edit_string.h"
#include "screen/edit_text.h"
#include "screen/field_position.h"
#include "screen/form_clicks.h"
#include "screen/help_topic.h"
#include "screen/image_layout.h"
#include "screen/key_wait.h"
#include "screen/menu_edit.h"
#include "screen/pause_edit.h"
#include "screen/point_edit.h"

namespace vdr::screen {
namespace {

// Drives the user through the fields of a screen, one completed field per call of Accept. Each
// pass picks the current field, resolves it, runs the editor for its kind and compares the
// editor's result with the field's number to decide between moving on and going back. Moving on
// stores the next field and returns; going back changes the current field and loops without
// returning. The position lives in the screen block, where SelectField can change it between
// calls, and repeats are stepped through their index variables.
int FieldCount(const ScreenControlBlock& screen) {
    return screen.fields ? static_cast<int>(screen.fields->fields.size()) : 0;
}

// The number is kept even when it lies outside the list, while current_field drops to 0. With 5
// fields, number 6 leaves 6 and 0, and the next pass of Accept then starts again at field 1.
void MakeCurrent(ScreenControlBlock& screen, int number) {
    screen.current_field_number = number;
    screen.current_field = number >= 1 && number <= FieldCount(screen) ? number : 0;
}

void SetIndex(OperandContext& context, const RepeatShape& repeat, int value) {
    if (repeat.index == kNoSymbol) return;
    Operand op = ResolveOperand(context, repeat.index, false);
    WriteLong(context, op, value);
}

// Calls the editor for the field's kind.
int Edit(LoopField& f, int n) {
    switch (f.Kind()) {
        case kItemPoint:
            return EditPoint(f, n);
        case kItemMenu:
            return EditMenu(f, n);
        case kItemPause:
            return EditPause(f, n);
        case kItemText:
            return EditText(f.edit, n);
        case kItemEntry:
            // The entry counts as completed at once. Clearing the mark Accept has just set lets
            // the walk back pass over this field instead of stopping on it.
            if (f.Word(item::kPicture) == kNoSymbol) {
                // Never edited: it only hands its number to the procedure.
                f.record->visited = false;
                return n + 1;
            }
            if (!f.edit.variable || IsText(f.edit.variable->type)) return EditString(f.edit, n);
            return EditNumber(f.edit, n);
        default:
            return n + 1;
    }
}

}  // namespace

int Accept(ScreenControlBlock& screen, OperandContext& outer) {
    const int count = FieldCount(screen);
    if (count == 0) return 0;
    OperandContext context = ScreenContext(screen, outer);
    FieldList& list = *screen.fields;

    SetEditChanged(false);
    {
        const int c = screen.current_field_number;
        const int l = screen.last_field_number;
        // The current field was moved by more than one step since the last completion. Only the
        // fields strictly between are unmarked: last 2 and current 6 clear 3 to 5, in either
        // direction. The bounds are held to 1..count because they index the list.
        if (c - l > 1 || l - c > 1) {
            const int low = std::max(std::min(c, l) + 1, 1);
            const int high = std::min(std::max(c, l) - 1, count);
            for (int i = low; i <= high; ++i)
                list.fields[static_cast<std::size_t>(i - 1)].visited = false;
        }
    }

    for (;;) {
        int c = screen.current_field_number;
        if (screen.current_field == 0 || c < 1 || c > count) {
            c = 1;
            MakeCurrent(screen, c);
        }
        // A repeat's next occurrence is stepped to before its fields are resolved.
        {
            FieldRecord* record = list.Field(c);
            if (record && screen.next_occurrence && screen.image_space &&
                screen.image_space->table.HasEntry(record->item)) {
                const auto repeat = RepeatOf(screen.image_space->table,
                                             screen.image_space->table.Entry(record->item));
                if (repeat) {
                    // The flag is used up here, so one completed occurrence advances the index
                    // once. Because the step waits for this call, statements run after the
                    // completion still see the index of the occurrence just finished.
                    screen.next_occurrence = false;
                    const int index = RepeatIndex(context, *repeat) + 1;
                    SetIndex(context, *repeat, index <= 0 ? 1 : index);
                }
            }
        }
        LoopField f = ResolveLoopField(screen, context, c);
        f.record->visited = true;
        SetFieldHelpTopic(screen, context, f.Word(item::kHelpTopic));
        const int width =
            f.Kind() == kItemPoint || f.Kind() == kItemText ? f.edit.width : f.edit.length;
        SetFieldPosition(f.edit.row, f.edit.column, 1, width);
        screen.field_in_progress = c;
        if (screen.pass_fields) SetAlertFlag(false);

        int result;
        {
            const FormClicks clicks(screen, context, c);
            result = Edit(f, c);
        }
        screen.pass_fields = f.edit.pass_through;
        // This is set before the back target is worked out, so a relative target counts from the
        // field being left.
        screen.last_field_number = c;

        // An editor reports completion with its own number or a higher one; a lower result means
        // going back.
        if (result >= c) {
            const auto& repeat = f.repeat;
            int next = c + 1;
            // In a repeat over fields 3 to 5 with 3 occurrences, completing field 5 at index 2
            // leads back to field 3 with the step pending; at index 3 it goes on to field 6. Point
            // fields always go on to the next number.
            if (repeat && f.Kind() != kItemPoint && c == repeat->last_field &&
                RepeatIndex(context, *repeat) < repeat->Count()) {
                next = repeat->first_field;
                screen.next_occurrence = true;
            }
            MakeCurrent(screen, next);
            if (next > count) screen.pass_fields = false;
            return c;
        }

        const std::uint16_t back = f.Word(item::kBackTarget);
        if (back != kNoSymbol) {
            Operand op = ResolveOperand(context, back, true);
            const int target = FieldNumberOf(ReadLong(context, op), screen.last_field_number);
            MakeCurrent(screen, target < 1 ? 1 : target);
            continue;
        }
        // Walk back to the nearest visited field.
        int at = c;
        bool stepped = false;
        // Each turn goes one field back, wrapping from a repeat's first field to its last with the
        // index lowered by one. For fields 3 to 5 at index 2, leaving field 3 lands on field 5 at
        // index 1. The walk ends on a visited field or when nothing lies before field 1.
        for (;;) {
            const FieldRecord* record = list.Field(at);
            const std::uint8_t* p = record && screen.image_space->table.HasEntry(record->item)
                                        ? screen.image_space->table.Entry(record->item)
                                        : nullptr;
            const auto repeat = p ? RepeatOf(screen.image_space->table, p) : std::nullopt;
            if (repeat && p[item::kKind] != kItemPoint && at == repeat->first_field &&
                RepeatIndex(context, *repeat) > 1) {
                SetIndex(context, *repeat, RepeatIndex(context, *repeat) - 1);
                at = repeat->last_field;
            } else if (at > 1) {
                --at;
            } else {
                break;
            }
            stepped = true;
            const FieldRecord* landed = list.Field(at);
            if (landed == nullptr || landed->visited) break;
        }
        // No step was possible, so the same field is edited again after the beep.
        if (!stepped) SoundBeep();
        MakeCurrent(screen, at < 1 ? 1 : at);
    }
}

void SelectField(ScreenControlBlock* screen, int v) {
    if (screen == nullptr) return;
    // This test must precede FieldNumberOf, which would take -1 as a relative field number.
    if (v == -1) {
        screen->pass_fields = true;
        ClearLastKey();
        return;
    }
    int number = FieldNumberOf(v, screen->last_field_number);
    if (number <= 0) number = 1;
    MakeCurrent(*screen, number);
    // An explicit choice drops a pending repeat step, which would otherwise raise the index when
    // the chosen field lies in a repeat.
    screen->next_occurrence = false;
    if (number == screen->field_in_progress) screen->pass_fields = false;
}

}  // namespace vdr::screen
