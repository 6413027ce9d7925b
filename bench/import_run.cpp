// The import run: the CSV file, each side's import, and its checks.
#include "bench/import_run.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "bench/child_run.h"
#include "bench/sqlite_side.h"
#include "bench/vendor_records.h"
#include "bench/vendor_store.h"
#include "tools/vdr1-tool/csv.h"

namespace vdr::bench {

namespace {

// The first line of a program's output, for a note.
std::string FirstLine(const std::string& text) {
    // Text without a newline makes find give npos, so substr returns it whole; empty output gives
    // an empty line.
    return text.substr(0, text.find('\n'));
}

// The sqlite3 shell: on PATH, else where Debian puts it; "" when there is none.
std::string SqliteShell() {
    const char* path = std::getenv("PATH");
    // An unset PATH comes back as a null pointer, which must not reach the std::string
    // constructor. The appended /usr/bin is searched last, so a shell found on PATH wins.
    std::string dirs = path != nullptr ? path : "";
    dirs += ":/usr/bin";
    // For "/a:/usr/bin" (11 characters) the passes cover 0 to 2 and 3 to 11; start then becomes 12
    // and the loop ends.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/sqlite3";
        // An empty entry, as from "::" or an unset PATH, is stepped over; its candidate would
        // otherwise be "/sqlite3" in the root folder.
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// The workload as a program's run gives it.
WorkloadResult Timed(const Plan& plan, const ProgramRun& run, SideResult* side) {
    WorkloadResult w{kImportWorkload.name};
    // The planned row count, not what the program reports; whether every row really arrived is for
    // the callers' checks, which speak through the note.
    w.operations = plan.records;
    w.seconds = run.seconds;
    w.read_calls = run.read_calls;
    w.write_calls = run.write_calls;
    // The memory peaks belong to the whole process, so they go to the side rather than to the
    // workload.
    side->peak_rss_kib = run.peak_rss_kib;
    side->peak_anon_kib = run.peak_anon_kib;
    return w;
}

}  // namespace

bool WriteImportCsv(const Plan& plan, const std::string& path, std::string* why) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const VendorGenerator generator(plan.records, plan.seed);
    std::vector<std::string> fields;
    // The header takes its names from the same RowTexts that gives each row its values, so names
    // and values stay in one order. NOTES is appended apart, here and in the loop, and must stay
    // last in both.
    for (const auto& [column, text] : RowTexts(generator.Row(0))) fields.push_back(column);
    fields.push_back("NOTES");
    out << tool::CsvLine(fields);
    for (std::uint64_t i = 0; i < plan.records; ++i) {
        const VendorRow row = generator.Row(i);
        fields.clear();
        for (const auto& [column, text] : RowTexts(row)) fields.push_back(text);
        fields.push_back(row.notes);
        out << tool::CsvLine(fields);
    }
    // Closing flushes the buffer, so the stream has to be tested after it: a full disk may show
    // only here.
    out.close();
    if (!out) *why = "cannot write " + path;
    return static_cast<bool>(out);
}

// Ends in one of three ways: a missing tool is a skipped workload, a run with an error sets
// `failure`, and a run whose checks go wrong keeps its figures with a note.
SideResult RunEngineImport(const Plan& plan, const std::string& csv, const std::string& tool) {
    SideResult side;
    if (access(tool.c_str(), X_OK) != 0) {
        side.workloads.emplace_back(kImportWorkload.name).skipped =
            "no data tool at " + tool + " (build the vdr1-tool target)";
        return side;
    }
    const ProgramRun run = RunProgram({tool, "import", csv}, plan.folder);
    if (!run.error.empty()) {
        side.failure = run.error;
        return side;
    }
    WorkloadResult w = Timed(plan, run, &side);
    // Taken before the check below runs, so the size is what the import alone left.
    side.bytes_after_add = FolderBytes(plan.folder);
    // The first output line must match this exactly: for 3000 records, "3000 added, 0 already
    // stored, 0 refused". One refused row changes the text and so gives a note.
    const std::string added = std::to_string(plan.records) + " added, 0 already stored, 0 refused";
    if (run.status != 0 || FirstLine(run.output) != added) {
        w.note = "import: " + FirstLine(run.output);
    } else {
        const ProgramRun check = RunProgram({tool, "check"}, plan.folder);
        if (check.status != 0) w.note = "check found problems: " + FirstLine(check.output);
    }
    side.workloads.push_back(w);
    return side;
}

SideResult RunSqliteImport(const Plan& plan, const std::string& csv) {
    SideResult side;
    const std::string shell = SqliteShell();
    if (shell.empty()) {
        side.workloads.emplace_back(kImportWorkload.name).skipped =
            "no sqlite3 shell (scripts/install-deps installs it)";
        return side;
    }
    const std::string db_path = plan.folder + "/vendor.db";
    sqlite3* db = nullptr;
    bool made = sqlite3_open(db_path.c_str(), &db) == SQLITE_OK;
    for (const std::string& sql : VendorSchema())
        made = made && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed before the shell starts, so this process holds no connection to the file during the
    // timed run.
    sqlite3_close(db);
    if (!made) {
        side.failure = "cannot make the vendor table in " + db_path;
        return side;
    }
    // The table exists already, so .import would take the header line as data; --skip 1 drops it.
    // The mode must be set before the import, and the arguments run in that order.
    const ProgramRun run = RunProgram(
        {shell, "-batch", "vendor.db", ".mode csv", ".import --skip 1 \"" + csv + "\" vendor"},
        plan.folder);
    if (!run.error.empty()) {
        side.failure = run.error;
        return side;
    }
    WorkloadResult w = Timed(plan, run, &side);
    side.bytes_after_add = FolderBytes(plan.folder);
    // Stays -1 if the open, prepare or step fails, so a count that could not be read never passes
    // for the planned one.
    sqlite3_int64 rows = -1;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM vendor", -1, &count, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int64(count, 0);
        // A statement still open would make sqlite3_close refuse; finalizing a null one does
        // nothing.
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    if (run.status != 0 || !run.output.empty())
        w.note = ".import: " + FirstLine(run.output);
    else if (rows != static_cast<sqlite3_int64>(plan.records))
        w.note = "the table holds " + std::to_string(rows) + " rows";
    side.workloads.push_back(w);
    return side;
}

}  // namespace vdr::bench
