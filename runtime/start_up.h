// The runtime's main entry: the start-up steps in their fixed order, the running
// of the main module, and the one place where every way out of the program ends
// (a halt, a fatal runtime error, a start-up failure).
//
// Invariants: the steps run in the order 1-21 below; `ExitCleanup` runs on every
// way out; the exit code is 0 for the normal end and the quit at the stop prompt,
// 255 for fatal errors and start-up failures.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime_error.h"

namespace vdr::runtime {

inline constexpr std::string_view kDosTooOld = "\r\nMust be DOS Version 2.00 or greater\r\n";

// The main module's entry: sets up the global context and calls the main
// procedure. When it returns, the program has ended normally.
using MainModule = std::function<void()>;

// Runs the program: `args` are the Linux arguments after the program name.
// Returns the exit code (the caller returns it from main).
int StartUp(const std::vector<std::string>& args, const MainModule& main_module);

// A colour whose foreground equals its background gets its foreground flipped
// (XOR 7), so text in it stays visible.
std::uint8_t VisibleColour(std::uint8_t attribute);

// The text shown for a fatal error when no halt window is installed.
std::string FallbackErrorText(const RuntimeError& error);

}  // namespace vdr::runtime
