// The pool of sync threads and the file system checks of the short way (see
// dos_sync.h).
//
// Threads are made as a batch first needs them, up to kMaxThreads, and then wait
// for work for as long as the process lives. A batch larger than the pool leaves
// the rest of its syncs in the queue for whichever thread is free first, the
// caller included.
#include "platform/dos_sync.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fork_count.h"

namespace vdr::dos::detail {

namespace {

constexpr std::size_t kMaxThreads = 8;
constexpr long kExtFamilyMagic = 0xEF53;  // ext2, ext3 and ext4

int SyncOne(int fd) {
    for (;;) {
        if (::fdatasync(fd) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int RangeSync(int fd, unsigned flags) {
    for (;;) {
        if (::sync_file_range(fd, 0, 0, flags) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

// Whether the file system mounted from `device` journals file data (ext4's
// data=journal), as /proc/self/mountinfo says; remembered per device.
bool JournalsData(dev_t device) {
    static std::vector<std::pair<dev_t, bool>> known;
    for (const auto& [d, journals] : known)
        if (d == device) return journals;
    bool journals = true;  // unknown: taken as the unsafe case
    std::ifstream in("/proc/self/mountinfo");
    const std::string id = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string mount_id, parent, dev;
        fields >> mount_id >> parent >> dev;
        if (dev != id) continue;
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream rest(line.substr(dash + 3));
        std::string type, source, options;
        rest >> type >> source >> options;
        journals = ("," + options + ",").find(",data=journal,") != std::string::npos;
        break;
    }
    known.emplace_back(device, journals);
    return journals;
}

// Whether every byte of [from, to) of `fd` lies in an allocated extent that is
// plainly on the disk: no hole, nothing delayed, unwritten, inline or shared.
bool AllocatedOnDisk(int fd, std::uint64_t from, std::uint64_t to) {
    constexpr unsigned kCount = 32;
    constexpr std::uint32_t kNotPlain = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC |
                                        FIEMAP_EXTENT_ENCODED | FIEMAP_EXTENT_NOT_ALIGNED |
                                        FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL |
                                        FIEMAP_EXTENT_UNWRITTEN | FIEMAP_EXTENT_SHARED;
    alignas(fiemap) unsigned char raw[sizeof(fiemap) + kCount * sizeof(fiemap_extent)];
    auto* map = reinterpret_cast<fiemap*>(raw);
    std::uint64_t at = from;
    while (at < to) {
        const std::uint64_t start = at;
        std::memset(raw, 0, sizeof raw);
        map->fm_start = at;
        map->fm_length = to - at;
        map->fm_extent_count = kCount;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) return false;
        for (unsigned i = 0; i < map->fm_mapped_extents && at < to; ++i) {
            const fiemap_extent& e = map->fm_extents[i];
            if (e.fe_logical > at || (e.fe_flags & kNotPlain) != 0) return false;
            at = std::max<std::uint64_t>(at, e.fe_logical + e.fe_length);
            if (e.fe_flags & FIEMAP_EXTENT_LAST) return at >= to;
        }
        if (at == start) return false;
    }
    return true;
}

struct Job {
    int fd;
    int* err;
};

struct SyncPool {
    std::mutex lock;
    std::condition_variable work;  // a job was queued
    std::condition_variable done;  // a job finished
    std::deque<Job> queue;
    std::size_t unfinished = 0;  // of the batch being synced
    std::size_t threads = 0;

    void Run() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            work.wait(hold, [this] { return !queue.empty(); });
            const Job job = queue.front();
            queue.pop_front();
            hold.unlock();
            const int err = SyncOne(job.fd);
            hold.lock();
            *job.err = err;
            if (--unfinished == 0) done.notify_all();
        }
    }

    void Sync(const int* fds, std::size_t count, int* errs) {
        std::unique_lock<std::mutex> hold(lock);
        for (std::size_t i = 1; i < count; ++i) queue.push_back({fds[i], &errs[i]});
        unfinished = count - 1;
        const std::size_t wanted = std::min(count - 1, kMaxThreads);
        while (threads < wanted) {
            std::thread([this] { Run(); }).detach();
            ++threads;
        }
        work.notify_all();
        hold.unlock();
        errs[0] = SyncOne(fds[0]);
        hold.lock();
        // Help with what no thread has taken yet, then wait for the rest.
        while (!queue.empty()) {
            const Job job = queue.front();
            queue.pop_front();
            hold.unlock();
            const int err = SyncOne(job.fd);
            hold.lock();
            *job.err = err;
            --unfinished;
        }
        done.wait(hold, [this] { return unfinished == 0; });
    }
};

// The pool of this process. A forked child finds its parent's pool without its
// threads and makes a new one; the old one is left as it is (its lock may even
// be held by a thread that no longer exists).
SyncPool& Pool() {
    static SyncPool* pool = nullptr;
    static unsigned owner = 0;
    const unsigned forks = platform::ForkCount();
    if (pool == nullptr || owner != forks) {
        pool = new SyncPool;
        owner = forks;
    }
    return *pool;
}

}  // namespace

void SyncState::Opened(int fd, bool exclusive) {
    in_place_ = false;
    grown_ = true;
    durable_ = 0;
    struct stat st {};
    struct statfs fs {};
    if (!exclusive || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fstatfs(fd, &fs) != 0)
        return;
    device_ = st.st_dev;
    int flags = 0;
    if (fs.f_type != kExtFamilyMagic || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
        (flags & FS_JOURNAL_DATA_FL) != 0 || JournalsData(st.st_dev))
        return;
    in_place_ = true;
}

void SyncState::Wrote(std::uint64_t offset, std::size_t count) {
    if (count == 0) {
        // Cut (or stretched): the blocks past the cut are gone, and a stretch
        // is a hole.
        durable_ = std::min(durable_, offset);
        grown_ = true;
    } else if (offset + count > durable_) {
        grown_ = true;
    }
}

void SyncState::Synced(int fd) {
    if (!in_place_ || !grown_) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A file cut below the part measured is measured from its start again.
    const std::uint64_t from = size < durable_ ? 0 : durable_;
    if (AllocatedOnDisk(fd, from, size)) {
        durable_ = size;
        grown_ = false;
    }
}

void SyncTogether(SyncItem* items, std::size_t count, int* errs) {
    std::vector<std::size_t> real;
    bool any_short = false;
    for (std::size_t i = 0; i < count; ++i) {
        errs[i] = 0;
        items[i].real = !items[i].overwrites_only;
        any_short = any_short || items[i].overwrites_only;
    }
    if (any_short) {
        // Every write-back at once, then the wait for the short ones; the real
        // syncs below start only after those are on the disk.
        for (std::size_t i = 0; i < count; ++i) RangeSync(items[i].fd, SYNC_FILE_RANGE_WRITE);
        for (std::size_t i = 0; i < count; ++i) {
            if (!items[i].overwrites_only) continue;
            errs[i] = RangeSync(items[i].fd, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                 SYNC_FILE_RANGE_WAIT_AFTER);
        }
        // A disk none of whose files needs a real sync gets one for its flush.
        for (std::size_t i = 0; i < count; ++i) {
            if (!items[i].overwrites_only || errs[i] != 0) continue;
            bool flushed = false;
            for (std::size_t j = 0; j < count && !flushed; ++j)
                flushed = items[j].real && items[j].device == items[i].device;
            if (!flushed) items[i].real = true;
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        if (items[i].real && errs[i] == 0) real.push_back(i);
    std::vector<int> fds, results(real.size(), 0);
    for (std::size_t i : real) fds.push_back(items[i].fd);
    if (fds.size() == 1)
        results[0] = SyncOne(fds[0]);
    else if (!fds.empty())
        Pool().Sync(fds.data(), fds.size(), results.data());
    for (std::size_t k = 0; k < real.size(); ++k) errs[real[k]] = results[k];
    if (!any_short) return;
    // A short one is on the disk once some real sync of its disk succeeded
    // after its write-back; when every one failed, it shares the first error.
    for (std::size_t i = 0; i < count; ++i) {
        if (items[i].real || errs[i] != 0) continue;
        int err = 0;
        for (std::size_t k = 0; k < real.size(); ++k) {
            if (items[real[k]].device != items[i].device) continue;
            if (results[k] == 0) {
                err = 0;
                break;
            }
            if (err == 0) err = results[k];
        }
        errs[i] = err;
    }
}

}  // namespace vdr::dos::detail
