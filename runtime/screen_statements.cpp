// The screen and keyboard statements: operands read in the current context and
// handed to the screen engine as values (-1 for an omitted argument).
#include "runtime/screen_statements.h"

#include <optional>
#include <string>

#include "core/conversion.h"
#include "core/operand.h"
#include "core/picture.h"
#include "core/symbol_table.h"
#include "runtime/context.h"
#include "runtime/procedures.h"
#include "screen/key_statements.h"
#include "screen/screen_statements.h"
#include "screen/window_stack.h"

namespace vdr::runtime {
namespace {

// The display form of `value`: through the picture entry `picture` when one is
// given (a string picture cuts or pads to its length), else the value's string
// form cut or padded to its own length.
std::string DisplayText(Symbol value, Symbol picture) {
    Operand op = ResolveOperand(Context(), value.Number(), true);
    const std::string text = TextOf(Context(), op);
    if (!picture.IsNone()) {
        Operand pic = ResolveOperand(Context(), picture.Number(), true);
        if (pic.entry != nullptr && pic.entry[0] == kKindPicture) {
            const std::size_t available = pic.space->table.Size() - pic.entry_offset;
            return FormatPicture(text, PictureView({pic.entry, available}));
        }
    }
    return text;
}

}  // namespace

void OpenScreen(Symbol screen) {
    const ProcedureHeader* procedure = CurrentProcedure();
    screen::OpenScreen(Context(), screen.Number(), procedure ? procedure->text_pool : nullptr);
}

void AskKey() {
    screen::AskKey();
}

void SetAlertKeys(Symbol first, Symbol last) {
    screen::SetAlertKeys(Context(), first.Argument(), last.Argument());
}

void SetColour(Symbol foreground, Symbol background, Symbol border) {
    screen::SetColour(LongOrNone(foreground), LongOrNone(background), LongOrNone(border));
}

void BlankArea(Symbol row, Symbol column, Symbol height, Symbol width) {
    screen::BlankArea(LongOrNone(row), LongOrNone(column), LongOrNone(height), LongOrNone(width));
}

void ShowValue(Symbol row, Symbol column, Symbol value, Symbol picture) {
    screen::ShowValue(LongOrNone(row), LongOrNone(column), DisplayText(value, picture));
}

void ScrollArea(Symbol row, Symbol column, Symbol height, Symbol width, Symbol count) {
    screen::ScrollArea(LongOrNone(row), LongOrNone(column), LongOrNone(height), LongOrNone(width),
                       LongOrNone(count));
}

void PlaceCursor(Symbol row, Symbol column) {
    screen::PlaceCursor(LongOrNone(row), LongOrNone(column));
}

void Beep(Symbol frequency, Symbol duration) {
    screen::Beep(LongOrNone(frequency), LongOrNone(duration));
}

}  // namespace vdr::runtime
