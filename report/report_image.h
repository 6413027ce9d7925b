// A compiled report in its stored layout: the report entry (kind 44), its
// sections (kind 45) with their items (kinds 47, 48 and 27), and the 4-byte
// output record in the procedure's data area.
//
// The report entry names the line counter, the page counter, the destination
// (each a symbol, or -1), the page length, the page header and footer sections
// and where its output record lies. A section names the text it prints (stored
// ready to print, with its own CR, LF and FF bytes), the report it belongs to,
// the lines its text advances and how many item entries follow it. An item either
// fills a place of the text from a source symbol (47: as a string of its length,
// 48: through a picture) or is a constant piece of the text (27), copied never.
//
// Invariants: 24-bit offsets are stored as the 3-byte symbol references are
// (core/symbol_reference.h), so the items and sections resolve as operands at
// their places in the text. Decoding never reads past the entry it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/symbol_table.h"

namespace vdr::report {

inline constexpr std::uint16_t kNoSymbol = 0xFFFF;
inline constexpr std::int16_t kClosed = -1;

namespace layout {
// Report entry (kind 44, 15 bytes).
inline constexpr std::size_t kReportSize = 15;
inline constexpr std::size_t kLineCounter = 1;
inline constexpr std::size_t kPageCounter = 3;
inline constexpr std::size_t kDestination = 5;
inline constexpr std::size_t kPageLength = 7;
inline constexpr std::size_t kHeader = 8;
inline constexpr std::size_t kFooter = 10;
inline constexpr std::size_t kOutput = 12;
// Output record (4 bytes in the data area).
inline constexpr std::size_t kOutputSize = 4;
inline constexpr std::size_t kOutputHandle = 0;
inline constexpr std::size_t kOutputLines = 2;
// Section (kind 45, 12 bytes).
inline constexpr std::size_t kSectionSize = 12;
inline constexpr std::size_t kSectionText = 1;
inline constexpr std::size_t kSectionReport = 4;
inline constexpr std::size_t kSectionLines = 6;
inline constexpr std::size_t kSectionItems = 8;
inline constexpr std::size_t kSectionLength = 10;
// Items: a filled place (47, 7 bytes; 48, 8 bytes) and a constant piece (27, 5).
inline constexpr std::size_t kStringItemSize = 7;
inline constexpr std::size_t kPictureItemSize = 8;
inline constexpr std::size_t kConstantItemSize = 5;
inline constexpr std::size_t kItemPlace = 1;
inline constexpr std::size_t kItemSource = 4;
inline constexpr std::size_t kItemLength = 6;   // kind 47
inline constexpr std::size_t kItemPicture = 6;  // kind 48
inline constexpr std::size_t kConstantLength = 4;
}  // namespace layout

struct ReportEntry {
    std::uint16_t line_counter = kNoSymbol;
    std::uint16_t page_counter = kNoSymbol;
    std::uint16_t destination = kNoSymbol;
    std::uint8_t page_length = 0;
    std::uint16_t header = kNoSymbol;
    std::uint16_t footer = kNoSymbol;
    std::uint32_t output = 0;  // offset of the output record in the data area
};

struct SectionEntry {
    std::uint32_t text = 0;  // offset of the text in the data area
    std::uint16_t report = kNoSymbol;
    std::uint16_t lines = 0;
    std::uint16_t items = 0;
    std::uint16_t length = 0;
};

struct ItemEntry {
    std::uint8_t kind = 0;  // 47, 48 or 27
    std::uint32_t place = 0;
    std::uint16_t source = kNoSymbol;   // none for a constant piece
    std::uint8_t length = 0;            // kinds 47 and 27
    std::uint16_t picture = kNoSymbol;  // kind 48
};

// The fields of a report entry or a section; nullopt for another kind.
std::optional<ReportEntry> DecodeReport(const std::uint8_t* entry);
std::optional<SectionEntry> DecodeSection(const std::uint8_t* entry);
// The items after the section at `section` of `table`, in order; nullopt when
// fewer than its count of item entries follow it, or one is of another kind.
std::optional<std::vector<std::pair<std::uint16_t, ItemEntry>>> SectionItems(
    const SymbolTable& table, std::size_t section);

void EncodeReport(const ReportEntry& r, std::uint8_t* out);    // 15 bytes
void EncodeSection(const SectionEntry& s, std::uint8_t* out);  // 12 bytes
// 7, 8 or 5 bytes after the item's kind.
std::vector<std::uint8_t> EncodeItem(const ItemEntry& item);

}  // namespace vdr::report
