// The steps UPD_VDR1 and ADD_NOTES share.
#include "app/store_steps.h"

#include "screen/key_code.h"

namespace vdr::app {

using namespace vdr::runtime;

// The store and confirmation field numbers are kept twice: as table symbols, which SelectField
// takes as operands, and as plain ints, which the C++ code compares with CompletedField. Both
// copies come from the same arguments and must stay equal.
StoreSteps DeclareStoreSteps(LocalTable& t, int store_field, int confirm_field) {
    StoreSteps s;
    s.will_be_added = t.Text("Record will be Added");
    s.will_be_changed = t.Text("Record will be Changed");
    s.enter_to_delete = t.Text("Press Enter to Delete");
    s.error = t.Text("Error: ");
    s.blank = t.Text(" ");
    s.adding = t.Text("Adding to Vdr1");
    s.changing = t.Text("Changing Vdr1");
    s.deleting = t.Text("Deleting from Vdr1");
    s.message_width = t.Number(30);
    s.this_field = t.Move(FieldMove::kThisField);
    s.store_field = t.Number(static_cast<std::int16_t>(store_field));
    s.confirm_field = t.Number(static_cast<std::int16_t>(confirm_field));
    s.beep_frequency = t.Number(150);
    s.beep_duration = t.Number(16);
    s.store = store_field;
    s.last_field = confirm_field;
    return s;
}

bool EntryModeIs(const Globals& g, EntryMode mode) {
    return ValueIs(g.entry_mode, mode);
}

void SetEntryMode(Globals& g, EntryMode mode) {
    AssignConst(mode, g.entry_mode);
}

// With a confirmation field of 20, completed fields 2 to 19 count, so the store field itself is
// included; UpdVdr1 then leaves its message line alone.
bool PassingThrough(const StoreSteps& s) {
    if (!LastKeyIs(0)) return false;
    const int field = CompletedField(s.last_field);
    return field > 1 && field < s.last_field;
}

void CentreMessage(Globals& g, const StoreSteps& s) {
    // Center leaves its result on the string stack, so the Assign that takes it must come next.
    Center(g.message, s.message_width);
    Assign(kStringTop, g.message);
}

void SetMessageByMode(Globals& g, const StoreSteps& s) {
    switch (CaseJump(g.entry_mode, 3)) {
        case kAdd:
            Assign(s.will_be_added, g.message);
            break;
        case kChange:
            Assign(s.will_be_changed, g.message);
            break;
        case kDelete:
            Assign(s.enter_to_delete, g.message);
            break;
        default:
            break;
    }
}

void PassFieldsThrough(const StoreSteps& s) {
    // The argument is a Symbol, so this picks the overload taking a field symbol and does not call
    // itself.
    PassFieldsThrough(s.this_field);
}

void ConfirmDelete(const StoreSteps& s) {
    if (LastKeyIs(screen::kKeyEnter) || LastKeyIs(0)) {
        // Nothing is deleted yet: this only selects the store field, and Store runs once
        // ByCompletedField sees that field completed.
        SelectField(s.store_field);
    } else {
        Beep(s.beep_frequency, s.beep_duration);
    }
}

void ToConfirmationWhenDeleting(const Globals& g, const StoreSteps& s) {
    if (EntryModeIs(g, kDelete)) SelectField(s.confirm_field);
}

namespace {

// The failure stop: "Error: " + the message + " " + what was being done.
void FailureStop(const StoreSteps& s, Symbol doing) {
    // The text is built on the string stack from left to right, so the order of these calls is the
    // order of the words.
    PushString(s.error);
    ErrorText();
    ConcatTopLast();
    ConcatOperand(s.blank);
    ConcatOperand(doing);
    StopProgram(kStringTop);
}

}  // namespace

bool HoldForEditing(Globals& g, const StoreSteps& s) {
    const bool changing = EntryModeIs(g, kChange);
    if (!changing && !EntryModeIs(g, kDelete)) return true;
    HoldRecord(g.file);
    if (ErrorTextIsBlank()) return true;
    FailureStop(s, changing ? s.changing : s.deleting);
    // StopProgram can return when the user continues, so the mode is cleared here before the
    // caller sees false.
    AssignConst(kStored, g.entry_mode);
    return false;
}

// UpdVdr1 also comes here for adds, for which HoldForEditing took no hold.
void EndEditing(Globals& g) {
    ReleaseRecord(g.file);
}

void Store(Globals& g, const StoreSteps& s) {
    Symbol doing;
    switch (CaseJump(g.entry_mode, 3)) {
        case kAdd:
            AddRecord(g.file);
            doing = s.adding;
            break;
        case kChange:
            PutRecord(g.file);
            doing = s.changing;
            break;
        case kDelete:
            DeleteRecord(g.file);
            doing = s.deleting;
            break;
        default:
            break;  // nothing to store
    }
    // With nothing to store, doing stays none and an error text left by an earlier step is not
    // reported as a failed store.
    if (!doing.IsNone() && !ErrorTextIsBlank()) FailureStop(s, doing);
    AssignConst(kStored, g.entry_mode);
}

// A delete runs over several passes: field 1 selects the confirmation, Enter there selects the
// store field, and its completion calls Store.
StoreStep ByCompletedField(Globals& g, const StoreSteps& s) {
    const int field = CompletedField(s.last_field);
    if (field == 1) {
        if (LastKeyIs(screen::kKeyEsc)) return StoreStep::kLeave;
        ToConfirmationWhenDeleting(g, s);
    } else if (field == s.store) {
        Store(g, s);
        return StoreStep::kStored;
    } else if (field == s.last_field) {
        ConfirmDelete(s);
    }
    return StoreStep::kAgain;
}

}  // namespace vdr::app
