// Runs one side of the benchmark in a process of its own.
//
// Each side forks off a child that makes its own records and files, so the two
// sides never share a memory peak, a cache or an open file; the parent reads the
// child's results back through a pipe, and samples the child's peak resident
// and anonymous memory from /proc while it runs (the resident peak also from
// wait4). A child that dies or says nothing is reported as a failed side.
#pragma once

#include <functional>

#include "bench/workloads.h"

namespace vdr::bench {

SideResult RunInChild(const std::function<SideResult()>& side);

}  // namespace vdr::bench
