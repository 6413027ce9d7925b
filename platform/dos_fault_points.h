// The places where the file services consult the armed faults.
//
// Only the file services call these; tests arm the faults through
// fault_injection.h. With nothing armed every call is a quick no-op.
#pragma once

#include <cstddef>
#include <string>

#include "platform/fault_injection.h"

namespace vdr::dos::faults::detail {

// Counts one `op` on the file known as `dos_path` (as given) and `host_path`,
// runs an action armed for this call, and returns the errno an armed failure
// asks for (0 when the call is to go ahead).
int Before(Op op, const std::string& dos_path, const std::string& host_path);

// How many of `count` bytes still fit on the "disk" (all of them when no disk
// full is armed); the caller reports what it then really wrote with Wrote.
std::size_t Room(std::size_t count);
void Wrote(std::size_t bytes);

}  // namespace vdr::dos::faults::detail
