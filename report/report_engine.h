// The report engine: opening a report's output, printing its sections with the
// paging of page headers and footers, and closing it.
//
// A report is opened once (its destination file created or appended to, a
// device, or the standard printer handle 4), then each detail printed; a detail
// that would pass the page length first gets the page footer (after blank lines
// that bring the page to its length) and the next page header. Closing writes
// the last footer, unless the destination starts with "*".
//
// Invariants:
// - Every statement starts with the error code cleared and returns the code it
//   leaves: 0, a DOS error, or 51 (FILE ALREADY OPEN). A write error stops the
//   statement that met it, never the program; the next write is tried again.
// - An open report's handle is in the table of open files, with a close routine
//   that closes it (unless it is the standard printer) and marks the report
//   closed when the program ends with it still open; no footer is written then.
//   The standard printer handle is the runtime's own and is never entered.
// - A name that the table holds already is neither created nor emptied: the
//   report goes to the standard printer with 51 and the open file keeps its bytes.
// - A character device is in raw mode while a report has it open; leaving raw mode
//   at the close ends the print job, so a printer command runs then (and a failing
//   one raises the critical-error window, whose Retry prints the whole job again).
// - The page header and the page footer are not entered again while they run.
#pragma once

#include <cstdint>
#include <optional>

#include "core/operand.h"
#include "report/report_state.h"

namespace vdr::report {

// The report statements, with every symbol resolved in `context`.
int OpenReport(OperandContext& context, std::uint16_t report);
// A section of a report (its header, its footer, or a detail), a section of no
// report (written to the standard printer after its fields are filled), or any
// other value (written to the standard printer as its string form).
int PrintItem(OperandContext& context, std::uint16_t item);
int CloseReport(OperandContext& context, std::uint16_t report);

// After a CLOSE: the report that lost a write (a full disk, the file size limit,
// a device error) while it was open, once, for the caller to tell the user; what
// was written stays. The statements never stop the program for a write error.
std::optional<IncompleteReport> TakeIncomplete();

}  // namespace vdr::report
