// The plain declaration of a data file: what the program says a file looks like.
//
// The engine creates, opens and checks a file from this alone. It holds every value
// that goes into the data file's header and descriptors (names, attribute word,
// record layout, keys with their components, memo, pictures and arrays), in the
// units of the stored format, so that writing the descriptors is a copy and checking
// a header is a comparison. The symbol table's file entry is decoded into one of
// these by the layer above.
//
// Invariants kept by well-formed declarations (`CheckDeclaration` tests them):
// - every field lies inside the record (offset + length <= record_size);
// - a key component names an existing field (1-based) and carries that field's
//   type, offset and length;
// - a key's length is the sum of its component lengths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vdr::datafile {

// Attribute word bits (header offset 2, and the declaration's own copy).
enum FileAttribute : std::uint16_t {
    kAttrTransaction = 0x0001,  // an unfinished logged transaction changed the file
    kAttrOwner = 0x0002,        // header and descriptors scrambled with the OwnerKey
    kAttrEncrypt = 0x0004,      // record data and memo text scrambled too
    kAttrMemo = 0x0008,         // the file has a memo
    kAttrRefused = 0x0010,      // a file with this bit on disk is refused by OPEN
    kAttrReclaim = 0x0020,      // ADD reuses deleted records before growing the file
    kAttrCreate = 0x0080,       // the program may CREATE the file
};

// Type codes of the stored field and key-component descriptors. These are the
// data file's own codes, not the runtime's value types; they are fixed for all
// files this engine writes:
//   1 byte (unsigned 8-bit)         2 short (signed 16-bit)
//   3 string (blank padded)         4 long (signed 32-bit)
//   5 real (8-byte IEEE double)     6 picture string (text held as formatted)
//   7 group (a structure of fields) 8 decimal (signed packed BCD)
enum FieldType : std::uint8_t {
    kFieldByte = 1,
    kFieldShort = 2,
    kFieldString = 3,
    kFieldLong = 4,
    kFieldReal = 5,
    kFieldPictureString = 6,
    kFieldGroup = 7,
    kFieldDecimal = 8,
};

// Key flags byte.
enum KeyFlag : std::uint8_t {
    kKeyKindMask = 0x0F,  // 0 KEY (kept up to date), 1 INDEX (built on demand)
    kKeyKindKey = 0x00,
    kKeyKindIndex = 0x01,
    kKeyDuplicates = 0x10,       // several records may carry the same value
    kKeyCaseInsensitive = 0x20,  // string components upper-cased before encoding
    kKeyIncludeEmpty = 0x40,     // records with an entirely empty value are entered
};

struct FieldDeclaration {
    std::string name;  // with prefix and colon, upper case: "VDR:PRODUCT"
    std::uint8_t type = kFieldString;
    std::uint16_t offset = 0;                 // within the record data (prefix not counted)
    std::uint16_t length = 0;                 // bytes
    std::uint8_t digits = 0;                  // decimal fields: all digits
    std::uint8_t places = 0;                  // decimal fields: decimal places
    std::uint8_t reserved[4] = {0, 0, 0, 0};  // written as they stand
};

// One component as stored after its key descriptor.
struct KeyComponent {
    std::uint8_t type = kFieldString;
    std::uint16_t field = 0;  // 1-based position in the field list
    std::uint16_t offset = 0;
    std::uint8_t length = 0;
};

struct KeyDeclaration {
    std::string name;  // "VDR:BY_PRODUCT"
    std::uint8_t flags = 0;
    std::vector<KeyComponent> components;

    bool IsIndex() const { return (flags & kKeyKindMask) == kKeyKindIndex; }
    // Sum of the component lengths.
    int Length() const;
};

struct MemoDeclaration {
    std::string name;               // "NOTES"
    std::uint16_t length = 0;       // bytes per record
    std::uint16_t second_word = 0;  // carried into the header as declared
    std::uint16_t line_width = 0;   // how the program shows it (60 for 20 lines of 60)
};

struct PictureDeclaration {
    std::string text;  // stored with a terminating zero
};

struct ArrayDeclaration {
    // The whole entry as declared: 6 + 4 x dimensions bytes, the dimension count
    // being the word at offset 2. The engine copies it and does not interpret it.
    std::vector<std::uint8_t> bytes;
};

struct FileDeclaration {
    std::string label;         // the file's label in the program: "VDR1"
    std::string name;          // declared file name: "VDR1.DAT"
    std::string prefix;        // field-name prefix, up to 3 characters: "VDR"
    std::string prefix_extra;  // the 3 bytes after it in the header (blanks)
    std::string record_name = "RECORD";
    std::uint16_t attributes = 0;
    std::optional<std::string> owner;  // the owner expression's value, when declared
    std::uint16_t record_size = 0;     // bytes of fields, without the record prefix
    std::vector<FieldDeclaration> fields;
    std::vector<KeyDeclaration> keys;  // KEYs and INDEXes in declaration order
    std::optional<MemoDeclaration> memo;
    std::vector<PictureDeclaration> pictures;
    std::vector<ArrayDeclaration> arrays;

    bool HasAttribute(std::uint16_t bit) const { return (attributes & bit) != 0; }
    // The record as stored: record_size + the 5-byte record prefix.
    int StoredRecordLength() const { return record_size + 5; }
    // Total length of all descriptors as the program declares them (pictures
    // counted without their terminating zero).
    std::uint32_t DescriptorLength() const;
    // Byte offset of record 1: 85 + descriptors + one zero byte per picture.
    std::uint32_t DataOffset() const;
    // Index (0-based) of the field with this name, -1 when none.
    int FieldIndex(const std::string& field_name) const;
};

// A component for field number `field` (1-based) of `decl`, filled from the field.
KeyComponent ComponentFor(const FileDeclaration& decl, int field);

// Checks the invariants above; returns an empty string when they hold, else a
// short description of the first one broken.
std::string CheckDeclaration(const FileDeclaration& decl);

}  // namespace vdr::datafile
