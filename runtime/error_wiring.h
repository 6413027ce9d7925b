// The one place where the runtime's error windows are plugged into the start-up's
// hooks: the fatal error report, the halt window's last showing at the exit, the
// stop prompt and the critical-error handler.
//
// Invariants: installing twice is the same as installing once; removing leaves
// the hooks empty, so the start-up falls back to standard error and a stop
// prompt lets the program continue.
#pragma once

namespace vdr::runtime {

void InstallErrorWindows();
void RemoveErrorWindows();

}  // namespace vdr::runtime
