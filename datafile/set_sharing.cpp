// The locks and the share page of a file set several programs use (see
// set_sharing.h).
//
// The locks lie on a handle of the data file of the sharing's own, opened for
// reading and writing where the file allows it: a lock belongs to the open it
// was taken on, so the data file's own handle keeps only its sharing-mode locks
// and this one, which no read goes through, the set's.
#include "datafile/set_sharing.h"

#include <fcntl.h>
#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

#include "core/runtime_error.h"
#include "datafile/change_mark.h"
#include "datafile/data_file.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_names.h"
#include "datafile/key_file.h"
#include "datafile/memo_check.h"
#include "datafile/memo_file.h"
#include "datafile/node_cache.h"
#include "datafile/rebuild.h"
#include "datafile/record_cache.h"
#include "datafile/record_keys.h"
#include "platform/dos_names.h"

namespace vdr::datafile {
namespace {

// Past the sharing modes' bytes (dos_sharing.cpp) and any 32-bit position.
constexpr std::uint64_t kSetBase = 0x7FFF000000001000ULL;
constexpr std::uint64_t kStatementByte = kSetBase + 0;
constexpr std::uint64_t kOpenByte = kSetBase + 1;
constexpr std::uint64_t kRosterByte = kSetBase + 2;
constexpr std::uint64_t kSlotBase = kSetBase + 0x100;
constexpr int kSlots = 256;
constexpr std::uint64_t kHoldBase = 0x7FFF000100000000ULL;

// The share page: 4096 bytes, little-endian words, read and written through a
// shared mapping only.
constexpr std::size_t kPageSize = 4096;
// Room for the bytes a write of the data file is about to overwrite.
constexpr std::size_t kImageRoom = 3968;
constexpr std::uint32_t kPageMagic = 0x53524456;  // "VDRS"
struct Page {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint64_t counter;  // moved by every statement that wrote
    std::uint32_t copies;   // copies that have the set open (at least)
    std::uint32_t writing;  // a change is under way (or its writer died)
    // Where locks do not work: the one program that uses the set (0 none).
    std::int32_t lone_pid;
    char lone_host[32];
    // Copies waiting for "statement" now (a long writer between its runs lets
    // them in first; one killed while it waited leaves its count, so that wait
    // is bounded).
    std::uint32_t waiting;
    // The kept image: while `image_length` is not 0, the data file's bytes at
    // `image_offset` before the write under way (KeepImage).
    std::uint32_t image_length;
    std::uint64_t image_offset;
    std::uint8_t image[kImageRoom];
};
static_assert(sizeof(Page) <= kPageSize);

// How often a copy alone looks whether another copy has come.
constexpr auto kWatchPeriod = std::chrono::milliseconds(10);
// Every this many looks the slots are asked too (a system call).
constexpr unsigned kSlotLookPeriods = 10;

Page* PageOf(void* p) {
    return static_cast<Page*>(p);
}

}  // namespace

SetShare::SetShare(dos::Handle handle, bool writable) : handle_(handle), writable_(writable) {
    static std::atomic<std::uint64_t> joins{0};
    serial_ = ++joins;
    // The process asks once to be able to put a barrier on all its threads at
    // once (registering again is harmless; a forked copy registers its own).
    light_ = ::syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

SetShare::~SetShare() {
    {
        std::lock_guard<std::mutex> hold(Watched().lock);
        std::erase(Watched().sets, this);
    }
    StopWatcher();
    if (page_ != nullptr) ::munmap(page_, kPageSize);
    if (page_fd_ >= 0) ::close(page_fd_);
    if (handle_ >= 0) dos::Close(handle_);
}

bool SetShare::Lock(std::uint64_t byte, dos::LockKind kind, bool wait) {
    return dos::LockRegion(handle_, byte, 1, kind, wait) == 0;
}

std::unique_ptr<SetShare> SetShare::Join(DataFile& f, bool* refused) {
    *refused = false;
    dos::Handle h = -1;
    bool writable = true;
    if (dos::Open(f.path, dos::kReadWrite | dos::kDenyNone, &h) != 0) {
        writable = false;
        if (dos::Open(f.path, dos::kRead | dos::kDenyNone, &h) != 0) return nullptr;
    }
    std::unique_ptr<SetShare> s(new SetShare(h, writable));
    // A program that has the set to itself (a restore) is waited for.
    const int open_lock = dos::LockRegion(h, kOpenByte, 1, dos::LockKind::kShared, true);
    if (open_lock == dos::kInvalidFunction) {
        if (s->ClaimWithoutLocks(CompanionPath(f.path, kSharePageExtension))) return s;
        *refused = s->page_ == nullptr ? false : true;
        return nullptr;
    }
    if (open_lock != 0) return nullptr;
    const dos::LockKind roster = writable ? dos::LockKind::kExclusive : dos::LockKind::kShared;
    if (dos::LockRegion(h, kRosterByte, 1, roster, true) != 0) return nullptr;
    const int others = s->OthersNow();
    s->first_ = others == 0;
    // A copy that only looks (the tool's readers) stands with the lock shared:
    // others read beside it, and only their writes wait.
    s->stands_exclusive_ = writable && !f.inspect_only;
    for (int i = 0; i < kSlots; ++i) {
        bool taken = false;
        if (dos::RegionLocked(h, kSlotBase + i, 1, dos::LockKind::kExclusive, &taken) != 0) break;
        if (!taken && s->Lock(kSlotBase + i, dos::LockKind::kShared, false)) {
            s->slot_ = i;
            break;
        }
    }
    s->MapPage(CompanionPath(f.path, kSharePageExtension), s->first_);
    // The first copy after a writer that died in the middle of a record's write
    // puts the record back as it was (the start-up's mend of the cut change
    // follows); a failure leaves the image for the next first copy.
    if (s->first_ && writable) {
        try {
            s->PutImageBack(h);
        } catch (const RuntimeError&) {
        }
    }
    if (s->page_ != nullptr && writable)
        __atomic_store_n(&PageOf(s->page_)->copies, static_cast<std::uint32_t>(others + 1),
                         __ATOMIC_SEQ_CST);
    s->ReleaseRoster();
    s->seen_ = s->Counter();
    s->StartWatcher();
    std::lock_guard<std::mutex> hold(Watched().lock);
    Watched().sets.push_back(s.get());
    return s;
}

namespace {

// Whether the folder of `path` is on a network or user-space file system: the
// share page's memory is then not shared between machines (each client keeps
// its own copy of the page), so it cannot tell one copy what another wrote.
bool OnNetworkFileSystem(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0) return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969:      // NFS
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB 2 and 3
        case 0x517B:      // SMB
        case 0x65735546:  // FUSE
        case 0x564C:      // NCP
        case 0x6B414653:  // AFS
        case 0x47504653:  // GPFS
        case 0x19830326:  // FHGFS
        case 0x00C36400:  // Ceph
            return true;
        default:
            return false;
    }
}

}  // namespace

// --- the watchers around a fork ---------------------------------------------------
//
// A process forked while another of its threads holds a lock inside the memory
// allocator gets that lock held for ever, and the copy's first allocation waits
// on it (the sanitizers' allocator shows it at once). So a fork stops every
// watcher first and starts them again in the parent; the copy starts none of
// them (the sets are the parent's; it joins its own).

SetShare::WatchedSets& SetShare::Watched() {
    static WatchedSets watched;
    return watched;
}

void SetShare::StartWatcher() {
    {
        std::lock_guard<std::mutex> hold(watch_lock_);
        stop_ = false;
    }
    watcher_ = std::thread([this] { Watch(); });
    static std::once_flag registered;
    std::call_once(registered, [] {
        pthread_atfork(&SetShare::BeforeFork, &SetShare::AfterForkInParent,
                       &SetShare::AfterForkInCopy);
    });
}

void SetShare::StopWatcher() {
    if (!watcher_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(watch_lock_);
        stop_ = true;
    }
    watch_wake_.notify_all();
    watcher_.join();
}

void SetShare::BeforeFork() {
    Watched().lock.lock();
    for (SetShare* s : Watched().sets) s->StopWatcher();
}

void SetShare::AfterForkInParent() {
    for (SetShare* s : Watched().sets) s->StartWatcher();
    Watched().lock.unlock();
}

void SetShare::AfterForkInCopy() {
    Watched().sets.clear();
    Watched().lock.unlock();
}

void SetShare::MapPage(const std::string& path, bool first) {
    // On a network share every statement reads the set's state again instead
    // (the locks make each client read what the server has): slower, never
    // stale. The claim of a file system without locks still needs the page.
    if (!lockless_ && OnNetworkFileSystem(path)) return;
    int fd;
    bool rw = writable_;
    do {
        fd = ::open(path.c_str(),
                    (rw ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && rw) {
        rw = false;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
    // Without a page (a folder that cannot hold one, something planted in its
    // place) every statement reads the set's state again: slower, never stale.
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (static_cast<std::size_t>(st.st_size) < kPageSize &&
         (!rw || ::ftruncate(fd, kPageSize) != 0))) {
        ::close(fd);
        return;
    }
    void* p =
        ::mmap(nullptr, kPageSize, rw ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        ::close(fd);
        return;
    }
    Page* page = PageOf(p);
    if (rw && (first || page->magic != kPageMagic)) {
        // The first copy starts the page afresh: nobody is writing, and a dead
        // writer's change mark is the open's to find.
        page->magic = kPageMagic;
        page->version = 1;
        __atomic_store_n(&page->writing, 0u, __ATOMIC_SEQ_CST);
        __atomic_store_n(&page->waiting, 0u, __ATOMIC_SEQ_CST);
    }
    page_fd_ = fd;
    page_ = p;
    page_path_ = path;
}

bool SetShare::ClaimWithoutLocks(const std::string& page_path) {
    lockless_ = true;
    MapPage(page_path, false);
    if (page_ == nullptr || !writable_) return false;
    Page* page = PageOf(page_);
    char host[sizeof page->lone_host] = {};
    ::gethostname(host, sizeof host - 1);
    const pid_t pid = page->lone_pid;
    if (pid != 0) {
        // Another program's claim stands while it may still run: on another
        // machine there is no telling, on this one it is asked.
        const bool here = std::strncmp(page->lone_host, host, sizeof host) == 0;
        if (!here || ::kill(pid, 0) == 0 || errno == EPERM) return false;
    }
    page->lone_pid = ::getpid();
    std::memcpy(page->lone_host, host, sizeof host);
    ::msync(page_, kPageSize, MS_SYNC);
    first_ = true;
    return true;
}

int SetShare::OthersNow() {
    if (lockless_) return 0;
    int others = 0;
    for (int i = 0; i < kSlots; ++i) {
        bool taken = false;
        if (dos::RegionLocked(handle_, kSlotBase + i, 1, dos::LockKind::kExclusive, &taken) != 0)
            break;
        if (taken) ++others;
    }
    return others;
}

bool SetShare::OthersThere() {
    if (lockless_) return false;
    bool taken = false;
    return dos::RegionLocked(handle_, kSlotBase, kSlots, dos::LockKind::kExclusive, &taken) != 0 ||
           taken;
}

void SetShare::LeaveSet() {
    if (lockless_) {
        depth_ = 0;
        others_at_leave_ = 0;
        if (page_ != nullptr) {
            ::munmap(page_, kPageSize);
            page_ = nullptr;
            ::unlink(page_path_.c_str());
        }
        if (page_fd_ >= 0) ::close(page_fd_);
        page_fd_ = -1;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(Watched().lock);
        std::erase(Watched().sets, this);
    }
    // A statement still in progress (a file closed inside one) ends first: a
    // watcher giving up the standing lock waits for it to end.
    if (depth_ > 0) {
        depth_ = 1;
        End();
    }
    StopWatcher();
    Release();
    if (standing_) {
        Lock(kStatementByte, dos::LockKind::kUnlock, false);
        standing_ = false;
    }
    Lock(kRosterByte, writable_ ? dos::LockKind::kExclusive : dos::LockKind::kShared, true);
    if (slot_ >= 0) Lock(kSlotBase + slot_, dos::LockKind::kUnlock, false);
    slot_ = -1;
    Lock(kOpenByte, dos::LockKind::kUnlock, false);
    others_at_leave_ = OthersNow();
    if (page_ != nullptr) {
        if (others_at_leave_ == 0 && writable_) {
            ::unlink(page_path_.c_str());
        } else if (writable_) {
            __atomic_store_n(&PageOf(page_)->copies, static_cast<std::uint32_t>(others_at_leave_),
                             __ATOMIC_SEQ_CST);
        }
        ::munmap(page_, kPageSize);
        page_ = nullptr;
    }
    if (page_fd_ >= 0) ::close(page_fd_);
    page_fd_ = -1;
}

void SetShare::ReleaseRoster() {
    if (lockless_) return;
    Lock(kRosterByte, dos::LockKind::kUnlock, false);
}

void SetShare::LockStatement(dos::LockKind kind) {
    if (Lock(kStatementByte, kind, false)) return;
    // Counted while it waits, so that a long writer lets it in between its runs.
    std::uint32_t* waiting = page_ == nullptr ? nullptr : &PageOf(page_)->waiting;
    if (waiting != nullptr && writable_) __atomic_add_fetch(waiting, 1, __ATOMIC_SEQ_CST);
    Lock(kStatementByte, kind, true);
    if (waiting != nullptr && writable_) __atomic_sub_fetch(waiting, 1, __ATOMIC_SEQ_CST);
}

bool SetShare::Shared() {
    if (lockless_) return false;
    if (page_ != nullptr) return !standing_.load(std::memory_order_seq_cst);
    // Without a page no copy stands alone: whether others have the set open is
    // asked of their slots (one lock test over them all), at most every 250 ms.
    const auto now = std::chrono::steady_clock::now();
    if (now - others_asked_ >= std::chrono::milliseconds(250)) {
        others_asked_ = now;
        others_there_ = OthersThere();
    }
    return others_there_;
}

void SetShare::LetWaitersIn(std::chrono::milliseconds limit) {
    if (depth_ > 0 || lockless_ || standing_) return;
    if (page_ == nullptr) {
        // No page to count them: a moment for a waiter the unlock woke.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    // A count that stayed through a whole wait is taken for waiters that died:
    // later waits let the count fall to it only.
    const auto waiting = [this] {
        return __atomic_load_n(&PageOf(page_)->waiting, __ATOMIC_SEQ_CST);
    };
    stuck_waiters_ = std::min(stuck_waiters_, waiting());
    const auto until = std::chrono::steady_clock::now() + limit;
    while (waiting() > stuck_waiters_) {
        if (std::chrono::steady_clock::now() >= until) {
            stuck_waiters_ = waiting();
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

std::uint64_t SetShare::Counter() const {
    return page_ == nullptr ? 0 : __atomic_load_n(&PageOf(page_)->counter, __ATOMIC_ACQUIRE);
}

SetShare::Found SetShare::Begin(bool writes) {
    Found found;
    // Alone by the page's claim: nothing to take, nothing to read again.
    if (depth_++ > 0 || lockless_) return found;
    // With the watcher (GiveUpStanding), as Dekker's two flags: this thread
    // says a statement is in progress, then looks whether it still stands; the
    // watcher says it no longer stands, then waits for no statement to be in
    // progress. So either this statement runs under the standing lock, which the
    // watcher keeps until it ends, or, while a hand-over is under way, it steps
    // back and waits for it to finish before taking a lock of its own (on the
    // same open, which the hand-over's unlock would otherwise undo). No lock or
    // call while the copy stands.
    // Where the kernel can put a barrier on every thread of the process
    // (membarrier), the watcher does so before it looks, and this side needs
    // none of its own: a plain store and loads, the barrier only kept from the
    // compiler (the light and heavy halves of an asymmetric fence).
    for (;;) {
        if (light_) {
            in_statement_.store(true, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
        } else {
            in_statement_.store(true, std::memory_order_seq_cst);
        }
        if (standing_.load(std::memory_order_acquire) || !yielding_.load(std::memory_order_acquire))
            break;
        in_statement_.store(false, std::memory_order_seq_cst);
        while (yielding_.load(std::memory_order_seq_cst)) std::this_thread::yield();
    }
    writes_ = writes;
    const std::uint32_t copies =
        page_ == nullptr ? 2 : __atomic_load_n(&PageOf(page_)->copies, __ATOMIC_ACQUIRE);
    // Not while a hand-over is under way: its unlock would take this lock too.
    // The page's count alone would miss a copy that may only read the set.
    if (!standing_ && !yielding_.load(std::memory_order_seq_cst) && copies <= 1 && !OthersThere() &&
        Lock(kStatementByte, stands_exclusive_ ? dos::LockKind::kExclusive : dos::LockKind::kShared,
             false))
        standing_ = true;
    if (standing_) {
        exclusive_ = stands_exclusive_;
    } else {
        exclusive_ = writes && writable_;
        LockStatement(exclusive_ ? dos::LockKind::kExclusive : dos::LockKind::kShared);
        locked_ = true;
    }
    if (page_ == nullptr) {
        found.moved = !standing_;
    } else {
        found.moved = Counter() != seen_;
        const bool writing = __atomic_load_n(&PageOf(page_)->writing, __ATOMIC_ACQUIRE) != 0;
        // This copy's own cut change, mended by another since: this copy's
        // changes end as any change does again, and set the mark again.
        if (own_torn_ && !writing) {
            own_torn_ = false;
            found.mended_by_other = true;
        }
        found.torn = writing && !own_torn_;
    }
    return found;
}

void SetShare::End() {
    if (depth_ == 0 || --depth_ > 0 || lockless_) return;
    if (page_ != nullptr && writes_ && exclusive_ && writable_)
        __atomic_add_fetch(&PageOf(page_)->counter, 1, __ATOMIC_RELEASE);
    seen_ = Counter();
    if (locked_) Lock(kStatementByte, dos::LockKind::kUnlock, false);
    locked_ = false;
    exclusive_ = false;
    writes_ = false;
    in_statement_.store(false, std::memory_order_release);
}

bool SetShare::BecomeExclusive() {
    if (!stands_exclusive_) return false;
    if (exclusive_) return true;
    // Never an upgrade in place: two readers upgrading would wait for each other.
    Lock(kStatementByte, dos::LockKind::kUnlock, false);
    LockStatement(dos::LockKind::kExclusive);
    locked_ = true;
    exclusive_ = true;
    writes_ = true;
    return true;
}

bool SetShare::KeepImage(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
    if (page_ == nullptr || !writable_ || lockless_ || count == 0 || count > kImageRoom)
        return false;
    Page* page = PageOf(page_);
    std::memcpy(page->image, bytes, count);
    page->image_offset = offset;
    __atomic_store_n(&page->image_length, static_cast<std::uint32_t>(count), __ATOMIC_RELEASE);
    return true;
}

void SetShare::DropImage() {
    if (page_ != nullptr && writable_)
        __atomic_store_n(&PageOf(page_)->image_length, 0u, __ATOMIC_RELEASE);
}

bool SetShare::PutImageBack(dos::Handle h) {
    if (page_ == nullptr || !writable_) return false;
    Page* page = PageOf(page_);
    const std::uint32_t length = __atomic_load_n(&page->image_length, __ATOMIC_ACQUIRE);
    if (length == 0 || length > kImageRoom) return false;
    WriteAt(h, page->image_offset, page->image, length, caption::kBuild);
    DropImage();
    return true;
}

bool SetShare::Torn() const {
    return page_ != nullptr && __atomic_load_n(&PageOf(page_)->writing, __ATOMIC_ACQUIRE) != 0;
}

void SetShare::ChangeStarts() {
    if (page_ == nullptr || !writable_) return;
    __atomic_store_n(&PageOf(page_)->writing, 1u, __ATOMIC_SEQ_CST);
    // The counter moves before the first write too, not only when the
    // statement ends: a writer killed after its last write (in the syncs that
    // follow, once "writing" is cleared) never reaches End, and the others
    // would go on from the header, roots and nodes they kept from before its
    // change, writing over it. End moves it once more.
    __atomic_add_fetch(&PageOf(page_)->counter, 1, __ATOMIC_SEQ_CST);
}

void SetShare::ChangeEnds() {
    if (page_ != nullptr && writable_ && !own_torn_)
        __atomic_store_n(&PageOf(page_)->writing, 0u, __ATOMIC_RELEASE);
}

void SetShare::ChangeFailed() {
    own_torn_ = true;
}

void SetShare::Mended() {
    own_torn_ = false;
    if (page_ != nullptr && writable_)
        __atomic_store_n(&PageOf(page_)->writing, 0u, __ATOMIC_RELEASE);
}

int SetShare::Hold(std::uint32_t record) {
    if (held_ == record && record != 0) return 0;
    Release();
    if (record == 0 || !writable_ || lockless_) return 0;
    const int err =
        dos::LockRegion(handle_, kHoldBase + record, 1, dos::LockKind::kExclusive, false);
    if (err == dos::kLockViolation) return kErrRecordHeld;
    if (err == 0) held_ = record;
    return 0;
}

void SetShare::Release() {
    if (held_ != 0 && !lockless_) Lock(kHoldBase + held_, dos::LockKind::kUnlock, false);
    held_ = 0;
}

bool SetShare::HeldByOther(std::uint32_t record) {
    if (lockless_) return false;
    bool locked = false;
    return dos::RegionLocked(handle_, kHoldBase + record, 1, dos::LockKind::kExclusive, &locked) ==
               0 &&
           locked;
}

int SetShare::TakeWhole() {
    if (lockless_) return 0;
    if (!writable_) return OthersNow() + 1;
    if (Lock(kOpenByte, dos::LockKind::kExclusive, false)) return 0;
    const int others = OthersNow();
    return others > 0 ? others : 1;
}

void SetShare::Watch() {
    std::unique_lock<std::mutex> hold(watch_lock_);
    // A copy that counts itself in the page is seen at the next look; one that
    // may only read the set cannot, and is looked for by its slot every tenth.
    for (unsigned look = 1; !stop_; ++look) {
        watch_wake_.wait_for(hold, kWatchPeriod);
        if (stop_) break;
        if (!standing_.load() || page_ == nullptr) continue;
        if (__atomic_load_n(&PageOf(page_)->copies, __ATOMIC_ACQUIRE) <= 1 &&
            (look % kSlotLookPeriods != 0 || !OthersThere()))
            continue;
        hold.unlock();
        GiveUpStanding();
        hold.lock();
    }
}

void SetShare::GiveUpStanding() {
    yielding_.store(true, std::memory_order_seq_cst);
    if (standing_.exchange(false, std::memory_order_seq_cst)) {
        // The heavy half: every thread of the process passes a barrier, so the
        // statement thread's store of `in_statement_` is seen below, or its
        // next look sees `standing_` cleared.
        if (light_) ::syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
        // A statement under the standing lock runs to its end first.
        while (in_statement_.load(std::memory_order_seq_cst))
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (before_giving_up_) before_giving_up_();
        Lock(kStatementByte, dos::LockKind::kUnlock, false);
    }
    yielding_.store(false, std::memory_order_seq_cst);
}

// --- the whole set, by its data file alone ------------------------------------------

namespace {

// The set's locks on a descriptor of the data file opened outside the DOS layer,
// which keeps no sharing mode's locks on it (a restore's own opens deny all).
int RawLock(int fd, std::uint64_t byte, short type, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(byte);
    fl.l_len = 1;
    int r;
    do {
        r = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    } while (r != 0 && errno == EINTR && wait);
    return r == 0 ? 0 : errno;
}

bool RawLocked(int fd, std::uint64_t byte) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(byte);
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// The data file for its locks only (an exclusive lock needs it open for
// writing): -1 when there is none, or something that is not a plain file stands
// in its place (never waited on).
int OpenForLocks(const std::string& data_path, int access) {
    const std::string host = dos::detail::HostPath(data_path);
    const int fd = ::open(host.c_str(), access | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool NoLocks(int err) {
    return err == ENOLCK || err == EINVAL || err == EOPNOTSUPP || err == ENOSYS;
}

}  // namespace

WholeSet::~WholeSet() {
    Release();
}

int WholeSet::Take(const std::string& data_path) {
    Release();
    // A data file that cannot be written cannot be replaced either: the
    // restore's own opens say so.
    const int fd = OpenForLocks(data_path, O_RDWR);
    if (fd < 0) return 0;
    const int err = RawLock(fd, kOpenByte, F_WRLCK, false);
    if (err == 0) {
        fd_ = fd;
        return 0;
    }
    int others = 0;
    if (!NoLocks(err))
        for (int i = 0; i < kSlots; ++i) others += RawLocked(fd, kSlotBase + i) ? 1 : 0;
    ::close(fd);
    // No locks on this file system: nothing to take (the restore's own opens,
    // which deny all, still keep others out).
    if (NoLocks(err)) return 0;
    return others > 0 ? others : 1;
}

void WholeSet::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

SetGate::SetGate(const std::string& data_path) {
    fd_ = OpenForLocks(data_path, O_RDONLY);
    if (fd_ < 0) return;
    if (RawLock(fd_, kOpenByte, F_RDLCK, true) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

SetGate::~SetGate() {
    if (fd_ >= 0) ::close(fd_);
}

// --- statements ----------------------------------------------------------------------

namespace {

// A writer died inside its change: the header is counted again from the
// records, every key rebuilt and the memo file's orphaned blocks given back, as
// the start-up does after a cut change, while this copy holds the set.
void MendSet(DataFile& f, SetShare& share) {
    if (!share.BecomeExclusive() || f.IsReadOnly()) Raise(kErrKeyMustBeRebuilt, f.path);
    if (share.HasPage() ? !share.Torn() : !MarkIsSetOnDisk(f)) {
        Revalidate(f);
        return;
    }
    // The mend is a change of its own: the counter moves before its first
    // write, so that a mender killed after its last one (the set mended,
    // "writing" cleared, its statement not ended) still has the others read
    // the rebuilt keys, never the roots and nodes of the trees it replaced.
    share.ChangeStarts();
    // The keys are not read before they are rebuilt: the writer (or a mender
    // before this one) may have died with a key file cut short.
    // A record the dead writer was writing goes back to what it was first.
    share.PutImageBack(f.handle);
    RevalidateData(f);
    RecountHeader(f);
    // The rebuild opens each key anew, which forgets its place; a walk in
    // progress (a NEXT that found the set torn) goes on after the entry it
    // stood on, found again by its value and record in the rebuilt key.
    std::vector<KeyPosition> places;
    places.reserve(f.keys.size());
    for (const KeyControl& key : f.keys) places.push_back(key.position);
    BuildReport report(CompanionPath(f.path, ".BLD"));
    for (KeyControl& key : f.keys)
        if (!key.IsIndex() && key.open) RebuildKey(f, key, report);
    report.Close();
    if (HasMemo(f)) RepairMemoFile(f);
    FlushFile(f.handle, caption::kBuild);
    for (std::size_t i = 0; i < f.keys.size(); ++i)
        if (f.keys[i].open) f.keys[i].position = std::move(places[i]);
    // The keys were opened anew: the places are searched for again at their
    // next move, and the current record's old values, which a PUT or DELETE of
    // it removes, are taken again from the record as it was read.
    RevalidateKeys(f);
    if (f.Has(kRecordCurrent) && !f.read_record.empty())
        SaveOldKeyValues(f.keys, f.read_record.data());
    ClearChangeMark(f);
    share.Mended();
}

}  // namespace

void SetStatement::Begin(bool writes) {
    DataFile& f = file_;
    SetShare& share = *f.share;
    serial_ = share.Serial();
    SetShare::Found found = share.Begin(writes);
    if (found.mended_by_other) f.change_cut = false;
    // Without a page the change mark tells: under the statement lock no other
    // writer is inside a change (their clears are not deferred then), so a set
    // byte that is not this program's own is a writer that died.
    if (!share.HasPage() && !f.change_cut && MarkIsSetOnDisk(f)) found.torn = true;
    try {
        if (found.torn)
            MendSet(f, share);
        else if (found.moved)
            Revalidate(f);
    } catch (...) {
        share.End();
        serial_ = 0;
        throw;
    }
}

void SetStatement::End() {
    if (file_.share && file_.share->Serial() == serial_) file_.share->End();
}

void Revalidate(DataFile& f) {
    if (!f.IsOpen() && f.handle == kNoHandle) return;
    RevalidateData(f);
    RevalidateKeys(f);
}

void RevalidateData(DataFile& f) {
    dos::Refresh(f.handle);
    if (f.memo_handle != kNoHandle) dos::Refresh(f.memo_handle);
    DataFileHeader h{};
    if (ReadAt(f.handle, 0, h.data(), h.size(), caption::kReadIo) != h.size())
        RaiseFileError(kErrInvalidDataFile, f.handle, caption::kReadIo);
    if (Word(&h[header::kAttributes]) & kAttrOwner) UnscrambleHeader(h, f.owner_key);
    if (Word(&h[header::kSignature]) != kDataFileSignature)
        RaiseFileError(kErrInvalidDataFile, f.handle, caption::kReadIo);
    CopyHeaderFields(h, f);
    FreeRecordCache(f);
}

void RevalidateKeys(DataFile& f) {
    for (KeyControl& k : f.keys) {
        if (!k.open) continue;
        dos::Refresh(k.handle);
        std::uint8_t raw[kKeyFileHeaderSize];
        if (ReadAt(k.handle, 0, raw, sizeof raw, caption::kGetNode) != sizeof raw)
            RaiseKeyError(k, kErrInvalidKeyFile, caption::kGetNode);
        k.header.Decode(raw);
        if (k.header.root < 1 || k.header.root > k.header.node_count)
            RaiseKeyError(k, kErrInvalidKeyFile, caption::kGetNode);
        if (ReadAt(k.handle, NodeOffset(k.header.root), k.root.data(), k.root.size(),
                   caption::kGetNode) != k.root.size())
            RaiseKeyError(k, kErrInvalidKeyFile, caption::kGetNode);
        bool cache_whole = true;
        for (NodeCacheItem& item : k.node_cache) {
            cache_whole = cache_whole && item.node <= k.header.node_count &&
                          ReadAt(k.handle, NodeOffset(item.node), item.data.data(),
                                 item.data.size(), caption::kGetNode) == item.data.size();
            item.changed = false;
        }
        if (!cache_whole) FreeNodeCache(k);
        k.insert_hint = 0;
        if (k.position.state != KeyPosition::kNone) k.position.stale = true;
    }
}

bool IsSharePage(const std::string& path) {
    return path.size() >= 4 && path.compare(path.size() - 4, 4, kSharePageExtension) == 0;
}

}  // namespace vdr::datafile
