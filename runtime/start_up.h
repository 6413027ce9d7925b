// The runtime's main entry: the start-up steps in their fixed order, the running
// of the main module, and the one place where every way out of the program ends
// (a halt, a fatal runtime error, a start-up failure).
//
// The steps that belong to the engines beside the runtime (the display, virtual
// memory, the halt window and the critical-error window) are the virtual
// functions of `Engines`; their bodies, in start_up.cpp beside the steps, call the
// engines themselves. A test that watches or replaces a step passes an `Engines`
// of its own.
//
// Invariants: the steps run in the order 1-21 below; `ExitCleanup` runs on every
// way out; the exit code is 0 for the normal end and the quit at the stop prompt,
// 255 for fatal errors and start-up failures.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime_error.h"
#include "runtime/critical_error.h"
#include "runtime/settings.h"
#include "runtime/stop_prompt.h"

namespace vdr::runtime {

inline constexpr std::string_view kDosTooOld = "\r\nMust be DOS Version 2.00 or greater\r\n";

// The main module's entry: sets up the global context and calls the main
// procedure. When it returns, the program has ended normally.
using MainModule = std::function<void()>;

// The engines' steps of the start-up and of the exit, each named for the step it
// stands at. The base class is the real engines.
class Engines {
  public:
    virtual ~Engines() = default;

    // Step 1: virtual memory's failures become runtime error 68.
    virtual void RegisterVirtualMemoryError();
    // Step 5: the display (VORVID); returns whether a multitasking host was found.
    virtual bool SetUpVideo();
    // Step 12: the clock-tick hook that counts idle ticks for the screen blanking,
    // and its removal (step 18 when the options turn blanking off, and the exit).
    virtual void InstallTickHook(int blank_ticks);
    virtual void RemoveTickHook();
    // Step 14: the five virtual-memory areas, whose swap files the exit removes.
    virtual void OpenVirtualMemory();
    virtual void CloseVirtualMemory();
    // Step 15: the critical-error window as the DOS layer's critical-error
    // handler, until the exit cleanup has closed the files.
    virtual void InstallCriticalErrorHandler();
    virtual void RemoveCriticalErrorHandler();
    // Step 18: the screen engine's state, with the settings the options chose,
    // and the stop prompt for a Ctrl-Break while it waits for a key (for as long
    // as these engines live).
    virtual void ResetScreenEngine(const RuntimeSettings& settings);
    // A fatal error: the halt window and the dump.
    virtual void ReportRuntimeError(const RuntimeError& error);
    // The exit, first of all: the halt window's last showing of its kept text,
    // while the display is still the program's.
    virtual void ShowHaltWindowAtExit();
    // The exit: Num Lock and the keyboard as they were before the run.
    virtual void RestoreKeyboard();

  private:
    std::optional<CriticalErrorWindow> critical_error_window_;
    std::optional<StopPromptOnBreak> stop_prompt_on_break_;
};

// Runs the program: `args` are the Linux arguments after the program name.
// Returns the exit code (the caller returns it from main).
int StartUp(const std::vector<std::string>& args, const MainModule& main_module);
int StartUp(const std::vector<std::string>& args, const MainModule& main_module, Engines& engines);

// A colour whose foreground equals its background gets its foreground flipped
// (XOR 7), so text in it stays visible.
std::uint8_t VisibleColour(std::uint8_t attribute);

}  // namespace vdr::runtime
