// Opening and closing screens on the window stack.
//
// Invariants: a block is pushed only once its saved area is stored, so a failure
// while opening leaves the stack as it was; a block is popped before an error from
// restoring it is raised, so the stack never keeps a window whose area is gone.
#include "screen/window_stack.h"

#include <algorithm>
#include <new>

#include "core/conversion.h"
#include "core/operand.h"
#include "core/runtime_error.h"
#include "core/symbol_table.h"
#include "screen/accept_fields.h"
#include "screen/field_position.h"
#include "screen/help_topic.h"
#include "screen/image_draw.h"
#include "screen/key_wait.h"
#include "screen/screen_state.h"

namespace vdr::screen {

namespace {

constexpr int kErrCloseEmpty = 1008;

// A border index goes through the translation table as a foreground would.
int TranslateBorder(int index) {
    // The first mask keeps the lookup within entries 0 to 15; the second drops the upper half of
    // the translated value, leaving a border colour of 0 to 15.
    return Video().translation[index & 0x0F] & 0x0F;
}

// Leaves the border untouched when an override is on or the block holds 0xFF, so whatever is
// already showing stays.
void ShowBorderOf(const ScreenControlBlock& block) {
    if (Video().border_override || block.border == 0xFF) return;
    SetBorder(TranslateBorder(block.border));
}

// The value of a placement symbol, read as a number.
int SymbolValue(OperandContext* context, std::uint16_t symbol) {
    // Without a context a symbol counts as 0. As a row it then becomes -1 in OpenScreen, which
    // PlaceWindow raises to 0, so a window that fits opens on row 1.
    if (!context) return 0;
    Operand op = ResolveOperand(*context, symbol, true);
    return ReadLong(*context, op);
}

std::unique_ptr<ScreenControlBlock> NewBlock() {
    try {
        auto block = std::make_unique<ScreenControlBlock>();
        // The serial is used up here, so an opening that fails later leaves a gap in the ids and
        // never hands the same one out again.
        block->id = ++ScreenEngine().last_screen_id;
        return block;
    } catch (const std::bad_alloc&) {
        throw RuntimeError(kErrInsufficientMemory);
    }
}

bool IsOpen(ScreenId id) {
    for (std::size_t i = 0; i < Windows().Size(); ++i) {
        if (Windows().At(i).id == id) return true;
    }
    return false;
}

}  // namespace

const std::uint8_t* ScreenControlBlock::Image() const {
    return image_space ? image_space->table.Entry(image_offset) : nullptr;
}

// The reference points at the block itself, not at the vector's slot, so it survives later pushes
// and ends when the block is popped and destroyed.
ScreenControlBlock& WindowStack::Push(std::unique_ptr<ScreenControlBlock> block) {
    try {
        blocks_.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        throw RuntimeError(kErrInsufficientMemory);
    }
    return *blocks_.back();
}

std::unique_ptr<ScreenControlBlock> WindowStack::Pop() {
    if (blocks_.empty()) return nullptr;
    auto block = std::move(blocks_.back());
    blocks_.pop_back();
    return block;
}

WindowStack& Windows() {
    return ScreenEngine().windows;
}

ScreenControlBlock* CurrentScreen() {
    return Windows().Top();
}

// Tries below the row, then above it, then centres. With height 5, row 10 gives top 11, while row
// 22 has only 3 rows below and gives top 17, covering 17-21. Height 20 at row 10 fits neither way
// and centres at top 3.
Placement PlaceWindow(int height, int width, int row_value, int column_value, int offset) {
    Placement p;
    // The row above the window: a value off the display would open the window
    // partly off it, so it is held to the display like the column.
    const int r = std::clamp(row_value, 0, kRows);
    if (kRows - r >= height) {
        p.top = r + 1;
    } else if (height > r - 1) {
        p.top = (kRows - height) / 2 + 1;
    } else {
        p.top = r - height;
    }
    // The offset counts only towards opening to the right. Column 10, offset 5 and width 20 give
    // left 15; column 70 leaves too little room, so the window ends at column 70 with left 51.
    // Width 60 at column 40 with offset 0 fits neither way and centres at 11.
    const int c = std::clamp(column_value, 1, kColumns);
    const int a = offset;
    if (kColumns - (c + a) + 1 >= width) {
        p.left = c + a;
    } else if (width > c) {
        p.left = (kColumns - width) / 2 + 1;
    } else {
        p.left = c - width + 1;
    }
    return p;
}

// Reverse comes last, so it works on the colour with the blink and intensity bits already set:
// 0x17 with both flags is 0x9F by then.
std::uint8_t HeaderColour(const ScreenHeader& header, std::uint8_t current) {
    std::uint8_t c = (header.flags & kScreenInheritColour) ? current : header.colour;
    if (header.flags & kScreenBlink) c |= 0x80;
    if (header.flags & kScreenIntensity) c |= 0x08;
    if (header.flags & kScreenReverse) c = Reverse(c);
    return c;
}

ScreenControlBlock& OpenScreen(OperandContext& context, std::uint16_t symbol,
                               const void* text_pool) {
    // The top bit picks the space and the other 15 bits are the offset: 0x8123 is offset 0x123 in
    // the global space.
    SymbolSpace* space = (symbol & 0x8000) ? context.global : context.local;
    const std::uint16_t offset = symbol & 0x7FFF;
    if (!space || !space->table.HasEntry(offset) || space->table.KindAt(offset) != kScreenKind) {
        throw RuntimeError(kErrNotReadable);
    }
    const auto& bytes = space->table.Bytes();
    // The span runs to the end of the table, so Decode's size check refuses a header that the
    // table's end cuts short.
    const auto header =
        ScreenHeader::Decode(std::span(bytes.data() + offset, bytes.size() - offset));
    if (!header) throw RuntimeError(kErrNotReadable);
    return OpenScreen(&context, *header, space, offset, text_pool);
}

ScreenControlBlock& OpenScreen(OperandContext* context, const ScreenHeader& header,
                               SymbolSpace* image_space, std::uint16_t image_offset,
                               const void* text_pool) {
    const bool no_clear = (header.flags & kScreenNoClear) != 0;
    std::optional<SavedArea> work_copy;
    // Taken before anything is cleared or drawn, since the image drawer needs the characters and
    // colours that were there before.
    if (header.flags & (kScreenNoClear | kScreenKeepCopy)) work_copy = SaveRect(1, 1, 0, 0);

    auto block = NewBlock();
    block->header = header;
    block->image_space = image_space;
    block->image_offset = image_offset;
    block->owner = context ? context->local : nullptr;
    block->text_pool = text_pool;
    block->first_item = 0;
    block->last_item = header.item_count;
    block->screen_help_topic = header.help_topic;
    block->work_copy = std::move(work_copy);

    if (header.FullScreen()) {
        CloseAllScreens();
    } else {
        // Without placement symbols the window opens by the last recorded field: below its row
        // and, through the offset, to the right of its width.
        const FieldPosition& memory = CurrentFieldPosition();
        int row_value = memory.row;
        int column_value = memory.column;
        int column_offset = memory.width;
        if (header.row_symbol != kNoSymbol) {
            // PlaceWindow expects the row above the window, so a symbol value of 8 is passed as 7
            // and opens at row 8. Either symbol alone also drops the field's width as column
            // offset.
            row_value = SymbolValue(context, header.row_symbol) - 1;
            column_offset = 0;
        }
        if (header.column_symbol != kNoSymbol) {
            column_value = SymbolValue(context, header.column_symbol);
            column_offset = 0;
        }
        const Placement p =
            PlaceWindow(header.height, header.width, row_value, column_value, column_offset);
        block->top = p.top;
        block->left = p.left;
    }

    // Must be computed before the current colour is replaced below, because a header with the
    // inherit flag builds on the colour of the screen underneath.
    block->colour = EffectiveColour(HeaderColour(header, Video().current_colour));
    block->border = Video().border_override ? 0xFF : header.border;

    if (header.FullScreen()) {
        block->top = block->left = 1;
    } else {
        // Saved before the clear overwrites it, and stored before the push, so running out of room
        // leaves the stack unchanged.
        const SavedArea beneath = SaveRect(block->top, block->left, header.height, header.width);
        const auto handle = AreaStore().Store(beneath.bytes);
        if (!handle) throw RuntimeError(kErrInsufficientMemory);
        block->saved = *handle;
    }

    // The block has been moved from after this; only the reference may be used.
    ScreenControlBlock& screen = Windows().Push(std::move(block));
    Video().current_colour = screen.colour;
    ShowBorderOf(screen);
    if (!no_clear) {
        if (header.FullScreen()) {
            ClearRect(screen.colour, 0, 0, 1, 1);
        } else {
            // ClearRect takes width before height and left before top, the reverse of SaveRect's
            // order.
            ClearRect(screen.colour, header.width, header.height, screen.left, screen.top);
        }
    }

    // The screen's help topic, read in the space that holds its image.
    {
        // A copy, so pointing its local space at the image's space does not alter the caller's
        // context, which the drawing below still uses.
        OperandContext topic_context = context ? *context : OperandContext{};
        if (screen.image_space) topic_context.local = screen.image_space;
        screen.screen_topic = HelpTopicText(topic_context, screen.screen_help_topic);
    }
    // Last, the image's items and the field list, field 1 current; a screen
    // opened without a context draws in an empty one. The new screen starts with
    // no last key and no completed field.
    OperandContext draw_context = context ? *context : OperandContext{};
    DrawImage(screen, draw_context);
    ClearLastKey();
    SetCompletedField(0);
    return screen;
}

void CloseScreen() {
    ScreenControlBlock* top = Windows().Top();
    if (!top) throw RuntimeError(kErrCloseEmpty);
    bool restored = false;
    if (!top->saved.None()) {
        // Copied out because Pop's result is discarded, which destroys the block and leaves the
        // top pointer dangling.
        const AreaHandle handle = top->saved;
        auto bytes = AreaStore().Load(handle);
        // Freed whether or not the load worked, as the popped block was the only holder of the
        // handle.
        AreaStore().Free(handle);
        Windows().Pop();
        SavedArea area;
        if (bytes) area.bytes = std::move(*bytes);
        if (!bytes || !area.Valid()) throw RuntimeError(kErrInsufficientMemory);
        RestoreRect(area);
        restored = true;
    } else {
        Windows().Pop();
    }

    if (ScreenControlBlock* next = Windows().Top()) {
        ShowBorderOf(*next);
        // The block keeps the colour worked out at opening, so it goes through ApplyOverride again
        // for the override as it stands now.
        Video().current_colour = ApplyOverride(next->colour);
    } else {
        // Reached when the last screen closes. A window has just put the display back, so only a
        // full screen, which has no saved area, needs the clear.
        if (!restored) ClearRect(Video().current_colour, 0, 0, 1, 1);
    }
}

void CloseAllScreens() {
    while (ScreenControlBlock* top = Windows().Top()) {
        if (!top->saved.None()) AreaStore().Free(top->saved);
        Windows().Pop();
    }
}

void CloseProcedureScreens(const void* local_space) {
    while (ScreenControlBlock* top = Windows().Top()) {
        // Stops at the first screen with another owner, so this procedure's screens beneath that
        // one stay open. The pointer is only compared, never followed.
        if (top->owner != local_space) break;
        CloseScreen();
    }
}

ScreenId CurrentScreenId() {
    const ScreenControlBlock* top = Windows().Top();
    return top ? top->id : 0;
}

void ReturnToCallerScreen(ScreenId caller, const void* local_space) {
    if (caller == 0 || !IsOpen(caller)) {
        CloseProcedureScreens(local_space);
        // Past this point the caller's screen is known to be on the stack, so the loop meets it
        // before the stack runs empty and Top cannot be null. With ids 3, 5, 6 and caller 3, it
        // closes 6 and then 5, whoever owns them.
        return;
    }
    while (Windows().Top()->id != caller) CloseScreen();
}

}  // namespace vdr::screen
