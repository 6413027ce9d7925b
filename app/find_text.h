// FIND_TEXT: the small window "FIND:" that a browse opens on Ctrl+F (and on F3,
// which searches again at once for the text it holds), beside the highlighted
// record. It asks for a text of up to 30 characters and looks for the first
// record the text is on (app/record_find.h), in the browse's own key order: from
// the record after the highlighted one to the end of the order, then from its
// start up to the highlighted record itself.
//
// The browse hands it the search through globals: the key to walk, the
// highlighted record (the file standing on it), and the text, which stays for
// the next Ctrl+F or F3 in any browse. It hands back the record found with the
// file standing on it, or 0. While it searches the window says "Searching...";
// when nothing matches it says "Not found" and waits with the text ready to be
// changed; Esc (or Ctrl+Esc) closes it and nothing is found.
//
// Invariants: only the record buffer holds a record while it searches, one at a
// time; every record of the order is read at most once per search.
#pragma once

#include "app/globals.h"
#include "app/procedure.h"

namespace vdr::app {

struct FindTextLocals : ProcedureLocals {
    Symbol screen;
    Symbol message;  // the screen string under the text
    Symbol searching, not_found, blank;
    Symbol ctrl_esc, ctrl_enter, this_field, text_field, zero;
    Symbol record_read;  // long: the record the wrapped search has just read
};

FindTextLocals BuildFindTextLocals(const Globals& g, Symbol own);
void FindText(Globals& g, FindTextLocals& l);

}  // namespace vdr::app
