// Plugs the halt window, the stop prompt and the critical-error window in.
#include "runtime/error_wiring.h"

#include "runtime/critical_error.h"
#include "runtime/engine_hooks.h"
#include "runtime/halt_window.h"
#include "runtime/stop_prompt.h"

namespace vdr::runtime {

void InstallErrorWindows() {
    EngineHooks& h = Hooks();
    h.report_runtime_error = ShowRuntimeError;
    h.halt_window_exit = [] { TheHaltWindow().ShowAtExit(); };
    h.stop_prompt = ShowStopPrompt;
    h.install_critical_error_handler = [] {
        // Every run starts with a blank text area in the colour of that run.
        TheHaltWindow().Reset();
        InstallCriticalErrorHandler();
    };
}

void RemoveErrorWindows() {
    EngineHooks& h = Hooks();
    h.report_runtime_error = nullptr;
    h.halt_window_exit = nullptr;
    h.stop_prompt = nullptr;
    h.install_critical_error_handler = nullptr;
}

}  // namespace vdr::runtime
