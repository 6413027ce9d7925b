// A count given on a benchmark's command line: whole decimal digits, nothing
// after them, no sign, at most four thousand million.
#pragma once

#include <cstdint>

namespace vdr::bench {

// Whether `text` is such a count; its value in `*out` when it is.
bool ParseCount(const char* text, std::uint64_t* out);

}  // namespace vdr::bench
