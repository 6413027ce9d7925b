// The help statement: `SetHelpFile` names the help file and the default topic
// from the program's symbols; the screen engine keeps them (screen/help_topic.h).
#pragma once

#include "core/symbol_reference.h"

namespace vdr::runtime {

// The help file (a symbol whose value is the name) and the default topic (a
// symbol); `kNone` leaves either unchanged. Declared with the screen statements.
void SetHelpFile(Symbol file_name, Symbol topic);

}  // namespace vdr::runtime
