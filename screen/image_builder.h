// The declarative builder of compiled screen images: application code lists a
// screen's header and its items, one call per item in drawing order, and gets the
// image bytes in their stored layout (for `SymbolBuilder::Raw`) with the item texts
// appended to the procedure's `TextPool`.
//
// Invariants: every item method appends exactly one item of its kind's exact size
// and returns the item's symbol number (its offset in the table, the image being
// placed at `at`); bytes filled at open are written as 0; the header's item count,
// and each `Repeat`'s first and last field and the count of items that name it,
// are derived from the items when the bytes are taken, so they cannot disagree with
// the items. Texts longer than 255 stored bytes, an image that would reach past the
// 15-bit symbol space and a repeat symbol that names no `Repeat` of this image are
// refused (std::invalid_argument): they are faults of the calling code.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/image_layout.h"
#include "screen/image_text_pool.h"

namespace vdr::screen {

struct ScreenSpec {
    std::uint16_t flags = kScreenStandard;
    std::uint8_t colour = 0x07;
    std::uint8_t height = 0;  // 0: a full screen
    std::uint8_t width = 0;
    std::uint16_t row_symbol = kNoSymbol;
    std::uint16_t column_symbol = kNoSymbol;
    std::uint16_t help_topic = kNoSymbol;
    std::uint8_t border = 0xFF;
};

// The common prefix: where an item stands and how it is coloured. Display bit 0x20
// (text in the pool) is set by the builder, never by the caller.
struct ItemSpec {
    std::uint8_t row = 1;
    std::uint8_t column = 1;
    std::uint8_t colour = 0;
    std::uint8_t display = 0;
    std::uint8_t behaviour = 0;
    std::uint16_t repeat = kNoSymbol;
};

struct RepeatSpec {
    std::uint8_t row = 0;  // matters only among a menu's selectors
    std::uint8_t column = 0;
    std::uint8_t display = 0;
    std::uint8_t colour = 0;
    std::uint8_t down = 1;
    std::uint8_t across = 1;
    std::uint8_t row_step = 1;
    std::uint8_t column_step = 1;
    std::uint16_t index = kNoSymbol;
};

struct SelectorSpec {
    ItemSpec item{};
    std::uint8_t select_colour = 0;
    std::uint16_t help_topic = kNoSymbol;
    std::uint16_t picture = kNoSymbol;  // a `PictureSelector`'s picture
    std::uint16_t shown_value = kNoSymbol;
    std::uint16_t hot_key = kNoSymbol;
    // The stored text (run-coded when item.display has kDisplayRuns); without text
    // the selector is `length` cells of what is already on the screen.
    std::optional<std::string> text{};
    std::uint8_t length = 0;
};

struct FieldSpec {
    ItemSpec item{};
    std::uint8_t select_colour = 0;
    std::uint16_t help_topic = kNoSymbol;
    std::uint16_t picture = kNoSymbol;
    std::uint16_t back_target = kNoSymbol;
    std::uint16_t use = kNoSymbol;  // a `Pause`'s prompt
};

class ImageBuilder {
  public:
    // The image will be placed at symbol `at` of its table (7 for a procedure's).
    ImageBuilder(TextPool& pool, const ScreenSpec& screen, std::uint16_t at = 7);

    std::uint16_t Repeat(const RepeatSpec& desc);
    std::uint16_t Selector(const SelectorSpec& desc);
    // A constant text, and a named screen variable of `length` characters.
    std::uint16_t String(const ItemSpec& desc, std::string_view text);
    std::uint16_t StringVariable(const ItemSpec& desc, std::uint8_t length);
    std::uint16_t Display(const ItemSpec& desc, std::uint16_t picture);
    std::uint16_t Entry(const FieldSpec& desc);
    std::uint16_t Menu(const FieldSpec& desc, std::uint16_t selectors);
    std::uint16_t Pause(const FieldSpec& desc);
    std::uint16_t Point(const FieldSpec& desc, std::uint8_t bar_height, std::uint8_t bar_width);
    std::uint16_t Paint(const ItemSpec& desc, std::uint8_t height, std::uint8_t width);
    std::uint16_t Text(const FieldSpec& desc, std::uint8_t height, std::uint8_t width);
    std::uint16_t PictureSelector(const SelectorSpec& desc);

    // Overwrites the word at `at` of the item `symbol` (a symbol declared after the
    // image: a use variable, a picture). The same can be done on the finished table
    // with `SymbolBuilder::SetWord`.
    void SetWord(std::uint16_t symbol, std::size_t at, std::uint16_t value);

    // The symbol of the header, and the one just past the image.
    std::uint16_t Symbol() const { return at_; }
    std::uint16_t End() const { return static_cast<std::uint16_t>(at_ + bytes_.size()); }
    // The finished image: header and items.
    std::vector<std::uint8_t> Bytes() const;

  private:
    std::uint16_t Append(std::vector<std::uint8_t> item);
    std::vector<std::uint8_t> Prefix(std::uint8_t kind, const ItemSpec& desc, std::size_t size);
    std::vector<std::uint8_t> FieldItem(std::uint8_t kind, const FieldSpec& desc, std::size_t size);
    std::uint32_t AddText(std::string_view text);

    TextPool& pool_;
    std::uint16_t at_;
    std::vector<std::uint8_t> bytes_;
    std::uint16_t items_ = 0;
    std::map<std::uint16_t, std::size_t> repeats_;  // symbol -> offset in bytes_
};

}  // namespace vdr::screen
