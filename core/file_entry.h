// The data file as the symbol table declares it: the layouts of the file (37), key
// (39, 40) and memo (41) entries and of the declaration block they point to, and
// the decoding of those bytes into plain values that the data file engine's own
// declaration is filled from.
//
// File entry (12 bytes): 0 kind 37; 1-3 reference to the declaration block;
// 4-5 symbol of the file name (a string); 6-7 attribute word; 8-9 symbol of the
// record group; 10-11 symbol of the memo entry, -1 without memo.
// Declaration block (data area): prefix (3), the 3 bytes carried after it, record
// name (12), memo name (12), label (12), then one 16-byte name per record field.
// The record group's fields follow the group entry, in field order.
// Key entry (10 + 2 x n): 0 kind 39 (key) or 40 (index); 1-3 reference to the
// key's 16-byte name; 4-5 file symbol; 6 key flags; 7-8 key length; 9 number of
// components n; then n field symbols. Names are blank padded.
// Memo entry (18 bytes): 0 kind 41; 1-3 reference to the memo's data; 4-5 length;
// 6-7 file symbol; 8-9 the second memo word; 10-11 line width; 12-17 zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/symbol_table.h"

namespace vdr {

namespace file_entry {
inline constexpr std::size_t kBlockRef = 1;
inline constexpr std::size_t kNameSymbol = 4;
inline constexpr std::size_t kAttributes = 6;
inline constexpr std::size_t kRecordSymbol = 8;
inline constexpr std::size_t kMemoSymbol = 10;
inline constexpr std::size_t kNameLength = 16;
// The memo entry's line width: how many characters a line of the memo shows.
inline constexpr std::size_t kMemoLineWidth = 10;

// Field type codes of the data file's descriptors.
enum FieldCode : std::uint8_t {
    kCodeByte = 1,
    kCodeShort = 2,
    kCodeString = 3,
    kCodeLong = 4,
    kCodeReal = 5,
    kCodePicture = 6,
    kCodeGroup = 7,
    kCodeDecimal = 8,
};

// The data length of a field entry (kinds 21-28), 0 for any other kind.
std::size_t FieldLength(const std::uint8_t* entry);
// Its type code, 0 for a kind that is no field.
std::uint8_t FieldTypeCode(const std::uint8_t* entry);
}  // namespace file_entry

struct DeclaredField {
    std::string name;  // "VDR:PRODUCT", trailing blanks removed
    std::uint8_t type = 0;
    std::uint16_t offset = 0;  // within the record
    std::uint16_t length = 0;
    std::uint8_t digits = 0;  // decimals: all digits
    std::uint8_t places = 0;
    std::uint16_t symbol = 0;
};

struct DeclaredComponent {
    std::uint8_t type = 0;
    std::uint16_t field = 0;  // 1-based
    std::uint16_t offset = 0;
    std::uint8_t length = 0;
};

struct DeclaredKey {
    std::string name;
    std::uint8_t flags = 0;
    bool index = false;
    std::uint16_t length = 0;
    std::vector<DeclaredComponent> components;
    std::uint16_t symbol = 0;
};

struct DeclaredMemo {
    std::string name;
    std::uint16_t length = 0;
    std::uint16_t second_word = 0;
    std::uint16_t line_width = 0;
    std::uint16_t symbol = 0;
};

struct DeclaredFile {
    std::string label;         // "VDR1"
    std::string name;          // the file name's value as it stands: "VDR1.DAT"
    std::string prefix;        // "VDR"
    std::string prefix_extra;  // 3 bytes
    std::string record_name;   // "RECORD"
    std::uint16_t attributes = 0;
    std::uint16_t record_size = 0;
    std::uint16_t record_symbol = 0;
    std::vector<DeclaredField> fields;
    std::vector<DeclaredKey> keys;  // in table order
    std::optional<DeclaredMemo> memo;
};

// Reads the file entry `file_symbol` of `space` (a symbol of that table; bit 15 is
// ignored) with its record, keys and memo; nullopt when the bytes are not a
// well-formed file declaration.
std::optional<DeclaredFile> DecodeFileEntry(SymbolSpace& space, std::uint16_t file_symbol);

}  // namespace vdr
