// Interpretation of the option values.
#include "runtime/settings.h"

#include <cstdint>

namespace vdr::runtime {
namespace {

// The first character, upper-cased; 0 for an empty value.
char First(const std::string& value) {
    if (value.empty()) return 0;
    const char c = value[0];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::uint16_t BlankTicksOf(const std::string& value) {
    // Read like atoi: leading blanks, a sign, digits up to the first non-digit.
    std::size_t i = 0;
    while (i < value.size() && value[i] == ' ') ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    std::int64_t minutes = 0;
    bool huge = false;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        minutes = minutes * 10 + (value[i] - '0');
        if (minutes > 0xFFFF) huge = true;
    }
    if (!huge && minutes == 0) return 0;
    // A negative count of minutes is no sensible blank time; like a number too big
    // for 16 bits it gives the longest one.
    if (huge || negative || minutes > 60) return kMaxBlankTicks;
    return static_cast<std::uint16_t>(minutes * kTicksPerMinute);
}

RuntimeSettings InterpretOptions(const CommandOptions& options, bool nolocks, bool host) {
    RuntimeSettings s;
    const std::string& v = options.Value(kOptionV);
    if (!v.empty()) s.blank_ticks = BlankTicksOf(v);

    const char b = First(options.Value(kOptionB));
    if (b == ' ' || b == 'N') s.beep = false;
    if (b == 'Y') s.beep = true;

    const char e = First(options.Value(kOptionE));
    // Any other value asks the host's parameter block, and there is none here.
    s.enhanced_keyboard = (e == ' ' || e == 'Y');

    if (nolocks) s.num_lock = false;
    const char l = First(options.Value(kOptionL));
    if (l == ' ' || l == 'N') s.num_lock = false;
    if (l == 'Y') s.num_lock = true;

    const char sp = First(options.Value(kOptionS));
    s.paged_errors = !(sp == ' ' || sp == 'N');

    const char m = First(options.Value(kOptionM));
    s.math_errors = (m == ' ' || m == 'Y');

    const char c = First(options.Value(kOptionC));
    s.continue_without_prompt = (c == ' ' || c == 'Y');

    const char f = First(options.Value(kOptionF));
    s.fast_video = (f == ' ' || f == 'Y');

    if (host) {
        s.blank_ticks = 0;
        if (b != 'Y') s.beep = false;
        if (l != 'Y') s.num_lock = false;
    }
    return s;
}

}  // namespace vdr::runtime
