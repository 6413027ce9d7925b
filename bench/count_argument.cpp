// Counts on the benchmarks' command lines.
#include "bench/count_argument.h"

#include <cstdlib>

namespace vdr::bench {

bool ParseCount(const char* text, std::uint64_t* out) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || text[0] == '-' || v > 4000000000ull) return false;
    *out = v;
    return true;
}

}  // namespace vdr::bench
