// Derived values and well-formedness checks of a plain file declaration.
//
// The descriptor length and the data offset computed here are the ones CREATE
// writes into a new header; OPEN afterwards trusts the header, not these.
#include "datafile/declaration.h"

namespace vdr::datafile {

namespace {
// These repeat the sizes in data_file.h and data_file_header.h and must change together with them;
// otherwise DataOffset would no longer match the bytes EncodeDescriptors produces.
constexpr std::uint32_t kHeaderSize = 85;
constexpr std::uint32_t kFieldDescriptorSize = 27;
constexpr std::uint32_t kKeyDescriptorSize = 19;
constexpr std::uint32_t kKeyComponentSize = 6;
}  // namespace

// Summed as an int, so that CheckDeclaration can see a total above 255 before it is narrowed to
// the stored byte.
int KeyDeclaration::Length() const {
    int total = 0;
    for (const KeyComponent& c : components) total += c.length;
    return total;
}

// Two fields, one key with one component and a 3-character picture give 54 + 25 + 5 = 84.
std::uint32_t FileDeclaration::DescriptorLength() const {
    std::uint32_t total = kFieldDescriptorSize * static_cast<std::uint32_t>(fields.size());
    for (const KeyDeclaration& k : keys)
        total += kKeyDescriptorSize +
                 kKeyComponentSize * static_cast<std::uint32_t>(k.components.size());
    for (const PictureDeclaration& p : pictures)
        total += 2 + static_cast<std::uint32_t>(p.text.size());
    for (const ArrayDeclaration& a : arrays) total += static_cast<std::uint32_t>(a.bytes.size());
    return total;
}

// Adding one zero byte per picture makes up for what DescriptorLength leaves out: the example
// above gives 85 + 84 + 1 = 170, the header plus the output of EncodeDescriptors.
std::uint32_t FileDeclaration::DataOffset() const {
    return kHeaderSize + DescriptorLength() + static_cast<std::uint32_t>(pictures.size());
}

// The comparison is exact, including case and prefix. The result is 0-based, so add 1 before
// passing it to ComponentFor.
int FileDeclaration::FieldIndex(const std::string& field_name) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == field_name) return static_cast<int>(i);
    return -1;
}

KeyComponent ComponentFor(const FileDeclaration& decl, int field) {
    // Field 0 turns into a huge index, so at() throws std::out_of_range for it just as for a
    // number past the end.
    const FieldDeclaration& f = decl.fields.at(static_cast<std::size_t>(field - 1));
    KeyComponent c;
    c.type = f.type;
    c.field = static_cast<std::uint16_t>(field);
    c.offset = f.offset;
    // A field longer than 255 bytes does not fit: 300 becomes 44, which CheckDeclaration then
    // reports as a component that differs from its field.
    c.length = static_cast<std::uint8_t>(f.length);
    return c;
}

std::string CheckDeclaration(const FileDeclaration& decl) {
    for (const FieldDeclaration& f : decl.fields) {
        if (f.name.size() > 16) return "field name longer than 16: " + f.name;
        // Both 16-bit values are added as int, so 65000 + 1000 is compared as 66000 and does not
        // wrap back into the record.
        if (f.offset + f.length > decl.record_size) return "field outside the record: " + f.name;
    }
    if (decl.keys.size() > 255) return "too many keys";
    for (const KeyDeclaration& k : decl.keys) {
        if (k.name.size() > 16) return "key name longer than 16: " + k.name;
        if (k.components.empty() || k.components.size() > 255)
            return "bad component count: " + k.name;
        if (k.Length() > 255) return "key longer than 255: " + k.name;
        for (const KeyComponent& c : k.components) {
            // This range test must come before the lookup below, which indexes without a check.
            if (c.field < 1 || c.field > decl.fields.size())
                return "component names no field: " + k.name;
            const FieldDeclaration& f = decl.fields[c.field - 1];
            if (c.type != f.type || c.offset != f.offset || c.length != f.length)
                return "component differs from its field: " + k.name;
        }
    }
    if (decl.HasAttribute(kAttrMemo) != decl.memo.has_value()) return "memo attribute without memo";
    if (decl.HasAttribute(kAttrOwner) != decl.owner.has_value())
        return "owner attribute without owner";
    for (const ArrayDeclaration& a : decl.arrays) {
        // The size is tested first because the dimension count is read from bytes 2 and 3. Two
        // dimensions require 6 + 8 = 14 bytes.
        if (a.bytes.size() < 6) return "array entry shorter than 6 bytes";
        std::size_t dims = a.bytes[2] | (a.bytes[3] << 8);
        if (a.bytes.size() != 6 + 4 * dims) return "array entry length differs from its dimensions";
    }
    return {};
}

}  // namespace vdr::datafile
