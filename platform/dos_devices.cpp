// Device output: files, commands and the bit bucket (see dos_devices.h).
#include "platform/dos_devices.h"
#include "platform/dos_state.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string_view>
#include <utility>

extern char** environ;

namespace vdr::dos {

std::string LastPrintFailure() {
    return detail::Dos().last_print_failure;
}

}  // namespace vdr::dos

namespace vdr::dos::detail {
namespace {

// The first line of what the print log holds from `start` on ("" for none).
std::string FirstLogLine(off_t start) {
    const int fd = ::open(kPrintLog, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    std::string text(512, '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), start);
    ::close(fd);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    std::size_t begin = text.find_first_not_of("\r\n");
    if (begin == std::string::npos) return {};
    const std::size_t end = text.find_first_of("\r\n", begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

const char* Setting(const std::string& device) {
    const char* v = std::getenv(("VDR_" + device).c_str());
    return (v != nullptr && *v != '\0') ? v : nullptr;
}

// Writes to a pipe without letting a closed reader kill the program: SIGPIPE is
// held back for the call and, if the write raised it, taken off again.
ssize_t WriteNoSigpipe(int fd, const char* p, std::size_t count) {
    sigset_t pipe_set, old_set, pending;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigpending(&pending);
    bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    ssize_t n = ::write(fd, p, count);
    int saved = errno;
    if (n < 0 && saved == EPIPE && !was_pending) {
        struct timespec zero {};
        sigtimedwait(&pipe_set, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    errno = saved;
    return n;
}

// A job of nothing but carriage returns moves no paper: a printer only takes its
// head back to the margin. Run as a job of its own it would cost a page on a
// spooled printer, so it waits for the next job instead.
bool OnlyReturns(std::string_view a, std::string_view b = {}) {
    auto only = [](std::string_view s) { return s.find_first_not_of('\r') == s.npos; };
    return only(a) && only(b);
}

// Such bytes by device, kept from one open of the device to the next.
std::map<std::string, std::string>& WaitingReturns() {
    return Dos().waiting_returns;
}

}  // namespace

Device::Device(std::string name) : name_(std::move(name)) {
    if (is_nul()) return;
    const char* setting = Setting(name_);
    std::string fallback = name_ == "PRN" ? "LPT1" : name_ == "AUX" ? "COM1" : name_;
    if (setting == nullptr && fallback != name_) setting = Setting(fallback);
    if (setting != nullptr) {
        std::string s = setting;
        if (s[0] == '|') {
            target_ = Target::kCommand;
            destination_ = s.substr(1);
            job_ = std::move(WaitingReturns()[name_]);
            WaitingReturns().erase(name_);
        } else {
            target_ = Target::kFile;
            destination_ = s;
        }
    } else if (!is_console()) {
        target_ = Target::kFile;
        destination_ = fallback + (fallback.compare(0, 3, "LPT") == 0 ? ".PRN" : ".AUX");
    }
}

Device::~Device() {
    if (target_ == Target::kCommand) {
        if (pid_ < 0 && !job_.empty() && OnlyReturns(job_)) WaitingReturns()[name_] = job_;
        Finish();
    } else if (fd_ >= 0) {
        ::close(fd_);
    }
}

int Device::Write(const void* buffer, std::size_t count) {
    const char* p = static_cast<const char*>(buffer);
    switch (target_) {
        case Target::kDiscard:
            return 0;
        case Target::kFile:
            return WriteFile(p, count);
        case Target::kCommand:
            return WriteCommand(p, count);
    }
    return 0;
}

int Device::WriteFile(const char* p, std::size_t count) {
    constexpr int kNotReady = 2;
    if (fd_ < 0) {
        fd_ = ::open(destination_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) return kNotReady;
    }
    while (count > 0) {
        ssize_t n = ::write(fd_, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd_);
            fd_ = -1;
            return kNotReady;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}

int Device::WriteCommand(const char* p, std::size_t count) {
    constexpr int kNotReady = 2;
    if (pid_ < 0 && OnlyReturns(job_, {p, count})) {
        job_.append(p, count);
        return 0;
    }
    if (pid_ < 0) {
        // A new job, or a retry of a failed one: the command gets the whole job.
        if (!Start() || !Feed(job_.data(), job_.size())) {
            Finish();
            return kNotReady;
        }
    }
    if (!Feed(p, count)) {
        Finish();
        return kNotReady;
    }
    job_.append(p, count);
    return 0;
}

int Device::EndJob() {
    if (target_ == Target::kFile) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return 0;
    }
    if (target_ != Target::kCommand) return 0;
    if (pid_ < 0 && OnlyReturns(job_)) return 0;  // kept for the next job
    if (pid_ < 0 && (!Start() || !Feed(job_.data(), job_.size()))) {
        Finish();
        return 2;
    }
    if (!Finish()) return 2;
    job_.clear();
    return 0;
}

void ForgetWaitingReturns() {
    WaitingReturns().clear();
}

void Device::Discard() {
    if (target_ == Target::kCommand && pid_ >= 0) Finish();
    job_.clear();
}

bool Device::Start() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Its messages go to the print log (never through a link); without one, nowhere.
    const int log = ::open(kPrintLog, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    log_start_ = log >= 0 ? ::lseek(log, 0, SEEK_END) : -1;
    if (log >= 0)
        posix_spawn_file_actions_adddup2(&actions, log, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, pipe_set;
    sigemptyset(&none);
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &pipe_set);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string command = destination_;
    char sh[] = "sh";
    char dash_c[] = "-c";
    char* argv[] = {sh, dash_c, command.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (log >= 0) ::close(log);
    if (rc != 0) {
        ::close(fds[1]);
        return false;
    }
    pid_ = pid;
    fd_ = fds[1];
    return true;
}

bool Device::Feed(const char* p, std::size_t count) {
    while (count > 0) {
        ssize_t n = WriteNoSigpipe(fd_, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Closes the command's input and waits for it; true when it ended well.
bool Device::Finish() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ < 0) return false;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    pid_ = -1;
    const bool ok = r >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) NoteFailure(r < 0 ? -1 : status);
    return ok;
}

// A failed command: its first message (or how it ended) is kept for the
// program's end, and a line of ours closes its messages in the print log.
void Device::NoteFailure(int status) {
    std::string how = status < 0 ? "could not be waited for"
                      : WIFSIGNALED(status)
                          ? "was killed by signal " + std::to_string(WTERMSIG(status))
                          : "ended with status " + std::to_string(WEXITSTATUS(status));
    const std::string first = log_start_ >= 0 ? FirstLogLine(log_start_) : "";
    Dos().last_print_failure = name_ + ": " + (first.empty() ? "the print command " + how : first);
    const int log = ::open(kPrintLog, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (log < 0) return;
    const std::string line =
        "vdr1: the print command of " + name_ + " (" + destination_ + ") " + how + "\n";
    [[maybe_unused]] const ssize_t n = ::write(log, line.data(), line.size());
    ::close(log);
}

}  // namespace vdr::dos::detail
