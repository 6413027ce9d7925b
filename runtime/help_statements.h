// The help file of the run and its default topic, as `SetHelpFile` sets them.
#pragma once

#include <string>

namespace vdr::runtime {

struct HelpSettings {
    std::string file_name;
    std::string default_topic = std::string(8, ' ');  // cut or padded to 8
};

HelpSettings& Help();

}  // namespace vdr::runtime
