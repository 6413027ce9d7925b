// The Num Lock stack.
//
// Invariants: levels_[0 .. min(depth_, kNumLockLevels) - 1] hold the states
// remembered by the outstanding pushes, oldest first.
#include "screen/num_lock.h"

#include <array>

#include "platform/keyboard.h"
#include "screen/screen_state.h"

namespace vdr::screen {
namespace {

NumLockStack& Stack() {
    return ScreenEngine().num_lock;
}

bool NumLockOn() {
    return (kbd::Keys().Flags() & kbd::kNumLock) != 0;
}

// On a PC the flag byte is changed with interrupts off so that the keyboard
// interrupt never sees half a change; here the keyboard is one object of the
// one program thread.
void SetNumLock(bool on) {
    kbd::Keyboard& keys = kbd::Keys();
    const std::uint8_t flags = keys.Flags();
    keys.SetFlags(on ? (flags | kbd::kNumLock) : (flags & ~kbd::kNumLock));
}

}  // namespace

void PushNumLock(bool on) {
    NumLockStack& s = Stack();
    if (!s.handling) return;
    if (s.depth < kNumLockLevels) s.levels[s.depth] = NumLockOn();
    ++s.depth;
    SetNumLock(on);
}

void PopNumLock() {
    NumLockStack& s = Stack();
    if (!s.handling || s.depth == 0) return;
    --s.depth;
    if (s.depth < kNumLockLevels) SetNumLock(s.levels[s.depth]);
}

void RestoreNumLock() {
    NumLockStack& s = Stack();
    if (s.depth == 0) return;
    SetNumLock(s.levels[0]);
    s.depth = 0;
}

void SetNumLockHandling(bool on) {
    Stack().handling = on;
}

bool NumLockHandling() {
    return Stack().handling;
}

int NumLockDepth() {
    return Stack().depth;
}

}  // namespace vdr::screen
