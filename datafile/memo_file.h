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
// The memo variable in memory is the first memo-length bytes of the file's memo
// buffer, blank padded. PUT rewrites the chain only when the memo no longer reads
// back from it as it is. With the encrypt attribute the text bytes (never the links) are
// scrambled with the OwnerKey.
//
// Invariants kept by every operation here:
// - a chain is walked until link 0 or until it comes back to a block it has
//   already visited (a damaged loop reads as the end of the memo), so nothing
//   hangs and no block is ever written into a chain or onto the free list twice;
// - a block that a memo chain names but that the file holds only in part, or not
//   at all, is error 60 "INVALID MEMO FILE" with the memo file's path when the
//   memo is read or rewritten (freeing stops there instead, see FreeMemo);
// - blocks are written before the header that gives them away, so a failure part
//   way leaves blocks unreferenced rather than in two places at once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "datafile/data_file.h"

namespace vdr::datafile {

constexpr std::uint16_t kMemoSignature = 0x334D;  // "M3"
constexpr int kMemoHeaderSize = 6;
constexpr int kMemoBlockSize = 256;
constexpr int kMemoLinkSize = 4;
constexpr int kMemoTextSize = kMemoBlockSize - kMemoLinkSize;  // 252
constexpr int kInvalidMemoFile = 60;

// The 6 bytes at offset 0 of a memo file.
struct MemoFileHeader {
    std::uint16_t signature = kMemoSignature;
    std::uint32_t free_head = 0;  // first block of the free list, 0 when empty

    static MemoFileHeader Decode(const std::uint8_t* bytes);
    void Encode(std::uint8_t* bytes) const;
};

// One block as stored (the text part still scrambled when the file encrypts).
struct MemoBlock {
    std::uint32_t link = 0;  // next block of the memo or of the free list; 0 = last
    std::array<std::uint8_t, kMemoTextSize> text{};

    static MemoBlock Decode(const std::uint8_t* bytes);
    void Encode(std::uint8_t* bytes) const;
};

// Byte offset of block n (counted from 1).
constexpr std::uint64_t MemoBlockOffset(std::uint32_t n) {
    return kMemoHeaderSize + static_cast<std::uint64_t>(n - 1) * kMemoBlockSize;
}

// Blocks needed for `length` bytes of text.
constexpr std::size_t MemoPieces(std::size_t length) {
    return (length + kMemoTextSize - 1) / kMemoTextSize;
}

// The memo variable of an open file: memo-length bytes of its memo buffer.
std::span<std::uint8_t> MemoVariable(DataFile& file);

// Whether the file has a memo to keep: the attribute, a memo buffer and the
// memo file open.
bool HasMemo(const DataFile& file);
// A hint that the memo of record n is read soon: the first block the record links
// to starts coming into the processor's caches (the blocks after it mostly lie
// in a row, where the processor fetches ahead by itself).
void PrefetchMemo(const DataFile& file, std::uint32_t record);
// Length of the meaningful text of a memo: up to its last non-blank byte.
std::size_t MeaningfulLength(std::span<const std::uint8_t> memo);
// Block `i` of the chain that stores `text` (its 252 bytes from i x 252 on, zeros
// after the text's end, scrambled with the encrypt attribute), linked to `link`,
// as the 256 bytes of the file.
void EncodeChainBlock(const DataFile& file, std::span<const std::uint8_t> text, std::size_t i,
                      std::uint32_t link, std::uint8_t* out);
// Pads the memo file with zeros to whole blocks; returns the number the next
// appended block gets.
std::uint32_t PadForAppend(const DataFile& file, std::string_view caption);
// The head of the free list in the memo file's header (0 when it is empty).
std::uint32_t MemoFreeHead(const DataFile& file, std::string_view caption);

// The record operations call these at the points named; `caption` is the
// statement's caption, used when the memo file is not registered. Each does
// nothing for a file without a memo (or without a memo buffer).

// After a live record was read (GET, NEXT, PREVIOUS): fills the memo variable from
// the chain that `first` starts (blanks for 0).
void ReadMemo(DataFile& file, std::uint32_t first, std::string_view caption);
// ADD, before the record is written: stores the memo variable as a new chain and
// returns its first block for the record prefix (0 when the memo is blank).
std::uint32_t WriteNewMemo(DataFile& file, std::string_view caption);
// PUT, before the record is written: when the memo differs from what the chain
// that `first` starts holds, writes it as a new chain (free blocks first, then
// appended ones, as a new memo) and returns its first block (0 when the memo
// became blank); the old chain is left whole until it is freed.
//
// The old chain is freed here unless `free_after` is given: then it is handed
// back in it (0 when there is nothing to free), for the caller to free with
// FreeMemo once the record naming the new chain has been rewritten. Were the
// record write to fail, the record would otherwise still name blocks already on
// the free list; and were the change cut before it, the record keeps its old
// notes whole.
std::uint32_t UpdateMemo(DataFile& file, std::uint32_t first, std::string_view caption,
                         std::uint32_t* free_after = nullptr);
// DELETE: puts every block of the chain that `first` starts on the free list; the
// caller sets the prefix's block number to 0. A damaged link ends the chain here
// instead of halting, so a DELETE always completes once its record is marked.
void FreeMemo(DataFile& file, std::uint32_t first, std::string_view caption);

}  // namespace vdr::datafile
