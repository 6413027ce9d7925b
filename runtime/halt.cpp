// Halt and the exit cleanup.
#include "runtime/halt.h"

#include "core/runtime_error.h"
#include "datafile/file_statements.h"
#include "platform/dos.h"
#include "platform/terminal_signals.h"
#include "platform/video.h"
#include "runtime/runtime_state.h"
#include "runtime/start_up.h"

namespace vdr::runtime {
namespace {

// Runs one step of the cleanup; a step that fails does not keep the later ones
// from running (the program is ending anyway, and its exit code is already set).
template <typename F>
void Step(F&& step) {
    try {
        step();
    } catch (const RuntimeError&) {
    } catch (const HaltRequest&) {
    }
}

}  // namespace

void Halt(int exit_code) {
    // A restart procedure would be resumed here at the restart point; this program
    // registers none, so every halt ends the run.
    throw HaltRequest{exit_code};
}

void HaltWithReason(int reason, int exit_code) {
    State().error_code = reason;
    Halt(exit_code);
}

void ArmExitCleanup() {
    RuntimeEngine().cleanup_armed = true;
}

void ExitCleanup(Engines& engines) {
    if (!RuntimeEngine().cleanup_armed) return;
    RuntimeEngine().cleanup_armed = false;
    RuntimeState& s = State();
    Step([&] { engines.ShowHaltWindowAtExit(); });
    Step([&] { engines.RestoreKeyboard(); });
    // The cursor: first the standard shape, then the one found at start (there is
    // never a parent's parameter block to write a status byte into).
    video::Screen().SetCursorShape(0x0F00);
    if (s.cursor_saved) video::Screen().SetCursorShape(s.saved_cursor_shape);
    if (s.tick_hook_installed) Step([&] { engines.RemoveTickHook(); });
    s.tick_hook_installed = false;
    // Ctrl-C is a keystroke of the terminal back end, so no DOS Ctrl-C vector to give back.
    if (s.virtual_memory_ready) Step([&] { engines.CloseVirtualMemory(); });
    s.virtual_memory_ready = false;
    // The device modes go back while the standard handles are still known (the
    // printer leaving raw mode also ends its print job).
    if (s.stdin_mode_changed) {
        dos::SetDeviceInfo(dos::kStdIn, s.saved_stdin_device_info);
        s.stdin_mode_changed = false;
    }
    if (s.printer_mode_changed) {
        dos::SetDeviceInfo(dos::kStdPrinter, s.saved_printer_device_info);
        s.printer_mode_changed = false;
    }
    // The data engine's files first (their headers are already on disk: every
    // change is written through), then whatever DOS handle is still open.
    Step([] { datafile::CloseAllFiles(); });
    dos::CloseAllFiles();
    // The file table needs no restoring: the handle limit is the platform's own.
    // DOS break checking was never changed: the terminal delivers Ctrl-Break as a key.
    Step([&] { engines.RemoveCriticalErrorHandler(); });
    // Last, the terminal leaves the program's screen and gets its own modes back.
    platform::tty_restore::RestoreNow();
    s.running = false;
}

}  // namespace vdr::runtime
