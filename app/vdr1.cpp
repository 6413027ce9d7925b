// VDR1: the main procedure.
#include "app/vdr1.h"

#include "core/runtime_error.h"
#include "runtime/file_statements.h"
#include "runtime/procedures.h"
#include "runtime/runtime_state.h"

namespace vdr::app {

void Vdr1(Globals& g) {
    runtime::OpenFile(g.file);
    if (runtime::State().error_code == kErrFileNotFound) runtime::CreateFile(g.file);
    runtime::ReturnFromProcedure();
}

}  // namespace vdr::app
