// The memo file integrity walk.
//
// Blocks are owned by at most one place: a record's memo or the free list. The
// walk enters each block it meets with its owner, and a block met a second time
// is a finding that names both owners; the walk along that chain stops there, so
// a loop or a crossing is reported once and the walk always ends. The records'
// prefixes are read directly (5 bytes each) so a damaged record stops the scan
// with a finding rather than a halt.
#include "datafile/memo_check.h"

#include <unordered_map>

#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/memo_file.h"

namespace vdr::datafile {

namespace {

constexpr std::uint32_t kFreeList = 0;  // owner of free blocks; records count from 1

std::string PlaceOf(std::uint32_t owner) {
    return owner == kFreeList ? "on the free list"
                              : "in the memo of record " + std::to_string(owner);
}

std::string BlockRange(std::uint32_t from, std::uint32_t to) {
    return from == to ? "block " + std::to_string(from)
                      : "blocks " + std::to_string(from) + "-" + std::to_string(to);
}

}  // namespace

std::vector<std::string> CheckMemoChains(dos::Handle memo, std::size_t memo_length,
                                         std::span<const MemoChainStart> chains) {
    std::vector<std::string> problems;
    auto report = [&](const std::string& s) { problems.push_back(s); };
    const std::string_view caption = caption::kReadIo;

    std::uint32_t size = 0;
    int err = dos::Seek(memo, 0, dos::Whence::kEnd, &size);
    if (err != 0) RaiseDosError(err, memo, caption);
    std::uint8_t raw[kMemoHeaderSize];
    if (size < kMemoHeaderSize || ReadAt(memo, 0, raw, sizeof raw, caption) != sizeof raw) {
        report("the header cannot be read: the file has " + std::to_string(size) + " bytes");
        return problems;
    }
    const MemoFileHeader header = MemoFileHeader::Decode(raw);
    if (header.signature != kMemoSignature) report("the signature is not \"M3\"");
    const std::uint32_t whole = (size - kMemoHeaderSize) / kMemoBlockSize;
    const bool partial = (size - kMemoHeaderSize) % kMemoBlockSize != 0;

    std::unordered_map<std::uint32_t, std::uint32_t> owner_of;
    // Follows one chain for `owner`; returns the number of blocks it holds.
    auto walk = [&](std::uint32_t owner, std::uint32_t first) {
        const std::string who =
            owner == kFreeList ? "the free list" : "record " + std::to_string(owner);
        std::size_t count = 0;
        for (std::uint32_t n = first; n != 0;) {
            if (n > whole) {
                if (n == whole + 1 && partial)
                    report(who + " names block " + std::to_string(n) +
                           ", which the file holds only in part");
                else
                    report(who + " names block " + std::to_string(n) +
                           " beyond the end of the file (" + std::to_string(whole) + " blocks)");
                break;
            }
            auto [it, fresh] = owner_of.emplace(n, owner);
            if (!fresh) {
                if (it->second == owner)
                    report(who + " loops back to block " + std::to_string(n));
                else
                    report("block " + std::to_string(n) + " is " + PlaceOf(it->second) + " and " +
                           PlaceOf(owner));
                break;
            }
            ++count;
            std::uint8_t link[kMemoLinkSize];
            ReadAt(memo, MemoBlockOffset(n), link, sizeof link, caption);
            n = DWord(link);
        }
        return count;
    };

    const std::size_t most = MemoPieces(memo_length);
    for (const MemoChainStart& c : chains) {
        if (c.first == 0) continue;
        const std::size_t count = walk(c.record, c.first);
        if (count > most)
            report("record " + std::to_string(c.record) + " has a chain of " +
                   std::to_string(count) + " blocks, more than the " + std::to_string(most) +
                   " a memo of " + std::to_string(memo_length) + " bytes fills");
    }
    walk(kFreeList, header.free_head);

    for (std::uint32_t n = 1; n <= whole; ++n) {
        if (owner_of.contains(n)) continue;
        std::uint32_t to = n;
        while (to < whole && !owner_of.contains(to + 1)) ++to;
        report(BlockRange(n, to) + (n == to ? " is" : " are") +
               " in no memo and not on the free list");
        n = to;
    }
    return problems;
}

std::vector<std::string> CheckMemoFile(DataFile& f) {
    if (!(f.attributes & kAttrMemo)) return {};
    if (!f.IsOpen() || f.memo_handle == kNoHandle) return {"the memo file is not open"};
    std::vector<std::string> problems;
    std::vector<MemoChainStart> chains;
    for (std::uint32_t n = 1; n <= f.record_count; ++n) {
        std::uint8_t p[kRecordPrefixSize];
        if (ReadAt(f.handle, f.RecordOffset(n), p, sizeof p, caption::kReadIo) != sizeof p) {
            problems.push_back("record " + std::to_string(n) +
                               " cannot be read; the records from there on are not checked");
            break;
        }
        if (p[0] & kStatusDeleted) continue;
        chains.push_back({n, DWord(p + 1)});
    }
    std::vector<std::string> more = CheckMemoChains(f.memo_handle, f.memo_length, chains);
    problems.insert(problems.end(), more.begin(), more.end());
    return problems;
}

}  // namespace vdr::datafile
