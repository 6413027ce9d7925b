// G_OPENFILES: opens the vendor file for the run. The file is created when it is
// missing, its key files rebuilt when the engine says they must be (missing,
// damaged, or left out of step by a change cut short), and any other failure stops
// the program with its message, as often as the user asks to continue, since the
// program cannot go on without its file.
#pragma once

#include <cstdint>

#include "app/globals.h"
#include "core/symbol_table.h"

namespace vdr::app {

struct GOpenFilesLocals {
    SymbolSpace space;
    std::uint16_t row15 = 0, row16 = 0, column1 = 0, width80 = 0, height1 = 0;
    std::uint16_t white = 0, yellow = 0, blue = 0, red = 0;
    std::uint16_t opening = 0, name = 0, rebuilding = 0, patience = 0, cannot_open = 0;
};

GOpenFilesLocals BuildGOpenFilesLocals(std::uint16_t own_symbol);
void GOpenFiles(Globals& g, GOpenFilesLocals& l);

}  // namespace vdr::app
