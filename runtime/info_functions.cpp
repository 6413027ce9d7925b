// Date, time, error code and text, and the stop statement.
#include "runtime/info_functions.h"

#include "core/conversion.h"
#include "core/date_time.h"
#include "core/eval_stack.h"
#include "core/runtime_error.h"
#include "runtime/context.h"
#include "runtime/runtime_state.h"
#include "runtime/stop_prompt.h"

namespace vdr::runtime {

void Today() {
    Stacks().PushInteger(TodayDayNumber());
}
void Clock() {
    Stacks().PushInteger(ClockTimeValue());
}
void ErrorCode() {
    Stacks().PushInteger(State().error_code);
}

// Codes from 1 to `kHaltRunTime` and the single code `kErrOwnText` go to the message table. The
// gap between them, for example 73 to 998, and negative codes get the fixed text, so
// `ErrorMessage` is not asked about them.
std::string ErrorTextOf(int code) {
    if (code == 0) return {};
    if ((code >= 1 && code <= kHaltRunTime) || code == kErrOwnText) {
        return std::string(ErrorMessage(code));
    }
    return "UNKNOWN ERROR";
}

void ErrorText() {
    Stacks().PushString(ErrorTextOf(State().error_code));
}

void StopProgram(Symbol message) {
    // Stays empty for `kNone`, which keeps a missing message distinct from a message operand whose
    // text is empty.
    std::optional<std::string> text;
    if (!message.IsNone()) {
        Operand op = ResolveOperand(Context(), message.Number(), true);
        text = TextOf(Context(), op);
    }
    StopPrompt(StopText(text));
}

}  // namespace vdr::runtime
