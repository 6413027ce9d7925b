// Num Lock control for the fields that want the keypad as digits.
//
// `PushNumLock` remembers the current Num Lock state and switches it on or off
// (bit 5 of the BIOS keyboard flag byte); `PopNumLock` puts back what the
// matching push remembered. Nine levels are remembered: a push beyond the
// ninth still switches Num Lock but remembers nothing, and its matching pop
// changes nothing, so the pops of the remembered levels still restore their
// own states. Both do nothing while the feature is off (the L option, the
// NOLOCKS variable, a multitasking host).
//
// Invariants: the depth counts every push not yet popped; a pop with no push
// outstanding does nothing; only the Num Lock bit of the flag byte changes.
#pragma once

namespace vdr::screen {

constexpr int kNumLockLevels = 9;

void PushNumLock(bool on);
void PopNumLock();

// At exit: puts back the state from before the first outstanding push and
// forgets every level (nothing happens when none is outstanding).
void RestoreNumLock();

// Whether the runtime may change Num Lock (on by default).
void SetNumLockHandling(bool on);
bool NumLockHandling();

// Pushes not yet popped (remembered or not).
int NumLockDepth();

}  // namespace vdr::screen
