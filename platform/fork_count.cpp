/*
 * Registers a child-side fork handler at the first request and keeps the count it raises in an
 * atomic that forked children inherit.
 */
#include "platform/fork_count.h"

#include <pthread.h>

#include <atomic>

namespace vdr::platform {
namespace {

std::atomic<unsigned> g_forks{0};

void InForkedChild() {
    g_forks.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

unsigned ForkCount() {
    static const int registered = ::pthread_atfork(nullptr, nullptr, &InForkedChild);
    (void)registered;
    return g_forks.load(std::memory_order_relaxed);
}

}  // namespace vdr::platform
