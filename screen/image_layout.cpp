// Item sizes and the walk over an image's items.
//
// Invariants: the size table is the one place item sizes are written down; the walk
// reads only whole items that lie inside the table's bytes.
#include "screen/image_layout.h"

namespace vdr::screen {

std::optional<std::size_t> ItemSize(std::uint8_t kind, bool has_text) {
    switch (kind) {
        case kItemRepeat:
            return 19;
        case kItemSelector:
            return has_text ? 23 : 20;
        case kItemString:
            return has_text ? 13 : 10;
        case kItemDisplay:
            return 11;
        case kItemEntry:
            return 19;
        case kItemMenu:
            return 21;
        case kItemPause:
            return 19;
        case kItemPoint:
            return 21;
        case kItemPaint:
            return 11;
        case kItemText:
            return 21;
        case kItemPictureSelector:
            return 19;
        default:
            return std::nullopt;
    }
}

std::optional<std::size_t> ItemSizeAt(const std::uint8_t* item, std::size_t available) {
    if (available < 2) return std::nullopt;
    const auto size = ItemSize(item[item::kKind], (item[item::kDisplay] & kDisplayHasText) != 0);
    if (!size || *size > available) return std::nullopt;
    return size;
}

bool IsFieldKind(std::uint8_t kind) {
    return kind == kItemEntry || kind == kItemMenu || kind == kItemPause || kind == kItemPoint ||
           kind == kItemText;
}

bool IsSelectorKind(std::uint8_t kind) {
    return kind == kItemRepeat || kind == kItemSelector || kind == kItemPictureSelector;
}

bool HasSelectColour(std::uint8_t kind) {
    return kind == kItemSelector || kind == kItemPictureSelector || IsFieldKind(kind);
}

std::vector<std::uint16_t> ImageItems(const SymbolTable& table, std::uint16_t header_offset) {
    std::vector<std::uint16_t> items;
    const auto& bytes = table.Bytes();
    if (header_offset >= bytes.size() || bytes.size() - header_offset < ScreenHeader::kSize ||
        bytes[header_offset] != kScreenKind) {
        return items;
    }
    const std::uint16_t count = ReadWord(bytes.data() + header_offset + 14);
    std::size_t at = header_offset + ScreenHeader::kSize;
    // Symbol numbers are 15-bit offsets; an item beyond them could not be named.
    while (items.size() < count && at < bytes.size() && at <= 0x7FFF) {
        const auto size = ItemSizeAt(bytes.data() + at, bytes.size() - at);
        if (!size) break;
        items.push_back(static_cast<std::uint16_t>(at));
        at += *size;
    }
    return items;
}

}  // namespace vdr::screen
