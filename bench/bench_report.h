// The benchmark's output: the table on the terminal and the JSON file.
//
// A run is one record count and one durability, with both sides' results. Every
// workload of the run appears in both outputs, whether it ran or not; one that
// did not run on either side carries the reason, and its times are null in JSON.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "bench/disk_sync.h"
#include "bench/workloads.h"

namespace vdr::bench {

struct Run {
    Plan plan;
    SideResult engine;
    SideResult sqlite;
    DiskSync disk;  // measured beside a durable run, the median of its rounds
};

// One row of the comparison: the workload on both sides.
struct Comparison {
    std::string name;
    std::uint64_t operations = 0;
    double engine_us = 0;
    double sqlite_us = 0;
    // The fastest and slowest round of each side (equal to the time itself
    // after one round).
    double engine_fastest_us = 0;
    double engine_slowest_us = 0;
    double sqlite_fastest_us = 0;
    double sqlite_slowest_us = 0;
    int rounds = 0;           // the fewest rounds either side ran it in
    double engine_calls = 0;  // read and write system calls per operation
    double sqlite_calls = 0;
    std::string engine_operation;  // what one operation is
    std::string sqlite_operation;
    bool engine_ran = false;  // its times are known
    bool sqlite_ran = false;
    std::string skipped;  // either side did not run it: why
    std::string engine_note;
    std::string sqlite_note;
    bool BothRan() const { return engine_ran && sqlite_ran; }
    double Ratio() const { return sqlite_us > 0 ? engine_us / sqlite_us : 0; }
};

// The workloads of `run` in their fixed order.
std::vector<Comparison> Compare(const Run& run);

void PrintTable(std::ostream& out, const Run& run);
// Every run as one JSON document.
// `extra`, when given, is one more member of the document ("name": value),
// placed before the goals.
std::string Json(const std::vector<Run>& runs, const std::string& extra = "");

}  // namespace vdr::bench
