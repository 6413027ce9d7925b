// What one side of the benchmark runs and what it hands back.
//
// A plan names the record count, how many operations the random workloads do and
// whether every change waits for the disk. Both sides run the same plan with the
// same records and the same random choices (drawn from `Choices`), each in a
// folder of its own that it fills itself. A side reports one result per workload
// in the fixed order of `kWorkloads`; a workload the side cannot run carries the
// reason instead of a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vdr::bench {

// The workloads in the order they run (each works on what the earlier left),
// with what one operation is on each side; `changes` marks those a durable run
// repeats.
struct WorkloadInfo {
    const char* name;
    const char* engine;
    const char* sqlite;
    bool changes;
};
inline constexpr WorkloadInfo kWorkloads[] = {
    {"add", "ADD of one record (seven keys, memo)", "INSERT of one row, its own transaction", true},
    {"rebuild", "one record of BUILD of every key", "one row of DROP and CREATE of the 7 indexes",
     false},
    {"scan", "one NEXT, every key in turn from its start",
     "one row of SELECT ... ORDER BY each index in turn", false},
    {"locate", "SET(key, key) at a company prefix and 10 NEXTs",
     "WHERE company >= ? ORDER BY company's index LIMIT 10", false},
    {"get", "GET by record number", "SELECT by rowid", false},
    {"change", "GET and PUT of a new city (a key field)", "UPDATE of the city (indexed)", true},
    {"delete", "GET and DELETE", "DELETE by rowid", true},
};

// The import run's workloads: the programs a user runs on a whole file set, on
// the set the import made. The engine's import is timed once; SQLite's import
// twice, into the bare table followed by the seven CREATE INDEX (as a user
// would load a table) and into the table with its indexes made first.
inline constexpr WorkloadInfo kImportWorkloads[] = {
    {"import", "one row of vdr1-tool import of a CSV file into a new file set",
     "one row of the sqlite3 shell's .import into the bare table, then the 7 CREATE INDEX", false},
    {"import/ix", "the same import (one run serves both rows)",
     "one row of .import into the table with its 7 indexes made first", false},
    {"export", "one row of vdr1-tool export to a file (CSV, file order)",
     "one row of sqlite3 -csv of SELECT ... ORDER BY rowid to a file", false},
    {"check", "one record of vdr1-tool check", "one row of PRAGMA integrity_check", false},
    {"rebuild", "one record of vdr1-tool rebuild", "one row of REINDEX", false},
};

struct Plan {
    std::uint64_t records = 100000;
    std::uint64_t operations = 10000;  // for locate, get, change and delete
    bool durable = false;              // disk sync after every change
    bool import = false;               // the import run: `records` rows from a CSV file
    std::uint64_t seed = 1989;
    std::string folder;  // fresh, created by the side's process
};

// The first record whose add is timed. A durable run fills its file without
// the disk sync and times only its last `operations` adds with it, as each of
// its changes and deletes: the cost of a durable change at that size, without
// a million synced adds to get there. Every add of a run without sync is timed.
inline std::uint64_t FirstTimedAdd(const Plan& plan) {
    return plan.durable && plan.operations < plan.records ? plan.records - plan.operations : 0;
}

struct WorkloadResult {
    explicit WorkloadResult(std::string workload = "") : name(std::move(workload)) {}
    std::string name;
    std::uint64_t operations = 0;  // what the time is divided by
    double seconds = 0;
    std::string skipped;  // why it did not run; empty when it ran
    std::string note;     // a check that failed; empty when all held
    // The record numbers read, in order, folded into one number per key walked
    // (scan: seven, locate: one): equal on both sides when both gave the same order.
    std::vector<std::uint64_t> order_checks;
    // Read and write system calls of the whole workload (the kernel's count for
    // the process: read, pread, write, pwrite and their kin; seeks are not counted).
    std::uint64_t read_calls = 0;
    std::uint64_t write_calls = 0;
    // The calls the workload made before its timed part (a durable run's fill),
    // left out of the counts above.
    std::uint64_t untimed_read_calls = 0;
    std::uint64_t untimed_write_calls = 0;
    // A workload that is one program's run (the import run's): that program's
    // peak anonymous memory; 0 for the others.
    long peak_anon_kib = 0;
    // Set when rounds are combined: how many rounds ran it, and the fastest and
    // slowest of them (the time above is the median round's).
    int rounds = 1;
    double fastest_us = 0;
    double slowest_us = 0;
    double MicrosPerOperation() const {
        return operations == 0 ? 0 : seconds * 1e6 / static_cast<double>(operations);
    }
};

struct SideResult {
    std::vector<WorkloadResult> workloads;
    std::uint64_t bytes_after_add = 0;  // every file of the side's folder
    std::uint64_t bytes_after_rebuild = 0;
    long peak_rss_kib = 0;   // of the side's whole process
    long peak_anon_kib = 0;  // the part of it that is not file pages (sampled)
    std::string failure;     // the process did not finish: why
};

// The random choices of one plan, the same for both sides.
struct Choices {
    explicit Choices(const Plan& plan);
    std::vector<std::string> prefixes;    // locate: company name prefixes
    std::vector<std::uint32_t> gets;      // get: record numbers
    std::vector<std::uint32_t> changes;   // change: record numbers
    std::vector<std::string> new_cities;  // change: the city each gets
    std::vector<std::uint32_t> deletes;   // delete: distinct record numbers
};

// Folds the next record number read into an order check.
inline std::uint64_t FoldOrder(std::uint64_t check, std::uint64_t record) {
    return check * 1000003u + record;
}

// The read and write system calls this process has made so far.
struct IoCalls {
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;
};
IoCalls CurrentIoCalls();

// Marks the calls made so far, from `since` on, as the untimed part of `w`.
inline void LeaveOutCalls(WorkloadResult& w, const IoCalls& since) {
    const IoCalls now = CurrentIoCalls();
    w.untimed_read_calls = now.reads - since.reads;
    w.untimed_write_calls = now.writes - since.writes;
}

// Runs one workload and counts its system calls into its result.
template <typename F>
WorkloadResult Measured(F&& body) {
    const IoCalls before = CurrentIoCalls();
    WorkloadResult w = body();
    const IoCalls after = CurrentIoCalls();
    w.read_calls = after.reads - before.reads - w.untimed_read_calls;
    w.write_calls = after.writes - before.writes - w.untimed_write_calls;
    return w;
}

// The total size of the regular files in `folder`.
std::uint64_t FolderBytes(const std::string& folder);

}  // namespace vdr::bench
