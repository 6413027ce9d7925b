// The terminal session on a real pseudo-terminal: a child process runs the
// session and the test plays the terminal on the master side. It checks that
// start-up does not hang on a terminal that never answers, that the terminal is
// put back when the child is killed or suspended (and taken again on resume),
// that a resize to a small terminal shows the enlarge request, and that typed
// bytes arrive as keystrokes.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/keyboard.h"
#include "platform/term_input.h"
#include "platform/video.h"
#include "support/vterm_grid.h"

namespace vdr::platform {
namespace {

// How long a child session may take to come up: generous, since a sanitizer build
// under a parallel test run can take seconds to fork and start one; a session that
// works is seen at once, so this only costs time when something is wrong.
constexpr int kStartTimeoutMs = 30000;

void SetSize(int fd, int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(fd, TIOCSWINSZ, &ws);
}

void Put(int row, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        video::Screen().Set(row, static_cast<int>(i),
                            video::Cell{static_cast<std::uint8_t>(text[i]), 0x1E});
}

[[noreturn]] void Throw() {
    throw std::runtime_error("uncaught");
}
// The test framework above the session would catch a plain throw; leaving a
// noexcept function ends the program as an uncaught exception does.
void EndByUncaughtException() noexcept {
    Throw();
}

// The session: shows READY, beeps, then shows the BIOS code of every keystroke
// it reads on row 2 until it is killed.
[[noreturn]] void RunSession(const char* lang) {
    // A foreground job starts with the default actions, whatever the test runner
    // ignores (a background shell job ignores SIGINT and SIGQUIT).
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT}) signal(sig, SIG_DFL);
    const rlimit no_core{0, 0};  // the crashes below are on purpose
    setrlimit(RLIMIT_CORE, &no_core);
    setenv("LANG", lang, 1);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("LC_ALL");
    unsetenv("COLORTERM");
    std::string error;
    auto session = TerminalBackend::Open(&error);
    if (!session) _exit(11);
    video::Screen().SetMode(video::kModeColour);
    Put(0, session->Answered() ? "READY answered" : "READY silent");
    Put(1, "\xC9\xCD\xBB");  // a box top
    session->Beep();
    std::string keys;
    for (;;) {
        session->Pump(-1);
        while (kbd::Keys().Typeahead() > 0) {
            const kbd::Keystroke k = kbd::Keys().Read();
            // Keys that end the program in the ways a program can end.
            if ((k.bios & 0xFF) == '!') EndByUncaughtException();
            if ((k.bios & 0xFF) == '#') std::exit(3);
            if ((k.bios & 0xFF) == '.') {
                session.reset();
                _exit(0);
            }
            char buf[8];
            std::snprintf(buf, sizeof buf, "%04X ", k.bios);
            keys += buf;
            Put(2, "KEYS " + keys + "END");
        }
    }
}

// The child is a session leader with the pseudo-terminal as its controlling
// terminal, like a login shell; the session runs in a grandchild, its own
// foreground process group, like a job the shell started (a stop signal is
// ignored in a group without such a parent). The leader sends the grandchild's
// pid up `report` and ends as the grandchild ends.
[[noreturn]] void RunLeader(const char* slave_path, int report, const char* lang) {
    setsid();
    const int fd = open(slave_path, O_RDWR);  // becomes the controlling terminal
    if (fd < 0) _exit(10);
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        close(report);
        // Until the leader has made this group the terminal's foreground, setting
        // the terminal's modes would stop the session with SIGTTOU for good.
        for (int i = 0; i < 10000 && tcgetpgrp(0) != getpgrp(); ++i) usleep(1000);
        RunSession(lang);
    }
    setpgid(job, job);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(fd, job);
    [[maybe_unused]] ssize_t w = write(report, &job, sizeof job);
    close(report);
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, 0) != job) _exit(12);
        if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
    }
}

// Whether process `pid` is stopped, from its /proc stat line.
bool Stopped(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[512] = {};
    const bool ok = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* close_paren = ok ? std::strrchr(line, ')') : nullptr;
    return close_paren && (close_paren[2] == 'T' || close_paren[2] == 't');
}

// The test's side of the pseudo-terminal.
class PtyTerminal {
  public:
    PtyTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        grantpt(master_);
        unlockpt(master_);
        slave_path_ = ptsname(master_);
        SetSize(master_, 25, 80);
        // Kept open so the slave's modes can be read after the child is gone.
        slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
        tcgetattr(slave_, &original_);
    }
    ~PtyTerminal() {
        if (job_ > 0) kill(job_, SIGKILL);
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        close(slave_);
        close(master_);
    }

    void Start(bool answer_queries, const char* lang = "C.UTF-8") {
        answer_ = answer_queries;
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        child_ = fork();
        if (child_ == 0) {
            close(report[0]);
            RunLeader(slave_path_.c_str(), report[1], lang);
        }
        close(report[1]);
        ASSERT_EQ(read(report[0], &job_, sizeof job_), static_cast<ssize_t>(sizeof job_));
        close(report[0]);
    }

    // Reads what the session writes until `needle` has arrived since `from`
    // (an offset into everything read), answering the attributes query when
    // told to. Returns whether it arrived within the time.
    bool WaitFor(const std::string& needle, std::size_t from = 0, int timeout_ms = 5000) {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            if (seen_.find(needle, from) != std::string::npos) return true;
            const int elapsed =
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
            if (elapsed >= timeout_ms) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, timeout_ms - elapsed) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return seen_.find(needle, from) != std::string::npos;
            const std::size_t before = seen_.size();
            seen_.append(buf, static_cast<std::size_t>(n));
            screen_.Write(std::string(buf, static_cast<std::size_t>(n)));
            // Terminals answer in order: the size report (when asked and answered)
            // before the device attributes.
            if (!size_answer_.empty() &&
                seen_.find("\x1b[18t", before > 4 ? before - 4 : 0) != std::string::npos)
                Type(size_answer_);
            if (answer_ && seen_.find("\x1b[c", before > 2 ? before - 2 : 0) != std::string::npos)
                Type("\x1b[?62;22c");
        }
    }
    // Reads until row `row` of the terminal starts with `text`.
    bool WaitForRow(int row, const std::string& text, int timeout_ms = 5000) {
        for (int waited = 0; waited < timeout_ms; waited += 20) {
            if (screen_.RowText(row).rfind(text, 0) == 0) return true;
            WaitFor("\x01never", seen_.size(), 20);
        }
        return false;
    }
    void Type(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // How the session ended: its exit code, or 128 + the signal that ended it;
    // -1 when it did not end within the time.
    int Ending(int timeout_ms = 5000) {
        for (int waited = 0; waited < timeout_ms; waited += 10) {
            int status = 0;
            if (waitpid(child_, &status, WNOHANG) == child_) {
                child_ = job_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -1;
    }
    bool WaitStopped(bool stopped, int timeout_ms = 5000) {
        for (int waited = 0; waited < timeout_ms; waited += 10) {
            if (Stopped(job_) == stopped) return true;
            usleep(10000);
        }
        return false;
    }
    termios Modes() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
    termios original_{};
    pid_t child_ = -1;  // the session leader
    pid_t job_ = -1;    // the session
    bool answer_ = false;
    std::string size_answer_;  // the answer to a size report query, if any
    std::string seen_;
    test::VtermGrid screen_;  // what a terminal would show
};

bool Cooked(const termios& t) {
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG) && (t.c_iflag & IXON);
}
bool Raw(const termios& t) {
    return !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(t.c_iflag & (IXON | ICRNL));
}

void ExpectRestoredAfter(const std::string& bytes, std::size_t from) {
    for (const std::string& s : {std::string("\x1b[?1049l"), std::string("\x1b[?25h"),
                                 std::string("\x1b[?7h"), InputModesOff()}) {
        EXPECT_NE(bytes.find(s, from), std::string::npos) << "missing restore bytes";
    }
}

TEST(TerminalSession, StartsOnATerminalThatAnswersAndOnOneThatDoesNot) {
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "answers" : "silent");
        PtyTerminal pty;
        pty.Start(answer);
        ASSERT_TRUE(pty.WaitFor(answer ? "READY answered" : "READY silent"));
        EXPECT_NE(pty.seen_.find("\x1b[?1049h"), std::string::npos);  // alternate screen
        EXPECT_NE(pty.seen_.find("\x1b[?7l"), std::string::npos);     // auto-wrap off
        EXPECT_NE(pty.seen_.find('\a'), std::string::npos);           // the beep
        EXPECT_TRUE(Raw(pty.Modes()));
        EXPECT_TRUE(pty.WaitForRow(1, "╔═╗"));
    }
}

TEST(TerminalSession, EveryWayOutRestoresTheTerminal) {
    struct Case {
        const char* name;
        int signal;       // sent from outside, or 0
        const char* key;  // typed, or ""
        int ending;       // exit code, or 128 + the signal it died of
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, "", 128 + SIGTERM},
        {"SIGHUP", SIGHUP, "", 128 + SIGHUP},
        {"SIGINT", SIGINT, "", 128 + SIGINT},
        {"SIGQUIT", SIGQUIT, "", 128 + SIGQUIT},
        {"SIGSEGV", SIGSEGV, "", 128 + SIGSEGV},
        {"uncaught exception", 0, "!", 128 + SIGABRT},
        {"exit", 0, "#", 3},
        {"session closed", 0, ".", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signal == SIGSEGV) {
            // A sanitizer reports crashes itself and keeps its own handler.
            struct sigaction current {};
            sigaction(SIGSEGV, nullptr, &current);
            if (current.sa_handler != SIG_DFL) continue;
        }
        PtyTerminal pty;
        ASSERT_TRUE(Cooked(pty.original_));
        pty.Start(true);
        ASSERT_TRUE(pty.WaitFor("READY", 0, kStartTimeoutMs));
        const std::size_t mark = pty.seen_.size();
        if (c.signal != 0) {
            kill(pty.job_, c.signal);
        } else {
            pty.Type(c.key);
        }
        pty.WaitFor("\x1b[?1049l", mark, 2000);
        EXPECT_EQ(pty.Ending(), c.ending);  // a signal is re-raised: the session died of it
        pty.WaitFor("\x1b[?7h", mark, 500);
        ExpectRestoredAfter(pty.seen_, mark);
        EXPECT_TRUE(Cooked(pty.Modes()));
    }
}

TEST(TerminalSession, SuspendRestoresAndResumeRedraws) {
    PtyTerminal pty;
    pty.Start(true);
    ASSERT_TRUE(pty.WaitFor("READY", 0, kStartTimeoutMs));
    std::size_t mark = pty.seen_.size();
    kill(pty.job_, SIGTSTP);
    ASSERT_TRUE(pty.WaitStopped(true));
    pty.WaitFor("\x1b[?7h", mark, 2000);
    ExpectRestoredAfter(pty.seen_, mark);
    EXPECT_TRUE(Cooked(pty.Modes()));

    mark = pty.seen_.size();
    kill(pty.job_, SIGCONT);
    ASSERT_TRUE(pty.WaitStopped(false));
    ASSERT_TRUE(pty.WaitFor("READY", mark));  // drawn again
    EXPECT_NE(pty.seen_.find("\x1b[?1049h", mark), std::string::npos);
    EXPECT_TRUE(Raw(pty.Modes()));
}

TEST(TerminalSession, ResizeBelowTheScreenAsksToEnlargeThenRedraws) {
    PtyTerminal pty;
    pty.Start(true);
    ASSERT_TRUE(pty.WaitFor("READY", 0, kStartTimeoutMs));
    std::size_t mark = pty.seen_.size();
    SetSize(pty.master_, 20, 60);
    ASSERT_TRUE(pty.WaitFor("Please enlarge", mark));
    mark = pty.seen_.size();
    SetSize(pty.master_, 30, 100);
    ASSERT_TRUE(pty.WaitFor("READY", mark));
}

TEST(TerminalSession, TypedBytesArriveAsKeystrokes) {
    PtyTerminal pty;
    pty.Start(true);
    ASSERT_TRUE(pty.WaitFor("READY", 0, kStartTimeoutMs));
    // Ctrl+S and Ctrl+Q are keys, not flow control; the query's answer is not.
    pty.Type("a");
    pty.Type("\x13");
    pty.Type("\x11");
    EXPECT_TRUE(pty.WaitForRow(2, "KEYS 1E61 1F13 1011 END")) << pty.screen_.RowText(2);
    EXPECT_TRUE(pty.WaitForRow(0, "READY answered"));  // the answer is not a key
}

TEST(TerminalSession, LateAnswerToTheQueryIsNotInput) {
    PtyTerminal pty;
    pty.Start(false);
    ASSERT_TRUE(pty.WaitFor("READY silent"));
    pty.Type("\x1b[?62;22c");
    pty.Type("a");
    EXPECT_TRUE(pty.WaitForRow(2, "KEYS 1E61 END")) << pty.screen_.RowText(2);
}

TEST(TerminalSession, NonUtf8LocaleWarnsAndDrawsInAsciiAndTheLineSet) {
    PtyTerminal pty;
    pty.Start(true, "C");
    ASSERT_TRUE(pty.WaitFor("READY", 0, kStartTimeoutMs));
    const std::size_t warning = pty.seen_.find("not UTF-8");
    ASSERT_NE(warning, std::string::npos);
    EXPECT_LT(warning, pty.seen_.find("\x1b[?1049h"));  // left on the normal screen
    for (unsigned char b : pty.seen_) ASSERT_LT(b, 0x80);
    // Lines and corners in the terminal's own line-drawing set (xterm's, from
    // terminfo), the double ones as single lines.
    EXPECT_NE(pty.seen_.find("\x1b(0lqk"), std::string::npos);
    EXPECT_TRUE(pty.WaitForRow(1, "\u250c\u2500\u2510")) << pty.screen_.RowText(1);
}

TEST(TerminalSession, ASmallTerminalThatReportsItsSizeIsAskedToGrow) {
    for (const bool reports : {true, false}) {
        SCOPED_TRACE(reports ? "reports its size" : "silent");
        PtyTerminal pty;
        SetSize(pty.master_, 24, 80);
        if (reports) pty.size_answer_ = "\x1b[8;24;80t";
        pty.Start(true);
        ASSERT_TRUE(pty.WaitFor("READY", 0, kStartTimeoutMs));
        EXPECT_NE(pty.seen_.find("\x1b[18t"), std::string::npos);
        EXPECT_EQ(pty.seen_.find("\x1b[8;25;80t") != std::string::npos, reports);
        // The report is no input.
        pty.Type("a");
        EXPECT_TRUE(pty.WaitForRow(2, "KEYS 1E61 END")) << pty.screen_.RowText(2);
    }
    // Asked only when smaller than the display.
    PtyTerminal full;
    full.Start(true);
    ASSERT_TRUE(full.WaitFor("READY", 0, kStartTimeoutMs));
    EXPECT_EQ(full.seen_.find("\x1b[18t"), std::string::npos);
}

TEST(TerminalSession, RefusesSomethingThatIsNotATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string error;
    EXPECT_EQ(TerminalBackend::OpenOn(fds[0], fds[1], &error), nullptr);
    EXPECT_NE(error, "");
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace vdr::platform
