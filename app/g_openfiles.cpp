// G_OPENFILES, step by step.
#include "app/g_openfiles.h"

#include "core/runtime_error.h"
#include "core/symbol_builder.h"
#include "core/symbol_reference.h"
#include "runtime/statements.h"

namespace vdr::app {

using namespace vdr::runtime;

GOpenFilesLocals BuildGOpenFilesLocals(std::uint16_t own_symbol) {
    GOpenFilesLocals l;
    SymbolBuilder b;
    b.ProcedureHeader(own_symbol, {});
    l.row15 = b.ShortConst(15);
    l.row16 = b.ShortConst(16);
    l.column1 = b.ShortConst(1);
    l.width80 = b.ShortConst(80);
    l.height1 = b.ShortConst(1);
    l.white = b.ShortConst(15);
    l.yellow = b.ShortConst(14);
    l.blue = b.ShortConst(1);
    l.red = b.ShortConst(4);
    l.opening = b.StringConst("OPENING FILE: ");
    l.name = b.StringConst("Vdr1");
    l.rebuilding = b.StringConst("REBUILDING KEY FILES FOR Vdr1");
    l.patience = b.StringConst("PLEASE BE PATIENT WHILE INDEXES ARE REBUILT.");
    l.cannot_open = b.StringConst("Cannot Open Vdr1 - Error: ");
    l.space = b.Finish();
    return l;
}

namespace {

// Shows the string on top of the string stack centred in 80 columns at `row`.
void ShowCentred(GOpenFilesLocals& l, std::uint16_t row) {
    Center(kOperandStringTop, l.width80);
    ShowValue(row, l.column1, kOperandStringTop, kOperandNone);
}

// Whether the error code of the last file statement is `code`.
bool ErrorIs(int code) {
    ErrorCode();
    CompareTopConst(code);
    PushIfEqual();
    return !JumpUnlessTrue();
}

}  // namespace

void GOpenFiles(Globals& g, GOpenFilesLocals& l) {
    // 1. The opening line.
    PushString(l.opening);
    ConcatOperand(l.name);
    ShowCentred(l, l.row15);
    // 2.-3. Open; a blank message means it opened.
    OpenFile(g.file);
    ErrorText();
    TruthOfString();
    if (!JumpUnlessTrue()) {
        if (ErrorIs(kErrKeyMustBeRebuilt)) {
            // 4. The keys are rebuilt with the two lines on the screen.
            SetColour(l.yellow, l.blue, kOperandNone);
            PushString(l.rebuilding);
            ShowCentred(l, l.row15);
            PushString(l.patience);
            ShowCentred(l, l.row16);
            BuildKeys(g.file);
            SetColour(l.white, l.blue, kOperandNone);
            BlankArea(l.row15, l.column1, l.height1, l.width80);
            BlankArea(l.row16, l.column1, l.height1, l.width80);
        } else if (ErrorIs(kErrFileNotFound)) {
            // 5. A missing file is created (data, keys and memo) and opened.
            CreateFile(g.file);
        } else {
            // 6. The program cannot go on: the stop prompt, for as long as the user
            //    chooses to continue.
            SetColour(l.white, l.red, kOperandNone);
            for (;;) {
                PushString(l.cannot_open);
                ErrorText();
                ConcatTopLast();
                StopProgram(kOperandStringTop);
            }
        }
    }
    // 7.
    BlankArea(kOperandNone, kOperandNone, kOperandNone, kOperandNone);
    ReturnFromProcedure();
}

}  // namespace vdr::app
