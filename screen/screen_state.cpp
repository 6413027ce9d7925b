// The screen engine's state: a fresh one, and the reset of a run's start.
#include "screen/screen_state.h"

#include <chrono>
#include <thread>

#include "screen/idle_blanking.h"

namespace vdr::screen {

ScreenState::ScreenState()
    : beep_waiter(
          [](int ticks) { std::this_thread::sleep_for(std::chrono::milliseconds(55) * ticks); }),
      areas(std::make_unique<MemoryAreaStore>()) {}

ScreenState::~ScreenState() = default;

void ScreenState::Reset() {
    platform::StateScope<ScreenState> here(*this);
    CloseAllScreens();
    if (Blanked()) WakeUp();
    video = VideoState{};
    field_position = FieldPosition{};
    editing = EditState{};
    accept = AcceptState{};
    blanking = IdleBlanking{};
    key_wait = KeyWaitState{};
    const unsigned help_generation = help.generation + 1;
    help = HelpSettings{};
    help.generation = help_generation;
    help_index = HelpIndex{};
    help_history_bytes = kHelpHistoryBytes;
    message_box = MessageBoxStyle{};
    num_lock = NumLockStack{};
}

}  // namespace vdr::screen
