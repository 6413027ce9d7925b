// The workload of several clerks at once: four processes on one file set, each
// doing the same random mix of locates (a browse page from a company prefix),
// gets, changes (GET, then PUT of a new city) and adds, against four SQLite
// connections to one database in WAL mode with a busy timeout doing the same
// (the read of a change and its update in one transaction). Each side fills its
// file in a process of its own first; the time is the wall time from the moment
// the four start together until the last is done.
#pragma once

#include <cstdint>
#include <string>

namespace vdr::bench {

struct SharedPlan {
    std::uint64_t records = 20000;    // filled before the processes start
    std::uint64_t operations = 5000;  // per process
    int processes = 4;
    std::uint64_t seed = 1989;
    std::string folder;  // a fresh folder; each side makes one of its own inside
};

struct SharedSide {
    double seconds = 0;
    std::uint64_t operations = 0;  // done by all processes
    std::string failure;           // empty when every process did every operation
};

struct SharedResult {
    SharedSide engine;
    SharedSide sqlite;
};

SharedResult RunSharedWorkload(const SharedPlan& plan);

// The table row of the result (microseconds per operation of the four together,
// and the ratio).
std::string SharedTable(const SharedPlan& plan, const SharedResult& result);
// The same as a member of the results' JSON document: `"shared": {...}`.
std::string SharedJson(const SharedPlan& plan, const SharedResult& result);

}  // namespace vdr::bench
