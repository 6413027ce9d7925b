// The change-in-progress mark beside a data file open for writing.
//
// The mark is reached with plain positioned reads and writes of a descriptor held
// open from OPEN to CLOSE: one system call per mark write, nothing else per change.
// With durable writes on, setting the mark is made durable before the change
// starts, so a change that reached the disk is never without its mark; clearing
// needs no such care (a lost clear only costs a rebuild).
//
// With durable writes on, the clear at the end of a change waits for a pause in
// the changes (`SetMarkClearPause`) and is written by a thread of its own: a change
// that starts before it finds the mark still set on the disk, and neither writes
// nor syncs it. Changes in a run then cost no sync of the mark but the first's;
// the mark is synced only when it changes. A writer killed inside the pause
// leaves the mark set, and the next OPEN asks for a rebuild it did not need;
// CLOSE, a clear after BUILD and the end of the process write the clear at once.
#include "datafile/change_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/commit_log.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_names.h"
#include "datafile/record_io.h"
#include "datafile/set_sharing.h"
#include "datafile/transaction.h"
#include "platform/fork_count.h"

namespace vdr::datafile {

namespace {

using Clock = std::chrono::steady_clock;
std::atomic<long> g_clear_pause_ms{20};

std::string MarkPath(const DataFile& f) {
    return CompanionPath(f.path, kChangeMarkExtension);
}

ssize_t PutByte(int fd, std::uint8_t value) {
    ssize_t n;
    do {
        n = ::pwrite(fd, &value, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

// The clears of marks whose change ended, waiting for the pause. An entry means
// the byte on the disk is still 1 (synced, when `durable`) and no 0 was written
// since; the thread writes the 0 once the entry is due, under the lock, so a
// descriptor taken back or dropped under the lock is never written after. A
// mark whose set has a commit log is cleared only after a checkpoint of it (the
// files are durable then); a checkpoint that fails leaves the mark set.
class PendingClears {
  public:
    // A change of the mark `fd` ended: its clear is due after the pause.
    void Add(int fd, bool durable, CommitLog* log) {
        std::lock_guard<std::mutex> hold(lock_);
        const auto it = Find(fd);
        if (it != entries_.end()) entries_.erase(it);
        entries_.push_back(
            {fd, durable, Clock::now() + std::chrono::milliseconds(g_clear_pause_ms.load()), log});
        if (!thread_started_) {
            thread_started_ = true;
            std::thread([this] { Run(); }).detach();
        }
        wake_.notify_one();
    }
    // A change of `fd` starts: true when its clear was not written yet and the
    // set byte is durable enough (synced, or no sync is asked for), so the mark
    // needs neither a write nor a sync.
    bool TakeBack(int fd, bool durable) {
        std::lock_guard<std::mutex> hold(lock_);
        const auto it = Find(fd);
        if (it == entries_.end()) return false;
        const bool set = it->durable || !durable;
        entries_.erase(it);
        return set;
    }
    // The mark is closed or cleared now: its clear is no longer the thread's.
    // True when one was waiting.
    bool Drop(int fd) {
        std::lock_guard<std::mutex> hold(lock_);
        const auto it = Find(fd);
        if (it == entries_.end()) return false;
        entries_.erase(it);
        return true;
    }
    // The process ends: every clear is written now.
    void WriteAll() {
        std::lock_guard<std::mutex> hold(lock_);
        for (const Entry& e : entries_)
            if (e.log == nullptr || e.log->Checkpoint()) PutByte(e.fd, 0);
        entries_.clear();
    }

  private:
    struct Entry {
        int fd;
        bool durable;
        Clock::time_point due;
        CommitLog* log;  // checkpointed before the clear; null without one
    };
    std::vector<Entry>::iterator Find(int fd) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [fd](const Entry& e) { return e.fd == fd; });
    }
    [[noreturn]] void Run() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            if (entries_.empty()) {
                wake_.wait(hold);
                continue;
            }
            const auto next =
                std::min_element(entries_.begin(), entries_.end(),
                                 [](const Entry& a, const Entry& b) { return a.due < b.due; });
            if (Clock::now() < next->due) {
                wake_.wait_until(hold, next->due);
                continue;
            }
            if (next->log == nullptr || next->log->Checkpoint()) PutByte(next->fd, 0);
            entries_.erase(next);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Entry> entries_;
    bool thread_started_ = false;
};

// The clears of this process, never destroyed (its thread may be waiting in it
// at exit). A forked child has its parent's, with entries for the parent's
// marks, a lock and a condition its parent's thread may have held, and no
// thread: it makes its own and leaves that one be.
PendingClears& Clears() {
    static PendingClears* clears = nullptr;
    static unsigned owner = 0;
    const unsigned forks = platform::ForkCount();
    if (clears == nullptr || owner != forks) {
        if (clears == nullptr) std::atexit([] { Clears().WriteAll(); });
        clears = new PendingClears;
        owner = forks;
    }
    return *clears;
}

// Sets the mark before a change: nothing to do when the last change's clear
// is still waiting (the byte on the disk is 1), else the byte and, with durable
// writes, its sync.
bool SetMark(DataFile& f) {
    if (f.mark_fd < 0) return true;
    if (Clears().TakeBack(f.mark_fd, DurableWrites())) return true;
    if (PutByte(f.mark_fd, 1) != 1) return false;
    if (DurableWrites()) ::fdatasync(f.mark_fd);
    return true;
}

// Clearing that fails leaves the byte set: the next OPEN asks for a rebuild,
// which costs time but loses nothing, so the change that just finished is not
// reported as failed.
void Clear(DataFile& f) {
    if (f.mark_fd < 0) return;
    Clears().Drop(f.mark_fd);
    if (PutByte(f.mark_fd, 0) != 1) f.change_cut = true;
}

}  // namespace

void SetMarkClearPause(std::chrono::milliseconds pause) {
    g_clear_pause_ms = static_cast<long>(pause.count());
}

bool OpenChangeMark(DataFile& f) {
    f.change_cut = false;
    const std::string path = MarkPath(f);
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    // A directory where no mark can be made (read-only, full) does not keep the
    // file from opening; its changes then go unguarded, as they always did.
    if (fd < 0) return false;
    // A planted link is refused above; anything else that is not a plain file
    // (a FIFO, a device) is never written either.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::uint8_t value = 0;
    ssize_t n;
    do {
        n = ::pread(fd, &value, 1, 0);
    } while (n < 0 && errno == EINTR);
    f.mark_fd = fd;
    // An empty mark is one just made (or a writer that died before its first
    // change): nothing was cut.
    f.change_cut = n == 1 && value != 0;
    if (n != 1) Clear(f);
    return f.change_cut;
}

void CloseChangeMark(DataFile& f, bool remove) {
    if (f.mark_fd < 0) return;
    // A clear still waiting is written now, so the mark says nothing was cut
    // even if the process ends before the file is removed.
    if (Clears().Drop(f.mark_fd) && !f.change_cut) PutByte(f.mark_fd, 0);
    ::close(f.mark_fd);
    f.mark_fd = -1;
    if (!f.change_cut && remove) ::unlink(MarkPath(f).c_str());
    f.change_cut = false;
}

void SettleChangeMark(DataFile& f, bool clear) {
    if (f.mark_fd >= 0 && Clears().Drop(f.mark_fd) && !f.change_cut && clear) PutByte(f.mark_fd, 0);
}

void ClearChangeMark(DataFile& f) {
    if (f.mark_fd < 0) return;
    f.change_cut = false;
    Clear(f);
}

bool ChangeWasCut(const DataFile& f) {
    return f.mark_fd >= 0 && f.change_cut;
}

bool MarkIsSetOnDisk(const DataFile& f) {
    if (f.mark_fd < 0) return false;
    std::uint8_t value = 0;
    ssize_t n;
    do {
        n = ::pread(f.mark_fd, &value, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 1 && value != 0;
}

void RecountHeader(DataFile& f) {
    std::uint32_t size = 0;
    if (int err = dos::Seek(f.handle, 0, dos::Whence::kEnd, &size))
        RaiseDosError(err, f.handle, caption::kBuild);
    const std::uint32_t whole = size > f.data_offset ? (size - f.data_offset) / f.record_length : 0;
    const bool count_changed = whole != f.record_count;
    f.record_count = whole;
    const std::uint64_t records_end = f.data_offset + std::uint64_t{whole} * f.record_length;
    if (size > records_end && !f.IsReadOnly()) {
        WriteAt(f.handle, records_end, nullptr, 0, caption::kBuild);
        FlushFile(f.handle, caption::kBuild);
    }
    f.count_mismatch = false;
    std::uint32_t deleted = 0, lowest = 0, highest = 0;
    // Links of the deleted records, to find one that no other deleted record
    // and not the header's head points to.
    std::vector<std::uint32_t> deleted_records;
    std::vector<std::uint32_t> links;
    std::vector<std::uint8_t> raw;
    for (std::uint32_t n = 1; n <= f.record_count; ++n) {
        std::uint8_t p[kRecordPrefixSize] = {};
        if (ReadAt(f.handle, f.RecordOffset(n), p, sizeof p, caption::kBuild) != sizeof p)
            RaiseFileError(kErrInvalidDataFile, f.handle, caption::kBuild);
        if (p[0] & kStatusDeleted) {
            ++deleted;
            deleted_records.push_back(n);
            links.push_back(DWord(p + 1));
        } else {
            if (lowest == 0) lowest = n;
            highest = n;
        }
    }
    // A DELETE cut after its prefix write leaves its record pointing at the old
    // head; that record becomes the head, which the header would have said.
    std::uint32_t head = f.chain_head;
    bool head_reached = head == 0;
    for (std::uint32_t d : deleted_records)
        if (d == head) head_reached = true;
    if (head_reached) {
        for (std::size_t i = 0; i < deleted_records.size(); ++i) {
            const std::uint32_t d = deleted_records[i];
            if (links[i] != f.chain_head || d == f.chain_head) continue;
            bool pointed_at = false;
            for (std::uint32_t l : links) pointed_at = pointed_at || l == d;
            if (!pointed_at) {
                head = d;
                break;
            }
        }
    }
    // An ADD cut after it took the head record, before the header followed,
    // leaves a head that is live again: the chain goes on at the deleted record
    // that no other deleted record points to (none when nothing is deleted).
    if (!head_reached) {
        head = 0;
        for (std::size_t i = 0; i < deleted_records.size() && head == 0; ++i) {
            const std::uint32_t d = deleted_records[i];
            bool pointed_at = false;
            for (std::uint32_t l : links) pointed_at = pointed_at || l == d;
            if (!pointed_at) head = d;
        }
    }
    if (!count_changed && deleted == f.deleted_count && lowest == f.lowest_live &&
        highest == f.highest_live && head == f.chain_head)
        return;
    f.deleted_count = deleted;
    f.lowest_live = lowest;
    f.highest_live = highest;
    f.chain_head = head;
    WriteHeader(f, caption::kBuild);
    FlushFile(f.handle, caption::kBuild);
}

bool EndsInPartRecord(DataFile& f) {
    std::uint32_t size = 0;
    if (f.record_length == 0 || dos::Seek(f.handle, 0, dos::Whence::kEnd, &size) != 0 ||
        size <= f.data_offset)
        return false;
    return (size - f.data_offset) % f.record_length != 0;
}

ChangeInProgress::ChangeInProgress(DataFile& file) : file_(file) {
    if (file_.share) file_.share->ChangeStarts();
    if (file_.mark_fd < 0) return;
    // Nothing of the change is written yet, so a mark that cannot be set stops it.
    // A mark left set by a cut change is set already, on the disk too.
    if (!file_.change_cut && !SetMark(file_)) Raise(dos::kAccessDenied, MarkPath(file_));
    active_ = true;
    // The commit log takes the change while this copy has the set to itself.
    CommitLog* log = file_.commit_log.get();
    if (log != nullptr && (!DurableWrites() || TransactionActive() ||
                           (file_.share && !file_.share->Standing()) || !log->Make()))
        log = nullptr;
    BeginChangeSyncs(log);
}

ChangeInProgress::~ChangeInProgress() {
    if (!done_ && file_.share) file_.share->ChangeFailed();
    if (!active_) return;
    // An error unwound the change: the byte on disk stays 1. What it wrote is
    // still pushed to the disk, as far as the disk takes it.
    file_.change_cut = true;
    EndChangeSyncs(false);
}

void ChangeInProgress::Done() {
    done_ = true;
    if (file_.share) file_.share->ChangeEnds();
    if (!active_) return;
    active_ = false;
    // Every file of the change is on the disk before the mark is cleared; a
    // failing sync leaves the mark set, as any error inside the change does.
    try {
        EndChangeSyncs();
    } catch (...) {
        file_.change_cut = true;
        throw;
    }
    if (file_.change_cut) return;
    // Beside other copies the clear is written at once: one of theirs may set
    // the mark as soon as this statement ends.
    if (DurableWrites() && file_.mark_fd >= 0 && (!file_.share || file_.share->Standing()))
        Clears().Add(file_.mark_fd, true, file_.commit_log.get());
    else
        Clear(file_);
}

}  // namespace vdr::datafile
