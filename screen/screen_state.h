// The screen engine's state: everything the engine remembers between calls, in
// one object per run (platform/engine_state.h). The engine's files reach their
// part through `ScreenEngine()`; nothing of the screen engine lives anywhere else.
//
// Invariants:
// - windows: every window on the stack has its saved area in `areas` until it is
//   closed or discarded; screen serial numbers grow and are never given twice
//   while the state lives (window_stack.h).
// - video: the translation table starts as the identity; the override and the
//   black-and-white rule apply only as display.h says.
// - field position: once set, it lies on the display (field_position.h).
// - editing: the changed flag is cleared when a field starts and set only by a
//   key that changed the field (edit_state.h).
// - blanking: the remembered shape and border are valid exactly while the display
//   is off; the idle count never passes the time-out (idle_blanking.h).
// - key wait: the last key is 0 only before a key was read or after a clear; a
//   free alert slot has a low key of 0 (key_wait.h).
// - help: the loaded index belongs to the help file of `help.generation`; a new
//   file name or a reset makes the generation move on, so it is loaded again.
// - Num Lock: levels[0 .. min(depth, kNumLockLevels) - 1] hold what the
//   outstanding pushes remembered, oldest first (num_lock.h).
// `Reset` brings everything back to a fresh run's start except the saved-area
// store and the beep's wait, which the run sets up before it (start-up steps 14
// and the test's fixture).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine_state.h"
#include "screen/display.h"
#include "screen/field_position.h"
#include "screen/help_file.h"
#include "screen/help_viewer.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"
#include "screen/message_box.h"
#include "screen/num_lock.h"
#include "screen/window_saved_areas.h"
#include "screen/window_stack.h"

namespace vdr::screen {

// Where a text field's cursor stood when the data-changed key ended it.
struct TextPlace {
    int row = 0;  // the field's place on the display
    int column = 0;
    int cursor = 0;  // the cell of the text
    int top = 0;     // the first line shown
};

// The field editors' program-wide settings.
struct EditState {
    bool insert = false;   // the insert mode (Ins toggles it)
    bool changed = false;  // the user changed the field being edited
    // Kept by a text field the data-changed key ended, for the same field
    // entered again next (the page shown anew keeps the reader's place).
    std::optional<TextPlace> text_place;
};

// What the accept loop and the menus leave for the statements after them.
struct AcceptState {
    int choice_number = 0;
    int completed_field = 0;
};

struct IdleBlanking {
    std::uint16_t time_out = 0;  // clock ticks; 0 = never
    std::uint32_t idle = 0;      // ticks since the last key
    bool raw = true;             // the console is in raw mode
    std::uint16_t saved_shape = 0;
    int saved_border = 0;
};

struct KeyWaitState {
    std::array<AlertRange, kAlertRangeSlots> ranges{};
    bool alert_flag = false;
    KeyCode last_key = kNoKey;
    bool normal_mode = true;
};

inline constexpr std::size_t kHelpTopicSize = 8;

struct HelpSettings {
    std::string file_name;
    std::string default_topic = std::string(kHelpTopicSize, ' ');
    unsigned generation = 0;
    std::uint8_t message_colour = 0x4F;
};

// The help file's index, loaded on the first request.
struct HelpIndex {
    bool loaded = false;
    unsigned generation = 0;
    help::Format format = help::Format::kA;
    std::vector<help::IndexEntry> entries;
};

struct NumLockStack {
    std::array<bool, kNumLockLevels> levels{};
    int depth = 0;
    bool handling = true;
};

struct ScreenState {
    ScreenState();
    ~ScreenState();
    ScreenState(const ScreenState&) = delete;
    ScreenState& operator=(const ScreenState&) = delete;

    // Back to the start of a run (see above); open screens are discarded and a
    // blanked display is switched on first.
    void Reset();

    VideoState video;
    // How a beep's wait is spent (SetBeepWaiter).
    std::function<void(int ticks)> beep_waiter;

    std::unique_ptr<SavedAreaStore> areas;
    WindowStack windows;
    ScreenId last_screen_id = 0;

    FieldPosition field_position;
    EditState editing;
    AcceptState accept;
    IdleBlanking blanking;
    KeyWaitState key_wait;
    HelpSettings help;
    HelpIndex help_index;
    std::size_t help_history_bytes = kHelpHistoryBytes;
    MessageBoxStyle message_box;
    NumLockStack num_lock;
};

// The screen engine's state installed now.
inline ScreenState& ScreenEngine() {
    return platform::Installed<ScreenState>();
}

}  // namespace vdr::screen
