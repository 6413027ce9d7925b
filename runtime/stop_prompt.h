// The break check and the stop prompt: Ctrl-Break noticed at a conditional jump
// or in the key wait, a stop statement's text, and the "Program Stop" window
// through which the user ends the program or lets it continue.
//
// Invariants: the Ctrl-Break flag is cleared exactly when it is acted on; option
// C lets the program continue without showing anything; Esc, Ctrl+Esc or Ctrl+Q
// at the prompt end the program with exit code 0 and the halt reason unchanged;
// a Ctrl-Break while the prompt shows ends it with exit code 0 and reason 70;
// when the program continues, the screen, normal program mode and the video mode
// are as they were before the prompt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "screen/key_wait.h"

namespace vdr::runtime {

// If the Ctrl-Break flag is set: clear it, switch the display on and show the
// stop prompt with "Ctrl-Break".
void BreakCheck();

// The stop prompt for a Ctrl-Break while the screen engine waits for a key, for
// as long as this object lives (the start-up makes one at step 18); and the
// normal end the user asks for where no prompt can show (three Esc while the
// terminal is too small for the screen).
class StopPromptOnBreak final : public screen::BreakHandler, public platform::QuitHandler {
  public:
    StopPromptOnBreak() : registration_(*this), quit_registration_(*this) {}
    void OnBreak() override { BreakCheck(); }
    void OnQuitRequest() override;

  private:
    screen::BreakHandlerRegistration registration_;
    platform::QuitHandlerRegistration quit_registration_;
};

// Shows the stop prompt with `text` (nothing at all when option C is on); returns
// when the user chooses to continue, halts with exit code 0 otherwise.
void StopPrompt(std::string_view text);

// Whether the stop prompt asks the user: false under option C, where it
// continues at once without showing anything (so nobody chose to continue).
bool StopPromptAsks();

// The text a stop statement shows: its message in single quotes (added only when
// the message is shorter than 252 characters), "NO REASON GIVEN" without one.
std::string StopText(const std::optional<std::string>& message);

// The part of a stop text the prompt shows: its first 46 characters, without
// leading blanks and without trailing blanks, backspaces, tabs, line feeds and
// carriage returns.
std::string StopPromptLine(std::string_view text);

// The prompt's window and key wait: true when the user continues (Enter or
// Ctrl+Enter), false when the user quits (Esc, Ctrl+Esc, Ctrl+Q). A Ctrl-Break
// meanwhile halts with reason 70. `StopPrompt` shows it.
bool ShowStopPrompt(std::string_view text);

}  // namespace vdr::runtime
