// G_OPENFILES: opens the vendor file for the run. The file is created when it is
// missing, its key files rebuilt when the engine says they must be (missing,
// damaged, or left out of step by a change cut short), and any other failure stops
// the program with its message, as often as the user asks to continue, since the
// program cannot go on without its file.
#pragma once

#include "app/globals.h"
#include "app/procedure.h"

namespace vdr::app {

struct GOpenFilesLocals : ProcedureLocals {
    Symbol row15, row16, column1, width80, height1;
    Symbol white, yellow, blue, red;
    Symbol opening, name, rebuilding, patience, cannot_open;
};

GOpenFilesLocals BuildGOpenFilesLocals(Symbol own);
void GOpenFiles(Globals& g, GOpenFilesLocals& l);

}  // namespace vdr::app
