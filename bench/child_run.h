// Runs one side of the benchmark in a process of its own.
//
// Each side forks off a child that makes its own records and files, so the two
// sides never share a memory peak, a cache or an open file; the parent reads the
// child's results back through a pipe, and samples the child's peak resident
// and anonymous memory from /proc while it runs (the resident peak also from
// wait4). A child that dies or says nothing is reported as a failed side.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench/workloads.h"

namespace vdr::bench {

SideResult RunInChild(const std::function<SideResult()>& side);

// A program run in a process of its own and what it cost: wall time from its
// start until it ended, its read and write system calls (the kernel's count,
// read once it has ended, before it is reaped) and its peak resident (wait4)
// and anonymous (sampled every millisecond) memory.
struct ProgramRun {
    int status = -1;  // the exit status; -1 when it did not exit normally
    double seconds = 0;
    std::uint64_t read_calls = 0;
    std::uint64_t write_calls = 0;
    long peak_rss_kib = 0;
    long peak_anon_kib = 0;
    std::string output;  // standard output and error, for the checks
    std::string error;   // it could not be started: why
};
// Runs `argv` (argv[0] a path) in `folder`, the standard input from /dev/null;
// with `output_file`, its standard output goes there instead of into `output`
// (a large output is then never held in memory).
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                      const std::string& output_file = "");

}  // namespace vdr::bench
