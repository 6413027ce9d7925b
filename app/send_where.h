// SEND_WHERE: the small window "TELL ME WHERE TO SEND IT" that every report
// opens first, beside the field the user was in: the destination (a file name or
// a printer port, blank for the standard printer) and the selection value that
// decides which records print. Both are global, kept from report to report.
//
// It returns however it is left; the report then prints, unless the way out was
// Ctrl+Esc, which the calling report reads as the last key and takes as "do not
// print".
#pragma once

#include "app/globals.h"
#include "app/procedure.h"
#include "app/vocabulary.h"
#include "screen/key_code.h"

namespace vdr::app {

// The window: its image and the items the body and the links name.
struct SendWhereWindow {
    Symbol screen;
    Symbol message;  // the screen string showing the global message
    Symbol destination_field, selection_field;
};

// Each symbol is declared with what makes it, in the order of the local table.
struct SendWhereLocals : ProcedureLocals {
    SendWhereLocals(const Globals& g, Symbol own);

    LocalTable t;
    SendWhereWindow window;
    Symbol ctrl_esc = t.Number(screen::kKeyCtrlEsc);
    Symbol ctrl_enter = t.Number(screen::kKeyCtrlEnter);
    Symbol this_field = t.Move(FieldMove::kThisField);
};

// The window's fields edit the global destination and selection.
void SendWhere(Globals& g, SendWhereLocals& l);

}  // namespace vdr::app
