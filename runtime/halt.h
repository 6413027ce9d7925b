// How the program ends: `Halt` with an exit code (the halt reason already in the
// error code), the unwinding of that request to the start-up, and `ExitCleanup`,
// which runs once on every way out.
//
// Invariants: `Halt` never returns; it throws a `HaltRequest`, which only the
// start-up catches (it is no std::exception, so no handler for ordinary errors
// swallows it). `ExitCleanup` runs at most once per start-up and leaves the
// terminal, the cursor and the files as they were before the run.
#pragma once

namespace vdr::runtime {

class Engines;

// The exit codes.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 255;

struct HaltRequest {
    int exit_code;
};

// Ends the program with `exit_code`.
[[noreturn]] void Halt(int exit_code);

// Sets the halt reason (the error code) and halts.
[[noreturn]] void HaltWithReason(int reason, int exit_code);

// Restores what start-up changed: Num Lock, the cursor, the clock-tick hook, the
// swap files, every DOS handle from 5 up, standard input's device mode and the
// critical-error handler; the steps that belong to the engines go through `engines`
// (start_up.h). Safe to call more than once: later calls do nothing.
void ExitCleanup(Engines& engines);

// Arms `ExitCleanup` for a new run (start-up step 3).
void ArmExitCleanup();

}  // namespace vdr::runtime
