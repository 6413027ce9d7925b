// SetHelpFile: the help file and the default topic of the run. The help viewer
// reads them when the help key is pressed over a screen with a help topic.
#include "runtime/help_statements.h"

#include "core/conversion.h"
#include "core/operand.h"
#include "core/symbol_reference.h"
#include "runtime/context.h"
#include "runtime/screen_statements.h"

namespace vdr::runtime {

HelpSettings& Help() {
    static HelpSettings settings;
    return settings;
}

void SetHelpFile(int file_name, int topic) {
    if (file_name != kOperandNone) {
        Operand op = ResolveOperand(Context(), static_cast<std::uint16_t>(file_name), true);
        std::string name = TextOf(Context(), op);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        Help().file_name = name;
    }
    if (topic != kOperandNone) {
        Operand op = ResolveOperand(Context(), static_cast<std::uint16_t>(topic), true);
        std::string text = TextOf(Context(), op);
        text.resize(8, ' ');
        Help().default_topic = text;
    }
}

}  // namespace vdr::runtime
