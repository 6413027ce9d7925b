// The functions that push what the runtime knows: today's date, the time of day,
// the last error code and its text; and the stop statement.
#pragma once

#include <string>
#include "core/symbol_reference.h"

namespace vdr::runtime {

// Push on the integer stack.
void Today();
void Clock();
void ErrorCode();
// Pushes on the string stack the message of the last error code.
void ErrorText();
// The message of an error code: empty for 0, the message table for 1-72, the
// runtime's own text for 999, "UNKNOWN ERROR" for anything else.
std::string ErrorTextOf(int code);

// Shows the stop prompt with the message operand's text (or "NO REASON GIVEN"
// for -1); returns when the user continues.
void StopProgram(Symbol message);

}  // namespace vdr::runtime
