// The directory as a SQLite database, for report writers, spreadsheets and
// scripts that query one: a table "vendors" with a text column per field (the
// values as the CSV export writes them, an empty number as NULL), NOTES, RECNO
// first as its primary key when asked for, and an index per key order of the
// directory. The same table (or the one table of another database) reads back.
//
// Only fixed names reach the SQL the tool writes; every value is bound, and the
// name of a table read from another database is quoted as an identifier.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/vdr1-tool/csv.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vdr::tool {

// Writes a new database file; it refuses a file that is there already.
class SqliteWriter {
  public:
    SqliteWriter() = default;
    ~SqliteWriter();
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;
    // False with `why`.
    bool Create(const std::string& path, bool numbers, std::string* why);
    // One record's row (RowNames() order).
    bool Add(const std::vector<std::string>& row, std::uint32_t recno, std::string* why);
    // Commits, makes the indexes and syncs the file; false with `why`. A writer
    // dropped without it removes its file.
    bool Finish(std::string* why);

  private:
    bool Fail(std::string* why);
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    std::string path_;
    bool numbers_ = false;
    bool done_ = false;
};

// The "vendors" table of a database (or its only table), a row at a time, each
// as the CSV reader gives one: the header (the column names) first.
class SqliteReader {
  public:
    SqliteReader() = default;
    ~SqliteReader();
    SqliteReader(const SqliteReader&) = delete;
    SqliteReader& operator=(const SqliteReader&) = delete;
    bool Open(const std::string& path, std::string* why);
    // Starts again from the header.
    void Rewind();
    // The header, then one row per table row (its `line` counting the rows from
    // 2, as a CSV's lines would); false at the end or with `error`.
    bool Next(CsvRow* row, std::string* error);

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    bool header_done_ = false;
    int line_ = 0;
};

// Whether a file starts as a SQLite database does.
bool IsSqliteFile(const std::string& path);

}  // namespace vdr::tool
