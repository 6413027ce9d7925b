// Starts a program as a process of its own (posix_spawn: never a fork of the
// harness, whose threads' locks a copy would inherit).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vdr::crash {

// Starts `program` with `args`; its standard output and error go to `out` when
// given (else the harness's own), its standard input comes from `in` when
// given. The process id, or -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& out = "", const std::string& in = "");

}  // namespace vdr::crash
