// Plugs the halt window, the stop prompt and the critical-error window in.
#include "runtime/error_wiring.h"

#include "runtime/critical_error.h"
#include "runtime/engine_hooks.h"
#include "runtime/halt_window.h"
#include "runtime/stop_prompt.h"
#include "screen/display.h"

namespace vdr::runtime {

void InstallErrorWindows() {
    EngineHooks& h = Hooks();
    h.report_runtime_error = ShowRuntimeError;
    h.halt_window_exit = [] {
        // The first step of the exit cleanup: from here on a critical error
        // cannot halt any more.
        NoteProgramEnding();
        TheHaltWindow().ShowAtExit();
        // The shell's prompt comes back on the last row.
        screen::SetCursor(25, 1);
    };
    h.stop_prompt = ShowStopPrompt;
    h.install_critical_error_handler = [] {
        // Start-up step 15. The halt window's text area belongs to the run: it
        // starts blank here, in the message colour the run derived at step 7.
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
