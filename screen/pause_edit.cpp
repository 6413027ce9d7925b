// The pause editor: the prompt in the field's effective colour (its 0 bytes
// transparent), one key, and the cells under the prompt given back.
#include "screen/pause_edit.h"

#include <optional>
#include <string>

#include "screen/display.h"
#include "screen/field_position.h"
#include "screen/image_layout.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"

namespace vdr::screen {

int EditPause(LoopField& pause, int n) {
    const std::string prompt = SymbolText(*pause.context, pause.Word(item::kPrompt));
    const int row = pause.edit.row;
    const int column = pause.edit.column;
    const int length = static_cast<int>(prompt.size());
    SetFieldPosition(row, column, 1, length);
    KeyCode key = kKeyEnter;
    if (pause.edit.pass_through) {
        SetAlertFlag(false);
    } else {
        std::optional<SavedArea> saved;
        if (length > 0) {
            saved = SaveRect(row, column, 1, length);
            WriteCells(prompt, row, column, length, pause.edit.colour, kUseColour | kTransparent);
        }
        key = ReadKey();
        if (saved) RestoreRect(*saved);
    }
    if (key == kKeyEsc || key == kKeyUp) {
        SetEditChanged(false);
        return n - 1;
    }
    SetEditChanged(true);
    return n + 1;
}

}  // namespace vdr::screen
