// Screen items as operands: membership of the current screen, the place of the
// current occurrence, and reading and writing the cells under an item.
//
// Invariants: nothing is read or written for an item that is not one of the
// current screen's own items (the value system asks OnCurrentScreen first).
#include "screen/screen_operands_impl.h"

#include <algorithm>
#include <string>

#include "screen/display.h"
#include "screen/image_draw.h"
#include "screen/image_fields.h"
#include "screen/image_layout.h"
#include "screen/window_stack.h"

namespace vdr::screen {

namespace {

// The rows and width of a multi-line text item; nullopt for one-line items.
struct Lines {
    int height = 0;
    int width = 0;
};
std::optional<Lines> LinesOf(const Operand& op) {
    if (op.entry == nullptr || op.entry[item::kKind] != kItemText) return std::nullopt;
    return Lines{op.entry[item::kHeight], op.entry[item::kWidth]};
}

}  // namespace

bool ImageScreenOperands::OnCurrentScreen(const SymbolSpace& space, std::uint16_t offset) const {
    const ScreenControlBlock* top = CurrentScreen();
    if (top == nullptr || top->fields == nullptr || top->image_space != &space) return false;
    const auto& items = top->fields->items;
    const int first = std::max(top->first_item, 0);
    const int last = std::min(top->last_item, static_cast<int>(items.size()));
    if (first >= last) return false;
    return std::find(items.begin() + first, items.begin() + last, offset) != items.begin() + last;
}

ScreenItemPlace ImageScreenOperands::PlaceOf(const SymbolSpace& space, std::uint16_t offset) const {
    const ScreenControlBlock* top = CurrentScreen();
    if (top == nullptr || !space.table.HasEntry(offset)) return {};
    const std::uint8_t* p = space.table.Entry(offset);
    const auto repeat = RepeatOf(space.table, p);
    int k = 1;
    if (repeat) {
        OperandContext context = context_;
        if (top->owner) context.local = top->owner;
        k = RepeatIndex(context, *repeat);
    }
    const CellPlace at = OccurrencePlace(top->top, top->left, p, repeat, k);
    ScreenItemPlace place;
    // A place off the display is given as 0, where the cell writer writes nothing.
    place.row = static_cast<std::uint8_t>(at.row >= 1 && at.row <= kRows ? at.row : 0);
    place.column =
        static_cast<std::uint8_t>(at.column >= 1 && at.column <= kColumns ? at.column : 0);
    place.colour = p[item::kEffectiveColour];
    return place;
}

std::string ImageScreenOperands::ReadItem(const Operand& op) {
    if (const auto lines = LinesOf(op)) {
        std::string text;
        for (int r = 0; r < lines->height; ++r)
            text += ReadChars(op.row + r, op.column, lines->width);
        return text;
    }
    if (op.row == 0 || op.column == 0) return std::string(op.length, ' ');
    return ReadChars(op.row, op.column, op.length);
}

void ImageScreenOperands::WriteItem(const Operand& op, std::string_view text) {
    if (op.row == 0 || op.column == 0) return;
    const unsigned mode = kUseColour | kTransparent;
    if (const auto lines = LinesOf(op)) {
        if (lines->width == 0) return;
        const auto width = static_cast<std::size_t>(lines->width);
        for (int r = 0; r < lines->height; ++r) {
            std::string slice(text.substr(std::min(text.size(), r * width), width));
            slice.resize(width, ' ');
            WriteCells(slice, op.row + r, op.column, lines->width, op.colour, mode);
        }
        return;
    }
    if (text.empty()) return;
    WriteCells(text, op.row, op.column, static_cast<int>(text.size()), op.colour, mode);
}

ScreenItemOperands::ScreenItemOperands(OperandContext& context)
    : context_(context), previous_(context.screen), operands_(context) {
    context_.screen = &operands_;
}

ScreenItemOperands::~ScreenItemOperands() {
    if (context_.screen == &operands_) context_.screen = previous_;
}

}  // namespace vdr::screen
