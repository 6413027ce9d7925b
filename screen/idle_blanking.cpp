// The idle blanking over the one display.
//
// On a terminal the display is "switched off" by telling the back end to show it
// black (video memory keeps every cell, so switching it on redraws everything);
// the cursor shape 0x0F00 and border 0 stand for the mode-register steps of a PC.
//
// Invariants: the remembered shape and border are valid exactly while the screen
// is off; the idle count never passes the time-out.
#include "screen/idle_blanking.h"

#include <algorithm>

#include "platform/video.h"
#include "screen/display.h"
#include "screen/screen_state.h"

namespace vdr::screen {

namespace {

IdleBlanking& State() {
    return ScreenEngine().blanking;
}

}  // namespace

void SetBlankTime(std::uint16_t ticks) {
    State().time_out = ticks;
    State().idle = 0;
}

std::uint16_t BlankTime() {
    return State().time_out;
}

void SetConsoleRaw(bool raw) {
    State().raw = raw;
}

bool IdleTicks(std::uint32_t ticks) {
    IdleBlanking& s = State();
    if (s.time_out == 0) return Blanked();
    s.idle = std::min<std::uint64_t>(std::uint64_t{s.idle} + ticks, s.time_out);
    if (s.idle >= s.time_out && s.raw && Video().screen_on) BlankNow();
    return Blanked();
}

std::uint32_t IdleCount() {
    return State().idle;
}

void BlankNow() {
    if (!Video().screen_on) return;
    auto& screen = video::Screen();
    IdleBlanking& s = State();
    s.saved_shape = screen.CursorShape();
    s.saved_border = screen.Border();
    screen.SetCursorShape(0x0F00);
    screen.SetBorder(0);
    screen.SetDisplayOn(false);
    Video().screen_on = false;
}

bool WakeUp() {
    State().idle = 0;
    if (Video().screen_on) return false;
    auto& screen = video::Screen();
    screen.SetDisplayOn(true);
    screen.SetCursorShape(State().saved_shape);
    screen.SetBorder(State().saved_border);
    Video().screen_on = true;
    return true;
}

bool KeyArrived() {
    return WakeUp();
}

bool Blanked() {
    return !Video().screen_on;
}

void ResetIdleBlanking() {
    if (Blanked()) WakeUp();
    State() = IdleBlanking{};
}

}  // namespace vdr::screen
