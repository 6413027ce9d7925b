// G_OPENFILES: opens the vendor file for the run. The file is created when it is
// missing, its key files rebuilt when the engine says they must be (missing,
// damaged, or left out of step by a change cut short), and any other failure stops
// the program with its message, as often as the user asks to continue, since the
// program cannot go on without its file.
#pragma once

#include "app/globals.h"
#include "app/procedure.h"
#include "app/vocabulary.h"

namespace vdr::app {

// Each symbol is declared with what makes it, in the order of the local table.
struct GOpenFilesLocals : ProcedureLocals {
    explicit GOpenFilesLocals(Symbol own);

    LocalTable t;
    Symbol row15 = t.Number(15);
    Symbol row16 = t.Number(16);
    Symbol column1 = t.Number(1);
    Symbol width80 = t.Number(80);
    Symbol height1 = t.Number(1);
    Symbol white = t.Colour(kBrightWhite);
    Symbol yellow = t.Colour(kYellow);
    Symbol blue = t.Colour(kBlue);
    Symbol red = t.Colour(kRed);
    Symbol opening = t.Text("OPENING FILE: ");
    Symbol name = t.Text("Vdr1");
    Symbol rebuilding = t.Text("REBUILDING KEY FILES FOR Vdr1");
    Symbol patience = t.Text("PLEASE BE PATIENT WHILE INDEXES ARE REBUILT.");
    Symbol cannot_open = t.Text("Cannot Open Vdr1 - Error: ");
};

void GOpenFiles(Globals& g, GOpenFilesLocals& l);

}  // namespace vdr::app
