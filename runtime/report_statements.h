// The report statements as the procedures call them: entry points into the report
// engine (compiled report images, paging, print output), whose statement glue in
// this folder defines them. Results go to the runtime's error code as the file
// statements' do.
#pragma once

namespace vdr::runtime {

void OpenReport(int report);
// A report section or a value.
void PrintItem(int item);
void CloseReport(int report);

}  // namespace vdr::runtime
