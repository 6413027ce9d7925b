// Break check and stop prompt.
#include "runtime/stop_prompt.h"

#include "platform/keyboard.h"
#include "platform/video.h"
#include "runtime/engine_hooks.h"
#include "runtime/halt.h"
#include "runtime/runtime_state.h"

namespace vdr::runtime {

void BreakCheck() {
    kbd::Keyboard& keys = kbd::Keys();
    if (!keys.BreakFlag()) return;
    keys.SetBreakFlag(false);
    // The idle blanking may have switched the display off.
    video::Screen().SetDisplayOn(true);
    StopPrompt("Ctrl-Break");
}

void StopPrompt(std::string_view text) {
    if (State().settings.continue_without_prompt) return;
    const auto& prompt = Hooks().stop_prompt;
    if (!prompt) return;
    if (!prompt(text)) Halt(kExitNormal);
}

std::string StopText(const std::optional<std::string>& message) {
    if (!message) return "NO REASON GIVEN";
    if (message->size() < 252) return "'" + *message + "'";
    return *message;
}

}  // namespace vdr::runtime
