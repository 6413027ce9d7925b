// The report statements: the report engine run in the current procedure's
// context, its result left as the runtime's error code.
#include "runtime/report_statements.h"

#include "report/report_engine.h"
#include "runtime/context.h"
#include "runtime/runtime_state.h"

namespace vdr::runtime {

void OpenReport(Symbol report) {
    State().error_code = 0;
    State().error_code = report::OpenReport(Context(), report.Number());
}

void PrintItem(Symbol item) {
    State().error_code = 0;
    State().error_code = report::PrintItem(Context(), item.Number());
}

void CloseReport(Symbol report) {
    State().error_code = 0;
    State().error_code = report::CloseReport(Context(), report.Number());
}

}  // namespace vdr::runtime
