// An integrity walk over a memo file: every inconsistency of its chains and its
// free list, in words.
//
// Each live record's chain is followed from the block number in its prefix, then
// the free list from the header. Every block may belong to one place only: one
// record's memo or the free list. The walk reports a link to a block the file does
// not hold whole, a chain or free list that comes back on itself, a block in two
// memos, a block both in a memo and on the free list, a chain longer than the memo
// can fill, and blocks that belong nowhere. It only reads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "datafile/data_file.h"
#include "platform/dos.h"

namespace vdr::datafile {

// Where one memo chain starts: the record and the block number in its prefix.
struct MemoChainStart {
    std::uint32_t record = 0;
    std::uint32_t first = 0;
};

// The problems found in the memo file open as `memo` whose memos are `memo_length`
// bytes and whose chains start at `chains`; empty when it is sound.
std::vector<std::string> CheckMemoChains(dos::Handle memo, std::size_t memo_length,
                                         std::span<const MemoChainStart> chains);

// The same for an open data file: the chains are those of its live records.
// Empty for a file without a memo.
std::vector<std::string> CheckMemoFile(DataFile& file);

// Mends the memo file of a data file open for writing, so that the walk above
// finds nothing: each live record's chain is cut where it breaks (a link to a
// block the file does not hold whole, back into itself or into another memo, or
// on past what a memo fills), the record keeping its notes up to there (its
// prefix names no block when the first one is bad); then every block that no
// memo names makes up the free list. Returns one line per record whose notes
// were cut, saying what it lost, and one for blocks given back to the free list;
// writes nothing (and returns nothing) when the file is sound.
std::vector<std::string> RepairMemoFile(DataFile& file);

}  // namespace vdr::datafile
