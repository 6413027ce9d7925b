// REPORTS: the second menu, of the five printed listings and the mailing labels.
// A window the size of the display over the main menu, framed, with seven
// lettered choices and four lines of instructions; a choice runs its report
// procedure (which first asks where to send it) and comes back with the bar on
// the report just printed.
#pragma once

#include "app/globals.h"
#include "app/letter_menu.h"
#include "app/procedure.h"

namespace vdr::app {

struct ReportsMenuLocals : ProcedureLocals, MenuSymbols {
    Symbol screen;
};

ReportsMenuLocals BuildReportsMenuLocals(Symbol own);
void ReportsMenu(Globals& g, ReportsMenuLocals& l);

}  // namespace vdr::app
