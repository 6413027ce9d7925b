// VDR1: the main procedure.
#include "app/vdr1.h"

#include "core/symbol_reference.h"
#include "runtime/statements.h"

namespace vdr::app {

using namespace vdr::runtime;

Vdr1Locals BuildVdr1Locals(std::uint16_t own_symbol) {
    Vdr1Locals l;
    SymbolBuilder b;
    b.ProcedureHeader(own_symbol, {});
    l.white = b.ShortConst(15);
    l.blue = b.ShortConst(1);
    l.space = b.Finish();
    return l;
}

void Vdr1(Globals& g, Vdr1Locals& l) {
    // 1. Bright white on blue, the whole screen blanked in it.
    SetColour(l.white, l.blue, kOperandNone);
    BlankArea(kOperandNone, kOperandNone, kOperandNone, kOperandNone);
    // 2. The help file.
    SetHelpFile(g.help_file, kOperandNone);
    // 3. The vendor file, opened, created or with its keys rebuilt.
    CallProcedure(g.g_openfiles_proc, 0);
    // 4. The screens' own colours from here on.
    SetColour(kOperandNone, kOperandNone, kOperandNone);
    // 5. The main menu, until the user quits.
    CallProcedure(g.main_menu_proc, 0);
    // 6. The return ends the program normally.
    ReturnFromProcedure();
}

}  // namespace vdr::app
