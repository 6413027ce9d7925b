// UPD_VDR1: the record update form, the one screen through which records are
// added, changed and deleted. A browse loads the record buffer, sets the global
// entry mode (1 add, 2 change, 3 delete) and calls it; the form shows every field
// of the buffer, lets the user edit them (or, to delete, asks for Enter), stores
// the change and returns with the entry mode 0 when it stored. Ctrl+N opens the
// notes page of the record and comes back to the same field.
//
// Invariants: every entry field edits the global record field itself, so what
// the user completed stays in the buffer however the form is left; the entry
// mode is the only result the caller reads. Once the notes page has stored the
// record, the form takes it as stored: an added record goes on as a change of
// that record, a deleted one ends the form, and whichever way the form is left
// it returns 0 (no record is added twice and no delete fails for want of it).
#pragma once

#include "app/globals.h"
#include "app/procedure.h"
#include "app/store_steps.h"
#include "app/vocabulary.h"
#include "screen/key_code.h"

namespace vdr::app {

// The store (field 19) and the delete confirmation (field 20, the last).
inline constexpr int kUpdVdr1StoreField = 19;
inline constexpr int kUpdVdr1ConfirmField = 20;

// The form's window: its image and the item the body names.
struct UpdVdr1Window {
    Symbol screen;
    Symbol message_line;  // the screen string of row 3
};

// Each symbol is declared with what makes it, in the order of the local table.
struct UpdVdr1Locals : ProcedureLocals {
    UpdVdr1Locals(const Globals& g, Symbol own);

    LocalTable t;
    UpdVdr1Window window;
    Symbol saved_mode = t.ShortVar();    // the entry mode kept over the notes page
    Symbol notes_stored = t.ShortVar();  // 1 once the notes page stored the record
    StoreSteps steps = DeclareStoreSteps(t, kUpdVdr1StoreField, kUpdVdr1ConfirmField);
    Symbol ctrl_enter = t.Number(screen::kKeyCtrlEnter);
    Symbol ctrl_esc = t.Number(screen::kKeyCtrlEsc);
    Symbol ctrl_n = t.Number(screen::CtrlKey('N'));
};

void UpdVdr1(Globals& g, UpdVdr1Locals& l);

}  // namespace vdr::app
