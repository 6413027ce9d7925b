// The screen engine's place in the runtime: its steps of the start-up (video
// set-up, the idle blanking's tick hook, the screen state with the settings the
// options chose), the closing of a returning procedure's screens, and the Num
// Lock restore at exit, all installed into the runtime's hooks.
#pragma once

namespace vdr::runtime {

// Fills the screen engine's hooks of `Hooks()`; the program calls it once before
// `StartUp`.
void InstallScreenEngine();

}  // namespace vdr::runtime
