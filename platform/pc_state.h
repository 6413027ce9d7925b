// The PC's hardware state for one process: the video memory and the BIOS
// keyboard. The display and keyboard back ends draw from and push into the one
// installed now (platform/engine_state.h); a test makes a fresh one.
//
// Invariants: a fresh state is the PC as it is switched on: blank cells in
// colour 07, the cursor at the top left in its default shape, the video mode the
// VDR_VIDEO_MODE setting names, an empty keyboard buffer with Num Lock on.
#pragma once

#include "platform/engine_state.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace vdr::platform {

struct PcState {
    PcState();

    video::VideoMemory video;
    kbd::Keyboard keyboard;
};

// The PC installed now.
inline PcState& Pc() {
    return Installed<PcState>();
}

}  // namespace vdr::platform
