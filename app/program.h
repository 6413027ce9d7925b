// The vendor directory as a program: its global table, its procedures registered
// in the procedure table, the vendor file bound to its symbols, and the run
// through the runtime's start-up. The terminal program and the scripted runner
// differ only in the back end they install before calling `RunVendorDirectory`.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vdr::app {

struct Globals;

// Runs the program with `args` (the command line after the program name) in the
// current directory; returns the exit code. A `main` given runs in place of the
// main procedure's body (the tests drive one procedure through it); the program's
// return follows it.
int RunVendorDirectory(const std::vector<std::string>& args,
                       const std::function<void(Globals&)>& main = {});

}  // namespace vdr::app
