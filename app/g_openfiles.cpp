// G_OPENFILES, step by step.
#include "app/g_openfiles.h"

#include "app/vocabulary.h"
#include "core/runtime_error.h"
#include "datafile/data_file.h"
#include "runtime/file_statements.h"
#include "runtime/halt_window.h"
#include "runtime/runtime_state.h"
#include "runtime/stop_prompt.h"

namespace vdr::app {

using namespace vdr::runtime;

GOpenFilesLocals::GOpenFilesLocals(Symbol own) : t(own) {
    space = t.Finish();
}

namespace {

// The data file's path, as the engine resolved it.
std::string DataFilePath(const Globals& g) {
    const datafile::DataFile* f = BoundFile(g.file);
    return f != nullptr ? f->path : std::string();
}

// Ends the program with the error the last file statement left, as a fatal error
// (the halt window, exit code 255) with `text` on its own line.
[[noreturn]] void EndWithOpenFailure(const std::string& text) {
    ReportRuntimeError(text, State().error_code);
}

}  // namespace

void GOpenFiles(Globals& g, GOpenFilesLocals& l) {
    // 1. "OPENING FILE: Vdr1", centred on row 15.
    PushString(l.opening);
    ConcatOperand(l.name);
    ShowCentred(l.row15, l.column1, l.width80);
    // 2. Open the file.
    OpenFile(g.file);
    // 3. A blank message means it opened: on to step 7.
    if (!ErrorTextIsBlank()) {
        if (ErrorIs(kErrKeyMustBeRebuilt)) {
            // 4. The keys are rebuilt with the two lines on the screen in yellow.
            SetColours(l.yellow, l.blue);
            ShowCentredText(l.rebuilding, l.row15, l.column1, l.width80);
            ShowCentredText(l.patience, l.row16, l.column1, l.width80);
            BuildKeys(g.file);
            SetColours(l.white, l.blue);
            BlankArea(l.row15, l.column1, l.height1, l.width80);
            BlankArea(l.row16, l.column1, l.height1, l.width80);
        } else if (ErrorIs(kErrFileNotFound)) {
            // 5. A missing file is created (data, keys and memo) and opened. A
            //    create the system refuses (no permission to write there) ends the
            //    program naming that cause and the file: going on, the menu would
            //    only find the file missing.
            CreateFile(g.file);
            if (!ErrorTextIsBlank()) EndWithOpenFailure(DataFilePath(g));
        } else {
            // 6. The program cannot go on: the stop prompt, for as long as the user
            //    chooses to continue. Under option C the prompt asks nobody and the
            //    loop would never end: the failure ends the program instead.
            SetColours(l.white, l.red);
            for (;;) {
                StopWithErrorText(l.cannot_open);
                if (!StopPromptAsks()) EndWithOpenFailure("Cannot Open Vdr1");
            }
        }
    }
    // 7. Blank the whole screen and return.
    BlankScreen();
    ReturnFromProcedure();
}

}  // namespace vdr::app
