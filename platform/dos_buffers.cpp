// The block buffers of the DOS file layer (see dos_buffers.h).
//
// The pool names its blocks by number. Their bytes lie in slabs of many blocks,
// and what the pool knows of each block (its file, its place in the file, whether
// it was used lately) lies in arrays of its own, apart from the bytes: a read that
// finds its block touches only the block's bytes and one byte of those arrays,
// not a header beside every block.
#include "platform/dos_buffers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vdr::dos::detail {

namespace {

// The kernel's page cache holds the files' pages anyway; the pool only saves
// the system call of a read, which pays most on the blocks read over and over
// (headers, the upper levels of the key trees, the records of a browse). More
// than this copies the page cache at the price of the program's own memory and
// gains little: with it every workload of the benchmark stays well ahead of
// SQLite at 100,000 records and more.
constexpr std::size_t kDefaultMaximum = std::size_t{24} << 20;
// Blocks per slab of memory (256 KiB).
constexpr std::uint32_t kSlabBlocks = 64;
constexpr std::uint32_t kNone = 0xFFFFFFFF;

std::size_t DefaultLimit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return kDefaultMaximum;
    const std::uint64_t eighth =
        static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 8;
    return static_cast<std::size_t>(std::min<std::uint64_t>(eighth, kDefaultMaximum));
}

}  // namespace

// All blocks, free or held; the clock hand walks them by number.
struct BufferPool {
    std::vector<std::unique_ptr<std::uint8_t[]>> slabs;
    std::vector<FileBuffers*> owner;       // nullptr while free
    std::vector<std::uint64_t> number;     // the block of the owner's file it holds
    std::vector<std::uint8_t> referenced;  // used since the clock hand last passed
    std::vector<std::uint32_t> free;
    std::uint32_t count = 0;  // blocks made
    std::uint32_t hand = 0;
    std::size_t limit = 0;
    bool limit_known = false;
    std::size_t held = 0;

    std::size_t Limit() {
        if (!limit_known) {
            limit_known = true;
            limit = DefaultLimit();
            std::size_t set = 0;
            if (ParseBufferSetting(std::getenv("VDR_BUFFERS"), &set)) limit = set;
        }
        return limit;
    }

    std::uint8_t* Data(std::uint32_t i) {
        return slabs[i / kSlabBlocks].get() + std::size_t{i % kSlabBlocks} * kBufferBlockSize;
    }

    // A block for a new read: a free one, a new one while the limit allows, else
    // the first one the clock finds unused since its last pass. kNone when the
    // limit allows no block at all.
    std::uint32_t Take() {
        if (!free.empty()) {
            const std::uint32_t i = free.back();
            free.pop_back();
            return i;
        }
        if ((std::size_t{count} + 1) * kBufferBlockSize <= Limit() && count < kNone - 1) {
            if (count % kSlabBlocks == 0)
                slabs.push_back(
                    std::make_unique_for_overwrite<std::uint8_t[]>(kSlabBlocks * kBufferBlockSize));
            owner.push_back(nullptr);
            number.push_back(0);
            referenced.push_back(0);
            return count++;
        }
        if (count == 0) return kNone;
        for (;;) {
            const std::uint32_t i = hand;
            hand = (hand + 1) % count;
            if (referenced[i] != 0) {
                referenced[i] = 0;
                continue;
            }
            owner[i]->blocks_[number[i]] = 0;
            owner[i] = nullptr;
            --held;
            return i;
        }
    }

    void Hold(std::uint32_t i, FileBuffers* file, std::uint64_t block) {
        owner[i] = file;
        number[i] = block;
        referenced[i] = 1;
        ++held;
    }

    void Give(std::uint32_t i) {
        if (owner[i] != nullptr) --held;
        owner[i] = nullptr;
        referenced[i] = 0;
        free.push_back(i);
    }

    // Every block is taken from its file and freed; the pool starts again
    // under the new limit.
    void SetLimit(std::size_t bytes) {
        Limit();
        limit = bytes;
        for (std::uint32_t i = 0; i < count; ++i)
            if (owner[i] != nullptr) owner[i]->blocks_[number[i]] = 0;
        slabs.clear();
        owner.clear();
        number.clear();
        referenced.clear();
        free.clear();
        count = 0;
        hand = 0;
        held = 0;
    }
};

namespace {

// Never destroyed: open files (in the handle table, itself a static) give their
// blocks back to it when the program ends.
BufferPool& Pool() {
    static BufferPool* pool = new BufferPool;
    return *pool;
}

}  // namespace

FileBuffers::FileBuffers(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

FileBuffers::~FileBuffers() {
    DropFrom(0);
}

std::size_t FileBuffers::held() const {
    return static_cast<std::size_t>(
        std::count_if(blocks_.begin(), blocks_.end(), [](std::uint32_t b) { return b != 0; }));
}

std::uint32_t FileBuffers::Fill(std::uint64_t block, int* err) {
    *err = 0;
    BufferPool& pool = Pool();
    const std::uint32_t i = pool.Take();
    if (i == kNone) {
        *err = -1;
        return kNone;
    }
    std::uint8_t* data = pool.Data(i);
    const std::uint64_t start = block * kBufferBlockSize;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBlockSize, size_ - start));
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::pread(fd_, data + got, want - got, static_cast<off_t>(start + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *err = n < 0 ? errno : 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (*err != 0 || got < want) {
        pool.Give(i);
        if (*err == 0) {
            // The file is shorter than this open made it: something else changed
            // it. Nothing held can be trusted any more.
            Forget();
            *err = -1;
        }
        return kNone;
    }
    std::memset(data + want, 0, kBufferBlockSize - want);
    pool.Hold(i, this, block);
    if (blocks_.size() <= block) blocks_.resize(static_cast<std::size_t>(block) + 1, 0);
    blocks_[static_cast<std::size_t>(block)] = i + 1;
    return i;
}

int FileBuffers::Read(std::uint64_t offset, void* out, std::size_t count, std::size_t* got) {
    *got = 0;
    if (!usable_) return -1;
    if (offset >= size_) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    BufferPool& pool = Pool();
    auto* p = static_cast<std::uint8_t*>(out);
    while (count > 0) {
        const std::uint64_t block = offset / kBufferBlockSize;
        const std::size_t in = static_cast<std::size_t>(offset % kBufferBlockSize);
        std::uint32_t i = block < blocks_.size() ? blocks_[static_cast<std::size_t>(block)] : 0;
        if (i != 0) {
            --i;
            pool.referenced[i] = 1;
        } else {
            int err = 0;
            i = Fill(block, &err);
            if (i == kNone) return err;
        }
        const std::size_t n = std::min(count, kBufferBlockSize - in);
        std::memcpy(p, pool.Data(i) + in, n);
        p += n;
        offset += n;
        count -= n;
        *got += n;
    }
    return 0;
}

void FileBuffers::Wrote(std::uint64_t offset, const void* data, std::size_t count) {
    if (count == 0 || !usable_) return;
    const std::uint64_t end = offset + count;
    if (end > size_) size_ = end;
    BufferPool& pool = Pool();
    const auto* p = static_cast<const std::uint8_t*>(data);
    const std::uint64_t last = (end - 1) / kBufferBlockSize;
    for (std::uint64_t block = offset / kBufferBlockSize; block <= last && block < blocks_.size();
         ++block) {
        const std::uint32_t i = blocks_[static_cast<std::size_t>(block)];
        if (i == 0) continue;
        const std::uint64_t start = block * kBufferBlockSize;
        const std::uint64_t from = std::max(offset, start);
        const std::uint64_t to = std::min(end, start + kBufferBlockSize);
        std::memcpy(pool.Data(i - 1) + (from - start), p + (from - offset),
                    static_cast<std::size_t>(to - from));
    }
}

void FileBuffers::Resized(std::uint64_t size) {
    if (!usable_) return;
    if (size < size_) {
        const std::uint64_t keep = (size + kBufferBlockSize - 1) / kBufferBlockSize;
        DropFrom(keep);
        const std::size_t in = static_cast<std::size_t>(size % kBufferBlockSize);
        const std::uint64_t block = size / kBufferBlockSize;
        if (in != 0 && block < blocks_.size() && blocks_[static_cast<std::size_t>(block)] != 0)
            std::memset(Pool().Data(blocks_[static_cast<std::size_t>(block)] - 1) + in, 0,
                        kBufferBlockSize - in);
    }
    size_ = size;
}

bool FileBuffers::Forget() {
    DropFrom(0);
    struct stat st {};
    usable_ = ::fstat(fd_, &st) == 0;
    if (usable_) size_ = static_cast<std::uint64_t>(st.st_size);
    return usable_;
}

void FileBuffers::DropFrom(std::uint64_t first_block) {
    BufferPool& pool = Pool();
    for (std::size_t b = static_cast<std::size_t>(first_block); b < blocks_.size(); ++b)
        if (blocks_[b] != 0) pool.Give(blocks_[b] - 1);
    if (first_block < blocks_.size()) blocks_.resize(static_cast<std::size_t>(first_block));
}

std::size_t BufferLimit() {
    return Pool().Limit();
}

void SetBufferLimit(std::size_t bytes) {
    Pool().SetLimit(bytes);
}

bool ParseBufferSetting(const char* text, std::size_t* bytes) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (errno != 0) return false;
    unsigned shift = 0;
    switch (*end) {
        case '\0':
            break;
        case 'k':
        case 'K':
            shift = 10;
            ++end;
            break;
        case 'm':
        case 'M':
            shift = 20;
            ++end;
            break;
        case 'g':
        case 'G':
            shift = 30;
            ++end;
            break;
        default:
            return false;
    }
    if (*end != '\0') return false;
    if (n > (~0ull >> shift)) return false;
    *bytes = static_cast<std::size_t>(n << shift);
    return true;
}

std::size_t BuffersHeld() {
    return Pool().held;
}

std::size_t BuffersAllocated() {
    return Pool().count;
}

}  // namespace vdr::dos::detail
