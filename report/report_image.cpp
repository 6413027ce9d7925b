// Decoding and encoding of report entries, sections and items.
#include "report/report_image.h"

#include "core/symbol_reference.h"

namespace vdr::report {

using namespace layout;

namespace {

std::uint32_t Offset24(const std::uint8_t* p) {
    return SymbolReference::Read(p).value_or(SymbolReference::kNone);
}

}  // namespace

// Accepts null so that a table lookup can be passed in directly. No length is taken, so all 15
// bytes of a report entry must be readable once the kind matches.
std::optional<ReportEntry> DecodeReport(const std::uint8_t* entry) {
    if (entry == nullptr || entry[0] != kKindReport) return std::nullopt;
    ReportEntry r;
    r.line_counter = ReadWord(entry + kLineCounter);
    r.page_counter = ReadWord(entry + kPageCounter);
    r.destination = ReadWord(entry + kDestination);
    r.page_length = entry[kPageLength];
    r.header = ReadWord(entry + kHeader);
    r.footer = ReadWord(entry + kFooter);
    r.output = Offset24(entry + kOutput);
    return r;
}

std::optional<SectionEntry> DecodeSection(const std::uint8_t* entry) {
    if (entry == nullptr || entry[0] != kKindReportGroup) return std::nullopt;
    SectionEntry s;
    s.text = Offset24(entry + kSectionText);
    s.report = ReadWord(entry + kSectionReport);
    s.lines = ReadWord(entry + kSectionLines);
    s.items = ReadWord(entry + kSectionItems);
    s.length = ReadWord(entry + kSectionLength);
    return s;
}

// Walks the entries that directly follow the section and returns each with its own table offset,
// which FilledText needs to resolve the item as an operand. One bad entry rejects the whole list,
// so no caller gets part of it.
std::optional<std::vector<std::pair<std::uint16_t, ItemEntry>>> SectionItems(
    const SymbolTable& table, std::size_t section) {
    const std::uint8_t* s = table.Entry(section);
    std::optional<SectionEntry> decoded = DecodeSection(s);
    if (!decoded) return std::nullopt;
    std::vector<std::pair<std::uint16_t, ItemEntry>> items;
    // For a section at 100 the first item lies at 112. If that is a 7-byte string item, the next
    // one is at 119.
    std::size_t at = section + kSectionSize;
    for (int i = 0; i < decoded->items; ++i) {
        const std::uint8_t* e = table.Entry(at);
        if (e == nullptr) return std::nullopt;
        ItemEntry item;
        item.kind = e[0];
        item.place = Offset24(e + kItemPlace);
        if (item.kind == kKindReportString) {
            item.source = ReadWord(e + kItemSource);
            item.length = e[kItemLength];
        } else if (item.kind == kKindReportPicture) {
            item.source = ReadWord(e + kItemSource);
            item.picture = ReadWord(e + kItemPicture);
        } else if (item.kind == kKindStringVar) {
            // A constant piece has no source word, so its length sits at byte 4, where the other
            // kinds keep their source. The source stays kNoSymbol.
            item.length = e[kConstantLength];
        } else {
            return std::nullopt;
        }
        items.emplace_back(static_cast<std::uint16_t>(at), item);
        // The stride depends on the kind, so the items can't be indexed and have to be walked in
        // order.
        at += *EntryLength(e, table.Size() - at);
    }
    return items;
}

// The fields cover all 15 bytes without a gap, so nothing of the buffer's earlier content remains.
// The caller provides the room.
void EncodeReport(const ReportEntry& r, std::uint8_t* out) {
    out[0] = kKindReport;
    WriteWord(out + kLineCounter, r.line_counter);
    WriteWord(out + kPageCounter, r.page_counter);
    WriteWord(out + kDestination, r.destination);
    out[kPageLength] = r.page_length;
    WriteWord(out + kHeader, r.header);
    WriteWord(out + kFooter, r.footer);
    SymbolReference::Write(out + kOutput, r.output);
}

// Writes the line and item counts as given and doesn't compare them with the text; SectionItems
// later relies on the item count to know where to stop.
void EncodeSection(const SectionEntry& s, std::uint8_t* out) {
    out[0] = kKindReportGroup;
    SymbolReference::Write(out + kSectionText, s.text);
    WriteWord(out + kSectionReport, s.report);
    WriteWord(out + kSectionLines, s.lines);
    WriteWord(out + kSectionItems, s.items);
    WriteWord(out + kSectionLength, s.length);
}

// The kind decides the size: 1 byte of kind, 3 of place and then the kind's own fields, so a
// string item takes 1 + 3 + 2 + 1 = 7 bytes and a picture item 1 + 3 + 2 + 2 = 8.
std::vector<std::uint8_t> EncodeItem(const ItemEntry& item) {
    std::vector<std::uint8_t> out;
    switch (item.kind) {
        case kKindReportString:
            out.resize(kStringItemSize);
            WriteWord(out.data() + kItemSource, item.source);
            out[kItemLength] = item.length;
            break;
        case kKindReportPicture:
            out.resize(kPictureItemSize);
            WriteWord(out.data() + kItemSource, item.source);
            WriteWord(out.data() + kItemPicture, item.picture);
            break;
        // Every other kind is laid out as a 5-byte constant piece, yet keeps its own kind byte.
        default:
            out.resize(kConstantItemSize);
            out[kConstantLength] = item.length;
            break;
    }
    // The shared fields are written last because the vector has no bytes until the switch has
    // sized it.
    out[0] = item.kind;
    SymbolReference::Write(out.data() + kItemPlace, item.place);
    return out;
}

}  // namespace vdr::report
