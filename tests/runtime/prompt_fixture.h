// The screen and keyboard the runtime's own windows are tested on: a headless
// back end whose fed keys, once used up, end the test with `Starved` (a prompt
// left waiting is then a failure, not a hang), an empty keyboard without the
// break flag, colour text mode with the display on, and the video state, key
// wait and beep back to their start.
#pragma once

#include <memory>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/key_wait.h"

namespace vdr::runtime::testing {

struct Starved {};

// Installs the headless back end and resets what the windows read; returns the
// back end for the test to feed.
inline platform::HeadlessBackend* UsePromptScreen() {
    auto backend = std::make_unique<platform::HeadlessBackend>();
    platform::HeadlessBackend* headless = backend.get();
    platform::SetBackend(std::move(backend));
    headless->SetOnStarved([] { throw Starved{}; });
    kbd::Keys().Clear();
    kbd::Keys().SetBreakFlag(false);
    video::Screen().SetMode(video::kModeColour);
    video::Screen().SetDisplayOn(true);
    screen::ResetVideoState();
    screen::ResetKeyWait();
    return headless;
}

}  // namespace vdr::runtime::testing
