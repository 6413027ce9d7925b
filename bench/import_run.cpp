// The import run: the CSV file, each side's import, and its checks.
#include "bench/import_run.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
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

// The workload `name` as a program's run gives it, `operations` the rows or
// records it handled; its memory is the side's when it is the larger.
WorkloadResult Timed(const char* name, std::uint64_t operations, const ProgramRun& run,
                     SideResult* side) {
    WorkloadResult w{name};
    w.operations = operations;
    w.seconds = run.seconds;
    w.read_calls = run.read_calls;
    w.write_calls = run.write_calls;
    w.peak_anon_kib = run.peak_anon_kib;
    side->peak_rss_kib = std::max(side->peak_rss_kib, run.peak_rss_kib);
    side->peak_anon_kib = std::max(side->peak_anon_kib, run.peak_anon_kib);
    return w;
}

// Lines of a file (0 when it cannot be read).
std::uint64_t LinesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint64_t lines = 0;
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        lines += static_cast<std::uint64_t>(std::count(buf, buf + in.gcount(), '\n'));
        if (!in) break;
    }
    return lines;
}

// The note of a program that did not do what was asked, else "".
std::string Refused(const char* what, const ProgramRun& run) {
    if (!run.error.empty()) return std::string(what) + ": " + run.error;
    if (run.status != 0)
        return std::string(what) + ": status " + std::to_string(run.status) + ": " +
               FirstLine(run.output);
    return "";
}

// The export workload: `argv` run in the side's folder with its output to a
// file beside it, which must hold a line per row and the header.
WorkloadResult Export(const Plan& plan, const std::vector<std::string>& argv, const char* side_name,
                      SideResult* side) {
    const std::string exported = plan.folder + "/../export-" + side_name + ".csv";
    const ProgramRun out = RunProgram(argv, plan.folder, exported);
    WorkloadResult e = Timed("export", plan.records, out, side);
    e.note = Refused("export", out);
    const std::uint64_t lines = LinesOf(exported);
    if (e.note.empty() && lines < plan.records + 1)
        e.note = "the export wrote " + std::to_string(lines) + " lines";
    unlink(exported.c_str());
    return e;
}

// Makes the vendor table in `db_path` (with its indexes when `indexes`); the
// connection's settings (the write-ahead log among them) stay with the file.
bool MakeTable(const std::string& db_path, bool indexes) {
    sqlite3* db = nullptr;
    bool made = sqlite3_open(db_path.c_str(), &db) == SQLITE_OK;
    std::vector<std::string> statements = TunedPragmas();
    const std::vector<std::string> schema = VendorSchema();
    statements.insert(statements.end(), schema.begin(),
                      indexes ? schema.end() : schema.begin() + 1);
    for (const std::string& sql : statements)
        made = made && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return made;
}

sqlite3_int64 RowsIn(const std::string& db_path) {
    sqlite3* db = nullptr;
    sqlite3_int64 rows = -1;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM vendor", -1, &count, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    return rows;
}

// The shell's per-connection settings, as its commands (the journal mode stays
// with the file). What the pragmas answer is not the program's output.
std::vector<std::string> ShellSettings() {
    std::vector<std::string> commands{".output /dev/null"};
    for (const std::string& pragma : TunedPragmas())
        if (pragma.find("journal_mode") == std::string::npos) commands.push_back(pragma + ";");
    commands.push_back(".output");
    return commands;
}

// One `.import` of `csv` into `db` (in `folder`), followed by `after`; the
// workload `name` with the note of a check that failed.
WorkloadResult ShellImport(const char* name, const Plan& plan, const std::string& shell,
                           const std::string& db, const std::string& csv,
                           const std::vector<std::string>& after, SideResult* side) {
    std::vector<std::string> argv{shell, "-batch", db};
    for (const std::string& c : ShellSettings()) argv.push_back(c);
    argv.push_back(".mode csv");
    argv.push_back(".import --skip 1 \"" + csv + "\" vendor");
    for (const std::string& sql : after) argv.push_back(sql + ";");
    const ProgramRun run = RunProgram(argv, plan.folder);
    if (!run.error.empty()) {
        side->failure = run.error;
        WorkloadResult w{name};
        w.skipped = run.error;
        return w;
    }
    WorkloadResult w = Timed(name, plan.records, run, side);
    const sqlite3_int64 rows = RowsIn(plan.folder + "/" + db);
    if (run.status != 0 || !run.output.empty())
        w.note = ".import: " + FirstLine(run.output);
    else if (rows != static_cast<sqlite3_int64>(plan.records))
        w.note = "the table holds " + std::to_string(rows) + " rows";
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

SideResult RunEngineImport(const Plan& plan, const std::string& csv, const std::string& tool) {
    SideResult side;
    if (access(tool.c_str(), X_OK) != 0) {
        for (const WorkloadInfo& info : kImportWorkloads)
            side.workloads.emplace_back(info.name).skipped =
                "no data tool at " + tool + " (build the vdr1-tool target)";
        return side;
    }
    const ProgramRun run = RunProgram({tool, "import", csv}, plan.folder);
    if (!run.error.empty()) {
        side.failure = run.error;
        return side;
    }
    WorkloadResult w = Timed("import", plan.records, run, &side);
    side.bytes_after_add = FolderBytes(plan.folder);
    const std::string added = std::to_string(plan.records) + " added, 0 already stored, 0 refused";
    if (run.status != 0 || FirstLine(run.output) != added)
        w.note = "import: " + FirstLine(run.output);
    side.workloads.push_back(w);
    w.name = "import/ix";
    side.workloads.push_back(w);

    side.workloads.push_back(Export(plan, {tool, "export"}, "engine", &side));

    const ProgramRun check = RunProgram({tool, "check"}, plan.folder);
    WorkloadResult c = Timed("check", plan.records, check, &side);
    c.note = check.status == 0 ? "" : "check found problems: " + FirstLine(check.output);
    side.workloads.push_back(c);

    const ProgramRun rebuild = RunProgram({tool, "rebuild"}, plan.folder);
    WorkloadResult r = Timed("rebuild", plan.records, rebuild, &side);
    r.note = Refused("rebuild", rebuild);
    side.workloads.push_back(r);
    return side;
}

SideResult RunSqliteImport(const Plan& plan, const std::string& csv) {
    SideResult side;
    const std::string shell = SqliteShell();
    if (shell.empty()) {
        for (const WorkloadInfo& info : kImportWorkloads)
            side.workloads.emplace_back(info.name).skipped =
                "no sqlite3 shell (scripts/install-deps installs it)";
        return side;
    }
    // The import as a user loads a table: the bare table, then its indexes.
    if (!MakeTable(plan.folder + "/vendor.db", false) ||
        !MakeTable(plan.folder + "/indexed.db", true)) {
        side.failure = "cannot make the vendor table in " + plan.folder;
        return side;
    }
    std::vector<std::string> indexes = VendorSchema();
    indexes.erase(indexes.begin());
    side.workloads.push_back(ShellImport("import", plan, shell, "vendor.db", csv, indexes, &side));
    side.bytes_after_add = FolderBytes(plan.folder);
    side.workloads.push_back(ShellImport("import/ix", plan, shell, "indexed.db", csv, {}, &side));
    unlink((plan.folder + "/indexed.db").c_str());

    std::vector<std::string> argv{shell, "-batch", "-csv", "-header", "vendor.db"};
    for (const std::string& c : ShellSettings()) argv.push_back(c);
    argv.push_back("SELECT * FROM vendor ORDER BY rowid;");
    side.workloads.push_back(Export(plan, argv, "sqlite", &side));

    const ProgramRun check =
        RunProgram({shell, "-batch", "vendor.db", "PRAGMA integrity_check;"}, plan.folder);
    WorkloadResult c = Timed("check", plan.records, check, &side);
    c.note = Refused("integrity_check", check);
    if (c.note.empty() && FirstLine(check.output) != "ok")
        c.note = "integrity_check: " + FirstLine(check.output);
    side.workloads.push_back(c);

    const ProgramRun reindex = RunProgram({shell, "-batch", "vendor.db", "REINDEX;"}, plan.folder);
    WorkloadResult r = Timed("rebuild", plan.records, reindex, &side);
    r.note = Refused("REINDEX", reindex);
    side.workloads.push_back(r);
    return side;
}

}  // namespace vdr::bench
