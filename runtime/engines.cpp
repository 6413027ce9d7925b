// The wiring of the engines into the runtime's hooks.
#include "runtime/engines.h"

#include <memory>

#include "core/virtual_memory.h"
#include "runtime/engine_hooks.h"
#include "runtime/error_wiring.h"
#include "runtime/screen_engine.h"
#include "screen/window_saved_areas.h"
#include "screen/window_saved_areas_vm.h"

namespace vdr::runtime {

void InstallEngines() {
    InstallScreenEngine();
    // The halt window, the stop prompt and the critical-error window.
    InstallErrorWindows();
    EngineHooks& h = Hooks();
    h.register_virtual_memory_error = [] {
        RegisterVirtualMemoryErrorRoutine(RaiseVirtualMemoryError);
    };
    // The memory areas come from VORVM0-VORVM4; the windows keep what lies beneath
    // them there from then on.
    h.virtual_memory_init = [] {
        InitialiseMemoryAreas();
        screen::SetAreaStore(std::make_unique<screen::VirtualMemoryAreaStore>());
    };
    h.virtual_memory_cleanup = [] {
        screen::SetAreaStore(nullptr);
        ShutdownMemoryAreas();
    };
}

}  // namespace vdr::runtime
