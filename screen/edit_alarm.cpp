// The required alarm over a field's area.
//
// The area is saved first and put back afterwards, so whatever the editor had
// drawn (and the cursor) returns unchanged; the wait looks at the keyboard
// without reading, so the key that ends the alarm is the editor's next key.
#include "screen/edit_alarm.h"

#include <string>

#include "platform/backend.h"
#include "screen/display.h"
#include "screen/key_wait.h"

namespace vdr::screen {

void RequiredAlarm(int row, int column, int height, int width, std::uint8_t select_colour) {
    if (height < 1) height = 1;
    if (width < 1) width = 1;
    const SavedArea saved = SaveRect(row, column, height, width);
    SoundBeep();
    SetCursorShape(CursorKind::kHidden);
    const std::string blocks(static_cast<std::size_t>(width), static_cast<char>(kAlarmBlock));
    const auto blinking = static_cast<std::uint8_t>(select_colour | 0x80);
    for (int r = 0; r < height; ++r)
        WriteCells(blocks, row + r, column, width, blinking, kUseColour);
    while (KeyAvailable() == kNoKey) platform::CurrentBackend().Pump(-1);
    RestoreRect(saved);
}

}  // namespace vdr::screen
