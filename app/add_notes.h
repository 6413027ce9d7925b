// ADD_NOTES: the notes page of the record in the record buffer, the memo NOTES
// seen as 20 lines of 60 characters, in a framed window over the calling screen,
// edited with word wrap. Called with Ctrl+N from the browses and from the update
// form. Like the form it stores the record itself by the global entry mode: from
// the form (1, 2, 3) the page is stored with the record; from a browse the mode
// is 0 and nothing is written, so there the page can be read and typed over but
// not kept.
//
// Invariants: the text field edits the global memo itself, so the page typed
// stays in the record buffer until the buffer is next loaded or cleared; the
// window closes on return, uncovering the calling screen as it was.
#pragma once

#include <cstdint>

#include "app/globals.h"
#include "app/record_store.h"
#include "core/symbol_table.h"
#include "screen/image_text_pool.h"

namespace vdr::app {

struct AddNotesLocals {
    SymbolSpace space;
    screen::TextPool pool;
    std::uint16_t vendor = 0;  // the screen string of window row 2
    StoreTexts texts;
    std::uint16_t ctrl_enter = 0, ctrl_esc = 0;
    std::uint16_t this_field = 0, store_field = 0, confirm_field = 0;
    std::uint16_t beep_frequency = 0, beep_duration = 0;
};

AddNotesLocals BuildAddNotesLocals(Globals& g, std::uint16_t own_symbol);
void AddNotes(Globals& g, AddNotesLocals& l);

}  // namespace vdr::app
