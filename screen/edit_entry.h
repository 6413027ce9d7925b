// The rules every `Entry` and `Text` field is edited under, whichever editor does
// the editing: the insert or overwrite bit and (for an entry) Num Lock for the
// time of the field,
// the value copy taking what was typed, the alert flag that keeps the use
// variable as it was, the required alarm, and the variable stored and shown
// again when the field is completed.
//
// Invariants: leaving a field backwards stores nothing; with the alert flag set
// only the value copy changes; the insert mode and Num Lock are put back however
// the field is left (an exception included).
#pragma once

#include "screen/edit_state.h"

namespace vdr::screen {

// What the entry rules need from an editor.
class EntryEditor {
  public:
    virtual ~EntryEditor() = default;
    // Edits until the field is left: true when it was completed, false when the
    // user left it backwards. Called again, with what was typed kept, after the
    // required alarm.
    virtual bool Edit() = 0;
    // Puts what the field holds into the field's value copy.
    virtual void StoreCopy() = 0;
    // Whether the field holds nothing (all blanks, or zero for a number).
    virtual bool Empty() const = 0;
    // Stores the value in the use variable and shows the variable in the field
    // in its normal colour.
    virtual void StoreVariable() = 0;
    // Whether the field's Num Lock bit applies (an entry's, not a text's).
    virtual bool HoldsNumLock() const { return true; }
};

// Runs `editor` under the entry rules; returns n + 1 (completed) or n - 1.
int RunEntry(EditField& field, int n, EntryEditor& editor);

// Shows `text` in the field's cells (cut at column 80) in `colour`.
void ShowFieldText(const EditField& field, std::string_view text, std::uint8_t colour);

}  // namespace vdr::screen
