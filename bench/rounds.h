// Each side's results over several rounds, combined into one.
//
// The benchmark runs the two sides in alternation (engine, SQLite, engine,
// SQLite, ...), so that a change of the machine's load falls on both rather
// than on whichever side ran while it lasted. A workload's time is then the
// median of its rounds, with the fastest and the slowest round beside it: the
// spread says how far one figure can be trusted.
#pragma once

#include <vector>

#include "bench/workloads.h"

namespace vdr::bench {

// The rounds of one side, combined: per workload the median round's result with
// the fastest and slowest times of all rounds that ran it; the peak memory is the
// highest of any round, the sizes the first round's. A round that failed gives
// its failure to the whole side (the others' workloads are still combined).
SideResult CombineRounds(const std::vector<SideResult>& rounds);

}  // namespace vdr::bench
