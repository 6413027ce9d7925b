// The import run: one CSV file of generated vendor rows with their notes, put
// into a new file set by the data tool (`vdr1-tool import`, the program a user
// runs, in a process of its own) and into the vendor table by the sqlite3
// shell's `.import` (into the bare table followed by the seven CREATE INDEX, as
// a user loads a table, and again into the table with its indexes made first);
// then, on what the import made, the programs a user runs on a whole set:
// `vdr1-tool export` to a file against `sqlite3 -csv` of the whole table in
// rowid order, `vdr1-tool check` against PRAGMA integrity_check and `vdr1-tool
// rebuild` against REINDEX. Only each program's run is timed, from its start to
// its end, and its memory is that program's alone.
//
// Checks (never timings): the tool says that it added every row, `check` finds
// nothing wrong, each export holds a line per row and its header, the table
// holds every row and integrity_check says ok. A missing program (the tool not
// built, no sqlite3 shell) skips its side with the reason.
#pragma once

#include <string>

#include "bench/workloads.h"

namespace vdr::bench {

// Writes the CSV of `plan.records` rows (a header row, the seventeen columns and
// NOTES) to `path`; false with `why`.
bool WriteImportCsv(const Plan& plan, const std::string& path, std::string* why);

// Each side in `plan.folder` (existing and empty): its result holds the
// workloads of `kImportWorkloads`, timed per row or record.
SideResult RunEngineImport(const Plan& plan, const std::string& csv, const std::string& tool);
SideResult RunSqliteImport(const Plan& plan, const std::string& csv);

}  // namespace vdr::bench
