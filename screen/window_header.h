// The 16-byte header of a compiled screen image as the window stack reads it: the
// window's size, the symbols that place it, its colour and flags, its border and
// its help topic. The items that follow it are read by the image drawer.
//
// Invariants: Decode accepts only a whole header of kind 49; symbols keep their
// stored 16-bit values (0xFFFF = none).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vdr::screen {

inline constexpr std::uint8_t kScreenKind = 49;
inline constexpr std::uint16_t kNoSymbol = 0xFFFF;

// Screen flags.
inline constexpr std::uint16_t kScreenInheritColour = 0x0001;
inline constexpr std::uint16_t kScreenBlink = 0x0002;
inline constexpr std::uint16_t kScreenReverse = 0x0004;
inline constexpr std::uint16_t kScreenIntensity = 0x0008;
inline constexpr std::uint16_t kScreenNoClear = 0x0010;
inline constexpr std::uint16_t kScreenKeepCopy = 0x8000;

struct ScreenHeader {
    static constexpr std::size_t kSize = 16;
    // Where the placement symbols and the help topic's symbol lie in the header
    // bytes.
    static constexpr std::size_t kRowSymbolAt = 7;
    static constexpr std::size_t kColumnSymbolAt = 9;
    static constexpr std::size_t kHelpTopicAt = 11;
    std::uint16_t flags = 0;
    std::uint8_t colour = 0x07;
    std::uint8_t height = 0;  // 0: a full screen
    std::uint8_t width = 0;
    std::uint16_t row_symbol = kNoSymbol;
    std::uint16_t column_symbol = kNoSymbol;
    std::uint16_t help_topic = kNoSymbol;
    std::uint8_t border = 0xFF;  // 0xFF: leave the border
    std::uint16_t item_count = 0;

    bool FullScreen() const { return height == 0; }
    static std::optional<ScreenHeader> Decode(std::span<const std::uint8_t> bytes);
};

}  // namespace vdr::screen
