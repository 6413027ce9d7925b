// The idle blanking: after the configured number of clock ticks without a key the
// display is switched off (shown black, the cursor hidden, the border black), and
// the next key switches it back on and is then thrown away.
//
// The key wait drives it: it reports the ticks it spent waiting (`IdleTicks`),
// calls `KeyArrived` for every key it reads, and drops the key when that returns
// true. A blank time of 0 switches blanking off.
//
// Invariants: the display is switched off only while the screen-on flag is set and
// the console is in raw mode; switching it back on restores exactly the cursor
// shape and border that were in force when it went off.
#pragma once

#include <cstdint>

namespace vdr::screen {

// The time-out in clock ticks (from the V option); 0 = never. Resets the count.
void SetBlankTime(std::uint16_t ticks);
std::uint16_t BlankTime();
// Whether the console is in raw mode (blanking waits for it); on by default.
void SetConsoleRaw(bool raw);

// Adds idle ticks; switches the display off when the time-out is reached. Returns
// whether the display is off now.
bool IdleTicks(std::uint32_t ticks);
std::uint32_t IdleCount();
// Switches the display off at once (when it is on).
void BlankNow();
// Switches the display back on when it is off: returns true when it was off (the
// key that woke it is then to be thrown away).
bool WakeUp();
// A key was read: restarts the idle count and wakes the display. Returns true when
// the key only woke the display and must be swallowed.
bool KeyArrived();
bool Blanked();
// Back to a fresh start (display on, blank time 0, count 0).
void ResetIdleBlanking();

}  // namespace vdr::screen
