// The required alarm: what a field does when it is completed empty although it
// is required. It beeps, hides the cursor and covers the field with blinking
// solid blocks in its select colour until a key is pressed; the key stays in
// the keyboard buffer for the editor that takes over again.
//
// Invariants: the cells and the cursor are exactly as before when it returns;
// the key that ends it is never consumed.
#pragma once

#include <cstdint>

namespace vdr::screen {

inline constexpr std::uint8_t kAlarmBlock = 0xDB;

// Runs the alarm over the rectangle (height rows of width cells from row,
// column) in `select_colour`.
void RequiredAlarm(int row, int column, int height, int width, std::uint8_t select_colour);

}  // namespace vdr::screen
