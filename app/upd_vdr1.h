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

#include <cstdint>

#include "app/globals.h"
#include "app/record_store.h"
#include "core/symbol_table.h"
#include "screen/image_text_pool.h"

namespace vdr::app {

struct UpdVdr1Locals {
    SymbolSpace space;
    screen::TextPool pool;
    std::uint16_t message_line = 0;  // the screen string of row 3
    std::uint16_t saved_mode = 0;    // the entry mode kept over the notes page
    std::uint16_t notes_stored = 0;  // 1 once the notes page stored the record
    StoreTexts texts;
    std::uint16_t ctrl_enter = 0, ctrl_esc = 0, ctrl_n = 0;
    std::uint16_t this_field = 0, store_field = 0, confirm_field = 0;
    std::uint16_t beep_frequency = 0, beep_duration = 0;
    std::uint16_t change_mode = 0, one = 0;
};

UpdVdr1Locals BuildUpdVdr1Locals(Globals& g, std::uint16_t own_symbol);
void UpdVdr1(Globals& g, UpdVdr1Locals& l);

}  // namespace vdr::app
