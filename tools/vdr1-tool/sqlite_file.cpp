// The SQLite export and import of the data tool.
#include "tools/vdr1-tool/sqlite_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/vendor_file.h"
#include "tools/vdr1-tool/record_formats.h"
#include "tools/vdr1-tool/vendor_columns.h"

namespace vdr::tool {

namespace {

// The key orders of the directory as indexes; text compares without regard to
// case, as the keys do.
std::vector<std::string> IndexStatements() {
    // The statements follow the order of the declared keys; Finish runs them once the rows are
    // committed.
    std::vector<std::string> out;
    for (const datafile::KeyDeclaration& key : app::VendorFile().keys) {
        // The index takes the part of the key's name after the colon, in lower case: "X:BY_CITY"
        // gives "by_city". Without a colon find returns npos, npos + 1 wraps to 0 and the whole
        // name is kept.
        std::string name = key.name.substr(key.name.find(':') + 1);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string columns;
        for (const datafile::KeyComponent& k : key.components) {
            // Field numbers count from 1, so field 1 is RowNames()[0].
            const std::string& column = RowNames()[static_cast<std::size_t>(k.field - 1)];
            columns += (columns.empty() ? "" : ", ") + column +
                       (column == "ZIP" ? std::string() : std::string(" COLLATE NOCASE"));
        }
        out.push_back("CREATE INDEX " + name + " ON vendors (" + columns + ")");
    }
    return out;
}

// A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier early.
std::string Quoted(const std::string& identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

bool IsSqliteFile(const std::string& path) {
    if (path == "-") return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[16] = {};
    // The 16 bytes compared are the 15 characters and the literal's closing zero byte, which the
    // file header has too. A shorter file gives a short read and counts as no database.
    const bool is = ::read(fd, head, sizeof head) == sizeof head &&
                    std::memcmp(head, "SQLite format 3", 16) == 0;
    ::close(fd);
    return is;
}

// The statement goes before the connection, because sqlite3_close refuses while a statement is
// still open. The file is removed last, and only if Create made it and Finish did not complete.
SqliteWriter::~SqliteWriter() {
    if (insert_) sqlite3_finalize(insert_);
    if (db_) sqlite3_close(db_);
    if (!path_.empty() && !done_) ::unlink(path_.c_str());
}

bool SqliteWriter::Fail(std::string* why) {
    *why = db_ ? sqlite3_errmsg(db_) : "cannot open the database";
    return false;
}

bool SqliteWriter::Create(const std::string& path, bool numbers, std::string* why) {
    // A new file of its own: an existing file (or a link in its place) is never
    // written over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = errno == EEXIST ? "it exists already (export makes a new database)"
                               : std::strerror(errno);
        return false;
    }
    ::close(fd);
    // Set only now that this call has made the file: after a refused open path_ stays empty, and
    // the destructor leaves the file that was there alone.
    path_ = path;
    numbers_ = numbers;
    // Without SQLITE_OPEN_CREATE, SQLite opens the empty file just made and makes none itself.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return Fail(why);
    std::string create = "CREATE TABLE vendors (";
    std::string insert = "INSERT INTO vendors VALUES (";
    if (numbers) {
        create += "RECNO INTEGER PRIMARY KEY, ";
        insert += "?, ";
    }
    // Both statements grow together, one placeholder per column in RowNames() order. NOT NULL
    // falls on the first of these names, not on RECNO, with or without numbers.
    for (std::size_t i = 0; i < RowNames().size(); ++i) {
        create += (i ? ", " : "") + RowNames()[i] + " TEXT" + (i == 0 ? " NOT NULL" : "");
        insert += i ? ", ?" : "?";
    }
    create += ")";
    insert += ")";
    // A new file is written whole or removed: no journal is needed while it is made.
    const std::string setup =
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; " + create + "; BEGIN";
    // The setup has to run first, since the INSERT cannot be prepared before its table exists. Its
    // BEGIN leaves a transaction open that takes in every Add until Finish commits.
    if (sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK)
        return Fail(why);
    return true;
}

bool SqliteWriter::Add(const std::vector<std::string>& row, std::uint32_t recno, std::string* why) {
    // SQLite counts placeholders from 1. With numbers RECNO takes 1 and row[0] takes 2; without
    // them row[0] takes 1.
    int at = 1;
    if (numbers_) sqlite3_bind_int64(insert_, at++, recno);
    for (std::size_t i = 0; i < row.size(); ++i, ++at) {
        // The bound on i keeps the notes, which come after the last column, as text. An empty text
        // value is stored as an empty string; only an empty value of another form becomes NULL.
        const bool number = i < Columns().size() && Columns()[i].form != ColumnForm::kText;
        if (number && row[i].empty())
            sqlite3_bind_null(insert_, at);
        else
            sqlite3_bind_text(insert_, at, row[i].data(), static_cast<int>(row[i].size()),
                              SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(insert_);
    // Reset before the result is looked at, so the statement can be bound again for the next row.
    // The reset reports a failed step's error again, so Fail still finds its message.
    sqlite3_reset(insert_);
    if (rc != SQLITE_DONE) return Fail(why);
    return true;
}

bool SqliteWriter::Finish(std::string* why) {
    // The indexes are built over the finished table, which spares updating them at each insert.
    // sqlite3_exec stops at the first statement that fails.
    std::string sql = "COMMIT";
    for (const std::string& index : IndexStatements()) sql += "; " + index;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(why);
    sqlite3_finalize(insert_);
    // Cleared, as db_ is below, so that the destructor does not release it a second time.
    insert_ = nullptr;
    if (sqlite3_close(db_) != SQLITE_OK) return Fail(why);
    db_ = nullptr;
    // Written without syncs: the whole file goes to the disk once, here.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *why = std::strerror(errno);
        // The message is taken from errno first, because close may change it.
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    // Set only after the sync: a failure at any earlier step leaves it false, and the destructor
    // removes the file.
    done_ = true;
    return true;
}

SqliteReader::~SqliteReader() {
    if (select_) sqlite3_finalize(select_);
    if (db_) sqlite3_close(db_);
}

bool SqliteReader::Open(const std::string& path, std::string* why) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *why = db_ ? sqlite3_errmsg(db_) : "cannot open the database";
        return false;
    }
    // The export's table, or else the database's only table.
    std::vector<std::string> tables;
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                           "LIKE 'sqlite_%' ORDER BY name",
                           -1, &list, nullptr) != SQLITE_OK) {
        *why = sqlite3_errmsg(db_);
        return false;
    }
    while (sqlite3_step(list) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    std::string table;
    for (const std::string& t : tables)
        if (t == "vendors") table = t;
    // A lone table is taken whatever its name; with several, only "vendors" will do.
    if (table.empty() && tables.size() == 1) table = tables[0];
    if (table.empty()) {
        *why = tables.empty() ? "the database holds no table"
                              : "no table \"vendors\", and more than one other";
        return false;
    }
    const std::string select = "SELECT * FROM " + Quoted(table);
    if (sqlite3_prepare_v2(db_, select.c_str(), -1, &select_, nullptr) != SQLITE_OK) {
        *why = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

void SqliteReader::Rewind() {
    sqlite3_reset(select_);
    header_done_ = false;
    line_ = 0;
}

bool SqliteReader::Next(CsvRow* row, std::string* error) {
    const int columns = sqlite3_column_count(select_);
    row->fields.resize(static_cast<std::size_t>(columns));
    row->line = ++line_;
    if (!header_done_) {
        header_done_ = true;
        // The names come from the prepared statement, not from a row, so an empty table still
        // gives its header.
        for (int i = 0; i < columns; ++i)
            row->fields[static_cast<std::size_t>(i)] = sqlite3_column_name(select_, i);
        return true;
    }
    const int rc = sqlite3_step(select_);
    // The end leaves `error` untouched, which is how a caller tells it from a failure.
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    for (int i = 0; i < columns; ++i) {
        // The text is asked for before the size: the call converts the value to UTF-8, and the
        // size is then that of the converted text. A number 5 arrives as "5", a NULL as an empty
        // field.
        const unsigned char* text = sqlite3_column_text(select_, i);
        const int size = sqlite3_column_bytes(select_, i);
        row->fields[static_cast<std::size_t>(i)].assign(
            text ? reinterpret_cast<const char*>(text) : "",
            text ? static_cast<std::size_t>(size) : 0);
    }
    return true;
}

}  // namespace vdr::tool
