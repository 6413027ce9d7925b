// bench-engine: the data file engine against SQLite on the same vendor records.
//
//   bench-engine [--records N] [--growth] [--quick] [--rounds N] [--operations N]
//                [--shared-records N]
//                [--durable-records N[,N...]] [--durable-operations N]
//                [--import] [--import-rows N]
//                [--dir DIR] [--json FILE] [--keep] [--only engine|sqlite]
//
// For each record count, the engine and SQLite each run every workload in a
// process and a fresh folder of their own, write-through without disk sync,
// in alternation for --rounds rounds (each figure the median of its rounds);
// then, for each durable record count, a run fills its file without the sync
// and times a fixed number of adds, changes and deletes with a disk sync after
// every change on both sides; then the import run puts the rows of one CSV
// file into a new file set with vdr1-tool import and into the table with the
// sqlite3 shell's .import (bench/import_run.h). The table goes to standard
// output, the JSON document to FILE (by default bench-engine.json beside the
// program).
//
// Exit status: 0 both sides ran every workload; 1 a side failed or the JSON
// could not be written; 2 a wrong command line.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/child_run.h"
#include "bench/count_argument.h"
#include "bench/disk_sync.h"
#include "bench/engine_side.h"
#include "bench/goals.h"
#include "bench/import_run.h"
#include "bench/rounds.h"
#include "bench/shared_run.h"
#include "bench/sqlite_side.h"

namespace {

using namespace vdr::bench;

struct Options {
    std::vector<std::uint64_t> sizes{100000};
    std::uint64_t operations = 10000;
    std::vector<std::uint64_t> durable_records{2000};
    std::uint64_t durable_operations = 1000;
    std::uint64_t import_rows = 0;         // 0: as many as the first record count
    std::uint64_t shared_records = 20000;  // the four clerks at once (0 leaves them out)
    bool import_rows_given = false;
    bool import_only = false;
    std::string dir;
    std::string json;
    bool keep = false;
    std::string only;  // "engine" or "sqlite": run that side alone (for profiling)
    int rounds = 0;    // each side's runs, in alternation with the other's (0: 3, or 1 --quick)
    bool quick = false;
};

void Usage(std::ostream& out) {
    out << "usage: bench-engine [--records N | --growth | --quick] [--rounds N] [--operations N]\n"
           "                    [--durable-records N[,N...]] [--durable-operations N]\n"
           "                    [--import] [--import-rows N]\n"
           "                    [--dir DIR] [--json FILE] [--keep] [--only engine|sqlite]\n"
           "  --records N          records per run (default 100000)\n"
           "  --growth             runs 10000, 100000 and 1000000 records in turn\n"
           "  --quick              a few thousand records, one round: the smoke run\n"
           "  --rounds N           rounds of each side, in alternation (3; at most 99)\n"
           "  --operations N       operations of locate, get, change, delete (10000)\n"
           "  --durable-records N[,N...]\n"
           "                       records of each disk-sync run (2000; 0 leaves it out)\n"
           "  --durable-operations N\n"
           "                       timed adds, changes and deletes of a disk-sync run (1000)\n"
           "  --import             the import run alone\n"
           "  --import-rows N      rows of the import run (the record count; 0 leaves it out)\n"
           "  --shared-records N   records of the run of four processes at once (20000; 0 leaves "
           "it out)\n"
           "  --dir DIR            where the scratch folders go (TMPDIR or /tmp)\n"
           "  --json FILE          where the results go (bench-engine.json by the program)\n"
           "  --keep               leave the files of both sides behind\n"
           "  --only engine|sqlite run one side alone (to profile it)\n"
           "  -h, --help           this text\n"
           "Exit status: 0 done; 1 a side failed or the results could not be written;\n"
           "2 a wrong command line.\n";
}

// Counts separated by commas ("10000,100000"); 0 alone stands for none.
bool ParseCounts(const std::string& text, std::vector<std::uint64_t>* out) {
    std::vector<std::uint64_t> counts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string part = text.substr(from, comma - from);
        std::uint64_t n = 0;
        if (!vdr::bench::ParseCount(part.c_str(), &n)) return false;
        if (n > 0) counts.push_back(n);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    *out = counts;
    return true;
}

// False with what is wrong in `error` (empty for a request for the usage).
bool Parse(int argc, char** argv, Options* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        // A value that is refused was stepped over already by the test below.
        const std::string value = has_value ? argv[i + 1] : "";
        std::uint64_t n = 0;
        std::vector<std::uint64_t> list;
        if (a == "--records" && has_value && vdr::bench::ParseCount(argv[++i], &n) && n > 0) {
            o->sizes = {n};
        } else if (a == "--growth") {
            o->sizes = {10000, 100000, 1000000};
        } else if (a == "--rounds" && has_value && vdr::bench::ParseCount(argv[++i], &n) && n > 0 &&
                   n <= 99) {
            o->rounds = static_cast<int>(n);
        } else if (a == "--quick") {
            o->quick = true;
            o->sizes = {3000};
            o->operations = 1000;
            o->durable_records = {300};
            o->durable_operations = 100;
        } else if (a == "--operations" && has_value && vdr::bench::ParseCount(argv[++i], &n) &&
                   n > 0) {
            o->operations = n;
        } else if (a == "--durable-records" && has_value && ParseCounts(argv[i + 1], &list)) {
            o->durable_records = list;
            ++i;
        } else if (a == "--durable-operations" && has_value &&
                   vdr::bench::ParseCount(argv[++i], &n) && n > 0) {
            o->durable_operations = n;
        } else if (a == "--import") {
            o->import_only = true;
        } else if (a == "--import-rows" && has_value && vdr::bench::ParseCount(argv[++i], &n)) {
            o->import_rows = n;
            o->import_rows_given = true;
        } else if (a == "--shared-records" && has_value && vdr::bench::ParseCount(argv[++i], &n)) {
            o->shared_records = n;
        } else if (a == "--dir" && has_value) {
            o->dir = argv[++i];
        } else if (a == "--json" && has_value) {
            o->json = argv[++i];
        } else if (a == "--only" && has_value &&
                   (std::string(argv[i + 1]) == "engine" || std::string(argv[i + 1]) == "sqlite")) {
            o->only = argv[++i];
        } else if (a == "--keep") {
            o->keep = true;
        } else if (a == "--help" || a == "-h") {
            error->clear();
            return false;
        } else if (a.rfind("--", 0) == 0 &&
                   (a == "--records" || a == "--rounds" || a == "--operations" ||
                    a == "--durable-records" || a == "--durable-operations" ||
                    a == "--import-rows" || a == "--shared-records" || a == "--dir" ||
                    a == "--json" || a == "--only")) {
            *error = "'" + a + "' needs a " +
                     (a == "--only" ? "side (engine or sqlite)" : "value") +
                     (has_value ? ", not '" + value + "'" : "");
            return false;
        } else {
            *error = "unknown argument '" + a + "'";
            return false;
        }
    }
    return true;
}

std::string ProgramFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// Empties and removes a side's folder (it holds only the side's own files).
void RemoveFolder(const std::string& folder) {
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
        }
        closedir(d);
    }
    rmdir(folder.c_str());
}

// The median of the rounds' figures (0 when there are none).
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One round of one side in a fresh folder of its own, removed afterwards unless
// the files are to be kept.
SideResult RunSide(const Plan& base, const std::string& folder, const std::string& csv,
                   bool engine_side, const Options& o) {
    Plan plan = base;
    plan.folder = folder;
    mkdir(plan.folder.c_str(), 0700);
    std::cerr << (engine_side ? " engine" : " SQLite") << std::flush;
    SideResult side;
    if (base.import)
        side = engine_side ? RunEngineImport(plan, csv, ProgramFolder() + "/vdr1-tool")
                           : RunSqliteImport(plan, csv);
    else
        side = RunInChild([&] { return engine_side ? RunEngineSide(plan) : RunSqliteSide(plan); });
    if (!o.keep) RemoveFolder(plan.folder);
    return side;
}

// Both sides in alternation, round after round, so that a change of the
// machine's load falls on both; each side's figures are the median of its rounds.
Run RunBoth(const Plan& base, const std::string& root, const Options& o) {
    Run run{base, {}, {}, {}};
    const std::string tag = std::to_string(base.records) + (base.durable ? "-sync" : "") +
                            (base.import ? "-import" : "");
    std::cerr << "running " << tag << ":";
    // The import run's sides are the importing programs themselves; the CSV
    // file is made first, outside either side's time.
    const std::string csv = root + "/rows-" + tag + ".csv";
    std::string why;
    if (base.import && !WriteImportCsv(base, csv, &why)) {
        run.engine.failure = run.sqlite.failure = why;
        std::cerr << " " << why << "\n";
        return run;
    }
    std::vector<SideResult> engine_rounds;
    std::vector<SideResult> sqlite_rounds;
    std::vector<double> appends;
    std::vector<double> overwrites;
    for (int round = 1; round <= o.rounds; ++round) {
        const std::string suffix = o.rounds > 1 ? "-" + std::to_string(round) : "";
        if (o.rounds > 1) std::cerr << " [" << round << "]";
        if (o.only != "sqlite")
            engine_rounds.push_back(RunSide(base, root + "/engine-" + tag + suffix, csv, true, o));
        if (o.only != "engine")
            sqlite_rounds.push_back(RunSide(base, root + "/sqlite-" + tag + suffix, csv, false, o));
        if (base.durable) {
            const DiskSync disk = MeasureDiskSync(root, base.operations);
            if (!disk.failure.empty()) run.disk.failure = disk.failure;
            appends.push_back(disk.append_us);
            overwrites.push_back(disk.overwrite_us);
        }
    }
    if (base.import && !o.keep) unlink(csv.c_str());
    std::cerr << " done\n";
    run.engine = CombineRounds(engine_rounds);
    run.sqlite = CombineRounds(sqlite_rounds);
    if (run.disk.failure.empty()) {
        run.disk.append_us = Median(appends);
        run.disk.overwrite_us = Median(overwrites);
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!Parse(argc, argv, &o, &error)) {
        if (error.empty()) {
            Usage(std::cout);
            return std::cout.flush() ? 0 : 1;
        }
        std::cerr << "bench-engine: " << error << "\n";
        Usage(std::cerr);
        return 2;
    }
    if (o.rounds == 0) o.rounds = o.quick ? 1 : 3;
    if (o.dir.empty()) o.dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    if (o.json.empty()) o.json = ProgramFolder() + "/bench-engine.json";
    std::string root = o.dir + "/bench-engine-XXXXXX";
    if (mkdtemp(root.data()) == nullptr) {
        std::cerr << "bench-engine: cannot make a folder in " << o.dir << ": "
                  << std::strerror(errno) << "\n";
        return 1;
    }

    std::vector<Run> runs;
    for (std::uint64_t records : o.sizes) {
        if (o.import_only) break;
        Plan plan;
        plan.records = records;
        plan.operations = o.operations;
        runs.push_back(RunBoth(plan, root, o));
        PrintTable(std::cout, runs.back());
    }
    for (std::uint64_t records : o.durable_records) {
        if (o.import_only) break;
        Plan plan;
        plan.records = records;
        plan.operations = o.durable_operations;
        plan.durable = true;
        runs.push_back(RunBoth(plan, root, o));
        PrintTable(std::cout, runs.back());
    }
    const std::uint64_t import_rows = o.import_rows_given ? o.import_rows : o.sizes.front();
    if (import_rows > 0) {
        Plan plan;
        plan.records = import_rows;
        plan.import = true;
        runs.push_back(RunBoth(plan, root, o));
        PrintTable(std::cout, runs.back());
    }
    bool shared_failed = false;
    std::string shared_json;
    if (o.shared_records > 0 && !o.import_only) {
        SharedPlan shared;
        shared.records = o.shared_records;
        shared.folder = root;
        // The smoke run: a few thousand records, a few hundred operations each.
        if (o.quick) {
            shared.records = std::min<std::uint64_t>(shared.records, 2000);
            shared.operations = 500;
        }
        const SharedResult r = RunSharedWorkload(shared);
        std::cout << "\n" << SharedTable(shared, r);
        shared_json = SharedJson(shared, r);
        shared_failed = !r.engine.failure.empty() || !r.sqlite.failure.empty();
        if (!o.keep) {
            RemoveFolder(root + "/shared-engine");
            for (const char* f :
                 {"/shared-sqlite.db", "/shared-sqlite.db-wal", "/shared-sqlite.db-shm"})
                unlink((root + f).c_str());
        }
    }
    if (!o.keep) rmdir(root.c_str());
    PrintGoals(std::cout, CheckGoals(runs));

    errno = 0;
    std::ofstream json(o.json, std::ios::binary | std::ios::trunc);
    json << Json(runs, shared_json);
    json.close();
    if (!json) {
        std::cerr << "bench-engine: cannot write " << o.json << ": "
                  << (errno != 0 ? std::strerror(errno) : "write failed") << "\n";
        return 1;
    }
    std::cout << "\nresults: " << o.json << (o.keep ? ", files kept in " + root : "") << "\n";
    bool failed = shared_failed;
    for (const Run& r : runs)
        failed = failed || !r.engine.failure.empty() || !r.sqlite.failure.empty();
    return failed ? 1 : 0;
}
