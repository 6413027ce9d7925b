// The help statement: `SetHelpFile` names the help file and the default topic
// from the program's symbols; the screen engine keeps them (screen/help_topic.h).
#pragma once

namespace vdr::runtime {

// The help file (a symbol whose value is the name) and the default topic (a
// symbol); -1 leaves either unchanged. Declared with the screen statements.
void SetHelpFile(int file_name, int topic);

}  // namespace vdr::runtime
