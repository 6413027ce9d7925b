// SQLite's side of the benchmark: the fair equivalent of the vendor file.
//
// One table with the same seventeen columns and the notes as an eighteenth, the
// record number as the rowid, seven indexes on the keys' columns in the keys'
// orders, strings compared without regard to case (COLLATE NOCASE), prepared
// statements, each change its own transaction. It is set up as a competent user
// sets it up (`TunedPragmas`): the write-ahead log, a memory mapping of the
// file, 64 MiB of page cache. Durability matches the engine's: synchronous=OFF
// against its write-through without a disk sync, FULL against its disk sync.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/vendor_records.h"
#include "bench/workloads.h"

struct sqlite3_stmt;

namespace vdr::bench {

// The settings every SQLite connection of the benchmark starts with.
std::vector<std::string> TunedPragmas();

// The vendor table and its seven indexes, as SQL statements.
std::vector<std::string> VendorSchema();

// Runs `plan` in the current process in `plan.folder`, which must exist and be empty.
SideResult RunSqliteSide(const Plan& plan);

// The table's columns in order ("product, class, ... notes"), for a statement
// that reads or writes whole rows; binds a row to ?1 (the rowid) and ?2 on; reads
// every column of the current row (the bytes read, for a sink).
const char* VendorColumns();
void BindVendorRow(sqlite3_stmt* statement, std::int64_t rowid, const VendorRow& row);
std::size_t ReadVendorRow(sqlite3_stmt* statement);

}  // namespace vdr::bench
