// Building report entries, sections and their items in the stored layout.
#include "report/report_builder.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vdr::report {

namespace {

// Lays report sections out in the symbol table. Calls on a SectionText gather text and places, and
// AppendSection stores them: the text first, since the section entry and the items hold offsets
// into it, then the entry, then one item per place. ReportBuilder stores its report entry on
// construction, so that later sections can carry its symbol; header and footer are also linked
// back into that entry.
std::uint16_t AppendSection(SymbolBuilder& table, std::uint16_t report,
                            const SectionText& section) {
    const std::string& text = section.Bytes();
    if (text.size() > 0xFFFF) throw std::invalid_argument("report section text too long");
    const std::uint32_t at = table.Data(text.size(), ' ');
    table.SetData(at, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});

    SectionEntry s;
    s.text = at;
    s.report = report;
    // Counts only '\n', so an unterminated last line adds nothing: "a\r\nb" gives 1.
    s.lines = static_cast<std::uint16_t>(std::count(text.begin(), text.end(), '\n'));
    s.items = static_cast<std::uint16_t>(section.Places().size());
    s.length = static_cast<std::uint16_t>(text.size());
    std::array<std::uint8_t, layout::kSectionSize> entry{};
    EncodeSection(s, entry.data());
    const std::uint16_t symbol = table.Raw(entry);

    // The items' symbols are not kept: they directly follow the section entry, in the order the
    // places were added.
    for (const SectionText::Place& p : section.Places()) {
        ItemEntry item;
        item.place = at + static_cast<std::uint32_t>(p.at);
        item.source = p.source;
        item.length = p.length;
        item.picture = p.picture;
        // The source is tested first, so a place from Constant() is a kKindStringVar whatever its
        // picture.
        item.kind = p.source == kNoSymbol    ? kKindStringVar
                    : p.picture == kNoSymbol ? kKindReportString
                                             : kKindReportPicture;
        table.Raw(EncodeItem(item));
    }
    return symbol;
}

}  // namespace

SectionText& SectionText::Text(std::string_view text) {
    text_.append(text);
    return *this;
}

// Counts from 1, after the last CR or LF: "ab\ncd" has size 5 and its break at 2, so 5 - 2 - 1 + 1
// = 3.
int SectionText::CurrentColumn() const {
    const std::size_t line = text_.find_last_of("\r\n");
    return static_cast<int>(line == std::string::npos ? text_.size() : text_.size() - line - 1) + 1;
}

// Pads with blanks up to the column; the current column adds none.
SectionText& SectionText::Column(int column) {
    const int now = CurrentColumn();
    if (column < now) throw std::invalid_argument("report column behind the text");
    text_.append(static_cast<std::size_t>(column - now), ' ');
    return *this;
}

SectionText& SectionText::Field(std::uint16_t source, std::uint8_t width) {
    // Recorded before the blanks go in, so the offset is that of the field's first blank.
    places_.push_back({text_.size(), source, width, kNoSymbol});
    text_.append(width, ' ');
    return *this;
}

SectionText& SectionText::Picture(std::uint16_t source, std::uint16_t picture, std::uint8_t width) {
    places_.push_back({text_.size(), source, width, picture});
    text_.append(width, ' ');
    return *this;
}

SectionText& SectionText::Constant(std::string_view text) {
    // The length is stored in one byte.
    if (text.size() > 255) throw std::invalid_argument("report constant too long");
    places_.push_back({text_.size(), kNoSymbol, static_cast<std::uint8_t>(text.size()), kNoSymbol});
    text_.append(text);
    return *this;
}

ReportBuilder::ReportBuilder(SymbolBuilder& table, const ReportSettings& settings) : table_(table) {
    const std::uint32_t output = table.Data(layout::kOutputSize, 0);
    const std::array<std::uint8_t, layout::kOutputSize> closed = {0xFF, 0xFF, 0, 0};
    table.SetData(output, closed);
    ReportEntry r;
    r.line_counter = settings.line_counter;
    r.page_counter = settings.page_counter;
    r.destination = settings.destination;
    r.page_length = settings.page_length;
    r.output = output;
    std::array<std::uint8_t, layout::kReportSize> entry{};
    EncodeReport(r, entry.data());
    symbol_ = table.Raw(entry);
}

std::uint16_t ReportBuilder::Header(const SectionText& section) {
    return Framing(header_, layout::kHeader, section);
}

std::uint16_t ReportBuilder::Footer(const SectionText& section) {
    return Framing(footer_, layout::kFooter, section);
}

std::uint16_t ReportBuilder::Framing(bool& made, std::size_t word, const SectionText& section) {
    // `made` refers to header_ or footer_, so each can be set once.
    if (made) throw std::invalid_argument("report has that section already");
    made = true;
    const std::uint16_t s = AppendSection(table_, symbol_, section);
    // Patched in afterwards, because the section needs the report's symbol before it has its own.
    table_.SetWord(symbol_, word, s);
    return s;
}

// Nothing in the report entry points to this section, so the caller needs the returned symbol to
// refer to it.
std::uint16_t ReportBuilder::Section(const SectionText& section) {
    return AppendSection(table_, symbol_, section);
}

std::uint16_t LooseSection(SymbolBuilder& table, const SectionText& section) {
    return AppendSection(table, kNoSymbol, section);
}

}  // namespace vdr::report
