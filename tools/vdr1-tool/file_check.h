// The integrity walk of a whole file set: the data file, every key file and the
// memo file, each inconsistency one line of text.
//
// The data file is read record by record: its header against the declaration and
// against what the records show (counts, live bounds, the deleted chain), its
// descriptors against the program's. Each key file is walked as a tree
// (`CheckKeyFile`) and then along its leaf chain, and the entries found there are
// held against the entries the live records produce. The memo chains of the live
// records and the free list are walked last (`CheckMemoChains`).
//
// Invariants: every file is opened read-only and shared, nothing is ever written,
// and every walk is bounded by the counts it has read (a loop in a chain or a
// link out of range is a finding, never a hang or a halt). Findings that repeat
// record by record are shown a few at a time and then counted, so a badly
// damaged file gives a readable report.
#pragma once

#include <string>
#include <vector>

#include "datafile/declaration.h"

namespace vdr::tool {

struct CheckResult {
    // Each "FILE: what is wrong", FILE being the file's name without its path.
    std::vector<std::string> problems;
    // What was looked at, for the summary: "VDR1.DAT: 2940 live records ...".
    std::vector<std::string> notes;
    // How many of the problems are in key files (which a rebuild mends).
    std::size_t key_problems = 0;
    // The data file could not be opened at all (missing, no access): nothing
    // else was checked.
    bool unusable = false;
};

// Checks the file set of `decl` (its data file name is taken as the engine takes
// it, relative to the current directory).
CheckResult CheckFileSet(const datafile::FileDeclaration& decl);

}  // namespace vdr::tool
