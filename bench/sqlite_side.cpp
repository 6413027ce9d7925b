// SQLite's workloads, one for one with the engine's.
//
// Every row read is read whole (every column fetched), as NEXT and GET fill the
// whole record buffer and the memo. Each ordered query is checked with EXPLAIN
// QUERY PLAN: one that would sort instead of walking its index is reported, as
// the comparison would then be against the wrong plan.
#include "bench/sqlite_side.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "bench/vendor_records.h"

namespace vdr::bench {

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The seven keys: index name and its columns in order (as the vendor file's keys).
struct IndexRow {
    // CheckPlan looks for this name in the query plan. The column list serves both CREATE INDEX
    // and Scan's ORDER BY, which keeps the two in step.
    const char* name;
    const char* columns;
};
// Scan adds one order check per entry in this order, so moving an entry changes which check stands
// for which key.
constexpr IndexRow kIndexes[] = {
    {"by_product", "product, company, class"}, {"by_class", "class, company, product"},
    {"by_company", "company, product, class"}, {"by_contact", "contact, company, product"},
    {"by_city", "city, company, product"},     {"by_state", "state, company, product"},
    {"by_zip", "zip, company, product"},
};

// The indexes and the ORDER BY clauses name no collation and so take the column's own, NOCASE for
// the text columns they use. That lets a query walk its index without a sort.
constexpr const char* kCreateTable =
    "CREATE TABLE vendor ("
    "product TEXT COLLATE NOCASE, class TEXT COLLATE NOCASE, company TEXT COLLATE NOCASE, "
    "contact TEXT COLLATE NOCASE, phone INTEGER, fax INTEGER, toll INTEGER, "
    "address TEXT COLLATE NOCASE, address2 TEXT COLLATE NOCASE, city TEXT COLLATE NOCASE, "
    "state TEXT COLLATE NOCASE, zip INTEGER, cat TEXT COLLATE NOCASE, date INTEGER, "
    "comments1 TEXT COLLATE NOCASE, comments2 TEXT COLLATE NOCASE, "
    "comments3 TEXT COLLATE NOCASE, notes TEXT)";
// The order fixes the parameter numbers in Bind: the first column here is parameter 2, the last is
// 19.
constexpr const char* kColumns =
    "product, class, company, contact, phone, fax, toll, address, address2, city, state, zip, "
    "cat, date, comments1, comments2, comments3, notes";

// A type of its own, so that RunSqliteSide turns only these errors into a failure text and lets
// other exceptions pass.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Owns the connection and the statements prepared on it. It cannot be copied, as two copies would
// finalize and close the same handles. Errors are thrown as Failure, which spares the workloads a
// check after each call.
class Database {
  public:
    explicit Database(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Fail("open");
    }
    ~Database() {
        // Statements go first, because sqlite3_close refuses while any of them is left.
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // The message belongs to SQLite, so it is copied before being freed and before the
            // throw.
            std::string text = message ? message : "?";
            sqlite3_free(message);
            throw Failure(sql + ": " + text);
        }
    }
    // A prepared statement, finalized with the database.
    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) Fail(sql);
        statements_.push_back(s);
        return s;
    }
    // The query plan of `sql`, its detail lines joined.
    std::string Plan(const std::string& sql) {
        sqlite3_stmt* s = Prepare("EXPLAIN QUERY PLAN " + sql);
        std::string plan;
        while (sqlite3_step(s) == SQLITE_ROW) {
            // Column 3 of EXPLAIN QUERY PLAN is the readable detail.
            plan += reinterpret_cast<const char*>(sqlite3_column_text(s, 3));
            plan += "; ";
        }
        return plan;
    }
    [[noreturn]] void Fail(const std::string& what) {
        throw Failure(what + ": " + sqlite3_errmsg(db_));
    }

  private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

// Fetches every column of the current row, as a read of the whole record would.
std::size_t ReadRow(sqlite3_stmt* s) {
    std::size_t bytes = 0;
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
        if (sqlite3_column_type(s, c) == SQLITE_INTEGER) {
            bytes += static_cast<std::size_t>(sqlite3_column_int64(s, c) & 1);
        } else {
            const unsigned char* text = sqlite3_column_text(s, c);
            bytes += text ? static_cast<std::size_t>(sqlite3_column_bytes(s, c)) : 0;
        }
    }
    return bytes;
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the string may be gone by the time the statement
// runs.
void Text(sqlite3_stmt* s, int column, const std::string& text) {
    sqlite3_bind_text(s, column, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The numbers follow kColumns shifted by one, as parameter 1 is the rowid. A column put in the
// middle moves the numbers after it, here and in both INSERT texts.
void Bind(sqlite3_stmt* s, std::int64_t rowid, const VendorRow& r) {
    sqlite3_bind_int64(s, 1, rowid);
    Text(s, 2, r.product);
    Text(s, 3, r.cls);
    Text(s, 4, r.company);
    Text(s, 5, r.contact);
    sqlite3_bind_int64(s, 6, static_cast<std::int64_t>(r.phone));
    sqlite3_bind_int64(s, 7, static_cast<std::int64_t>(r.fax));
    sqlite3_bind_int64(s, 8, static_cast<std::int64_t>(r.toll));
    Text(s, 9, r.address);
    Text(s, 10, r.address2);
    Text(s, 11, r.city);
    Text(s, 12, r.state);
    sqlite3_bind_int64(s, 13, static_cast<std::int64_t>(r.zip));
    Text(s, 14, r.cat);
    sqlite3_bind_int64(s, 15, static_cast<std::int64_t>(r.date));
    Text(s, 16, r.comments[0]);
    Text(s, 17, r.comments[1]);
    Text(s, 18, r.comments[2]);
    Text(s, 19, r.notes);
}

// Runs a statement that returns no rows; false when it failed.
bool Done(sqlite3_stmt* s) {
    // The result is taken before the reset, which is needed after a failure too: a statement still
    // in its run cannot be bound again.
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return ok;
}

std::string Failed(const char* what, std::uint64_t count) {
    return std::to_string(count) + " " + what + " failed";
}

// An ordered query must walk its index, not sort.
std::string CheckPlan(Database& db, const std::string& sql, const char* index) {
    const std::string plan = db.Plan(sql);
    // Both tests are needed, since a plan can name the index and still sort part of the order in a
    // temporary b-tree. The result is empty when the plan is as wanted, so callers can append it
    // or use it as a note.
    if (plan.find(index) == std::string::npos || plan.find("TEMP B-TREE") != std::string::npos)
        return std::string("plan does not walk ") + index + ": " + plan;
    return "";
}

WorkloadResult Add(const Plan& plan, Database& db) {
    WorkloadResult w{"add"};
    sqlite3_stmt* insert = db.Prepare(std::string("INSERT INTO vendor (rowid, ") + kColumns +
                                      ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                                      "?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)");
    VendorGenerator gen(plan.records, plan.seed);
    const std::uint64_t timed = FirstTimedAdd(plan);
    const IoCalls fill_start = CurrentIoCalls();
    std::uint64_t failed = 0;
    double seconds = 0;
    for (std::uint64_t i = 0; i < plan.records; ++i) {
        // The rows before `timed` only fill the table, and their I/O calls are taken out of the
        // result here. When `timed` is 0 there was no fill and nothing to take out.
        if (i == timed && i > 0) LeaveOutCalls(w, fill_start);
        // Switched on only now, so the fill does not pay for syncing. No transaction is open at
        // this point, and nothing turns it off again, so a durable run's changes and deletes run
        // under FULL as well.
        if (i == timed && plan.durable) db.Exec("PRAGMA synchronous=FULL");
        const VendorRow row = gen.Row(i);
        // Binding fills the statement as making the record fills the engine's
        // buffer: neither is timed.
        Bind(insert, static_cast<std::int64_t>(i + 1), row);
        // Each insert commits by itself, so its commit is part of the time. With 1000 records and
        // `timed` at 900, rows 0 to 899 are untimed and the result counts 100 operations.
        const auto start = Clock::now();
        if (!Done(insert)) ++failed;
        if (i >= timed) seconds += Since(start);
    }
    w.operations = plan.records - timed;
    w.seconds = seconds;
    // Counts the failures of the untimed rows too, as a gap in the fill would affect the later
    // workloads.
    if (failed != 0) w.note = Failed("inserts", failed);
    return w;
}

WorkloadResult Rebuild(const Plan& plan, Database& db) {
    WorkloadResult w{"rebuild"};
    const auto start = Clock::now();
    // One transaction covers the drops and the builds, so the time holds a single commit. An error
    // throws and ends the whole side's run.
    db.Exec("BEGIN");
    for (const IndexRow& i : kIndexes) db.Exec(std::string("DROP INDEX ") + i.name);
    for (const IndexRow& i : kIndexes)
        db.Exec(std::string("CREATE INDEX ") + i.name + " ON vendor (" + i.columns + ")");
    db.Exec("COMMIT");
    w.seconds = Since(start);
    // Counted per record and not per index, so the time per operation covers the seven indexes
    // together.
    w.operations = plan.records;
    return w;
}

WorkloadResult Scan(Database& db) {
    WorkloadResult w{"scan"};
    std::int64_t live = 0;
    {
        // The number of rows that each of the ordered queries has to give.
        sqlite3_stmt* count = db.Prepare("SELECT count(*) FROM vendor");
        if (sqlite3_step(count) == SQLITE_ROW) live = sqlite3_column_int64(count, 0);
    }
    std::string problems;
    std::vector<sqlite3_stmt*> queries;
    for (const IndexRow& i : kIndexes) {
        // The rowid at the end settles ties between equal keys, which makes the order fully
        // determined. An index stores the rowid after its columns, so this costs no sort.
        const std::string sql = std::string("SELECT rowid, ") + kColumns +
                                " FROM vendor ORDER BY " + i.columns + ", rowid";
        problems += CheckPlan(db, sql, i.name);
        // Preparing and checking the plans happens before the clock starts.
        queries.push_back(db.Prepare(sql));
    }
    std::size_t sink = 0;
    std::uint64_t wrong = 0;
    const auto start = Clock::now();
    for (sqlite3_stmt* q : queries) {
        std::uint64_t& check = w.order_checks.emplace_back(0);
        std::int64_t read = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            sink += ReadRow(q);
            // The rowids are folded in the order they are read, which lets a different order show
            // up as a different check, as CombineRounds tests between rounds.
            check = FoldOrder(check, static_cast<std::uint64_t>(sqlite3_column_int64(q, 0)));
            ++read;
        }
        sqlite3_reset(q);
        if (read != live) ++wrong;
        // Rows are added up over the seven queries: a table of 1000 rows makes 7000 operations.
        w.operations += static_cast<std::uint64_t>(read);
    }
    w.seconds = Since(start);
    if (wrong != 0) problems += std::to_string(wrong) + " queries did not give every row";
    if (!problems.empty()) w.note = problems;
    (void)sink;
    return w;
}

WorkloadResult Locate(const Choices& c, Database& db) {
    WorkloadResult w{"locate"};
    const std::string sql = std::string("SELECT rowid, ") + kColumns +
                            " FROM vendor WHERE company >= ?1 ORDER BY company, product, class, "
                            "rowid LIMIT 10";
    const std::string problem = CheckPlan(db, sql, "by_company");
    sqlite3_stmt* q = db.Prepare(sql);
    std::size_t sink = 0;
    // One check runs across the pages of all prefixes, so it depends on the order of the prefixes
    // as well as on the rows within a page.
    std::uint64_t& check = w.order_checks.emplace_back(0);
    const auto start = Clock::now();
    for (const std::string& prefix : c.prefixes) {
        Text(q, 1, prefix);
        while (sqlite3_step(q) == SQLITE_ROW) {
            sink += ReadRow(q);
            check = FoldOrder(check, static_cast<std::uint64_t>(sqlite3_column_int64(q, 0)));
        }
        sqlite3_reset(q);
    }
    w.seconds = Since(start);
    // An operation is one page of up to ten rows, not one row.
    w.operations = c.prefixes.size();
    w.note = problem;
    (void)sink;
    return w;
}

WorkloadResult Get(const Choices& c, Database& db) {
    WorkloadResult w{"get"};
    sqlite3_stmt* q =
        db.Prepare(std::string("SELECT ") + kColumns + " FROM vendor WHERE rowid = ?1");
    std::uint64_t failed = 0;
    std::size_t sink = 0;
    const auto start = Clock::now();
    for (std::uint32_t n : c.gets) {
        sqlite3_bind_int64(q, 1, n);
        // A rowid without a row counts as failed. The workload runs before Delete, when the rows
        // are still there.
        if (sqlite3_step(q) == SQLITE_ROW)
            sink += ReadRow(q);
        else
            ++failed;
        sqlite3_reset(q);
    }
    w.seconds = Since(start);
    w.operations = c.gets.size();
    if (failed != 0) w.note = Failed("selects", failed);
    (void)sink;
    return w;
}

WorkloadResult Change(const Choices& c, Database& db) {
    WorkloadResult w{"change"};
    sqlite3_stmt* q = db.Prepare("UPDATE vendor SET city = ?1 WHERE rowid = ?2");
    std::uint64_t failed = 0;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
        // The two lists go by the same index, so there must be a new city for each change. Of the
        // seven indexes only by_city holds the city, so an update has just that one to maintain.
        Text(q, 1, c.new_cities[i]);
        sqlite3_bind_int64(q, 2, c.changes[i]);
        if (!Done(q)) ++failed;
    }
    w.seconds = Since(start);
    w.operations = c.changes.size();
    if (failed != 0) w.note = Failed("updates", failed);
    return w;
}

WorkloadResult Delete(const Choices& c, Database& db) {
    WorkloadResult w{"delete"};
    sqlite3_stmt* q = db.Prepare("DELETE FROM vendor WHERE rowid = ?1");
    std::uint64_t failed = 0;
    const auto start = Clock::now();
    // Unlike a change, each delete has to take the row's entry out of all seven indexes.
    for (std::uint32_t n : c.deletes) {
        sqlite3_bind_int64(q, 1, n);
        if (!Done(q)) ++failed;
    }
    w.seconds = Since(start);
    w.operations = c.deletes.size();
    if (failed != 0) w.note = Failed("deletes", failed);
    return w;
}

}  // namespace

std::vector<std::string> TunedPragmas() {
    return {
        // The write-ahead log: a commit appends to one file instead of
        // journalling the pages it will overwrite.
        "PRAGMA journal_mode=WAL",
        // Reads through a mapping of the whole file (the library caps it at
        // its build's limit), as the engine reads through its mapping.
        "PRAGMA mmap_size=68719476736",
        // 64 MiB of page cache: every index's inner pages stay in memory.
        "PRAGMA cache_size=-65536",
    };
}

// The table comes first, as the indexes refer to it; FillSqlite runs the statements in this order.
std::vector<std::string> VendorSchema() {
    std::vector<std::string> statements{kCreateTable};
    for (const IndexRow& i : kIndexes)
        statements.push_back(std::string("CREATE INDEX ") + i.name + " ON vendor (" + i.columns +
                             ")");
    return statements;
}

SideResult RunSqliteSide(const Plan& plan) {
    SideResult out;
    const Choices choices(plan);
    try {
        Database db(plan.folder + "/vendor.db");
        for (const std::string& pragma : TunedPragmas()) db.Exec(pragma);
        // A durable run's Add turns FULL on for its timed adds.
        db.Exec("PRAGMA synchronous=OFF");
        db.Exec(kCreateTable);
        // The indexes exist before the first add, so the timed inserts include the upkeep of all
        // seven.
        for (const IndexRow& i : kIndexes)
            db.Exec(std::string("CREATE INDEX ") + i.name + " ON vendor (" + i.columns + ")");
        out.workloads.push_back(Measured([&] { return Add(plan, db); }));
        out.bytes_after_add = FolderBytes(plan.folder);
        // A durable run keeps to the workloads that write: add, change and delete. Otherwise the
        // reading ones come before Change and Delete, so that they see the table as the adds and
        // the rebuild left it.
        if (!plan.durable) {
            out.workloads.push_back(Measured([&] { return Rebuild(plan, db); }));
            out.bytes_after_rebuild = FolderBytes(plan.folder);
            out.workloads.push_back(Measured([&] { return Scan(db); }));
            out.workloads.push_back(Measured([&] { return Locate(choices, db); }));
            out.workloads.push_back(Measured([&] { return Get(choices, db); }));
        }
        out.workloads.push_back(Measured([&] { return Change(choices, db); }));
        out.workloads.push_back(Measured([&] { return Delete(choices, db); }));
    } catch (const Failure& e) {
        // The text was put together while the connection was still open, so it holds although the
        // database is closed by now. Workloads finished before the error stay in the result.
        out.failure = e.what();
    }
    return out;
}

const char* VendorColumns() {
    return kColumns;
}

// Gives shared_run.cpp the same binding as the workloads here, so both benchmarks write rows
// alike; ReadVendorRow does the same for reading.
void BindVendorRow(sqlite3_stmt* statement, std::int64_t rowid, const VendorRow& row) {
    Bind(statement, rowid, row);
}

std::size_t ReadVendorRow(sqlite3_stmt* statement) {
    return ReadRow(statement);
}

}  // namespace vdr::bench
