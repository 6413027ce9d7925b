// Signal handlers and exit hook that put the terminal back.
//
// Invariants: the handlers touch only the static state below, which is written
// before they are installed and never resized while they may run; each handler
// keeps errno as it found it.
#include "platform/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace vdr::platform::tty_restore {
namespace {

constexpr std::size_t kMaxSequence = 1024;

struct State {
    int termios_fd = -1;
    int write_fd = -1;
    termios saved{};
    termios raw{};
    char leave[kMaxSequence];
    std::size_t leave_len = 0;
    char enter[kMaxSequence];
    std::size_t enter_len = 0;
};

// These stay free variables, outside any engine's state object: a signal handler
// may touch nothing but plain memory it can reach without a call, and it runs at
// any moment, between a state's installation and its end as well.
State g_state;
volatile sig_atomic_t g_armed = 0;
volatile sig_atomic_t g_restored = 0;
volatile sig_atomic_t g_resumed = 0;
volatile sig_atomic_t g_resized = 0;
int g_wake[2] = {-1, -1};  // the self-pipe: read end, write end
bool g_exit_hook = false;

// Signals that end the process (or dump core) and after which the terminal
// must not be left in raw mode on the alternate screen.
constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV,
                                 SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGPIPE,
                                 SIGXCPU, SIGSYS,  SIGALRM, SIGUSR1, SIGUSR2};
constexpr int kOtherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kSignalCount = std::size(kFatalSignals) + std::size(kOtherSignals);
struct sigaction g_previous[kSignalCount];

void WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;  // nothing more can be done from here
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void Wake() {
    if (g_wake[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] ssize_t w = ::write(g_wake[1], &b, 1);  // full pipe: already awake
    }
}

void RestoreSafe() {
    if (!g_armed || g_restored) return;
    g_restored = 1;
    WriteAll(g_state.write_fd, g_state.leave, g_state.leave_len);
    ::tcsetattr(g_state.termios_fd, TCSAFLUSH, &g_state.saved);
}

void ReenterSafe() {
    if (!g_armed) return;
    ::tcsetattr(g_state.termios_fd, TCSAFLUSH, &g_state.raw);
    WriteAll(g_state.write_fd, g_state.enter, g_state.enter_len);
    g_restored = 0;
    g_resumed = 1;
    Wake();
}

void OnFatal(int sig) {
    const int saved_errno = errno;
    RestoreSafe();
    // Die of the same signal, with its default action (core dump and all).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    errno = saved_errno;  // reached only for a signal whose default is to go on
}

void OnStop(int sig) {
    const int saved_errno = errno;
    RestoreSafe();
    struct sigaction dfl {
    }, mine{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);  // stops here until SIGCONT
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    ::sigaction(sig, &mine, nullptr);
    if (g_restored) ReenterSafe();
    errno = saved_errno;
}

void OnContinue(int) {
    const int saved_errno = errno;
    // Stopped by SIGSTOP (no chance to restore) or by SIGTSTP (restored): either
    // way the terminal may have been used by the shell meanwhile.
    if (g_restored) {
        ReenterSafe();
    } else if (g_armed) {
        ::tcsetattr(g_state.termios_fd, TCSAFLUSH, &g_state.raw);
        g_resumed = 1;
        Wake();
    }
    errno = saved_errno;
}

void OnResize(int) {
    const int saved_errno = errno;
    g_resized = 1;
    Wake();
    errno = saved_errno;
}

void Install(int index, int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // The stop and continue handlers must not interleave with each other.
    sigaddset(&sa.sa_mask, SIGTSTP);
    sigaddset(&sa.sa_mask, SIGCONT);
    sa.sa_flags = flags;
    ::sigaction(sig, &sa, &g_previous[index]);
}

void InstallAll() {
    int i = 0;
    for (int sig : kFatalSignals) {
        // Only signals that would kill the process as they stand: one that is
        // ignored (nohup) stays ignored, and one that has a handler already
        // (the runtime's own, a sanitizer's) keeps it.
        struct sigaction current {};
        ::sigaction(sig, nullptr, &current);
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
            g_previous[i++] = current;
            continue;
        }
        Install(i++, sig, OnFatal, SA_RESETHAND);
    }
    Install(i++, SIGTSTP, OnStop, SA_RESTART);
    Install(i++, SIGCONT, OnContinue, SA_RESTART);
    Install(i++, SIGWINCH, OnResize, SA_RESTART);
}

void RemoveAll() {
    int i = 0;
    for (int sig : kFatalSignals) ::sigaction(sig, &g_previous[i++], nullptr);
    for (int sig : kOtherSignals) ::sigaction(sig, &g_previous[i++], nullptr);
}

void AtExit() {
    RestoreNow();
}

std::size_t CopySequence(const std::string& s, char* to) {
    const std::size_t n = std::min(s.size(), kMaxSequence);
    std::memcpy(to, s.data(), n);
    return n;
}

}  // namespace

void Arm(int termios_fd, int write_fd, const termios& saved, const termios& raw,
         const std::string& leave, const std::string& enter) {
    if (g_armed) Disarm();
    g_state.termios_fd = termios_fd;
    g_state.write_fd = write_fd;
    g_state.saved = saved;
    g_state.raw = raw;
    g_state.leave_len = CopySequence(leave, g_state.leave);
    g_state.enter_len = CopySequence(enter, g_state.enter);
    g_restored = 0;
    g_resumed = 0;
    g_resized = 0;
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
    g_armed = 1;
    InstallAll();
    if (!g_exit_hook) {
        g_exit_hook = true;
        std::atexit(AtExit);
    }
}

void RestoreNow() {
    RestoreSafe();
}

void Disarm() {
    if (!g_armed) return;
    RestoreSafe();
    RemoveAll();
    g_armed = 0;
}

bool Armed() {
    return g_armed != 0;
}

bool Active() {
    return g_armed != 0 && g_restored == 0;
}

bool TakeResumed() {
    const bool r = g_resumed != 0;
    g_resumed = 0;
    return r;
}

int WakeFd() {
    return g_armed ? g_wake[0] : -1;
}

void DrainWake() {
    if (g_wake[0] < 0) return;
    char buf[64];
    while (::read(g_wake[0], buf, sizeof buf) > 0) {
    }
}

bool TakeResized() {
    const bool r = g_resized != 0;
    g_resized = 0;
    return r;
}

}  // namespace vdr::platform::tty_restore
