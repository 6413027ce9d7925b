// The `TextPool` of a procedure: the byte area that holds its screen items' texts and
// its string constants, addressed by 24-bit offsets from its start, and the run
// coding of those texts.
//
// Run coding: the byte 0xFF introduces a run, 0xFF c n standing for the character c
// repeated n times (n = 0..255); every other byte stands for itself. After expansion
// the byte 0x00 is transparent (the cell under it is left as it is).
//
// Invariants: a text read from the pool never reaches past the pool's bytes (a
// text that would is cut at the pool's end); a run cut short by the end of its text
// expands to nothing; a stored text is at most 255 bytes (its length is one byte),
// so no text, damaged or not, expands beyond 85 runs of 255.
//
// An open screen's control block names its owner's pool as `const void*`; that
// pointer, when not null, points at a `TextPool`.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vdr::screen {

struct TextPool {
    std::vector<std::uint8_t> bytes;

    // Appends `text` and returns its offset. Offsets stay below 2^24.
    std::uint32_t Add(std::span<const std::uint8_t> text);
    std::uint32_t Add(std::string_view text);
    // The `length` stored bytes at `offset` (cut at the pool's end).
    std::span<const std::uint8_t> At(std::uint32_t offset, std::size_t length) const;
};

inline constexpr std::uint8_t kRunMark = 0xFF;
inline constexpr std::uint32_t kMaxPoolSize = 1u << 24;

// The run-coded form of `count` copies of `c` (for building texts).
std::string RunCode(std::uint8_t c, std::uint8_t count);
// Expands a stored text: with `runs` the 0xFF codes are expanded, otherwise the
// bytes are taken as they are.
std::string ExpandText(std::span<const std::uint8_t> stored, bool runs);

}  // namespace vdr::screen
