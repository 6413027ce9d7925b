// VDR1: the main procedure.
#include "app/vdr1.h"

#include "app/calls.h"
#include "app/vocabulary.h"

namespace vdr::app {

using namespace vdr::runtime;

Vdr1Locals::Vdr1Locals(Symbol own) : t(own) {
    space = t.Finish();
}

void Vdr1(Globals& g, Vdr1Locals& l) {
    // 1. Bright white on blue, the whole screen blanked in it.
    SetColours(l.white, l.blue);
    BlankScreen();
    // 2. The help file.
    SetHelpFile(g.help_file, kNone);
    // 3. The vendor file, opened, created or with its keys rebuilt.
    Call(g, "G_OPENFILES");
    // 4. The screens' own colours from here on.
    ScreenColours();
    // 5. The main menu, until the user quits.
    Call(g, "MAIN_MENU");
    // 6. The return ends the program normally.
    ReturnFromProcedure();
}

}  // namespace vdr::app
