// The runtime's state, in one object per run (platform/engine_state.h): the
// options and their interpretation, the last error code (which doubles as the halt
// reason), what start-up remembers for the exit (`RuntimeState`, reached through
// `State()`), and beside it the operand context and the contexts saved, the
// procedure table and the call frames, the file and key bindings, the memory
// tables, the halt window's kept text and the output held for after the exit.
//
// Invariants:
// - `State()` is filled by the start-up in its fixed order; `ResetState` brings it
//   back to the state before start-up, and the start-up calls it first.
// - What the program gives the runtime before the start-up (the procedures, the
//   file and key bindings) is kept by that reset; the start-up empties the call
//   stack, the saved contexts and the memory tables at step 18.
// - `context` is the one operand context of the run (runtime/context.h); each
//   saved context and call frame was pushed by a statement still in progress.
// - `cleanup_armed` is set from start-up step 3 until the exit cleanup has run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "core/eval_stack.h"
#include "core/operand.h"
#include "datafile/file_statements.h"
#include "platform/engine_state.h"
#include "runtime/command_line.h"
#include "runtime/dump.h"
#include "runtime/halt_window.h"
#include "runtime/memory_table.h"
#include "runtime/procedures.h"
#include "runtime/settings.h"

namespace vdr::runtime {

struct RuntimeState {
    CommandOptions options;
    RuntimeSettings settings;

    // The last error code of a file or report statement (0 none); when the program
    // ends it holds the halt reason (69-72).
    int error_code = 0;
    // The DOS error number of the last failing DOS call, 0 for none.
    int dos_error = 0;

    // DOS version as major x 256 + minor, and the current drive letter.
    int dos_version = 0;
    char current_drive = 'C';

    // The runtime's message colour (bright white on red unless made visible).
    std::uint8_t message_colour = 0x4F;

    // Remembered at start for the exit.
    std::uint16_t saved_cursor_shape = 0x0607;
    bool cursor_saved = false;
    std::uint16_t saved_stdin_device_info = 0;
    bool stdin_mode_changed = false;
    std::uint16_t saved_printer_device_info = 0;
    bool printer_mode_changed = false;

    // What start-up installed, so that the exit undoes exactly that.
    bool tick_hook_installed = false;
    bool virtual_memory_ready = false;

    // Seed of the random generator, taken from the time of day.
    std::uint32_t random_seed = 0;

    std::string dump_file_name = "VORTAIN.DMP";

    // Set once the start-up has run its steps and the program is running.
    bool running = false;
    // Set while a fatal error is being reported.
    bool in_error_mode = false;
};

// A context a statement saved to work in another procedure's (runtime/context.h).
struct SavedContext {
    SymbolSpace* local;
    SymbolSpace* global;
};

struct Runtime {
    RuntimeState state;

    OperandContext context;
    // Entries of 8 bytes in the stored layout: two saved references.
    GrowableStack<SavedContext> saved_contexts{10, kErrEmptyContextStack, 8};

    ProcedureTable procedures;
    // Frames of 24 bytes in the stored layout (four references, two words, four
    // bytes).
    GrowableStack<CallFrame> frames{10, kErrEmptyContextStack, 24};
    const ProcedureHeader* current_procedure = nullptr;

    // Bindings are by symbol number as the procedures pass it (bit 15 for global).
    std::map<std::uint16_t, datafile::DataFile*> files;
    std::map<std::uint16_t, datafile::KeyRef> keys;
    // The list of each table symbol, by its symbol space and entry offset.
    std::map<std::pair<const SymbolSpace*, std::uint16_t>, MemoryTable> tables;

    HaltWindow halt_window;
    MachineFacts machine;
    // What the start-up writes to standard output, held until the exit has given
    // the terminal back.
    std::string held_output;
    bool cleanup_armed = false;
};

RuntimeState& State();
void ResetState();

// The runtime's state installed now.
inline Runtime& RuntimeEngine() {
    return platform::Installed<Runtime>();
}

}  // namespace vdr::runtime
