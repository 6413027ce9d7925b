// VDR1, the main procedure: the program's colours and help file, the vendor file
// opened by G_OPENFILES, then the main menu; its return ends the program normally.
#pragma once

#include "app/globals.h"
#include "app/procedure.h"
#include "app/vocabulary.h"

namespace vdr::app {

// Each symbol is declared with what makes it, in the order of the local table.
struct Vdr1Locals : ProcedureLocals {
    explicit Vdr1Locals(Symbol own);

    LocalTable t;
    Symbol white = t.Colour(kBrightWhite);
    Symbol blue = t.Colour(kBlue);
};

void Vdr1(Globals& g, Vdr1Locals& l);

}  // namespace vdr::app
