// VDR1, the main procedure: the program's colours and help file, the vendor file
// opened by G_OPENFILES, then the main menu; its return ends the program normally.
#pragma once

#include <cstdint>

#include "app/globals.h"
#include "core/symbol_builder.h"

namespace vdr::app {

struct Vdr1Locals {
    SymbolSpace space;
    std::uint16_t white = 0, blue = 0;
};

Vdr1Locals BuildVdr1Locals(std::uint16_t own_symbol);
void Vdr1(Globals& g, Vdr1Locals& l);

}  // namespace vdr::app
