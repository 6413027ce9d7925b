// Reading, writing, rewriting and freeing memo chains.
//
// A chain is walked at most as many steps as the file has blocks, so a damaged
// link that loops back can never hang a statement; it reads as the end of the memo.
#include "datafile/memo_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"

namespace vdr::datafile {

namespace {

std::uint64_t BlockOffset(std::uint32_t n) {
    return kMemoHeaderSize + static_cast<std::uint64_t>(n - 1) * kMemoBlockSize;
}

// Blocks the file holds whole or in part, and the number the next append gets.
std::uint32_t FileBlocks(const DataFile& f, std::string_view caption) {
    std::uint32_t size = 0;
    int err = dos::Seek(f.memo_handle, 0, dos::Whence::kEnd, &size);
    if (err != 0) RaiseDosError(err, f.memo_handle, caption);
    if (size <= kMemoHeaderSize) return 0;
    return (size - kMemoHeaderSize + kMemoBlockSize - 1) / kMemoBlockSize;
}

std::uint32_t FreeHead(const DataFile& f, std::string_view caption) {
    std::uint8_t h[kMemoHeaderSize];
    if (ReadAt(f.memo_handle, 0, h, sizeof h, caption) != sizeof h)
        RaiseFileError(60, f.memo_handle, caption);
    return DWord(h + 2);
}

void WriteFreeHead(const DataFile& f, std::uint32_t head, std::string_view caption) {
    std::uint8_t h[kMemoHeaderSize];
    PutWord(h, kMemoSignature);
    PutDWord(h + 2, head);
    WriteAt(f.memo_handle, 0, h, sizeof h, caption);
}

std::uint32_t ReadLink(const DataFile& f, std::uint32_t n, std::string_view caption) {
    std::uint8_t link[4];
    if (ReadAt(f.memo_handle, BlockOffset(n), link, 4, caption) != 4)
        RaiseFileError(60, f.memo_handle, caption);
    return DWord(link);
}

void WriteLink(const DataFile& f, std::uint32_t n, std::uint32_t link, std::string_view caption) {
    std::uint8_t bytes[4];
    PutDWord(bytes, link);
    WriteAt(f.memo_handle, BlockOffset(n), bytes, 4, caption);
}

// The block numbers of a chain, in order.
std::vector<std::uint32_t> Chain(const DataFile& f, std::uint32_t first, std::string_view caption) {
    std::vector<std::uint32_t> blocks;
    const std::uint32_t limit = FileBlocks(f, caption);
    for (std::uint32_t n = first; n != 0 && n <= limit && blocks.size() < limit;) {
        blocks.push_back(n);
        n = ReadLink(f, n, caption);
    }
    return blocks;
}

// Length of the meaningful text: up to the last non-blank byte.
std::size_t MeaningfulLength(std::span<const std::uint8_t> memo) {
    std::size_t n = memo.size();
    while (n > 0 && memo[n - 1] == ' ') --n;
    return n;
}

// Pads the file with zeros to whole blocks; returns the number of the next append.
std::uint32_t PadForAppend(const DataFile& f, std::string_view caption) {
    std::uint32_t size = 0;
    int err = dos::Seek(f.memo_handle, 0, dos::Whence::kEnd, &size);
    if (err != 0) RaiseDosError(err, f.memo_handle, caption);
    const std::uint32_t blocks = FileBlocks(f, caption);
    const std::uint32_t whole = kMemoHeaderSize + blocks * kMemoBlockSize;
    if (size < whole) {
        std::vector<std::uint8_t> zeros(whole - size, 0);
        WriteAt(f.memo_handle, size, zeros.data(), zeros.size(), caption);
    }
    return blocks + 1;
}

// Writes the text pieces of the memo into `blocks`, each linked to the next.
void WriteBlocks(DataFile& f, const std::vector<std::uint32_t>& blocks, std::string_view caption) {
    const std::size_t length = MeaningfulLength(f.memo);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::uint8_t block[kMemoBlockSize] = {};
        PutDWord(block, i + 1 < blocks.size() ? blocks[i + 1] : 0);
        const std::size_t from = i * kMemoTextSize;
        const std::size_t count = std::min<std::size_t>(kMemoTextSize, length - from);
        std::memcpy(block + 4, f.memo.data() + from, count);
        if (f.attributes & kAttrEncrypt)
            Scramble(std::span<std::uint8_t>(block + 4, kMemoTextSize), f.owner_key);
        WriteAt(f.memo_handle, BlockOffset(blocks[i]), block, sizeof block, caption);
    }
}

std::size_t PiecesOf(std::size_t length) {
    return (length + kMemoTextSize - 1) / kMemoTextSize;
}

bool HasMemo(const DataFile& f) {
    return (f.attributes & kAttrMemo) && !f.memo.empty() && f.memo_handle != kNoHandle;
}

}  // namespace

std::uint16_t MemoCrc(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

void ReadMemo(DataFile& f, std::uint32_t first, std::string_view caption) {
    if (!HasMemo(f)) return;
    std::fill(f.memo.begin(), f.memo.end(), std::uint8_t{' '});
    std::size_t at = 0;
    const std::uint32_t limit = first == 0 ? 0 : FileBlocks(f, caption);
    std::uint32_t steps = 0;
    for (std::uint32_t n = first; n != 0 && at < f.memo.size(); ++steps) {
        if (n > limit || steps >= limit) break;  // a link beyond the file or a loop
        std::uint8_t block[kMemoBlockSize];
        if (ReadAt(f.memo_handle, BlockOffset(n), block, sizeof block, caption) != sizeof block)
            RaiseFileError(60, f.memo_handle, caption);
        std::uint8_t* text = block + 4;
        if (f.attributes & kAttrEncrypt)
            Scramble(std::span<std::uint8_t>(text, kMemoTextSize), f.owner_key);
        for (int i = kMemoTextSize - 1; i >= 0 && text[i] == 0; --i) text[i] = ' ';
        const std::size_t count = std::min<std::size_t>(kMemoTextSize, f.memo.size() - at);
        std::memcpy(f.memo.data() + at, text, count);
        at += count;
        n = DWord(block);
    }
    f.memo_crc = MemoCrc(f.memo);
}

std::uint32_t WriteNewMemo(DataFile& f, std::string_view caption) {
    if (!HasMemo(f)) return 0;
    f.memo_crc = MemoCrc(f.memo);
    const std::size_t length = MeaningfulLength(f.memo);
    if (length == 0) return 0;
    std::uint32_t head = FreeHead(f, caption);
    const std::uint32_t old_head = head;
    std::uint32_t next_append = PadForAppend(f, caption);
    const std::uint32_t limit = next_append - 1;
    std::vector<std::uint32_t> blocks;
    for (std::size_t i = 0; i < PiecesOf(length); ++i) {
        if (head != 0 && head <= limit) {
            blocks.push_back(head);
            head = ReadLink(f, head, caption);
        } else {
            head = 0;  // a free-list link beyond the file ends the list
            blocks.push_back(next_append++);
        }
    }
    WriteBlocks(f, blocks, caption);
    if (head != old_head) WriteFreeHead(f, head, caption);
    FlushFile(f.memo_handle, caption);
    return blocks.front();
}

std::uint32_t UpdateMemo(DataFile& f, std::uint32_t first, std::string_view caption) {
    if (!HasMemo(f)) return first;
    const std::uint16_t crc = MemoCrc(f.memo);
    if (crc == f.memo_crc) return first;
    const std::size_t length = MeaningfulLength(f.memo);
    if (length == 0) {
        FreeMemo(f, first, caption);
        f.memo_crc = crc;
        return 0;
    }
    if (first == 0) return WriteNewMemo(f, caption);
    std::vector<std::uint32_t> old = Chain(f, first, caption);
    const std::size_t pieces = PiecesOf(length);
    std::vector<std::uint32_t> blocks(old.begin(), old.begin() + std::min(pieces, old.size()));
    if (blocks.size() < pieces) {
        std::uint32_t next_append = PadForAppend(f, caption);
        while (blocks.size() < pieces) blocks.push_back(next_append++);
    }
    WriteBlocks(f, blocks, caption);
    if (old.size() > pieces) FreeMemo(f, old[pieces], caption);
    f.memo_crc = crc;
    FlushFile(f.memo_handle, caption);
    return blocks.front();
}

void FreeMemo(DataFile& f, std::uint32_t first, std::string_view caption) {
    if (first == 0 || f.memo_handle == kNoHandle) return;
    std::uint32_t head = FreeHead(f, caption);
    for (std::uint32_t n : Chain(f, first, caption)) {
        WriteLink(f, n, head, caption);
        head = n;
    }
    WriteFreeHead(f, head, caption);
    FlushFile(f.memo_handle, caption);
}

}  // namespace vdr::datafile
