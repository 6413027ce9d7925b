// Decoding the data file's symbol entries into plain values.
#include "core/file_entry.h"

#include "core/packed_decimal.h"

namespace vdr {
namespace file_entry {

std::size_t FieldLength(const std::uint8_t* e) {
    switch (e[0]) {
        case kKindGroup:
            return ReadWord(e + 4);
        case kKindByteVar:
            return 1;
        case kKindShortVar:
            return 2;
        case kKindLongVar:
            return 4;
        case kKindRealVar:
            return 8;
        case kKindDecimalVar:
            // Byte 4 counts the digits before the decimal point and byte 5 those after it.
            // DecodeFileEntry adds the same two bytes for the field's total digit count.
            return PackedLength(e[4], e[5]);
        case kKindStringVar:
            return e[4];
        default:
            return 0;
    }
}

std::uint8_t FieldTypeCode(const std::uint8_t* e) {
    switch (e[0]) {
        case kKindGroup:
            return kCodeGroup;
        case kKindByteVar:
            return kCodeByte;
        case kKindShortVar:
            return kCodeShort;
        case kKindLongVar:
            return kCodeLong;
        case kKindRealVar:
            return kCodeReal;
        case kKindDecimalVar:
            return kCodeDecimal;
        case kKindStringVar:
            return kCodeString;
        case kKindPictureVar:
            return kCodePicture;
        default:
            return 0;
    }
}

}  // namespace file_entry

namespace {

// Strips blanks at the end only; leading blanks and zero bytes stay, and an all-blank name becomes
// empty.
std::string Trim(const std::uint8_t* p, std::size_t n) {
    std::string s(reinterpret_cast<const char*>(p), n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

std::optional<DeclaredFile> DecodeFileEntry(SymbolSpace& space, std::uint16_t file_symbol) {
    using namespace file_entry;
    const SymbolTable& table = space.table;
    std::uint16_t file_offset = SymbolOffset(file_symbol);
    const std::uint8_t* f = table.Entry(file_offset);
    // The kind is checked before any other byte is used, since the offsets below hold for a file
    // entry alone.
    if (f == nullptr || f[0] != kKindFile) return std::nullopt;

    DeclaredFile d;
    d.attributes = ReadWord(f + kAttributes);
    d.record_symbol = ReadWord(f + kRecordSymbol);

    // The file name: a string constant or variable of the same table.
    if (const std::uint8_t* n = table.Entry(SymbolOffset(ReadWord(f + kNameSymbol)))) {
        // A constant carries its text in the entry itself, length in byte 1 and characters from
        // byte 2. A variable has its length in byte 4 and its text in the data area. When neither
        // yields a text, the name stays empty and decoding goes on.
        if (n[0] == kKindStringConst) {
            d.name.assign(reinterpret_cast<const char*>(n + 2), n[1]);
        } else if (n[0] == kKindStringVar) {
            if (const std::uint8_t* text = space.DataAt(n + 1, n[4])) {
                d.name.assign(reinterpret_cast<const char*>(text), n[4]);
            }
        }
    }

    // The record group and its fields, which follow it.
    std::size_t group_offset = SymbolOffset(d.record_symbol);
    const std::uint8_t* g = table.Entry(group_offset);
    if (g == nullptr || g[0] != kKindGroup) return std::nullopt;
    // The start of the record's data, from which each field's offset is measured below.
    auto group_data = SymbolReference::Read(g + 1);
    if (!group_data) return std::nullopt;
    d.record_size = ReadWord(g + 4);
    std::uint16_t field_count = ReadWord(g + 6);

    std::uint16_t memo_symbol = ReadWord(f + kMemoSymbol);
    const std::size_t fixed_block = 3 + 3 + 12 + 12 + 12;
    // One request covers the whole block, so the fixed names and the field names below need no
    // check of their own. With 3 fields it asks for 42 + 3 * 16 = 90 bytes.
    const std::uint8_t* block =
        space.DataAt(f + kBlockRef, fixed_block + std::size_t{field_count} * kNameLength);
    if (block == nullptr) return std::nullopt;
    d.prefix = Trim(block, 3);
    d.prefix_extra.assign(reinterpret_cast<const char*>(block + 3), 3);
    d.record_name = Trim(block + 6, 12);
    d.label = Trim(block + 30, 12);

    // The fields have no list of their own: they are found by stepping from the end of the group
    // entry, one entry length at a time, field_count times.
    std::size_t at = group_offset + *EntryLength(g, table.Size() - group_offset);
    for (std::uint16_t i = 0; i < field_count; ++i) {
        const std::uint8_t* e = table.Entry(at);
        if (e == nullptr) return std::nullopt;
        DeclaredField field;
        field.type = FieldTypeCode(e);
        field.length = static_cast<std::uint16_t>(FieldLength(e));
        auto data = SymbolReference::Read(e + 1);
        // A field must have a known type, must not be a nested group and must lie wholly inside
        // the record. With the record at 100 and 20 bytes long, a 4-byte field at 116 ends at 120
        // and passes; a 5-byte one fails the whole declaration.
        if (field.type == 0 || field.type == kCodeGroup || !data || *data < *group_data ||
            *data + field.length > *group_data + d.record_size) {
            return std::nullopt;
        }
        field.offset = static_cast<std::uint16_t>(*data - *group_data);
        if (e[0] == kKindDecimalVar) {
            field.digits = static_cast<std::uint8_t>(e[4] + e[5]);
            field.places = e[5];
        }
        field.name = Trim(block + fixed_block + i * kNameLength, kNameLength);
        // The field takes over the file symbol's global bit, so that both name entries of the same
        // table.
        field.symbol = static_cast<std::uint16_t>(at | (file_symbol & kGlobalBit));
        d.fields.push_back(field);
        at += *EntryLength(e, table.Size() - at);
    }

    // Keys and the memo anywhere in the table that name this file.
    for (std::size_t offset : table.Walk()) {
        const std::uint8_t* e = table.Entry(offset);
        bool is_key = e[0] == kKindKey || e[0] == kKindIndex;
        if (!is_key && e[0] != kKindMemo) continue;
        // The owning file's symbol sits at byte 4 of a key entry but at byte 6 of a memo entry.
        std::uint16_t owner = ReadWord(e + (is_key ? 4 : 6));
        if (SymbolOffset(owner) != file_offset) continue;
        auto symbol = static_cast<std::uint16_t>(offset | (file_symbol & kGlobalBit));
        if (!is_key) {
            // A memo counts only when the link holds both ways: it names this file, and the file
            // entry names it.
            if (SymbolOffset(memo_symbol) != offset) continue;
            DeclaredMemo memo;
            memo.name = Trim(block + 18, 12);
            memo.length = ReadWord(e + 4);
            memo.second_word = ReadWord(e + 8);
            memo.line_width = ReadWord(e + kMemoLineWidth);
            memo.symbol = symbol;
            d.memo = memo;
            continue;
        }
        DeclaredKey key;
        const std::uint8_t* name = space.DataAt(e + 1, kNameLength);
        if (name == nullptr) return std::nullopt;
        key.name = Trim(name, kNameLength);
        key.flags = e[6];
        key.index = e[0] == kKindIndex;
        key.length = ReadWord(e + 7);
        key.symbol = symbol;
        for (int c = 0; c < e[9]; ++c) {
            // Components are words from byte 10 on, so the third one (c = 2) is read at byte 14.
            std::uint16_t component = SymbolOffset(ReadWord(e + 10 + 2 * c));
            DeclaredComponent dc;
            for (std::size_t k = 0; k < d.fields.size(); ++k) {
                if (SymbolOffset(d.fields[k].symbol) == component) {
                    dc.type = d.fields[k].type;
                    // Numbering from 1 leaves 0 to mean that no field matched, which the test
                    // after the loop relies on to refuse the declaration.
                    dc.field = static_cast<std::uint16_t>(k + 1);
                    dc.offset = d.fields[k].offset;
                    dc.length = static_cast<std::uint8_t>(d.fields[k].length);
                }
            }
            if (dc.field == 0) return std::nullopt;
            key.components.push_back(dc);
        }
        d.keys.push_back(key);
    }
    return d;
}

}  // namespace vdr
