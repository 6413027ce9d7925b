// The break check and the stop prompt as the statement layer and the key wait call
// them: Ctrl-Break noticed at a conditional jump, a stop statement's text, and
// option C, which lets the program continue without asking.
//
// Invariants: the Ctrl-Break flag is cleared exactly when it is acted on; the
// program continues unless the prompt's window (an engine hook) answers "quit",
// which ends it with exit code 0 and the halt reason unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vdr::runtime {

// If the Ctrl-Break flag is set: clear it, switch the display on and show the
// stop prompt with "Ctrl-Break".
void BreakCheck();

// Shows the stop prompt with `text` (nothing at all when option C is on); returns
// when the user chooses to continue, halts with exit code 0 otherwise.
void StopPrompt(std::string_view text);

// The text a stop statement shows: its message in single quotes (added only when
// the message is shorter than 252 characters), "NO REASON GIVEN" without one.
std::string StopText(const std::optional<std::string>& message);

}  // namespace vdr::runtime
