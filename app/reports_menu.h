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

// The menu's window: its image and its menu field.
struct ReportsMenuWindow {
    Symbol screen;
    Symbol menu;
};

// Each symbol is declared with what makes it, in the order of the local table.
struct ReportsMenuLocals : ProcedureLocals {
    explicit ReportsMenuLocals(Symbol own);

    LocalTable t;
    ReportsMenuWindow window;
    MenuSymbols menu{t, window.menu};
};

void ReportsMenu(Globals& g, ReportsMenuLocals& l);

}  // namespace vdr::app
