// Buffered reads through a mapping of the file (see dos_buffers.h).
//
// The copy out of the mapping is the one place that may meet SIGBUS. It runs
// with a jump point set for this thread; the handler jumps back to it, so the
// read fails over to the kernel instead of the program ending. A SIGBUS anywhere
// else goes on to the handler that was there before (the terminal's, which puts
// the screen back before the program dies of it). The handler is put in place
// whenever a file is mapped and it is not the one in force, so a handler installed
// later by someone else does not take the mapped reads' place for good.
#include "platform/dos_buffers.h"
#include "platform/dos_state.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vdr::dos::detail {

namespace {

// File positions are 32-bit to DOS: no mapping goes beyond them. The last bytes
// of a file written past 4 GiB are read from the kernel.
constexpr std::uint64_t kMaxMapping = std::uint64_t{1} << 32;
// The first mapping of a file, at least (a few of a new file's records).
constexpr std::uint64_t kFirstMapping = std::uint64_t{1} << 20;

DosState& Mapping() {
    return Dos();
}

thread_local sigjmp_buf* t_jump = nullptr;
struct sigaction g_previous {};

void OnBus(int sig, siginfo_t* info, void* context) {
    if (t_jump != nullptr) siglongjmp(*t_jump, 1);
    // Not a mapped read: the handler there was before decides.
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // The default: the program dies of the signal as it would have without this
    // handler.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void EnsureHandler() {
    struct sigaction now {};
    if (::sigaction(SIGBUS, nullptr, &now) != 0) return;
    if ((now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == OnBus) return;
    struct sigaction mine {};
    mine.sa_sigaction = OnBus;
    // Not blocked while it runs: the jump out of it leaves the mask as it is, and
    // the next fault must find SIGBUS open.
    mine.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&mine.sa_mask);
    g_previous = now;
    ::sigaction(SIGBUS, &mine, nullptr);
}

// Copies `count` bytes from the mapping; false when a page could not be had.
bool CopyOut(void* out, const std::uint8_t* from, std::size_t count) {
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0) {
        t_jump = nullptr;
        return false;
    }
    t_jump = &jump;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(out, from, count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_jump = nullptr;
    return true;
}

// Opens the file of `fd` again, for reading, to be mapped. A mapping holds the
// open it was made from for as long as it lasts, and the sharing locks belong to
// the handle's open: a mapping of that one would keep them in force after the
// handle is closed, and after a killed program is reported gone (the kernel may
// tear down its memory later). -1 when it cannot be opened (no /proc): the file
// is then read from the kernel.
int OpenForMapping(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
}

std::uint64_t PageSize() {
    static const std::uint64_t page = [] {
        const long p = ::sysconf(_SC_PAGE_SIZE);
        return p > 0 ? static_cast<std::uint64_t>(p) : std::uint64_t{4096};
    }();
    return page;
}

}  // namespace

FileBuffers::FileBuffers(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

FileBuffers::~FileBuffers() {
    Unmap();
}

void FileBuffers::Unmap() {
    if (base_ == nullptr) return;
    ::munmap(const_cast<std::uint8_t*>(base_), mapped_);
    base_ = nullptr;
    mapped_ = 0;
    --Mapping().mapped_files;
}

bool FileBuffers::Reach(std::uint64_t end) {
    if (end > kMaxMapping) return false;
    const std::uint64_t page = PageSize();
    std::uint64_t want = std::max<std::uint64_t>({end, kFirstMapping, 2 * std::uint64_t{mapped_}});
    want = std::min((want + page - 1) / page * page, kMaxMapping);
    void* at = MAP_FAILED;
    if (base_ != nullptr) {
        at = ::mremap(const_cast<std::uint8_t*>(base_), mapped_, want, MREMAP_MAYMOVE);
    } else if (const int own = OpenForMapping(fd_); own >= 0) {
        at = ::mmap(nullptr, want, PROT_READ, MAP_SHARED, own, 0);
        ::close(own);  // the mapping keeps that open for itself
    }
    if (at == MAP_FAILED) {
        // Without a mapping (no room for it, a file system that cannot map, a
        // file that cannot be opened again) every read goes to the kernel.
        Unmap();
        usable_ = false;
        return false;
    }
    if (base_ == nullptr) {
        ++Mapping().mapped_files;
        EnsureHandler();
    }
    base_ = static_cast<const std::uint8_t*>(at);
    mapped_ = static_cast<std::size_t>(want);
    return true;
}

bool FileBuffers::LoneRead() {
    // A program that never waits for its user (a tool, a test) only walks.
    if (Mapping().pauses == 0) return false;
    if (Mapping().pauses != pauses_seen_) {
        pauses_seen_ = Mapping().pauses;
        since_pause_ = 0;
    }
    if (since_pause_ >= kLoneReads) return false;
    ++since_pause_;
    return true;
}

int FileBuffers::Read(std::uint64_t offset, void* out, std::size_t count, std::size_t* got) {
    *got = 0;
    if (!usable_) return -1;
    if (offset >= size_) return 0;
    if (LoneRead()) return -1;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    if (offset + count > mapped_ && !Reach(offset + count)) return -1;
    if (!CopyOut(out, base_ + offset, count)) {
        // The page could not be read, or the file is shorter than this open
        // made it: the kernel says which, and what the file now holds.
        Forget();
        return -1;
    }
    *got = count;
    return 0;
}

void FileBuffers::Prefetch(std::uint64_t offset, std::size_t count) const {
    if (offset >= size_ || offset + count > mapped_) return;
    constexpr std::uint64_t kLine = 64;
    const std::uint64_t end = std::min<std::uint64_t>(offset + count, size_);
    for (std::uint64_t at = offset & ~(kLine - 1); at < end; at += kLine)
        __builtin_prefetch(base_ + at);
}

bool FileBuffers::Peek(std::uint64_t offset, void* out, std::size_t count) const {
    if (offset >= size_ || count > size_ - offset || offset + count > mapped_) return false;
    // A peek is a walk's look ahead: after a pause it waits for the walk.
    if (Mapping().pauses != 0 && (Mapping().pauses != pauses_seen_ || since_pause_ < kLoneReads))
        return false;
    return CopyOut(out, base_ + offset, count);
}

void FileBuffers::Wrote(std::uint64_t offset, std::size_t count) {
    if (count == 0 || !usable_) return;
    size_ = std::max(size_, offset + count);
}

void FileBuffers::Resized(std::uint64_t size) {
    if (usable_) size_ = size;
}

bool FileBuffers::Forget() {
    struct stat st {};
    usable_ = ::fstat(fd_, &st) == 0;
    if (usable_) size_ = static_cast<std::uint64_t>(st.st_size);
    return usable_;
}

void ReadsPaused() {
    ++Mapping().pauses;
}

void ForgetPauses() {
    Mapping().pauses = 0;
}

bool MappedReads() {
    DosState& s = Mapping();
    if (!s.mapping_known) {
        s.mapping_known = true;
        std::size_t set = 0;
        if (ParseBufferSetting(std::getenv("VDR_BUFFERS"), &set)) s.mapping_on = set != 0;
    }
    return s.mapping_on;
}

void SetMappedReads(bool on) {
    Mapping().mapping_known = true;
    Mapping().mapping_on = on;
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

std::size_t FilesMapped() {
    return Mapping().mapped_files;
}

}  // namespace vdr::dos::detail
