// The stored layout of a compiled screen image: the items that follow the 16-byte
// screen header (see window_header.h) inside a procedure's local symbol table, their
// kinds, exact sizes, field offsets and flag bits, and the walk from one item to the
// next.
//
// Invariants: every item begins with the 9-byte common prefix; the size of an item
// follows from its kind alone, except `Selector` and `String`, whose size depends on
// display bit 0x20 (text in the pool). The walk never reads past the table's bytes:
// it stops at the stated item count, at the end of the bytes, or at a byte that is
// not an item kind, whichever comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/symbol_table.h"
#include "screen/window_header.h"

namespace vdr::screen {

// Item kinds (byte 0).
enum ScreenItemKind : std::uint8_t {
    kItemRepeat = 9,
    kItemSelector = 10,
    kItemString = 11,
    kItemDisplay = 12,
    kItemEntry = 50,
    kItemMenu = 51,
    kItemPause = 52,
    kItemPoint = 53,
    kItemPaint = 54,
    kItemText = 55,
    kItemPictureSelector = 56,
};

// Offsets of the common prefix.
namespace item {
inline constexpr std::size_t kKind = 0;
inline constexpr std::size_t kDisplay = 1;
inline constexpr std::size_t kBehaviour = 2;
inline constexpr std::size_t kColour = 3;
inline constexpr std::size_t kEffectiveColour = 4;  // filled at open
inline constexpr std::size_t kRow = 5;
inline constexpr std::size_t kColumn = 6;
inline constexpr std::size_t kRepeatSymbol = 7;
inline constexpr std::size_t kPrefixSize = 9;

// `Selector`, `PictureSelector` and the field kinds 50-53, 55.
inline constexpr std::size_t kSelectColour = 9;
inline constexpr std::size_t kEffectiveSelect = 10;  // filled at open
inline constexpr std::size_t kHelpTopic = 11;
inline constexpr std::size_t kPicture = 13;
inline constexpr std::size_t kBackTarget = 15;  // fields: go-to-back; selector: shown value
inline constexpr std::size_t kShownValue = 15;
inline constexpr std::size_t kUseVariable = 17;  // selector: hot key; pause: prompt
inline constexpr std::size_t kHotKey = 17;
inline constexpr std::size_t kPrompt = 17;
// `Selector`: its length, then with text the 24-bit pool offset.
inline constexpr std::size_t kSelectorLength = 19;
inline constexpr std::size_t kSelectorText = 20;
// `Menu`: how many selectors follow.
inline constexpr std::size_t kMenuCount = 19;
// `Point` (bar) and `Text`.
inline constexpr std::size_t kHeight = 19;
inline constexpr std::size_t kWidth = 20;

// `String`: length, then with text the 24-bit pool offset.
inline constexpr std::size_t kStringLength = 9;
inline constexpr std::size_t kStringText = 10;
// `Display`: picture.
inline constexpr std::size_t kDisplayPicture = 9;
// `Paint`.
inline constexpr std::size_t kPaintHeight = 9;
inline constexpr std::size_t kPaintWidth = 10;

// `Repeat` (offsets 7 and 8 are counts, not a repeat symbol).
inline constexpr std::size_t kDownCount = 7;
inline constexpr std::size_t kAcrossCount = 8;
inline constexpr std::size_t kRowStep = 9;
inline constexpr std::size_t kColumnStep = 10;
inline constexpr std::size_t kIndexVariable = 11;
inline constexpr std::size_t kFirstField = 13;
inline constexpr std::size_t kLastField = 15;
inline constexpr std::size_t kNamedBy = 17;
}  // namespace item

// Display flags (byte 1).
inline constexpr std::uint8_t kDisplayInherit = 0x01;
inline constexpr std::uint8_t kDisplayBlink = 0x02;
inline constexpr std::uint8_t kDisplayReverse = 0x04;
inline constexpr std::uint8_t kDisplayIntensity = 0x08;
inline constexpr std::uint8_t kDisplayKeepChars = 0x10;  // `Paint` only
inline constexpr std::uint8_t kDisplayHasText = 0x20;
inline constexpr std::uint8_t kDisplaySelectReverse = 0x40;
inline constexpr std::uint8_t kDisplayRuns = 0x80;

// Behaviour flags (byte 2), by kind.
inline constexpr std::uint8_t kEntryRequired = 0x01;
inline constexpr std::uint8_t kEntryUpperCase = 0x02;
inline constexpr std::uint8_t kEntryLeftJustify = 0x04;
inline constexpr std::uint8_t kEntryNumLock = 0x08;
inline constexpr std::uint8_t kEntryAutoExit = 0x10;
inline constexpr std::uint8_t kEntryOverwrite = 0x20;
inline constexpr std::uint8_t kEntryInsert = 0x40;
inline constexpr std::uint8_t kMenuWrap = 0x01;
inline constexpr std::uint8_t kMenuHotSelect = 0x10;
inline constexpr std::uint8_t kPointWrap = 0x01;

// Screen flag bit 6: set in every image of this program and never read.
inline constexpr std::uint16_t kScreenStandard = 0x0040;

// The exact size of an item of `kind` (`has_text`: display bit 0x20); nullopt for a
// byte that is no item kind.
std::optional<std::size_t> ItemSize(std::uint8_t kind, bool has_text);
// The size of the item whose bytes start at `item`, `available` bytes being there;
// nullopt when it is no item or does not fit.
std::optional<std::size_t> ItemSizeAt(const std::uint8_t* item, std::size_t available);

// The kinds that are the screen's fields (50-53, 55), the kinds that can be a menu's
// selectors (9, 10, 56), and the kinds that carry a select colour.
bool IsFieldKind(std::uint8_t kind);
bool IsSelectorKind(std::uint8_t kind);
bool HasSelectColour(std::uint8_t kind);

// Little-endian fields of an item and the 24-bit pool offsets (high byte, then the
// low word).
inline std::uint16_t Word(const std::uint8_t* item, std::size_t at) {
    return ReadWord(item + at);
}
inline std::uint32_t ReadPoolOffset(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 16) | ReadWord(p + 1);
}
inline void WritePoolOffset(std::uint8_t* p, std::uint32_t offset) {
    p[0] = static_cast<std::uint8_t>(offset >> 16);
    WriteWord(p + 1, static_cast<std::uint16_t>(offset));
}

// The symbol-table offsets of an image's items, in image order: the header at
// `header_offset` of `table` and the items that follow it (at most its item count).
std::vector<std::uint16_t> ImageItems(const SymbolTable& table, std::uint16_t header_offset);

}  // namespace vdr::screen
