// The interpreted command-line options: what each of the letters V B E L S M C F
// switches in the runtime, with the defaults that hold when a letter is not given.
//
// Invariants: the blank time is 0 (blanking off) or 1092..65520 clock ticks; the
// values come only from the option texts, the "NOLOCKS" variable and the host
// (a multitasking host turns blanking, beeps and Num Lock handling off unless an
// explicit Y keeps the beep or Num Lock switch on).
#pragma once

#include <cstdint>

#include "runtime/command_line.h"

namespace vdr::runtime {

inline constexpr std::uint16_t kTicksPerMinute = 1092;
inline constexpr std::uint16_t kDefaultBlankTicks = 10 * kTicksPerMinute;
inline constexpr std::uint16_t kMaxBlankTicks = 65520;

struct RuntimeSettings {
    std::uint16_t blank_ticks = kDefaultBlankTicks;  // 0: no screen blanking
    bool beep = true;
    bool enhanced_keyboard = false;  // BIOS keyboard functions 10h-12h
    bool num_lock = true;            // switch Num Lock for numeric fields
    bool paged_errors = true;        // pause error text after eight lines
    bool math_errors = false;        // floating-point exceptions are error 26
    bool continue_without_prompt = false;
    bool fast_video = false;  // no waiting for the display retrace
};

// `nolocks` tells whether the environment variable "NOLOCKS" exists; `host` whether
// a multitasking host was detected.
RuntimeSettings InterpretOptions(const CommandOptions& options, bool nolocks, bool host);

// The blank time of a V value: minutes read as a decimal number (no number reads
// as 0); 0 off, 1-60 minutes x 1092 ticks, anything else 65520 ticks.
std::uint16_t BlankTicksOf(const std::string& value);

}  // namespace vdr::runtime
