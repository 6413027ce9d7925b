// Decoding of the screen header.
//
// Invariants: little-endian words at the stored offsets; nothing past byte 15 read.
#include "screen/window_header.h"

namespace vdr::screen {

namespace {
std::uint16_t Word(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
}  // namespace

std::optional<ScreenHeader> ScreenHeader::Decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kSize || bytes[0] != kScreenKind) return std::nullopt;
    ScreenHeader h;
    h.flags = Word(bytes, 1);
    h.colour = bytes[3];
    h.height = bytes[5];
    h.width = bytes[6];
    h.row_symbol = Word(bytes, kRowSymbolAt);
    h.column_symbol = Word(bytes, kColumnSymbolAt);
    h.help_topic = Word(bytes, kHelpTopicAt);
    h.border = bytes[13];
    h.item_count = Word(bytes, 14);
    return h;
}

}  // namespace vdr::screen
