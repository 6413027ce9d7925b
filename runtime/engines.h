// Every engine's place in the runtime, installed at once: the program calls
// `InstallEngines` before `StartUp`, and the start-up and the statements then
// reach the screen engine, virtual memory and the data file engine through the
// runtime's hooks.
#pragma once

namespace vdr::runtime {

void InstallEngines();

}  // namespace vdr::runtime
