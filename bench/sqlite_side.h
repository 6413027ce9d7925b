// SQLite's side of the benchmark: the fair equivalent of the vendor file.
//
// One table with the same seventeen columns and the notes as an eighteenth, the
// record number as the rowid, seven indexes on the keys' columns in the keys'
// orders, strings compared without regard to case (COLLATE NOCASE), prepared
// statements, each change its own transaction. Durability matches the engine's:
// journal_mode=DELETE with synchronous=OFF against its write-through, FULL
// against its disk sync.
#pragma once

#include <string>
#include <vector>

#include "bench/workloads.h"

namespace vdr::bench {

// The vendor table and its seven indexes, as SQL statements.
std::vector<std::string> VendorSchema();

// Runs `plan` in the current process in `plan.folder`, which must exist and be empty.
SideResult RunSqliteSide(const Plan& plan);

}  // namespace vdr::bench
