// The PC as it is switched on.
#include "platform/pc_state.h"

#include <cstdlib>

namespace vdr::platform {

PcState::PcState() {
    const int mode = video::ModeFromSetting(std::getenv("VDR_VIDEO_MODE"));
    if (mode != video::kModeColour) video.SetMode(mode);
}

}  // namespace vdr::platform
