// The report statements as the procedures call them: entry points into the report
// engine (compiled report images, paging, print output), whose statement glue in
// this folder defines them. Results go to the runtime's error code as the file
// statements' do.
#pragma once

#include "core/symbol_reference.h"

namespace vdr::runtime {

void OpenReport(Symbol report);
// A report section or a value.
void PrintItem(Symbol item);
void CloseReport(Symbol report);

}  // namespace vdr::runtime
