// VDR1, the main procedure: the program's colours and help file, the vendor file
// opened by G_OPENFILES, then the main menu; its return ends the program normally.
#pragma once

#include "app/globals.h"
#include "app/procedure.h"

namespace vdr::app {

struct Vdr1Locals : ProcedureLocals {
    Symbol white, blue;
};

Vdr1Locals BuildVdr1Locals(Symbol own);
void Vdr1(Globals& g, Vdr1Locals& l);

}  // namespace vdr::app
