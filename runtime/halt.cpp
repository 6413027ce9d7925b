// Halt and the exit cleanup.
#include "runtime/halt.h"

#include "core/runtime_error.h"
#include "datafile/file_statements.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "runtime/engine_hooks.h"
#include "runtime/runtime_state.h"

namespace vdr::runtime {
namespace {

bool cleanup_armed = false;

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
    cleanup_armed = true;
}

void ExitCleanup() {
    if (!cleanup_armed) return;
    cleanup_armed = false;
    RuntimeState& s = State();
    EngineHooks& h = Hooks();
    if (h.restore_num_lock) h.restore_num_lock();
    // The cursor: first the standard shape, then the one found at start (there is
    // never a parent's parameter block to write a status byte into).
    video::Screen().SetCursorShape(0x0F00);
    if (s.cursor_saved) video::Screen().SetCursorShape(s.saved_cursor_shape);
    if (s.tick_hook_installed && h.remove_tick_hook) h.remove_tick_hook();
    s.tick_hook_installed = false;
    // Ctrl-C is a keystroke of the terminal back end, so no DOS Ctrl-C vector to give back.
    if (s.virtual_memory_ready && h.virtual_memory_cleanup) h.virtual_memory_cleanup();
    s.virtual_memory_ready = false;
    if (s.data_engine_ready && h.data_engine_exit) h.data_engine_exit();
    s.data_engine_ready = false;
    // The data engine's files first (their headers are already on disk: every
    // change is written through), then whatever DOS handle is still open.
    try {
        datafile::CloseAllFiles();
    } catch (const RuntimeError&) {
        // A file that cannot be closed at the end loses nothing: go on closing.
    }
    dos::CloseAllFiles();
    // The file table needs no restoring: the handle limit is the platform's own.
    // DOS break checking was never changed: the terminal delivers Ctrl-Break as a key.
    if (s.stdin_mode_changed) {
        dos::SetDeviceInfo(dos::kStdIn, s.saved_stdin_device_info);
        s.stdin_mode_changed = false;
    }
    if (s.printer_mode_changed) {
        dos::SetDeviceInfo(dos::kStdPrinter, s.saved_printer_device_info);
        s.printer_mode_changed = false;
    }
    dos::SetCriticalErrorHook({});
    s.running = false;
}

}  // namespace vdr::runtime
