// Four clerks at once on each side (see shared_run.h).
//
// Both sides draw the same operations from the same seeds: process p's k-th
// operation is a locate, get, change or add by the same draw on both sides, on
// the same record numbers, prefixes and cities. The processes start together
// at a pipe's signal, after each has opened its file; the time ends when the
// last has ended.
#include "bench/shared_run.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "app/vendor_file.h"
#include "bench/sqlite_side.h"
#include "bench/vendor_records.h"
#include "bench/vendor_store.h"
#include "core/runtime_error.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "tools/vdr1-tool/vendor_columns.h"

namespace vdr::bench {
namespace {

using Clock = std::chrono::steady_clock;

// One drawn operation.
struct Operation {
    enum Kind { kLocate, kGet, kChange, kAdd } kind;
    std::uint64_t record;  // 1-based, of the records filled before the start
    std::uint64_t row;     // the generator's row for a prefix, a city or an add
};

// The operations of process `p`: 40 % locates, 30 % gets, 20 % changes, 10 % adds.
std::vector<Operation> Draw(const SharedPlan& plan, int p) {
    // Each process gets a seed of its own that depends only on the plan and p: seed 1989 gives
    // 61659 for process 0 and 61660 for process 1. Both sides call Draw with the same arguments
    // and so get the same list.
    std::mt19937_64 rng(plan.seed * 31 + static_cast<std::uint64_t>(p));
    std::vector<Operation> out;
    for (std::uint64_t k = 0; k < plan.operations; ++k) {
        // Ten equally likely values carry the mix: 0 to 3 locate, 4 to 6 get, 7 and 8 change, 9
        // add.
        const unsigned r = static_cast<unsigned>(rng() % 10);
        const Operation::Kind kind = r < 4   ? Operation::kLocate
                                     : r < 7 ? Operation::kGet
                                     : r < 9 ? Operation::kChange
                                             : Operation::kAdd;
        // An add takes no third draw. Its row is computed so that no two adds of any process share
        // one: with 20000 records and 4 processes, process 1's operation k = 2 gets row 20000 + 2
        // * 4 + 1 = 20009. Rows below plan.records are already in the file from the fill.
        out.push_back({kind, rng() % plan.records + 1,
                       kind == Operation::kAdd ? plan.records + k * plan.processes + p
                                               : rng() % plan.records});
    }
    return out;
}

// Wraps the row into the range of vendors and takes up to three characters of the company's name,
// so that a locate starts from a prefix that a company really has.
std::string Prefix(const VendorGenerator& gen, std::uint64_t row) {
    return gen.CompanyOf(row % gen.Vendors()).substr(0, 3);
}

// Forks the processes, lets them go at once, and waits for them all: the
// wall time, or a failure.
template <typename Body>
SharedSide RunProcesses(const SharedPlan& plan, Body body) {
    SharedSide side;
    // Each child writes one byte to `ready`. Nothing is ever written to `go`: its closing is the
    // signal.
    int ready[2];
    int go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) {
        side.failure = "no pipe";
        return side;
    }
    std::vector<pid_t> children;
    for (int p = 0; p < plan.processes; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            // A read of `go` ends only when no process holds its write end any more. A child that
            // kept this copy would hold up itself and the others for good.
            close(go[1]);
            // _exit ends the child here, so it neither goes on forking in the parent's loop nor
            // flushes output buffers copied from the parent.
            _exit(body(p, ready[1], go[0]));
        }
        children.push_back(pid);
    }
    // With the parent's own write end closed, the reads below return 0 once no child can write any
    // more, for instance when one ended before it was ready. Otherwise they would block.
    close(ready[1]);
    close(go[0]);
    char c = 0;
    // One byte is expected per child. A missing one is noted, but the start is still given, so
    // that the children already waiting can run, end and be reaped.
    for (int p = 0; p < plan.processes; ++p)
        if (read(ready[0], &c, 1) != 1) side.failure = "a process did not start";
    const auto start = Clock::now();
    close(go[1]);  // everyone's read of `go` ends at once
    int failed = 0;
    std::string statuses;
    // Waiting in the order of forking does not change the time, because the clock is read only
    // after the last child has been reaped.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
        ++failed;
        // One child that returned 4 and one killed by signal 9 end up as "2 processes failed
        // (status 4, signal 9)". The numbers are the return values of EngineProcess or
        // SqliteProcess.
        statuses += (statuses.empty() ? "" : ", ") +
                    (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                       : "signal " + std::to_string(WTERMSIG(status)));
    }
    side.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(ready[0]);
    // Taken from the plan and not counted: 5000 operations by 4 processes make 20000.
    side.operations = plan.operations * static_cast<std::uint64_t>(plan.processes);
    // Replaces an earlier "a process did not start", since the exit statuses say more.
    if (failed != 0) side.failure = std::to_string(failed) + " processes failed (" + statuses + ")";
    return side;
}

// Signals that the process is ready and waits for the start.
void Ready(int ready, int go) {
    char c = 'r';
    if (write(ready, &c, 1) != 1) _exit(3);
    // Closing the write end here lets the parent see the end of the pipe if another child dies
    // before its own byte.
    close(ready);
    // The parent closes the pipe without writing, so the normal result is 0; only a negative one
    // is an error.
    if (read(go, &c, 1) < 0) _exit(3);
}

// --- the engine ---------------------------------------------------------------------

struct Vendor {
    // The two buffers are declared before the file because members are built in this order and the
    // file is constructed on them. The workloads fill or read the buffers and then pass only the
    // file to the engine's calls.
    std::vector<std::uint8_t> record = std::vector<std::uint8_t>(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo = std::vector<std::uint8_t>(app::kVendorMemoSize, ' ');
    datafile::DataFile file{app::VendorFile(), record, memo};
};

// Runs in a child whose current directory is the engine's folder, as no path is passed. The result
// becomes the exit status: 1 for creating, 2 for a row that could not be stored in the buffers, 3
// for adding.
int FillEngine(const SharedPlan& plan) {
    using namespace datafile;
    // The counterpart of synchronous=OFF on the SQLite side, so that neither waits for the disk.
    // It is called again in each process that works on the file.
    SetDurableWrites(false);
    Vendor v;
    if (CreateFile(v.file) != 0) return 1;
    const VendorGenerator gen(plan.records, plan.seed);
    std::string why;
    for (std::uint64_t i = 0; i < plan.records; ++i) {
        if (!StoreRow(gen.Row(i), v.record.data(), v.memo.data(), &why)) return 2;
        AddRecord(v.file);
        if (ErrorCode() != 0) return 3;
    }
    CloseFile(v.file);
    return 0;
}

int EngineProcess(const SharedPlan& plan, int p, int ready, int go) {
    using namespace datafile;
    SetDurableWrites(false);
    Vendor v;
    if (OpenFile(v.file) != 0) return 1;
    // Sized to cover the rows that the adds use: 20000 + 5000 * 4 = 40000, and the highest row
    // that Draw can give an add is 39999.
    const VendorGenerator gen(plan.records + plan.operations * plan.processes, plan.seed);
    const std::vector<Operation> ops = Draw(plan, p);
    const tool::Column& company = *tool::FindColumn("COMPANY");
    const tool::Column& city = *tool::FindColumn("CITY");
    std::string why;
    // Opening the file, drawing the operations and finding the columns come before this call,
    // which keeps them out of the measured time.
    Ready(ready, go);
    for (const Operation& op : ops) {
        switch (op.kind) {
            case Operation::kLocate:
                // Clears what the previous operation left in the buffer, so that the start
                // position comes from the company prefix alone.
                tool::ClearRecord(v.record.data());
                tool::StoreColumn(company, Prefix(gen, op.row), v.record.data(), &why);
                SetPosition(KeyRef{&v.file, app::kByCompany}, StartValue{});
                // Reads at most ten records, as LIMIT 10 does in SqliteProcess. An error ends the
                // page but not the process, because a prefix near the end of the key may have
                // fewer than ten records after it.
                for (int row = 0; row < 10; ++row) {
                    NextRecord(v.file);
                    if (ErrorCode() != 0) break;
                }
                break;
            case Operation::kGet:
                GetRecord(v.file, static_cast<std::uint32_t>(op.record));
                if (ErrorCode() != 0) return 4;
                break;
            case Operation::kChange:
                GetRecord(v.file, static_cast<std::uint32_t>(op.record));
                if (ErrorCode() != 0) return 5;
                // The new city is derived from the drawn row and not from the record just read.
                // SqliteProcess computes it in the same way, so both sides write the same text.
                tool::StoreColumn(city, gen.OtherCity(gen.Row(op.row).city, op.row),
                                  v.record.data(), &why);
                PutRecord(v.file);
                // Another clerk changed it since the GET: read again and retry.
                while (ErrorCode() == vdr::kErrRecordNotAvailable) {
                    // Reading again overwrites the buffer, new city included, so the city has to
                    // be stored once more before each PUT. The loop ends with the first PUT that
                    // gives any other code, and the check below judges that code.
                    GetRecord(v.file, static_cast<std::uint32_t>(op.record));
                    tool::StoreColumn(city, gen.OtherCity(gen.Row(op.row).city, op.row),
                                      v.record.data(), &why);
                    PutRecord(v.file);
                }
                if (ErrorCode() != 0) return 6;
                break;
            case Operation::kAdd:
                if (!StoreRow(gen.Row(op.row), v.record.data(), v.memo.data(), &why)) return 7;
                AddRecord(v.file);
                if (ErrorCode() != 0) return 8;
                break;
        }
    }
    CloseFile(v.file);
    return 0;
}

// --- SQLite --------------------------------------------------------------------------

struct Connection {
    // Null when opening failed. Exec then gives false and Prepare gives null, so a caller notices
    // it at Tuned(), its first call. Errors are results here and not exceptions, because a child
    // reports through its exit status.
    sqlite3* db = nullptr;
    explicit Connection(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) db = nullptr;
    }
    ~Connection() {
        if (db != nullptr) sqlite3_close(db);
    }
    bool Exec(const std::string& sql) {
        return db != nullptr &&
               sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (db == nullptr || sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            return nullptr;
        return s;
    }
    // The busy timeout comes first: the tuning's own statements read the schema,
    // and a connection opening while another recovers the log would otherwise be
    // told SQLITE_BUSY at once instead of waiting.
    bool Tuned() {
        if (!Exec("PRAGMA busy_timeout=10000")) return false;
        for (const std::string& pragma : TunedPragmas())
            if (!Exec(pragma)) return false;
        return Exec("PRAGMA synchronous=OFF");
    }
};

// Parameter 1 is the rowid, and 2 to 19 are the eighteen columns in the order of VendorColumns().
// BindVendorRow binds by these numbers, so the three must change together.
std::string InsertSql() {
    return std::string("INSERT INTO vendor (rowid, ") + VendorColumns() +
           ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
           "?17, ?18, ?19)";
}

// The reset makes the statement ready to be bound and run again, whether the step worked or not;
// the result is kept from before it.
bool Step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

int FillSqlite(const SharedPlan& plan, const std::string& path) {
    Connection c(path);
    if (!c.Tuned()) return 1;
    for (const std::string& sql : VendorSchema())
        if (!c.Exec(sql)) return 2;
    sqlite3_stmt* insert = c.Prepare(InsertSql());
    // One transaction around the whole fill saves a commit for each row.
    if (insert == nullptr || !c.Exec("BEGIN")) return 3;
    const VendorGenerator gen(plan.records, plan.seed);
    for (std::uint64_t i = 0; i < plan.records; ++i) {
        // Rowids start at 1, like the engine's record numbers, so that an operation's `record`
        // names the same row on both sides.
        BindVendorRow(insert, static_cast<std::int64_t>(i + 1), gen.Row(i));
        if (!Step(insert)) return 4;
    }
    sqlite3_finalize(insert);
    return c.Exec("COMMIT") ? 0 : 5;
}

int SqliteProcess(const SharedPlan& plan, const std::string& path, int p, int ready, int go) {
    Connection c(path);
    if (!c.Tuned()) return 1;
    const std::string columns = VendorColumns();
    sqlite3_stmt* locate = c.Prepare("SELECT rowid, " + columns +
                                     " FROM vendor WHERE company >= ?1 ORDER BY company, "
                                     "product, class, rowid LIMIT 10");
    sqlite3_stmt* get = c.Prepare("SELECT " + columns + " FROM vendor WHERE rowid = ?1");
    sqlite3_stmt* change = c.Prepare("UPDATE vendor SET city = ?1 WHERE rowid = ?2");
    sqlite3_stmt* insert = c.Prepare(InsertSql());
    // IMMEDIATE takes the write lock before the read. With a plain BEGIN another connection could
    // write between the SELECT and the UPDATE, and SQLite would then refuse to turn the outdated
    // read into a write.
    sqlite3_stmt* begin = c.Prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = c.Prepare("COMMIT");
    if (!locate || !get || !change || !insert || !begin || !commit) return 2;
    const VendorGenerator gen(plan.records + plan.operations * plan.processes, plan.seed);
    const std::vector<Operation> ops = Draw(plan, p);
    std::size_t sink = 0;
    // One operation: 0, kBusy when SQLite gave up waiting for another connection
    // (the operation is then taken back and made again, as an application does),
    // or the status that ends the process.
    constexpr int kBusy = -1;
    auto busy = [](int rc) { return rc == SQLITE_BUSY || rc == SQLITE_LOCKED; };
    // The reset comes first because a statement left in the middle of its run could not be bound
    // again for the next attempt. The caller passes in rc, so the reset cannot change which status
    // is judged.
    auto failed = [&](sqlite3_stmt* s, int rc, int status) {
        sqlite3_reset(s);
        return busy(rc) ? kBusy : status;
    };
    auto run = [&](const Operation& op) -> int {
        switch (op.kind) {
            case Operation::kLocate: {
                const std::string prefix = Prefix(gen, op.row);
                sqlite3_bind_text(locate, 1, prefix.data(), static_cast<int>(prefix.size()),
                                  SQLITE_TRANSIENT);
                int rc;
                while ((rc = sqlite3_step(locate)) == SQLITE_ROW) sink += ReadVendorRow(locate);
                if (rc != SQLITE_DONE) return failed(locate, rc, 8);
                sqlite3_reset(locate);
                return 0;
            }
            case Operation::kGet: {
                sqlite3_bind_int64(get, 1, static_cast<std::int64_t>(op.record));
                const int rc = sqlite3_step(get);
                if (rc != SQLITE_ROW) return failed(get, rc, 3);
                sink += ReadVendorRow(get);
                // Outside a transaction the read lasts until the reset, so leaving it out would
                // keep an old snapshot open.
                sqlite3_reset(get);
                return 0;
            }
            case Operation::kChange: {
                // The read and the write in one transaction, as GET and a PUT
                // that may not lose another's update are.
                int rc = sqlite3_step(begin);
                // When BEGIN itself is busy no transaction is open yet, so the retry loop has
                // nothing to roll back.
                if (rc != SQLITE_DONE) return failed(begin, rc, 4);
                sqlite3_reset(begin);
                sqlite3_bind_int64(get, 1, static_cast<std::int64_t>(op.record));
                if ((rc = sqlite3_step(get)) != SQLITE_ROW) return failed(get, rc, 5);
                sink += ReadVendorRow(get);
                sqlite3_reset(get);
                const std::string city = gen.OtherCity(gen.Row(op.row).city, op.row);
                sqlite3_bind_text(change, 1, city.data(), static_cast<int>(city.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_int64(change, 2, static_cast<std::int64_t>(op.record));
                if ((rc = sqlite3_step(change)) != SQLITE_DONE) return failed(change, rc, 6);
                sqlite3_reset(change);
                // A busy COMMIT leaves the transaction open. The retry loop rolls it back and the
                // whole change starts again from BEGIN.
                if ((rc = sqlite3_step(commit)) != SQLITE_DONE) return failed(commit, rc, 6);
                sqlite3_reset(commit);
                return 0;
            }
            case Operation::kAdd: {
                // The fill used rowids 1 to 20000 under the default plan and the adds begin at row
                // 20000, which is rowid 20001. No two processes insert the same rowid.
                BindVendorRow(insert, static_cast<std::int64_t>(op.row + 1), gen.Row(op.row));
                const int rc = sqlite3_step(insert);
                if (rc != SQLITE_DONE) return failed(insert, rc, 7);
                sqlite3_reset(insert);
                return 0;
            }
        }
        return 0;
    };
    Ready(ready, go);
    for (const Operation& op : ops) {
        for (int attempt = 1;; ++attempt) {
            const int r = run(op);
            if (r == 0) break;
            // A status other than busy ends the process at once. Busy is tried up to 100 times,
            // each try having its own busy timeout, and then gives status 10.
            if (r != kBusy || attempt == 100) return r == kBusy ? 10 : r;
            // Autocommit is off only between BEGIN and COMMIT, thus only after a change that was
            // broken off. For the other kinds a ROLLBACK would itself be an error.
            if (!sqlite3_get_autocommit(c.db)) c.Exec("ROLLBACK");
        }
    }
    // The statements must go before Connection's destructor runs, as sqlite3_close refuses to
    // close a connection that still has some.
    for (sqlite3_stmt* s : {locate, get, change, insert, begin, commit}) sqlite3_finalize(s);
    (void)sink;
    return 0;
}

// The fill's open files, settings and current directory end with its process, and no SQLite
// connection is carried across the later forks. Death by a signal gives -1, which callers treat
// like any other nonzero status.
int InChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

SharedResult RunSharedWorkload(const SharedPlan& plan) {
    SharedResult result;
    const std::string engine_dir = plan.folder + "/shared-engine";
    const std::string sqlite_path = plan.folder + "/shared-sqlite.db";
    mkdir(engine_dir.c_str(), 0777);
    if (InChild([&] { return chdir(engine_dir.c_str()) == 0 ? FillEngine(plan) : 9; }) != 0) {
        result.engine.failure = "the file could not be filled";
    } else {
        result.engine = RunProcesses(plan, [&](int p, int ready, int go) {
            // Only the children change directory. The parent stays where it was, so a relative
            // plan.folder still leads to the SQLite database afterwards.
            return chdir(engine_dir.c_str()) == 0 ? EngineProcess(plan, p, ready, go) : 9;
        });
    }
    // Runs even when the engine's side failed, and only after its processes have ended, so the two
    // sides never compete for the machine.
    if (InChild([&] { return FillSqlite(plan, sqlite_path); }) != 0) {
        result.sqlite.failure = "the database could not be filled";
    } else {
        result.sqlite = RunProcesses(plan, [&](int p, int ready, int go) {
            return SqliteProcess(plan, sqlite_path, p, ready, go);
        });
    }
    return result;
}

namespace {

// 2 seconds for 20000 operations give 100 microseconds. A side that never ran has no operations
// and gives 0, which SharedJson and SharedTable check before dividing.
double MicrosPerOperation(const SharedSide& s) {
    return s.operations == 0 ? 0.0 : s.seconds * 1e6 / static_cast<double>(s.operations);
}

// A failure as a JSON string (null when there is none); plain text of this
// program's own, but quoted and escaped all the same.
std::string JsonFailure(const std::string& text) {
    if (text.empty()) return "null";
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // Control characters are dropped, not escaped, since JSON does not allow them raw in a
        // string.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out + "\"";
}

}  // namespace

std::string SharedJson(const SharedPlan& plan, const SharedResult& r) {
    const double engine = MicrosPerOperation(r.engine);
    const double sqlite = MicrosPerOperation(r.sqlite);
    char line[512];
    std::snprintf(line, sizeof line,
                  "\"shared\": {\"processes\": %d, \"records\": %llu, \"operations\": %llu, "
                  "\"engine_us_per_op\": %.6g, \"sqlite_us_per_op\": %.6g, \"ratio\": ",
                  plan.processes, static_cast<unsigned long long>(plan.records),
                  static_cast<unsigned long long>(r.engine.operations), engine, sqlite);
    std::string out = line;
    // Without a time on both sides there is no ratio, and null keeps the document valid. An engine
    // at 50 and SQLite at 100 give 0.5, so below 1 the engine is the faster.
    if (engine > 0 && sqlite > 0) {
        std::snprintf(line, sizeof line, "%.6g", engine / sqlite);
        out += line;
    } else {
        out += "null";
    }
    return out + ", \"engine_failure\": " + JsonFailure(r.engine.failure) +
           ", \"sqlite_failure\": " + JsonFailure(r.sqlite.failure) + "}";
}

std::string SharedTable(const SharedPlan& plan, const SharedResult& r) {
    auto us = [](const SharedSide& s) { return MicrosPerOperation(s); };
    char line[256];
    std::snprintf(line, sizeof line,
                  "%d processes at once on %llu records (40 %% locate, 30 %% get, 20 %% change, "
                  "10 %% add; SQLite WAL, busy timeout)\n"
                  "workload       ops  engine us/op  SQLite us/op   ratio\n"
                  "shared  %10llu  %12.2f  %12.2f  %6.2f\n",
                  plan.processes, static_cast<unsigned long long>(plan.records),
                  static_cast<unsigned long long>(r.engine.operations), us(r.engine), us(r.sqlite),
                  us(r.sqlite) > 0 ? us(r.engine) / us(r.sqlite) : 0.0);
    std::string out = line;
    // A failure is printed below the row, because the row's figures alone do not show it.
    if (!r.engine.failure.empty()) out += "engine: " + r.engine.failure + "\n";
    if (!r.sqlite.failure.empty()) out += "SQLite: " + r.sqlite.failure + "\n";
    return out;
}

}  // namespace vdr::bench
