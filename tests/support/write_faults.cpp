// The sweeps' table of write faults (see write_faults.h).
#include "support/write_faults.h"

#include <cerrno>
#include <cstdint>

#include "platform/dos.h"
#include "platform/fault_injection.h"

namespace vdr::testing {

namespace faults = dos::faults;

// EIO comes back as the general failure of the critical-error table: DOS error 12.
const WriteFault kWriteFaults[4] = {
    {"EIO", [](int k) { faults::FailNth(faults::Op::kWrite, "", k, EIO); }, 12, false},
    {"ENOSPC", [](int k) { faults::FailNth(faults::Op::kWrite, "", k, ENOSPC); },
     dos::kAccessDenied, false},
    {"EFBIG", [](int k) { faults::FailNth(faults::Op::kWrite, "", k, EFBIG); }, dos::kAccessDenied,
     false},
    {"a short write", [](int k) { faults::DiskFullAfter(static_cast<std::uint64_t>(k) * 13); },
     dos::kAccessDenied, true},
};

}  // namespace vdr::testing
