// The vendor directory as a program: its global table, its procedures registered
// in the procedure table, the vendor file bound to its symbols, and the run
// through the runtime's start-up. The terminal program and the scripted runner
// differ only in the back end they install before calling `RunVendorDirectory`.
#pragma once

#include <string>
#include <vector>

namespace vdr::app {

// Runs the program with `args` (the command line after the program name) in the
// current directory; returns the exit code.
int RunVendorDirectory(const std::vector<std::string>& args);

}  // namespace vdr::app
