// The import run: one CSV file of generated vendor rows with their notes, put
// into a new file set by the data tool (`vdr1-tool import`, the program a user
// runs, in a process of its own) and into the vendor table with its seven
// indexes by the sqlite3 shell's `.import` (the table and indexes made first,
// not timed). Only the importing program's run is timed, from its start to its
// end, and its memory is that program's alone.
//
// Checks (never timings): the tool says that it added every row and `vdr1-tool
// check` finds nothing wrong; the table holds every row. A missing program (the
// tool not built, no sqlite3 shell) skips its side with the reason.
#pragma once

#include <string>

#include "bench/workloads.h"

namespace vdr::bench {

// Writes the CSV of `plan.records` rows (a header row, the seventeen columns and
// NOTES) to `path`; false with `why`.
bool WriteImportCsv(const Plan& plan, const std::string& path, std::string* why);

// Each side in `plan.folder` (existing and empty): its result holds the one
// workload "import", timed per row.
SideResult RunEngineImport(const Plan& plan, const std::string& csv, const std::string& tool);
SideResult RunSqliteImport(const Plan& plan, const std::string& csv);

}  // namespace vdr::bench
