// The declarative builder of compiled reports: application code states a report
// (its counters, destination and page length), then each section as the text it
// prints with the places its fields fill, and gets the entries in their stored
// layout in the procedure's symbol table, the texts and the output record in its
// data area.
//
// A section's text is written left to right: literal text (with its own CR, LF
// and FF bytes), blanks up to a column of the current line, and fields, each
// taking its width of blanks in the text and becoming an item at that place.
// Columns count from 1 after the last CR or LF.
//
// Invariants: the report entry comes first, each section directly followed by its
// items, the report's header and footer words patched once their sections exist;
// a section's line count is the number of LF bytes in its text, its item count the
// number of places, so neither can disagree with the text. A place outside its
// text, a column behind the current one, a text longer than 65535 bytes and a
// second header or footer are refused (std::invalid_argument): faults of the
// calling code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/symbol_builder.h"
#include "report/report_image.h"

namespace vdr::report {

// What the report entry names: its line and page counters, its destination and
// its page length.
struct ReportSettings {
    std::uint16_t line_counter = kNoSymbol;
    std::uint16_t page_counter = kNoSymbol;
    std::uint16_t destination = kNoSymbol;  // none: the standard printer
    std::uint8_t page_length = 0;           // 0: no paging
};

// A section's text and the places its items fill.
class SectionText {
  public:
    struct Place {
        std::size_t at = 0;                // byte offset in the text
        std::uint16_t source = kNoSymbol;  // none: a constant piece of the text
        std::uint8_t length = 0;
        std::uint16_t picture = kNoSymbol;  // set: formatted through it (kind 48)
    };

    SectionText() = default;
    explicit SectionText(std::string_view text) { Text(text); }

    // Literal text, stored as given.
    SectionText& Text(std::string_view text);
    // Blanks up to `column` (1-based) of the current line.
    SectionText& Column(int column);
    // A place of `width` characters filled with the source's value as a string.
    SectionText& Field(std::uint16_t source, std::uint8_t width);
    // A place of `width` characters (the picture's length) filled through it.
    SectionText& Picture(std::uint16_t source, std::uint16_t picture, std::uint8_t width);
    // A constant piece of the text (a kind 27 item over it).
    SectionText& Constant(std::string_view text);

    const std::string& Bytes() const { return text_; }
    const std::vector<Place>& Places() const { return places_; }

  private:
    int CurrentColumn() const;
    std::string text_;
    std::vector<Place> places_;
};

class ReportBuilder {
  public:
    // Appends the report entry and allocates its output record (closed).
    ReportBuilder(SymbolBuilder& table, const ReportSettings& settings);

    std::uint16_t Symbol() const { return symbol_; }
    std::uint16_t Header(const SectionText& section);
    std::uint16_t Footer(const SectionText& section);
    // Any other section: a detail, an end section, a test line.
    std::uint16_t Section(const SectionText& section);

  private:
    // The page header or footer: its section, and the report's word naming it.
    std::uint16_t Framing(bool& made, std::size_t word, const SectionText& section);

    SymbolBuilder& table_;
    std::uint16_t symbol_;
    bool header_ = false, footer_ = false;
};

// A section that belongs to no report: printing it writes it to the standard
// printer handle.
std::uint16_t LooseSection(SymbolBuilder& table, const SectionText& section);

}  // namespace vdr::report
