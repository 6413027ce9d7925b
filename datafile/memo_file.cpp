// Reading, writing, rewriting and freeing memo chains.
//
// A chain is written from its last block to its first, so a link on disk always
// names a block already written. A changed memo is written as a new chain and the
// old one freed after the record names the new one, so a cut change never leaves
// notes part old and part new.
//
// Every walk along a chain keeps the blocks it has visited and stops when a link
// comes back to one of them, so a damaged loop can neither hang a statement nor
// make the same block appear twice in a chain or on the free list. New blocks are
// taken from the free list first (a list that names a block the file does not hold
// whole, or one already taken, ends there) and otherwise appended after the file
// has been padded to whole blocks.
//
// PUT's "memo unchanged" test compares the memo with its chain on disk. It only
// reads, so an unchanged memo writes nothing; and it is exact, so a changed memo is
// never dropped (a checksum of the memo as read would take two texts of the same
// CRC-16 for the same). Reads keep no checksum of their own and cost only the copy.
#include "datafile/memo_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"

namespace vdr::datafile {

MemoFileHeader MemoFileHeader::Decode(const std::uint8_t* bytes) {
    MemoFileHeader h;
    h.signature = Word(bytes);
    h.free_head = DWord(bytes + 2);
    return h;
}

void MemoFileHeader::Encode(std::uint8_t* bytes) const {
    PutWord(bytes, signature);
    PutDWord(bytes + 2, free_head);
}

MemoBlock MemoBlock::Decode(const std::uint8_t* bytes) {
    MemoBlock b;
    b.link = DWord(bytes);
    std::memcpy(b.text.data(), bytes + kMemoLinkSize, kMemoTextSize);
    return b;
}

void MemoBlock::Encode(std::uint8_t* bytes) const {
    PutDWord(bytes, link);
    std::memcpy(bytes + kMemoLinkSize, text.data(), kMemoTextSize);
}

std::span<std::uint8_t> MemoVariable(DataFile& f) {
    if (f.memo_length != 0 && f.memo_length <= f.memo.size()) return f.memo.first(f.memo_length);
    return f.memo;
}

bool HasMemo(const DataFile& f) {
    return (f.attributes & kAttrMemo) && !f.memo.empty() && f.memo_handle != kNoHandle;
}

void PrefetchMemo(const DataFile& f, std::uint32_t record) {
    if (!HasMemo(f) || record < 1 || record > f.record_count) return;
    std::uint8_t link[kMemoLinkSize];
    if (!dos::Peek(f.handle, static_cast<std::uint32_t>(f.RecordOffset(record) + 1), link,
                   sizeof link))
        return;
    const std::uint32_t first = DWord(link);
    if (first != 0)
        dos::Prefetch(f.memo_handle, static_cast<std::uint32_t>(MemoBlockOffset(first)),
                      kMemoBlockSize);
}

std::size_t MeaningfulLength(std::span<const std::uint8_t> memo) {
    // Eight blanks at a time: most memos are blank or short.
    constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
    std::size_t n = memo.size();
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, memo.data() + n - 8, 8);
        if (word != kBlanks) break;
        n -= 8;
    }
    while (n > 0 && memo[n - 1] == ' ') --n;
    return n;
}

void EncodeChainBlock(const DataFile& f, std::span<const std::uint8_t> text, std::size_t i,
                      std::uint32_t link, std::uint8_t* out) {
    MemoBlock block;
    block.link = link;
    const std::size_t from = i * kMemoTextSize;
    const std::size_t count = std::min<std::size_t>(kMemoTextSize, text.size() - from);
    std::memcpy(block.text.data(), text.data() + from, count);
    if (f.attributes & kAttrEncrypt) Scramble(block.text, f.owner_key);
    block.Encode(out);
}

namespace {

[[noreturn]] void RaiseInvalid(const DataFile& f, std::string_view caption) {
    RaiseFileError(kInvalidMemoFile, f.memo_handle, caption);
}

std::uint32_t FileSize(const DataFile& f, std::string_view caption) {
    std::uint32_t size = 0;
    int err = dos::Seek(f.memo_handle, 0, dos::Whence::kEnd, &size);
    if (err != 0) RaiseDosError(err, f.memo_handle, caption);
    return size;
}

// Blocks the file holds whole.
std::uint32_t WholeBlocks(const DataFile& f, std::string_view caption) {
    const std::uint32_t size = FileSize(f, caption);
    return size <= kMemoHeaderSize ? 0 : (size - kMemoHeaderSize) / kMemoBlockSize;
}

MemoFileHeader ReadHeader(const DataFile& f, std::string_view caption) {
    std::uint8_t h[kMemoHeaderSize];
    if (ReadAt(f.memo_handle, 0, h, sizeof h, caption) != sizeof h) RaiseInvalid(f, caption);
    MemoFileHeader header = MemoFileHeader::Decode(h);
    if (header.signature != kMemoSignature) RaiseInvalid(f, caption);
    return header;
}

void WriteHeader(const DataFile& f, const MemoFileHeader& header, std::string_view caption) {
    std::uint8_t h[kMemoHeaderSize];
    header.Encode(h);
    WriteAt(f.memo_handle, 0, h, sizeof h, caption);
}

// The link of a block the file holds whole.
std::uint32_t ReadLink(const DataFile& f, std::uint32_t n, std::string_view caption) {
    std::uint8_t link[kMemoLinkSize];
    if (ReadAt(f.memo_handle, MemoBlockOffset(n), link, sizeof link, caption) != sizeof link)
        RaiseInvalid(f, caption);
    return DWord(link);
}

void WriteLink(const DataFile& f, std::uint32_t n, std::uint32_t link, std::string_view caption) {
    std::uint8_t bytes[kMemoLinkSize];
    PutDWord(bytes, link);
    WriteAt(f.memo_handle, MemoBlockOffset(n), bytes, sizeof bytes, caption);
}

bool Contains(const std::vector<std::uint32_t>& blocks, std::uint32_t n) {
    return std::find(blocks.begin(), blocks.end(), n) != blocks.end();
}

// The blocks of the chain that `first` starts, in order, each once. A block the
// file does not hold whole is error 60 when `strict`, else the end of the chain.
std::vector<std::uint32_t> WalkChain(const DataFile& f, std::uint32_t first, bool strict,
                                     std::string_view caption) {
    std::vector<std::uint32_t> blocks;
    std::unordered_set<std::uint32_t> seen;
    const std::uint32_t whole = WholeBlocks(f, caption);
    for (std::uint32_t n = first; n != 0 && seen.insert(n).second;) {
        if (n > whole) {
            if (strict) RaiseInvalid(f, caption);
            break;
        }
        blocks.push_back(n);
        n = ReadLink(f, n, caption);
    }
    return blocks;
}

// Fills `out` (already blank) from the chain that `first` starts.
void ReadChainInto(const DataFile& f, std::uint32_t first, std::span<std::uint8_t> out,
                   std::string_view caption) {
    // The blocks visited, to stop at a loop; a memo of a few blocks keeps them on
    // the stack, so an ordinary read allocates nothing.
    std::array<std::uint32_t, 8> few{};
    std::size_t held = 0;
    std::vector<std::uint32_t> more;
    auto visited = [&](std::uint32_t n) {
        return std::find(few.begin(), few.begin() + static_cast<std::ptrdiff_t>(held), n) !=
                   few.begin() + static_cast<std::ptrdiff_t>(held) ||
               Contains(more, n);
    };
    std::size_t at = 0;
    for (std::uint32_t n = first; n != 0 && at < out.size() && !visited(n);) {
        if (held < few.size())
            few[held++] = n;
        else
            more.push_back(n);
        std::uint8_t raw[kMemoBlockSize];
        if (ReadAt(f.memo_handle, MemoBlockOffset(n), raw, sizeof raw, caption) != sizeof raw)
            RaiseInvalid(f, caption);
        MemoBlock block = MemoBlock::Decode(raw);
        if (f.attributes & kAttrEncrypt) Scramble(block.text, f.owner_key);
        for (int i = kMemoTextSize - 1; i >= 0 && block.text[i] == 0; --i) block.text[i] = ' ';
        const std::size_t count = std::min<std::size_t>(kMemoTextSize, out.size() - at);
        std::memcpy(out.data() + at, block.text.data(), count);
        at += count;
        n = block.link;
    }
}

}  // namespace

std::uint32_t PadForAppend(const DataFile& f, std::string_view caption) {
    const std::uint32_t size = FileSize(f, caption);
    const std::uint32_t blocks =
        size <= kMemoHeaderSize ? 0
                                : (size - kMemoHeaderSize + kMemoBlockSize - 1) / kMemoBlockSize;
    const std::uint32_t whole = kMemoHeaderSize + blocks * kMemoBlockSize;
    if (size < whole) {
        std::vector<std::uint8_t> zeros(whole - size, 0);
        WriteAt(f.memo_handle, size, zeros.data(), zeros.size(), caption);
    }
    return blocks + 1;
}

namespace {

// Writes `text` into `blocks`, 252 bytes each, each block linked to the next and
// the last with link 0 and zeros after the text. The last block is written first
// and the first last, so every link on disk names a block already written: a
// write cut short (a kill, a full disk, a size limit) never leaves a chain that
// points past the end of the file, only blocks that no memo names yet.
void WriteChain(const DataFile& f, const std::vector<std::uint32_t>& blocks,
                std::span<const std::uint8_t> text, std::string_view caption) {
    for (std::size_t i = blocks.size(); i-- > 0;) {
        std::uint8_t raw[kMemoBlockSize];
        EncodeChainBlock(f, text, i, i + 1 < blocks.size() ? blocks[i + 1] : 0, raw);
        WriteAt(f.memo_handle, MemoBlockOffset(blocks[i]), raw, sizeof raw, caption);
    }
}

// Pushes `blocks` in order onto the free list: the last ends on top.
void PushFree(const DataFile& f, std::span<const std::uint32_t> blocks, std::string_view caption) {
    MemoFileHeader header = ReadHeader(f, caption);
    for (std::uint32_t n : blocks) {
        WriteLink(f, n, header.free_head, caption);
        header.free_head = n;
    }
    WriteHeader(f, header, caption);
}

// Whether the chain on disk reads back as `memo`.
bool StoredMemoEquals(const DataFile& f, std::uint32_t first, std::span<const std::uint8_t> memo,
                      std::string_view caption) {
    std::vector<std::uint8_t> stored(memo.size(), ' ');
    ReadChainInto(f, first, stored, caption);
    return std::equal(stored.begin(), stored.end(), memo.begin());
}

}  // namespace

std::uint32_t MemoFreeHead(const DataFile& f, std::string_view caption) {
    return ReadHeader(f, caption).free_head;
}

void ReadMemo(DataFile& f, std::uint32_t first, std::string_view caption) {
    if (!HasMemo(f)) return;
    const std::span<std::uint8_t> memo = MemoVariable(f);
    std::fill(memo.begin(), memo.end(), std::uint8_t{' '});
    if (first != 0) ReadChainInto(f, first, memo, caption);
}

std::uint32_t WriteNewMemo(DataFile& f, std::string_view caption) {
    if (!HasMemo(f)) return 0;
    const std::span<const std::uint8_t> memo = MemoVariable(f);
    const std::size_t length = MeaningfulLength(memo);
    if (length == 0) return 0;
    const MemoFileHeader header = ReadHeader(f, caption);
    const std::uint32_t whole = WholeBlocks(f, caption);
    std::uint32_t head = header.free_head;
    std::uint32_t next_append = 0;  // known once the first append pads the file
    std::vector<std::uint32_t> blocks;
    for (std::size_t i = 0; i < MemoPieces(length); ++i) {
        if (head != 0 && head <= whole && !Contains(blocks, head)) {
            blocks.push_back(head);
            head = ReadLink(f, head, caption);
            continue;
        }
        // An empty list, or one that goes on to a block the file does not hold
        // whole (or one already taken), ends here; the rest is appended. A block
        // taken last from the list thus links to the first appended one.
        head = 0;
        if (next_append == 0) next_append = PadForAppend(f, caption);
        blocks.push_back(next_append++);
    }
    WriteChain(f, blocks, memo.first(length), caption);
    if (head != header.free_head) WriteHeader(f, MemoFileHeader{kMemoSignature, head}, caption);
    FlushFile(f.memo_handle, caption);
    return blocks.front();
}

std::uint32_t UpdateMemo(DataFile& f, std::uint32_t first, std::string_view caption,
                         std::uint32_t* free_after) {
    if (free_after != nullptr) *free_after = 0;
    if (!HasMemo(f)) return first;
    const std::span<const std::uint8_t> memo = MemoVariable(f);
    if (StoredMemoEquals(f, first, memo, caption)) return first;
    const std::size_t length = MeaningfulLength(memo);
    if (length == 0) {
        if (free_after != nullptr)
            *free_after = first;
        else
            FreeMemo(f, first, caption);
        return 0;
    }
    if (first == 0) return WriteNewMemo(f, caption);
    // The changed text goes into free or new blocks, never over the old chain, and
    // the old chain is freed only once the record names the new one: a change cut
    // at any write leaves the record with its old notes or its new ones, whole,
    // never a mix of the two. Blocks written but not yet named by a record are
    // what the repair after a cut change gives back.
    const std::uint32_t written = WriteNewMemo(f, caption);
    if (free_after != nullptr)
        *free_after = first;
    else
        FreeMemo(f, first, caption);
    return written;
}

void FreeMemo(DataFile& f, std::uint32_t first, std::string_view caption) {
    if (first == 0 || f.memo_handle == kNoHandle) return;
    const std::vector<std::uint32_t> blocks = WalkChain(f, first, false, caption);
    if (blocks.empty()) return;
    PushFree(f, blocks, caption);
    FlushFile(f.memo_handle, caption);
}

}  // namespace vdr::datafile
