// The PC's hardware state and its slot.
#include "platform/pc_state.h"

#include <cstdlib>

namespace vdr::platform {

PcState::PcState() {
    const int mode = video::ModeFromSetting(std::getenv("VDR_VIDEO_MODE"));
    if (mode != video::kModeColour) video.SetMode(mode);
}

template <>
PcState*& StateSlot<PcState>() {
    // The process's own is never destroyed: code that runs at exit may still draw.
    static PcState* slot = new PcState;
    return slot;
}

PcState& Pc() {
    return Installed<PcState>();
}

}  // namespace vdr::platform
