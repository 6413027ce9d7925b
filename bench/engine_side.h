// The engine's side of the benchmark: the vendor file through the file
// statements the program itself runs (OPEN, CREATE, ADD, SET, NEXT, GET, PUT,
// DELETE, BUILD), with the application's declaration, seven keys and the memo.
#pragma once

#include "bench/workloads.h"

namespace vdr::bench {

// Runs `plan` in the current process (the caller gives it a process of its own)
// in `plan.folder`, which must exist and be empty.
SideResult RunEngineSide(const Plan& plan);

}  // namespace vdr::bench
