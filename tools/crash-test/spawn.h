// Starts a program as a process of its own (posix_spawn: never a fork of the
// harness, whose threads' locks a copy would inherit).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vdr::crash {

// Starts `program` with `args`; its standard output goes to `out` when given
// (else the harness's own), its standard error to `err` (else where its output
// goes). The process id, or -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& out = "", const std::string& err = "");

}  // namespace vdr::crash
