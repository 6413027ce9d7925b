// Encoding and decoding of the data file header and descriptors, and the owner
// scrambling that protects them.
#include "datafile/data_file_header.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "datafile/little_endian.h"

namespace vdr::datafile {

namespace {

// A text longer than the field is cut to `width` and a shorter one is padded with blanks; no
// terminating zero is stored.
void PutText(std::uint8_t* p, std::string_view text, std::size_t width) {
    std::memset(p, ' ', width);
    // The guard matters for a file without a memo: EncodeHeader then passes a default string_view
    // whose data() is null, which memcpy must not be given even for zero bytes.
    if (!text.empty()) std::memcpy(p, text.data(), std::min(width, text.size()));
}

void AppendUnit(std::vector<std::uint8_t>& out, std::vector<std::uint8_t> unit, bool scramble,
                std::uint16_t key) {
    // Word pairing restarts with each unit, so the scrambling has to happen before the append. A
    // 27-byte field descriptor keeps its last byte plain; scrambling the joined buffer instead
    // would pair that byte with the next descriptor.
    if (scramble) Scramble(unit, key);
    out.insert(out.end(), unit.begin(), unit.end());
}

}  // namespace

std::uint16_t Word(const std::uint8_t* p) {
    return LoadU16(p);
}
std::uint32_t DWord(const std::uint8_t* p) {
    return LoadU32(p);
}
void PutWord(std::uint8_t* p, std::uint16_t v) {
    StoreU16(p, v);
}
void PutDWord(std::uint8_t* p, std::uint32_t v) {
    StoreU32(p, v);
}

// For "AB" the pair gives 0x4241, and 0x5A3C + 0x4241 = 0x9C7D; "ABC" gives the same key because
// the C has no partner. An empty or all-blank owner yields the initial value itself.
std::uint16_t OwnerKeyOf(std::string_view owner) {
    while (!owner.empty() && owner.back() == ' ') owner.remove_suffix(1);
    std::uint16_t key = kOwnerKeyInitial;
    for (std::size_t i = 0; i + 1 < owner.size(); i += 2) {
        // Going through an unsigned byte keeps characters above 0x7F from being sign-extended into
        // the upper half of the word where char is signed.
        auto lo = static_cast<std::uint8_t>(owner[i]);
        auto hi = static_cast<std::uint8_t>(owner[i + 1]);
        key = static_cast<std::uint16_t>(key + (lo | (hi << 8)));
    }
    return key;
}

void Scramble(std::span<std::uint8_t> bytes, std::uint16_t key) {
    // The bound is written as i + 1 < size() because size() is unsigned: size() - 1 would wrap on
    // an empty span.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        bytes[i] ^= static_cast<std::uint8_t>(key);
        bytes[i + 1] ^= static_cast<std::uint8_t>(key >> 8);
    }
}

std::uint16_t HeaderChecksum(const DataFileHeader& plain) {
    std::uint16_t sum = 0;
    for (int i = 0; i < kHeaderSize; ++i) {
        // Skipping both checksum bytes gives the same sum whether the field is still 0 or already
        // filled in, so a plain header can be checked without clearing it first.
        if (i == header::kChecksum || i == header::kChecksum + 1) continue;
        sum = static_cast<std::uint16_t>(sum + plain[i]);
    }
    return sum;
}

// Counts, bounds and stamps come from the open file's copies, while the names and prefixes come
// from the declaration, since DataFile keeps no copy of them.
DataFileHeader EncodeHeader(const DataFile& f) {
    using namespace header;
    DataFileHeader h{};
    const FileDeclaration& d = *f.decl;
    PutWord(&h[kSignature], kDataFileSignature);
    PutWord(&h[kAttributes], f.attributes);
    h[kKeyCount] = f.key_count;
    PutDWord(&h[kRecordCount], f.record_count);
    PutDWord(&h[kDeletedCount], f.deleted_count);
    PutWord(&h[kFieldCount], f.field_count);
    PutWord(&h[kPictureCount], f.picture_count);
    PutWord(&h[kArrayCount], f.array_count);
    PutWord(&h[kRecordLength], f.record_length);
    PutDWord(&h[kDataOffset], f.data_offset);
    PutDWord(&h[kHighestLive], f.highest_live);
    PutDWord(&h[kLowestLive], f.lowest_live);
    PutDWord(&h[kChainHead], f.chain_head);
    PutText(&h[kRecordName], d.record_name, 12);
    PutText(&h[kMemoName], d.memo ? std::string_view(d.memo->name) : std::string_view(), 12);
    PutText(&h[kPrefix], d.prefix, 3);
    PutText(&h[kPrefixExtra], d.prefix_extra, 3);
    PutWord(&h[kMemoLength], f.memo_length);
    PutWord(&h[kMemoWord2], f.memo_word2);
    // The mark is written as 0 whatever the header on disk held, because DataFile has no field
    // that carries it.
    PutDWord(&h[kTransactionMark], 0);
    PutDWord(&h[kChangeTime], f.change_time);
    PutDWord(&h[kChangeDate], f.change_date);
    PutWord(&h[kChecksum], 0);
    return h;
}

DataFileHeader StoredHeader(const DataFile& f) {
    DataFileHeader h = EncodeHeader(f);
    if (f.attributes & kAttrOwner) {
        // The sum is taken over plain bytes and stored before scrambling, as the field itself lies
        // in the scrambled range. Bytes 4..84 are 81 bytes, so 40 words are changed and byte 84,
        // the high checksum byte, stays plain.
        PutWord(&h[header::kChecksum], HeaderChecksum(h));
        Scramble(std::span<std::uint8_t>(h).subspan(4), f.owner_key);
    }
    return h;
}

// The attribute word lies before the scrambled part, so a caller can test the owner bit first. It
// must do so: nothing is checked here, and a header that was plain would come out scrambled.
void UnscrambleHeader(DataFileHeader& bytes, std::uint16_t key) {
    Scramble(std::span<std::uint8_t>(bytes).subspan(4), key);
}

// Expects an unscrambled header. The key, field, picture and array counts and the record length
// are not copied, so `f` keeps its own values for them.
void CopyHeaderFields(const DataFileHeader& h, DataFile& f) {
    using namespace header;
    f.attributes = Word(&h[kAttributes]);
    f.record_count = DWord(&h[kRecordCount]);
    f.deleted_count = DWord(&h[kDeletedCount]);
    f.data_offset = DWord(&h[kDataOffset]);
    f.highest_live = DWord(&h[kHighestLive]);
    f.lowest_live = DWord(&h[kLowestLive]);
    f.chain_head = DWord(&h[kChainHead]);
    f.change_time = DWord(&h[kChangeTime]);
    f.change_date = DWord(&h[kChangeDate]);
    f.memo_length = Word(&h[kMemoLength]);
    f.memo_word2 = Word(&h[kMemoWord2]);
}

std::vector<std::uint8_t> EncodeDescriptors(const FileDeclaration& d, bool scramble,
                                            std::uint16_t key) {
    std::vector<std::uint8_t> out;
    for (const FieldDeclaration& fd : d.fields) {
        std::vector<std::uint8_t> u(27);
        u[0] = fd.type;
        PutText(&u[1], fd.name, 16);
        PutWord(&u[17], fd.offset);
        PutWord(&u[19], fd.length);
        u[21] = fd.digits;
        u[22] = fd.places;
        std::memcpy(&u[23], fd.reserved, 4);
        AppendUnit(out, std::move(u), scramble, key);
    }
    for (const KeyDeclaration& k : d.keys) {
        // A key with two components takes 19 + 12 = 31 bytes, sized up front so that the
        // components can be filled in place.
        std::vector<std::uint8_t> u(19 + 6 * k.components.size());
        // The count and the key length each have one byte here; the 255 limits in CheckDeclaration
        // keep these casts from losing bits.
        u[0] = static_cast<std::uint8_t>(k.components.size());
        PutText(&u[1], k.name, 16);
        u[17] = k.flags;
        u[18] = static_cast<std::uint8_t>(k.Length());
        std::size_t at = 19;
        for (const KeyComponent& c : k.components) {
            u[at] = c.type;
            PutWord(&u[at + 1], c.field);
            PutWord(&u[at + 3], c.offset);
            u[at + 5] = c.length;
            at += 6;
        }
        AppendUnit(out, std::move(u), scramble, key);
    }
    for (const PictureDeclaration& p : d.pictures) {
        // The extra byte is the terminating zero, left by the vector's zero fill. A picture of 3
        // characters makes a 6-byte unit whose length word is 4.
        std::vector<std::uint8_t> u(2 + p.text.size() + 1);
        PutWord(&u[0], static_cast<std::uint16_t>(p.text.size() + 1));
        if (!p.text.empty()) std::memcpy(&u[2], p.text.data(), p.text.size());
        AppendUnit(out, std::move(u), scramble, key);
    }
    // AppendUnit takes its unit by value, so the scrambling works on a copy and the declaration's
    // bytes stay plain.
    for (const ArrayDeclaration& a : d.arrays) AppendUnit(out, a.bytes, scramble, key);
    return out;
}

}  // namespace vdr::datafile
