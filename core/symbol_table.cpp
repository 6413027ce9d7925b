// Entry lengths and kind attributes of the symbol table, and the table walk.
#include "core/symbol_table.h"

#include <array>

namespace vdr {
namespace {

constexpr std::uint16_t kRW = kAttrReadable | kAttrWritable;
constexpr std::uint16_t kRO = kAttrReadable;

// One attribute word per kind 0-56: category in bits 0-2, readable bit 7,
// writable bit 6. Kinds 38 and 46 have no entries and get 0.
constexpr std::array<std::uint16_t, kKindCount> kAttributes = {
    // 0-8 program structure
    0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 9-12 screen items: the repeat is structure, the texts and displays values
    1, 1 | kRW, 1 | kRW, 1 | kRW,
    // 13-19 constants
    2 | kRO, 2 | kRO, 2 | kRO, 2 | kRO, 2 | kRO, 2 | kRO, 2 | kRO,
    // 20-28 variables
    3 | kRW, 3 | kRW, 3 | kRW, 3 | kRW, 3 | kRW, 3 | kRW, 3 | kRW, 3 | kRW, 3 | kRW,
    // 29-36 arrays
    4 | kRW, 4 | kRW, 4 | kRW, 4 | kRW, 4 | kRW, 4 | kRW, 4 | kRW, 4 | kRW,
    // 37-43 file objects: the memo (41) and the memory table (43) are values
    5, 0, 5, 5, 5 | kRW, 5, 5 | kRW,
    // 44-48 report objects: the sections and items are values
    6, 6 | kRW, 0, 6 | kRW, 6 | kRW,
    // 49-56 screen structure: only the picture selector is a value
    7, 7, 7, 7, 7, 7, 7, 7 | kRW};

// Fixed entry lengths; 0 for kinds whose length depends on their bytes or that
// have no entries.
constexpr std::array<std::uint8_t, kKindCount> kFixedLength = {
    5,  8,  3,  6,  0,  0,  8,  8,  11,  // 0-8
    19, 0,  0,  11,                      // 9-12
    2,  3,  5,  9,  9,  0,  0,           // 13-19
    5,  8,  4,  4,  4,  4,  6,  5,  6,   // 20-28
    11, 7,  7,  7,  7,  9,  8,  9,       // 29-36
    12, 0,  0,  0,  18, 8,  11,          // 37-43
    15, 12, 0,  7,  8,                   // 44-48
    16, 19, 21, 19, 21, 11, 21, 19,      // 49-56
};

// How many bytes of an entry must be there before its length can be read.
std::size_t LengthProbe(int kind) {
    switch (kind) {
        case kKindProcedureHeader:
        case kKindFunctionHeader:
            return 4;
        case kKindSelector:
        case kKindScreenString:
        case kKindStringConst:
            return 2;
        case kKindPicture:
            return 3;
        case kKindKey:
        case kKindIndex:
            return 10;
        default:
            return 1;
    }
}

}  // namespace

std::uint16_t KindAttributes(int kind) {
    if (kind < 0 || kind >= kKindCount) return 0;
    return kAttributes[static_cast<std::size_t>(kind)];
}

std::optional<std::size_t> EntryLength(const std::uint8_t* entry, std::size_t available) {
    if (available == 0) return std::nullopt;
    int kind = entry[0];
    if (kind >= kKindCount || kind == 38 || kind == 46) return std::nullopt;
    if (available < LengthProbe(kind)) return std::nullopt;
    std::size_t length = kFixedLength[static_cast<std::size_t>(kind)];
    switch (kind) {
        case kKindProcedureHeader:
        case kKindFunctionHeader:
            length = 7 + 2 * std::size_t{entry[3]};
            break;
        case kKindSelector:
            length = (entry[1] & 0x20) ? 23 : 20;
            break;
        case kKindScreenString:
            length = (entry[1] & 0x20) ? 13 : 10;
            break;
        case kKindStringConst:
            length = std::size_t{entry[1]} + 2;
            break;
        case kKindPicture:
            length = IsStringPicture(entry) ? 25 : 25 + 2 * std::size_t{entry[1]};
            break;
        case kKindKey:
        case kKindIndex:
            length = 10 + 2 * std::size_t{entry[9]};
            break;
        default:
            break;
    }
    if (length == 0 || length > available) return std::nullopt;
    return length;
}

bool SymbolTable::HasEntry(std::size_t offset) const {
    return offset < bytes_.size() && EntryLength(bytes_.data() + offset, bytes_.size() - offset);
}

std::uint8_t* SymbolTable::Entry(std::size_t offset) {
    return HasEntry(offset) ? bytes_.data() + offset : nullptr;
}

const std::uint8_t* SymbolTable::Entry(std::size_t offset) const {
    return HasEntry(offset) ? bytes_.data() + offset : nullptr;
}

std::vector<std::size_t> SymbolTable::Walk() const {
    std::vector<std::size_t> offsets;
    std::size_t at = 0;
    while (at < bytes_.size()) {
        auto length = EntryLength(bytes_.data() + at, bytes_.size() - at);
        if (!length) break;
        offsets.push_back(at);
        at += *length;
    }
    return offsets;
}

std::uint8_t* SymbolSpace::DataAt(const std::uint8_t* ref, std::size_t length) {
    auto offset = SymbolReference::Read(ref);
    if (!offset || *offset > data.size() || length > data.size() - *offset) return nullptr;
    return data.data() + *offset;
}

}  // namespace vdr
