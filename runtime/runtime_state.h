// The runtime's own globals: the options and their interpretation, the last error
// code (which doubles as the halt reason), the DOS error number of the last
// failing call, and what start-up remembers for the exit.
//
// Invariants: one instance for the run (`State()`); start-up fills it in its
// fixed order, and `ResetState` brings it back to the state before start-up (for
// tests and for a restart).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/command_line.h"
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

RuntimeState& State();
void ResetState();

}  // namespace vdr::runtime
