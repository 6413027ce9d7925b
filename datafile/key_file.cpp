// Encoding of the key file header.
#include "datafile/key_file.h"

namespace vdr::datafile {

// Fields are loaded one by one from fixed offsets, since three single bytes at 28 to 30 put the
// 16-bit fields at odd offsets 31 and 33. No value is checked here.
void KeyFileHeader::Decode(const std::uint8_t* p) {
    root = LoadU32(p + 0);
    entries = LoadU32(p + 4);
    node_count = LoadU32(p + 8);
    last_leaf = LoadU32(p + 12);
    last_record = LoadU32(p + 16);
    first_record = LoadU32(p + 20);
    zero = LoadU32(p + 24);
    flags = p[28];
    max_entries = p[29];
    components = p[30];
    entry_size = LoadU16(p + 31);
    levels = LoadU16(p + 33);
}

// Mirrors the offsets of `Decode`; `p` needs room for 35 bytes, and bytes beyond those are left
// untouched.
void KeyFileHeader::Encode(std::uint8_t* p) const {
    StoreU32(p + 0, root);
    StoreU32(p + 4, entries);
    StoreU32(p + 8, node_count);
    StoreU32(p + 12, last_leaf);
    StoreU32(p + 16, last_record);
    StoreU32(p + 20, first_record);
    StoreU32(p + 24, zero);
    p[28] = flags;
    p[29] = max_entries;
    p[30] = components;
    StoreU16(p + 31, entry_size);
    StoreU16(p + 33, levels);
}

}  // namespace vdr::datafile
