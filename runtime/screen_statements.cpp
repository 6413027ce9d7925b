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

std::optional<int> ValueOf(int symbol) {
    if (symbol == -1) return std::nullopt;
    Operand op = ResolveOperand(Context(), static_cast<std::uint16_t>(symbol), true);
    return ReadLong(Context(), op);
}

// The display form of `value`: through the picture entry `picture` when one is
// given (a string picture cuts or pads to its length), else the value's string
// form cut or padded to its own length.
std::string DisplayText(int value, int picture) {
    Operand op = ResolveOperand(Context(), static_cast<std::uint16_t>(value), true);
    const std::string text = TextOf(Context(), op);
    if (picture != -1) {
        Operand pic = ResolveOperand(Context(), static_cast<std::uint16_t>(picture), true);
        if (pic.entry != nullptr && pic.entry[0] == kKindPicture) {
            const std::size_t available = pic.space->table.Size() - pic.entry_offset;
            return FormatPicture(text, PictureView({pic.entry, available}));
        }
    }
    return text;
}

}  // namespace

void OpenScreen(int screen) {
    const ProcedureHeader* procedure = CurrentProcedure();
    screen::OpenScreen(Context(), static_cast<std::uint16_t>(screen),
                       procedure ? procedure->text_pool : nullptr);
}

void AskKey() {
    screen::AskKey();
}

void SetAlertKeys(int first, int last) {
    screen::SetAlertKeys(Context(), first, last);
}

void SetColour(int foreground, int background, int border) {
    screen::SetColour(ValueOf(foreground), ValueOf(background), ValueOf(border));
}

void BlankArea(int row, int column, int height, int width) {
    screen::BlankArea(ValueOf(row), ValueOf(column), ValueOf(height), ValueOf(width));
}

void ShowValue(int row, int column, int value, int picture) {
    screen::ShowValue(ValueOf(row), ValueOf(column), DisplayText(value, picture));
}

void ScrollArea(int row, int column, int height, int width, int count) {
    screen::ScrollArea(ValueOf(row), ValueOf(column), ValueOf(height), ValueOf(width),
                       ValueOf(count));
}

void PlaceCursor(int row, int column) {
    screen::PlaceCursor(ValueOf(row), ValueOf(column));
}

void Beep(int frequency, int duration) {
    screen::Beep(ValueOf(frequency), ValueOf(duration));
}

}  // namespace vdr::runtime
