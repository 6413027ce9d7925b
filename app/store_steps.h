// The steps the record update form and the notes page share: the message line's
// three texts by the entry mode, the store by the entry mode with its failure
// stop, Ctrl+Enter passing the fields through to the store, and the delete
// confirmation.
//
// Both procedures store the record in the buffer themselves, as the global entry
// mode says (1 add, 2 change, 3 delete; 0 stores nothing), set the mode to 0 when
// they have stored, and stop with "Error: " + the engine's message + " " + the
// mode's text when the store fails. The texts and field numbers are constants of
// the calling procedure's own table, declared there by `DeclareStoreSteps`.
#pragma once

#include "app/globals.h"
#include "app/vocabulary.h"

namespace vdr::app {

// The global entry mode's values.
enum EntryMode : int {
    kStored = 0,  // what the form and the notes page leave when they stored
    kAdd = 1,
    kChange = 2,
    kDelete = 3,
};

struct StoreSteps {
    Symbol will_be_added, will_be_changed, enter_to_delete;
    Symbol error, blank, adding, changing, deleting;
    Symbol message_width;
    Symbol this_field, store_field, confirm_field;
    Symbol beep_frequency, beep_duration;
    int store = 0;       // the store field's number
    int last_field = 0;  // the delete confirmation, the screen's last field
};

// Declares the texts and field numbers in the procedure's table; `store_field`
// is the entry whose completion stores, `confirm_field` the pause after it.
StoreSteps DeclareStoreSteps(LocalTable& t, int store_field, int confirm_field);

bool EntryModeIs(const Globals& g, EntryMode mode);
void SetEntryMode(Globals& g, EntryMode mode);

// Whether the fields are being passed through: the last key is 0 and the field
// completed lies after the first and before the last.
bool PassingThrough(const StoreSteps& s);

// The global message centred in its 30 characters.
void CentreMessage(Globals& g, const StoreSteps& s);
// Sets the global message by the entry mode: "Record will be Added", "Record will
// be Changed", "Press Enter to Delete"; any other mode leaves it.
void SetMessageByMode(Globals& g, const StoreSteps& s);

// Ctrl+Enter: every field's value copy into its variable, and the fields from
// the last completed one on passed through up to the store.
void PassFieldsThrough(const StoreSteps& s);

// The delete confirmation completed: Enter goes to the store (which deletes); so
// does Ctrl+Enter, which reaches the confirmation passing through (last key 0).
// Any other key beeps (150 Hz, 16 hundredths) and the accept comes back to field
// 1, which sends it to the confirmation again.
void ConfirmDelete(const StoreSteps& s);

// Field 1 completed forward: a delete goes on to its confirmation (add and
// change go on to the first field of the record).
void ToConfirmationWhenDeleting(const Globals& g, const StoreSteps& s);

// A change or delete holds the record in the buffer for this clerk from the
// moment the form opens it until the form is left, so that no other copy of the
// program changes it meanwhile; the record is read again first when another copy
// changed it since it was read. A record another copy holds stops the program
// as a failed store does ("Error: RECORD IS ALREADY HELD Changing Vdr1"), and
// the form is not opened: false, with the entry mode 0. Adds hold nothing.
bool HoldForEditing(Globals& g, const StoreSteps& s);
// The form is left: the hold ends.
void EndEditing(Globals& g);

// The store field reached: the record buffer stored by the entry mode (add,
// write over the record last read, delete the record last read, or nothing);
// a failure stops the program with its text. Afterwards, when the user has
// continued past a failure too, the entry mode is 0: the caller goes on as after
// success.
void Store(Globals& g, const StoreSteps& s);

// What the form and the notes page do by the completed field: Esc completing
// field 1 leaves (without storing); field 1 otherwise sends a delete on to its
// confirmation; the store field stores (`Store`) and ends the procedure's loop;
// the confirmation is checked (`ConfirmDelete`).
enum class StoreStep { kAgain, kLeave, kStored };
StoreStep ByCompletedField(Globals& g, const StoreSteps& s);

}  // namespace vdr::app
