// The memo file: one long text per record, kept as a chain of 256-byte blocks.
//
// Block n lies at 6 + (n - 1) x 256: a 4-byte link to the next block of the same
// memo (or of the free list), 0 for the last, then 252 text bytes; the bytes after
// the text of a memo's last block are zero. Only the meaningful part of a memo (up
// to its last non-blank byte) is stored; an entirely blank memo has no blocks and
// block number 0 in its record's prefix. Freed blocks form a stack of single blocks
// headed in the 6-byte header ("M3" and the free-list head) and are reused before
// the file grows; every append first pads the file to whole blocks.
//
// The memo variable in memory is the file's memo buffer (memo length bytes, blank
// padded). Its CRC-16 as last read or written tells PUT whether the memo changed.
// With the encrypt attribute the text bytes (never the links) are scrambled.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "datafile/data_file.h"

namespace vdr::datafile {

constexpr std::uint16_t kMemoSignature = 0x334D;  // "M3"
constexpr int kMemoHeaderSize = 6;
constexpr int kMemoBlockSize = 256;
constexpr int kMemoTextSize = 252;

// CRC-16/ARC (reflected polynomial 0xA001, initial value 0, no final XOR).
std::uint16_t MemoCrc(std::span<const std::uint8_t> bytes);

// Fills the memo buffer from the chain that `first` starts (blank for 0).
void ReadMemo(DataFile& file, std::uint32_t first, std::string_view caption);
// Writes the memo buffer as a new chain; returns its first block (0 when blank).
std::uint32_t WriteNewMemo(DataFile& file, std::string_view caption);
// Rewrites the chain that starts at `first` from the memo buffer when the memo
// changed since it was read; returns the first block now (0 when it became blank).
std::uint32_t UpdateMemo(DataFile& file, std::uint32_t first, std::string_view caption);
// Puts every block of the chain that `first` starts on the free list.
void FreeMemo(DataFile& file, std::uint32_t first, std::string_view caption);

}  // namespace vdr::datafile
