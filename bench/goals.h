// The goals the benchmark is run against, judged from its runs.
//
// Each goal says what it asks, what this set of runs measured for it and whether
// that meets it. A goal the runs cannot judge (the growth needs runs at sizes a
// hundred times apart, the import needs the import run) says so instead of
// passing. Nothing here fails the program: the goals are read, never asserted.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_report.h"

namespace vdr::bench {

struct Goal {
    enum class State { kMet, kMissed, kNotMeasured };
    std::string name;      // what it asks
    std::string measured;  // the worst figure of the runs, or why there is none
    State state = State::kNotMeasured;
};

std::vector<Goal> CheckGoals(const std::vector<Run>& runs);

void PrintGoals(std::ostream& out, const std::vector<Goal>& goals);
// "met", "missed" or "not measured".
const char* StateName(Goal::State state);

}  // namespace vdr::bench
