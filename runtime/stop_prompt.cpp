// Break check and stop prompt.
#include "runtime/stop_prompt.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "runtime/halt.h"
#include "runtime/halt_window.h"
#include "runtime/runtime_state.h"
#include "screen/display.h"
#include "screen/idle_blanking.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"
#include "screen/message_box.h"

namespace vdr::runtime {
namespace {

constexpr std::size_t kShownLength = 46;
constexpr int kTop = 10, kLeft = 16, kHeight = 7, kWidth = 50;
constexpr int kTextRow = 13, kPromptRow = 15, kTextLeft = 18;
constexpr std::string_view kPrompt = "Press Esc to quit program, Enter to continue";

// Leaves normal program mode and, if need be, the graphics mode for as long as
// the prompt shows; both come back when it goes (on every way out).
class PromptState {
  public:
    PromptState() : normal_mode_(screen::NormalProgramMode()), mode_(video::Screen().Mode()) {
        if (mode_ != video::kModeBlackWhite && mode_ != video::kModeColour &&
            mode_ != video::kModeMono) {
            video::Screen().SetMode(video::kModeColour);
        }
        screen::SetNormalProgramMode(false);
    }
    ~PromptState() {
        screen::SetNormalProgramMode(normal_mode_);
        if (video::Screen().Mode() != mode_) video::Screen().SetMode(mode_);
    }
    PromptState(const PromptState&) = delete;
    PromptState& operator=(const PromptState&) = delete;

  private:
    bool normal_mode_;
    int mode_;
};

// Switches the display on through the idle blanking, so that it restores the
// cursor and border and does not take the next key for the one that wakes it.
void DisplayOn() {
    screen::WakeUp();
    video::Screen().SetDisplayOn(true);
}

// The prompt's own break routine: a Ctrl-Break while it waits ends the program.
void BreakWhilePrompting() {
    kbd::Keyboard& keys = kbd::Keys();
    if (!keys.BreakFlag()) return;
    keys.SetBreakFlag(false);
    DisplayOn();
    HaltWithReason(kHaltControlBreak, kExitNormal);
}

// The next key for the prompt, watching for Ctrl-Break while none waits.
screen::KeyCode NextKey() {
    if (!WaitForKeyOrBreak()) BreakWhilePrompting();
    const screen::KeyCode key = screen::ReadKey();
    // A Ctrl-Break can come while the key that wakes a blanked screen is read.
    BreakWhilePrompting();
    return key;
}

bool IsTrailingJunk(char c) {
    return c == ' ' || c == '\b' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

void BreakCheck() {
    // The statement layer's jumps and loops are where a procedure works without
    // waiting for a key: what it has drawn reaches the terminal from here too.
    platform::PresentWhileWorking();
    kbd::Keyboard& keys = kbd::Keys();
    if (!keys.BreakFlag()) return;
    keys.SetBreakFlag(false);
    // The idle blanking may have switched the display off.
    DisplayOn();
    StopPrompt("Ctrl-Break");
}

void StopPrompt(std::string_view text) {
    if (State().settings.continue_without_prompt) return;
    if (!ShowStopPrompt(text)) Halt(kExitNormal);
}

bool StopPromptAsks() {
    return !State().settings.continue_without_prompt;
}

std::string StopText(const std::optional<std::string>& message) {
    if (!message) return "NO REASON GIVEN";
    if (message->size() < 252) return "'" + *message + "'";
    return *message;
}

std::string StopPromptLine(std::string_view text) {
    text = text.substr(0, std::min(text.size(), kShownLength));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && IsTrailingJunk(text.back())) text.remove_suffix(1);
    return std::string(text);
}

void StopPromptOnBreak::OnQuitRequest() {
    Halt(kExitNormal);
}

bool ShowStopPrompt(std::string_view text) {
    if (State().settings.continue_without_prompt) return true;
    kbd::Keys().SetBreakFlag(false);
    PromptState state;
    const std::string line = StopPromptLine(text);
    const std::string title = "Program Stop  " + std::string(kVersionText);
    screen::MessageBox box(kTop, kLeft, kHeight, kWidth, State().message_colour, title);
    const int length = static_cast<int>(line.size());
    box.Write(kTextRow, kTextLeft + (static_cast<int>(kShownLength) - length + 1) / 2, line);
    box.Write(
        kPromptRow,
        kTextLeft + (static_cast<int>(kShownLength) - static_cast<int>(kPrompt.size()) + 1) / 2,
        kPrompt);
    for (;;) {
        const screen::KeyCode key = NextKey();
        if (key == screen::kKeyEsc || key == screen::kKeyCtrlEsc || key == screen::CtrlKey('Q')) {
            box.Close();
            return false;
        }
        if (key == screen::kKeyEnter || key == screen::kKeyCtrlEnter) {
            box.Close();
            return true;
        }
        screen::SoundBeep();
    }
}

}  // namespace vdr::runtime
