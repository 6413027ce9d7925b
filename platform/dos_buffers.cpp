// The block buffers of the DOS file layer (see dos_buffers.h).
#include "platform/dos_buffers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vdr::dos::detail {

struct BufferBlock {
    FileBuffers* owner = nullptr;  // nullptr while free
    std::uint64_t number = 0;
    bool referenced = false;  // used since the clock hand last passed
    std::uint8_t data[kBufferBlockSize];
};

namespace {

constexpr std::size_t kDefaultMaximum = std::size_t{1} << 30;

std::size_t DefaultLimit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return 64u << 20;
    const std::uint64_t eighth =
        static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 8;
    return static_cast<std::size_t>(std::min<std::uint64_t>(eighth, kDefaultMaximum));
}

}  // namespace

// All blocks, free or held, in one ring that the clock hand walks.
struct BufferPool {
    std::vector<std::unique_ptr<BufferBlock>> ring;
    std::vector<BufferBlock*> free;
    std::size_t hand = 0;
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

    // A block for a new read: a free one, a new one while the limit allows, else
    // the first one the clock finds unused since its last pass. nullptr when the
    // limit allows no block at all.
    BufferBlock* Take() {
        if (!free.empty()) {
            BufferBlock* b = free.back();
            free.pop_back();
            return b;
        }
        if ((ring.size() + 1) * kBufferBlockSize <= Limit()) {
            ring.push_back(std::make_unique<BufferBlock>());
            return ring.back().get();
        }
        if (ring.empty()) return nullptr;
        for (;;) {
            BufferBlock* b = ring[hand].get();
            hand = (hand + 1) % ring.size();
            if (b->referenced) {
                b->referenced = false;
                continue;
            }
            b->owner->blocks_[b->number] = nullptr;
            b->owner = nullptr;
            --held;
            return b;
        }
    }

    // Blocks beyond a new limit are taken from their files and freed.
    void SetLimit(std::size_t bytes) {
        Limit();
        limit = bytes;
        const std::size_t keep = bytes / kBufferBlockSize;
        while (ring.size() > keep) {
            BufferBlock* b = ring.back().get();
            if (b->owner != nullptr) {
                b->owner->blocks_[b->number] = nullptr;
                --held;
            }
            free.erase(std::remove(free.begin(), free.end(), b), free.end());
            ring.pop_back();
        }
        hand = 0;
    }

    void Give(BufferBlock* b) {
        if (b->owner != nullptr) --held;
        b->owner = nullptr;
        b->referenced = false;
        free.push_back(b);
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
        std::count_if(blocks_.begin(), blocks_.end(), [](const BufferBlock* b) { return b; }));
}

BufferBlock* FileBuffers::Fill(std::uint64_t block, int* err) {
    *err = 0;
    BufferPool& pool = Pool();
    BufferBlock* b = pool.Take();
    if (b == nullptr) {
        *err = -1;
        return nullptr;
    }
    const std::uint64_t start = block * kBufferBlockSize;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBlockSize, size_ - start));
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::pread(fd_, b->data + got, want - got, static_cast<off_t>(start + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *err = n < 0 ? errno : 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (*err != 0 || got < want) {
        pool.Give(b);
        if (*err == 0) {
            // The file is shorter than this open made it: something else changed
            // it. Nothing held can be trusted any more.
            Forget();
            *err = -1;
        }
        return nullptr;
    }
    std::memset(b->data + want, 0, kBufferBlockSize - want);
    b->owner = this;
    b->number = block;
    b->referenced = true;
    ++pool.held;
    if (blocks_.size() <= block) blocks_.resize(static_cast<std::size_t>(block) + 1, nullptr);
    blocks_[static_cast<std::size_t>(block)] = b;
    return b;
}

int FileBuffers::Read(std::uint64_t offset, void* out, std::size_t count, std::size_t* got) {
    *got = 0;
    if (!usable_) return -1;
    if (offset >= size_) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    auto* p = static_cast<std::uint8_t*>(out);
    while (count > 0) {
        const std::uint64_t block = offset / kBufferBlockSize;
        const std::size_t in = static_cast<std::size_t>(offset % kBufferBlockSize);
        BufferBlock* b =
            block < blocks_.size() ? blocks_[static_cast<std::size_t>(block)] : nullptr;
        if (b != nullptr) {
            b->referenced = true;
        } else {
            int err = 0;
            b = Fill(block, &err);
            if (b == nullptr) return err;
        }
        const std::size_t n = std::min(count, kBufferBlockSize - in);
        std::memcpy(p, b->data + in, n);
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
    const auto* p = static_cast<const std::uint8_t*>(data);
    const std::uint64_t last = (end - 1) / kBufferBlockSize;
    for (std::uint64_t block = offset / kBufferBlockSize; block <= last && block < blocks_.size();
         ++block) {
        BufferBlock* b = blocks_[static_cast<std::size_t>(block)];
        if (b == nullptr) continue;
        const std::uint64_t start = block * kBufferBlockSize;
        const std::uint64_t from = std::max(offset, start);
        const std::uint64_t to = std::min(end, start + kBufferBlockSize);
        std::memcpy(b->data + (from - start), p + (from - offset),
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
        if (in != 0 && block < blocks_.size() &&
            blocks_[static_cast<std::size_t>(block)] != nullptr)
            std::memset(blocks_[static_cast<std::size_t>(block)]->data + in, 0,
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
    for (std::size_t i = static_cast<std::size_t>(first_block); i < blocks_.size(); ++i)
        if (blocks_[i] != nullptr) pool.Give(blocks_[i]);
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
    return Pool().ring.size();
}

}  // namespace vdr::dos::detail
