// MAIN_MENU: the program's home screen. A full-screen framed menu with today's
// date, the number of records in the directory and the time of day on its top
// line, the choices of the six browse orders, the reports menu and quit, and three
// lines of instructions. It runs until the user quits; every other screen is
// reached from it and returns to it.
#pragma once

#include "app/globals.h"
#include "app/letter_menu.h"
#include "app/procedure.h"

namespace vdr::app {

// The menu's screen: its image and the items the body names.
struct MainMenuWindow {
    Symbol screen;
    Symbol date, count, time;  // the display fields of row 3
    Symbol menu;               // the menu field
};

// Each symbol is declared with what makes it, in the order of the local table.
struct MainMenuLocals : ProcedureLocals {
    explicit MainMenuLocals(Symbol own);

    LocalTable t;
    MainMenuWindow window;
    MenuSymbols menu{t, window.menu};
};

void MainMenu(Globals& g, MainMenuLocals& l);

}  // namespace vdr::app
