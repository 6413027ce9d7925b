// The report statements: the report engine run in the current procedure's
// context, its result left as the runtime's error code.
#include "runtime/report_statements.h"

#include "report/report_engine.h"
#include "runtime/context.h"
#include "runtime/runtime_state.h"

namespace vdr::runtime {

namespace {

std::uint16_t Sym(int arg) {
    return static_cast<std::uint16_t>(arg);
}

}  // namespace

void OpenReport(int report) {
    State().error_code = 0;
    State().error_code = report::OpenReport(Context(), Sym(report));
}

void PrintItem(int item) {
    State().error_code = 0;
    State().error_code = report::PrintItem(Context(), Sym(item));
}

void CloseReport(int report) {
    State().error_code = 0;
    State().error_code = report::CloseReport(Context(), Sym(report));
}

}  // namespace vdr::runtime
