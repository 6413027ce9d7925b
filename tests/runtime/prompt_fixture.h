// The screen the runtime's own windows are tested on: a headless back end whose
// fed keys, once used up, end the test with `Starved` (a prompt left waiting is
// then a failure, not a hang), in colour text mode. The fixtures that use it hold
// a fresh `EngineStates` (runtime/engine_states.h), so the keyboard, the video
// state and the key wait start clean.
#pragma once

#include <memory>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/video.h"

namespace vdr::runtime::testing {

struct Starved {};

// Installs the headless back end; returns it for the test to feed.
inline platform::HeadlessBackend* UsePromptScreen() {
    auto backend = std::make_unique<platform::HeadlessBackend>();
    platform::HeadlessBackend* headless = backend.get();
    platform::SetBackend(std::move(backend));
    headless->SetOnStarved([] { throw Starved{}; });
    video::Screen().SetMode(video::kModeColour);
    return headless;
}

}  // namespace vdr::runtime::testing
