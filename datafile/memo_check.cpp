// The memo file integrity walk.
//
// Blocks are owned by at most one place: a record's memo or the free list. The
// walk enters each block it meets with its owner, and a block met a second time
// is a finding that names both owners; the walk along that chain stops there, so
// a loop or a crossing is reported once and the walk always ends. The records'
// prefixes are read directly (5 bytes each) so a damaged record stops the scan
// with a finding rather than a halt. The blocks' links are read in one pass
// over the file in large pieces before the chains are walked, so a check costs
// a read per 256 KiB of memo file rather than one per block.
#include "datafile/memo_check.h"

#include <algorithm>
#include <vector>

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

// The link word of every whole block 1..whole (index n), read in large
// sequential pieces: one read per piece instead of one per block walked.
std::vector<std::uint32_t> BlockLinks(dos::Handle memo, std::uint32_t whole,
                                      std::string_view caption) {
    constexpr std::uint32_t kBlocksPerRead = 1024;  // 256 KiB
    std::vector<std::uint32_t> links(static_cast<std::size_t>(whole) + 1, 0);
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(kBlocksPerRead) * kMemoBlockSize);
    for (std::uint32_t first = 1; first <= whole; first += kBlocksPerRead) {
        const std::uint32_t count = std::min(kBlocksPerRead, whole - first + 1);
        const std::size_t bytes = static_cast<std::size_t>(count) * kMemoBlockSize;
        const std::size_t got = ReadAt(memo, MemoBlockOffset(first), piece.data(), bytes, caption);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) * kMemoBlockSize;
            // A block the read did not reach reads as the end of its chain.
            links[first + i] = at + kMemoLinkSize <= got ? DWord(piece.data() + at) : 0;
        }
    }
    return links;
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

    const std::vector<std::uint32_t> links = BlockLinks(memo, whole, caption);
    // The owner of each block met so far; kNobody for a block not met yet.
    constexpr std::uint32_t kNobody = ~std::uint32_t{0};
    std::vector<std::uint32_t> owner_of(static_cast<std::size_t>(whole) + 1, kNobody);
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
            if (owner_of[n] != kNobody) {
                if (owner_of[n] == owner)
                    report(who + " loops back to block " + std::to_string(n));
                else
                    report("block " + std::to_string(n) + " is " + PlaceOf(owner_of[n]) + " and " +
                           PlaceOf(owner));
                break;
            }
            owner_of[n] = owner;
            ++count;
            n = links[n];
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
        if (owner_of[n] != kNobody) continue;
        std::uint32_t to = n;
        while (to < whole && owner_of[to + 1] == kNobody) ++to;
        report(BlockRange(n, to) + (n == to ? " is" : " are") +
               " in no memo and not on the free list");
        n = to;
    }
    return problems;
}

std::vector<std::string> CheckMemoFile(DataFile& f) {
    // A file without memos gives the same empty result as one without findings.
    if (!(f.attributes & kAttrMemo)) return {};
    if (!f.IsOpen() || f.memo_handle == kNoHandle) return {"the memo file is not open"};
    std::vector<std::string> problems;
    std::vector<MemoChainStart> chains;
    for (std::uint32_t n = 1; n <= f.record_count; ++n) {
        std::uint8_t p[kRecordPrefixSize];
        // The chains collected so far are still checked. Blocks that belong to the unread records
        // can then be reported as being in no memo.
        if (ReadAt(f.handle, f.RecordOffset(n), p, sizeof p, caption::kReadIo) != sizeof p) {
            problems.push_back("record " + std::to_string(n) +
                               " cannot be read; the records from there on are not checked");
            break;
        }
        // A deleted record owns no blocks, so its link is not followed.
        if (p[0] & kStatusDeleted) continue;
        // The number of the memo's first block follows the status byte; 0 means no memo, and
        // CheckMemoChains passes over it.
        chains.push_back({n, DWord(p + 1)});
    }
    std::vector<std::string> more = CheckMemoChains(f.memo_handle, f.memo_length, chains);
    problems.insert(problems.end(), more.begin(), more.end());
    return problems;
}

// Settles the records first and the free list second, since the list is judged by which blocks the
// memos kept. Returns one line for each change made, so an empty result means nothing was written.
// A header that cannot be read raises here, where CheckMemoChains only reports it.
std::vector<std::string> RepairMemoFile(DataFile& f) {
    if (!(f.attributes & kAttrMemo) || !f.IsOpen() || f.memo_handle == kNoHandle) return {};
    const std::string_view caption = caption::kBuild;
    std::vector<std::string> lines;
    std::uint32_t size = 0;
    if (int err = dos::Seek(f.memo_handle, 0, dos::Whence::kEnd, &size))
        RaiseDosError(err, f.memo_handle, caption);
    std::uint8_t raw[kMemoHeaderSize];
    if (size < kMemoHeaderSize || ReadAt(f.memo_handle, 0, raw, sizeof raw, caption) != sizeof raw)
        RaiseFileError(kInvalidMemoFile, f.memo_handle, caption);
    const MemoFileHeader header = MemoFileHeader::Decode(raw);
    const std::uint32_t whole = (size - kMemoHeaderSize) / kMemoBlockSize;
    const std::size_t most = MemoPieces(f.memo_length);
    auto link_of = [&](std::uint32_t n) {
        std::uint8_t link[kMemoLinkSize];
        ReadAt(f.memo_handle, MemoBlockOffset(n), link, sizeof link, caption);
        return DWord(link);
    };
    // Overwrites only the link at the block's offset; the rest of the block keeps its content.
    auto set_link = [&](std::uint32_t n, std::uint32_t link) {
        std::uint8_t bytes[kMemoLinkSize];
        PutDWord(bytes, link);
        WriteAt(f.memo_handle, MemoBlockOffset(n), bytes, sizeof bytes, caption);
    };

    // Owner of each block: 0 none, else the record whose memo holds it.
    std::vector<std::uint32_t> owner(whole + 1, 0);
    // Records are taken in ascending order and the first to reach a block keeps it: if records 2
    // and 7 both lead to block 6, record 7 is cut.
    for (std::uint32_t r = 1; r <= f.record_count; ++r) {
        std::uint8_t p[kRecordPrefixSize];
        if (ReadAt(f.handle, f.RecordOffset(r), p, sizeof p, caption) != sizeof p) break;
        if (p[0] & kStatusDeleted) continue;
        std::uint32_t last = 0;
        std::size_t count = 0;
        std::uint32_t n = DWord(p + 1);
        // The order matters: the range test must come before `owner[n]` is read. The owner test
        // also stops a loop, since the record's own blocks are already marked.
        while (n != 0 && n <= whole && owner[n] == 0 && count < most) {
            owner[n] = r;
            last = n;
            ++count;
            n = link_of(n);
        }
        // Zero is the regular end of a chain. Any other value is the block at which one of the
        // loop's tests failed, and the reasons below test the range first so that `owner[n]` is
        // not read outside the vector.
        if (n == 0) continue;
        // The chain breaks at `n`: cut it behind the last good block.
        const std::string why =
            n > whole       ? "a link to block " + std::to_string(n) + " beyond the end of the file"
            : count == most ? "a chain longer than a memo fills"
            : owner[n] == r ? "a chain that loops back to block " + std::to_string(n)
                            : "a link into the memo of record " + std::to_string(owner[n]);
        // The very first link was bad, so there is no block to cut behind. The record's own link
        // is zeroed instead, at offset 1 so that the status byte stays as it is.
        if (last == 0) {
            std::uint8_t zero[4] = {};
            WriteAt(f.handle, f.RecordOffset(r) + 1, zero, sizeof zero, caption);
            lines.push_back("record " + std::to_string(r) + ": its notes are lost (" + why + ")");
        } else {
            // Blocks behind the cut that no other record claims stay without an owner, and the
            // free list step below picks them up.
            set_link(last, 0);
            lines.push_back("record " + std::to_string(r) + ": its notes are cut after " +
                            std::to_string(count * kMemoTextSize) + " characters (" + why + ")");
        }
    }

    // The free list as it stands, when it holds exactly the blocks no memo names.
    std::uint32_t unowned = 0;
    // The comparison adds 1 for each block without an owner and 0 for the others.
    for (std::uint32_t n = 1; n <= whole; ++n) unowned += owner[n] == 0;
    std::uint32_t listed = 0;
    bool sound = true;
    std::vector<bool> on_list(whole + 1, false);
    for (std::uint32_t n = header.free_head; n != 0; n = link_of(n)) {
        // A block past the end, held by a memo or already listed makes the list unusable. The last
        // test also ends a list that loops.
        if (n > whole || owner[n] != 0 || on_list[n]) {
            sound = false;
            break;
        }
        on_list[n] = true;
        ++listed;
    }
    // Each listed block is distinct and without an owner, so equal counts mean the list holds
    // exactly the unowned blocks. A cut that freed blocks above makes the counts differ, and the
    // list is then rebuilt.
    if (!sound || listed != unowned) {
        // Made anew: the lowest block on top, so new memos fill the file from the front.
        std::uint32_t head = 0;
        // Runs downwards so that each block links to the next higher free one. With 2, 4 and 5
        // free, 5 gets link 0, 4 gets 5, 2 gets 4, and the head ends as 2. With none free the head
        // stays 0.
        for (std::uint32_t n = whole; n >= 1; --n) {
            if (owner[n] != 0) continue;
            set_link(n, head);
            head = n;
        }
        std::uint8_t h[kMemoHeaderSize];
        MemoFileHeader{kMemoSignature, head}.Encode(h);
        // Written after the links, so the new head goes into the file only once the chain behind
        // it has been written.
        WriteAt(f.memo_handle, 0, h, sizeof h, caption);
        lines.push_back("the free list is made anew: " + std::to_string(unowned) +
                        (unowned == 1 ? " block" : " blocks") + " that no memo names");
    }
    // Each write above adds a line, so a file that needed no change is not flushed.
    if (!lines.empty()) {
        FlushFile(f.memo_handle, caption);
        FlushFile(f.handle, caption);
    }
    return lines;
}

}  // namespace vdr::datafile
