// The places where the engines that sit beside or above the start-up plug their
// own steps in: display set-up, virtual memory, the data engine's tables and its
// exit, the halt window and the stop prompt, the closing of a returning
// procedure's screens, the Num Lock restore and the help file default.
//
// Invariants: an empty hook means "nothing to do here" (the engine is not
// installed); the start-up and the statements call each hook at the one point of
// their order where its step stands, never elsewhere.
#pragma once

#include <functional>
#include <string_view>

#include "core/runtime_error.h"

namespace vdr::runtime {

struct EngineHooks {
    // Start-up step 1: the virtual-memory error routine (reports error 68).
    std::function<void()> register_virtual_memory_error;
    // Step 5: video set-up (reads VORVID, detects a multitasking host). Returns
    // whether a multitasking host was found.
    std::function<bool()> video_setup;
    // Step 12: the clock-tick hook that counts idle ticks for screen blanking
    // (installed only when the blank time is not 0) and its removal at exit.
    std::function<void()> install_tick_hook;
    std::function<void()> remove_tick_hook;
    // Step 14: the five virtual-memory areas; at exit their swap files go.
    std::function<void()> virtual_memory_init;
    std::function<void()> virtual_memory_cleanup;
    // Step 15: the critical-error window (the DOS layer's critical-error hook).
    std::function<void()> install_critical_error_handler;
    // Step 18: the help file name and the other screen-engine state.
    std::function<void()> screen_state_init;
    // A fatal error: show the halt window and append the dump. Without it the
    // report text goes to standard error.
    std::function<void(const RuntimeError&)> report_runtime_error;
    // The stop prompt with its text: returns true to continue, false to quit.
    // Without it the program continues.
    std::function<bool(std::string_view)> stop_prompt;
    // Exit, first of all: the halt window's last showing of its kept text (while
    // the display is still the program's).
    std::function<void()> halt_window_exit;
    // Exit: restore Num Lock if the runtime changed it.
    std::function<void()> restore_num_lock;
};

EngineHooks& Hooks();

}  // namespace vdr::runtime
