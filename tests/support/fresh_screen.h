// A clean PC and screen engine for one test: fresh video memory and keyboard, and
// a fresh screen engine (no screens open, the video state, the field position,
// the editors, the idle blanking, the key wait, help and Num Lock as a run starts
// them), installed for as long as the object lives. A fixture holds one as a
// member, so every test starts from them and nothing it leaves reaches the next.
#pragma once

#include "platform/engine_state.h"
#include "platform/pc_state.h"
#include "screen/screen_state.h"

namespace vdr::testing {

struct FreshScreenEngine {
    platform::FreshState<platform::PcState> pc;
    platform::FreshState<screen::ScreenState> screen;
};

}  // namespace vdr::testing
