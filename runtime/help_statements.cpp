// SetHelpFile: the symbols' values become the help file name and the default
// topic of the screen engine's help viewer. The viewer's messages take the
// runtime's message colour, which the start-up has settled before any program
// statement runs.
#include "runtime/help_statements.h"

#include <optional>
#include <string>

#include "core/conversion.h"
#include "core/operand.h"
#include "core/symbol_reference.h"
#include "runtime/context.h"
#include "runtime/runtime_state.h"
#include "runtime/screen_statements.h"
#include "screen/help_topic.h"

namespace vdr::runtime {
namespace {

std::string ValueText(Symbol symbol) {
    Operand op = ResolveOperand(Context(), symbol.Number(), true);
    return TextOf(Context(), op);
}

}  // namespace

void SetHelpFile(Symbol file_name, Symbol topic) {
    std::optional<std::string> name, default_topic;
    if (!file_name.IsNone()) name = ValueText(file_name);
    if (!topic.IsNone()) default_topic = ValueText(topic);
    screen::SetHelpFile(name, default_topic);
    screen::SetHelpMessageColour(State().message_colour);
}

}  // namespace vdr::runtime
