// The pool of sync threads (see dos_sync.h).
//
// Threads are made as a batch first needs them, up to kMaxThreads, and then wait
// for work for as long as the process lives. A batch larger than the pool leaves
// the rest of its syncs in the queue for whichever thread is free first, the
// caller included.
#include "platform/dos_sync.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vdr::dos::detail {

namespace {

constexpr std::size_t kMaxThreads = 8;

int SyncOne(int fd) {
    for (;;) {
        if (::fdatasync(fd) == 0) return 0;
        if (errno != EINTR) return errno;
    }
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
    static pid_t owner = 0;
    if (pool == nullptr || owner != ::getpid()) {
        pool = new SyncPool;
        owner = ::getpid();
    }
    return *pool;
}

}  // namespace

void SyncTogether(const int* fds, std::size_t count, int* errs) {
    if (count == 0) return;
    if (count == 1) {
        errs[0] = SyncOne(fds[0]);
        return;
    }
    Pool().Sync(fds, count, errs);
}

}  // namespace vdr::dos::detail
