// The window stack: one `ScreenControlBlock` per open screen, the top one being the
// current screen. Opening a full screen discards every open screen; opening a
// window saves what lies beneath it, and closing it gives that back exactly
// (characters, colours, cursor position and shape).
//
// Invariants: a window on the stack has its saved area in the area store until it
// is closed or discarded, and that area is freed exactly once; a full screen has
// none; the current colour, the border and the help topic follow the top screen
// after every open and close.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screen/display.h"
#include "screen/window_header.h"
#include "screen/window_saved_areas.h"

namespace vdr {
struct OperandContext;
struct SymbolSpace;
}  // namespace vdr

namespace vdr::screen {

// The fields of an open screen (the accept loop's `FieldRecord`s), defined by the
// field engine.
struct FieldList;

// An open screen's identity for a call frame: a serial number never given twice
// in a run, so a frame cannot mistake a later screen for its caller's; 0: none.
using ScreenId = std::uint64_t;

struct ScreenControlBlock {
    ScreenId id = 0;

    // Fields, filled when the image is drawn.
    int current_field = 0;  // index into the field list; 0 = the list end
    int current_field_number = 0;
    int last_field_number = 0;
    std::shared_ptr<FieldList> fields;
    bool next_occurrence = false;
    bool pass_fields = false;
    int field_in_progress = 0;

    // The image: its header, where it lives, and who opened it.
    ScreenHeader header;
    SymbolSpace* image_space = nullptr;
    std::uint16_t image_offset = 0;
    SymbolSpace* owner = nullptr;  // the opening procedure's local symbol space
    const void* text_pool = nullptr;
    int first_item = 0;  // the items of the image that belong to this screen
    int last_item = 0;

    std::uint8_t colour = 0x07;  // the effective colour
    std::uint8_t border = 0xFF;  // 255: none
    std::uint16_t screen_help_topic = kNoSymbol;
    std::uint16_t field_help_topic = kNoSymbol;
    // Their texts, trailing blanks removed, as they were when the screen opened
    // and when its field became current ("" for none; see help_topic.h).
    std::string screen_topic;
    std::string field_topic;

    AreaHandle saved;  // what lies beneath a window
    // The whole display as it was before the screen was drawn (screen flags 4 and
    // 15); the image drawer takes underlying characters and colours from it.
    std::optional<SavedArea> work_copy;
    int top = 1;
    int left = 1;

    int Height() const { return header.FullScreen() ? kRows : header.height; }
    int Width() const { return header.FullScreen() ? kColumns : header.width; }
    // The header bytes in the image's symbol table (nullptr without one).
    const std::uint8_t* Image() const;
};

class WindowStack {
  public:
    bool Empty() const { return blocks_.empty(); }
    std::size_t Size() const { return blocks_.size(); }
    // The current screen, or nullptr.
    ScreenControlBlock* Top() { return blocks_.empty() ? nullptr : blocks_.back().get(); }
    // From the bottom (0) up.
    ScreenControlBlock& At(std::size_t i) {
        assert(i < blocks_.size());
        return *blocks_[i];
    }
    ScreenControlBlock& Push(std::unique_ptr<ScreenControlBlock> block);
    std::unique_ptr<ScreenControlBlock> Pop();

  private:
    std::vector<std::unique_ptr<ScreenControlBlock>> blocks_;
};

WindowStack& Windows();
ScreenControlBlock* CurrentScreen();

// Where a window of `height` x `width` opens, given the placement values: the row
// value (the row above the window), the column value and the column offset.
struct Placement {
    int top = 1;
    int left = 1;
};
Placement PlaceWindow(int height, int width, int row_value, int column_value, int offset);

// The colour a screen header asks for (inherit, blink, intensity, reverse), before
// the override and the black-and-white rule.
std::uint8_t HeaderColour(const ScreenHeader& header, std::uint8_t current);

// Opens the screen named by `symbol` (the procedure's image, in the local space of
// `context`, or the global space when the top bit is set). Internal error 1000 for
// a symbol that names no screen header; runtime error 8 when there is no room for
// the saved area.
ScreenControlBlock& OpenScreen(OperandContext& context, std::uint16_t symbol,
                               const void* text_pool = nullptr);
// The same for a header already decoded; `image_space`/`image_offset` say where
// its bytes live (tests and the help window use it without a symbol table).
ScreenControlBlock& OpenScreen(OperandContext* context, const ScreenHeader& header,
                               SymbolSpace* image_space, std::uint16_t image_offset,
                               const void* text_pool = nullptr);

// Closes the current screen, restoring what lay beneath a window. Internal error
// 1008 when no screen is open; runtime error 8 when the saved area cannot be read.
void CloseScreen();
// Discards every open screen without restoring anything.
void CloseAllScreens();
// Closes, newest first, the screens on top of the stack that the procedure with
// this local symbol space opened.
void CloseProcedureScreens(const void* local_space);
// The current screen's identity for a call frame (0: none).
ScreenId CurrentScreenId();
// The return of a procedure with this local symbol space to a caller whose current
// screen was `caller`: the screens on top of the caller's close, newest first, so
// the caller's screen is current again. When the caller's screen is no longer open
// (a full screen discarded it, or the caller had none) the returning procedure's
// own screens on top close.
void ReturnToCallerScreen(ScreenId caller, const void* local_space);

}  // namespace vdr::screen
