// Where the running program's own executable lies, so that files shipped beside
// it (the help file) can be found whatever the current directory is.
#pragma once

#include <string>

namespace vdr::platform {

// The directory of the running executable, ending in "/"; "" when the system
// does not say.
std::string ExecutableDirectory();

}  // namespace vdr::platform
