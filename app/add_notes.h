// ADD_NOTES: the notes page of the record in the record buffer, the memo NOTES
// seen as 20 lines of 60 characters, in a framed window over the calling screen,
// edited with word wrap. Called with Ctrl+N from the browses and from the update
// form. Like the form it stores the record itself by the global entry mode: from
// the form (1, 2, 3) the page is stored with the record; from a browse the mode
// is 0 and nothing is written, so there the page can be read and typed over but
// not kept. Shown from a browse, the page follows another program's change of
// its record until the user types on it: the record is read again and shown
// (the page, the vendor's name); a record another program deleted leaves the
// page as it was, with "Record was Deleted" on the vendor's line.
//
// Invariants: the text field edits the global memo itself, so the page typed
// stays in the record buffer until the buffer is next loaded or cleared; the
// window closes on return, uncovering the calling screen as it was.
#pragma once

#include "app/globals.h"
#include "app/procedure.h"
#include "app/store_steps.h"
#include "app/vocabulary.h"
#include "screen/key_code.h"

namespace vdr::app {

// The store (field 3) and the delete confirmation (field 4, the last).
inline constexpr int kAddNotesStoreField = 3;
inline constexpr int kAddNotesConfirmField = 4;

// The notes window: its image and the item the body names.
struct AddNotesWindow {
    Symbol screen;
    Symbol vendor;   // the screen string of window row 2
    Symbol deleted;  // the screen string at the end of row 2: blank, or the record gone
};

// Each symbol is declared with what makes it, in the order of the local table.
struct AddNotesLocals : ProcedureLocals {
    AddNotesLocals(const Globals& g, Symbol own);

    LocalTable t;
    AddNotesWindow window;
    StoreSteps steps = DeclareStoreSteps(t, kAddNotesStoreField, kAddNotesConfirmField);
    Symbol ctrl_enter = t.Number(screen::kKeyCtrlEnter);
    Symbol ctrl_esc = t.Number(screen::kKeyCtrlEsc);
    // The record the page shows from a browse, followed while it is there; 0 none.
    Symbol shown = t.LongVar();
    Symbol was_deleted = t.Text("Record was Deleted");
};

void AddNotes(Globals& g, AddNotesLocals& l);

}  // namespace vdr::app
