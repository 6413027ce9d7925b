// MAIN_MENU: the program's home screen. A full-screen framed menu with today's
// date, the number of records in the directory and the time of day on its top
// line, the choices of the six browse orders, the reports menu and quit, and three
// lines of instructions. It runs until the user quits; every other screen is
// reached from it and returns to it.
#pragma once

#include <cstdint>

#include "app/globals.h"
#include "core/symbol_table.h"
#include "screen/image_text_pool.h"

namespace vdr::app {

struct MainMenuLocals {
    SymbolSpace space;
    screen::TextPool pool;
    std::uint16_t date = 0, count = 0, time = 0;  // the display fields of row 3
    std::uint16_t menu = 0;                       // the menu field
    std::uint16_t choice = 0;                     // its use variable: 32 characters
    std::uint16_t ctrl_esc = 0, ctrl_enter = 0;
    std::uint16_t this_field = 0, field_before = 0, field_after = 0;
};

MainMenuLocals BuildMainMenuLocals(std::uint16_t own_symbol);
void MainMenu(Globals& g, MainMenuLocals& l);

}  // namespace vdr::app
