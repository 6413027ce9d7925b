// The terminal session: raw tty, alternate screen, the start-up query, and the
// loop that presents the screen and turns the terminal's bytes into keystrokes.
//
// Invariants: the tty is in raw mode exactly while the session is open (and not
// suspended); the answer to the start-up query never reaches the decoder, and
// nothing else is held back from it longer than one short wait.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/terminal_signals.h"
#include "platform/video.h"

namespace vdr::platform {
namespace {

// How long start-up waits for the terminal to answer the device-attributes
// query; a terminal that never answers costs this much once.
constexpr int kQueryWaitMs = 500;
// How long a partial answer that arrives late is held back before it is given
// to the decoder as ordinary input.
constexpr int kHoldMs = 50;

const char kDeviceAttributesQuery[] = "\x1b[c";

// Looks for the answer to the device-attributes query (CSI ? digits ; ... c) in
// `buf` and removes it. When `buf` ends in what could still become the answer
// (at least "CSI ?"), its length is left in `*held`.
bool StripAnswer(std::string& buf, std::size_t* held) {
    *held = 0;
    for (std::size_t i = buf.find('\x1b'); i != std::string::npos; i = buf.find('\x1b', i + 1)) {
        if (i + 1 >= buf.size() || buf[i + 1] != '[') continue;
        if (i + 2 >= buf.size()) continue;
        if (buf[i + 2] != '?') continue;
        std::size_t j = i + 3;
        while (j < buf.size() && ((buf[j] >= '0' && buf[j] <= '9') || buf[j] == ';')) ++j;
        if (j == buf.size()) {
            *held = buf.size() - i;
            return false;
        }
        if (buf[j] == 'c') {
            buf.erase(i, j + 1 - i);
            return true;
        }
    }
    return false;
}

// xterm's window operations: the report of the text area's size in characters
// (answered CSI 8 ; rows ; columns t) and the request to resize it. A terminal
// that answers the report does window operations; only then is it asked to grow.
const char kSizeReportQuery[] = "\x1b[18t";

// Removes the answer to kSizeReportQuery from `buf`; true when it was there.
bool StripSizeReport(std::string& buf) {
    for (std::size_t i = buf.find("\x1b[8;"); i != std::string::npos;
         i = buf.find("\x1b[8;", i + 1)) {
        std::size_t j = i + 4;
        while (j < buf.size() && ((buf[j] >= '0' && buf[j] <= '9') || buf[j] == ';')) ++j;
        if (j < buf.size() && buf[j] == 't') {
            buf.erase(i, j + 1 - i);
            return true;
        }
    }
    return false;
}

termios RawMode(const termios& saved) {
    termios raw = saved;
    // No flow control (Ctrl+S and Ctrl+Q are keys), no CR/NL translation, no
    // signal characters (Ctrl+C, Ctrl+Z, Ctrl+\ are keys), no echo, no line editing.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// A monotonic clock in milliseconds that is cheap to read often (a few
// milliseconds' resolution is plenty for pacing the screen).
long long CoarseNowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int ElapsedMs(std::chrono::steady_clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - since)
                                .count());
}

// The line to write on standard error once the terminal is put back.
std::string& PendingNote() {
    static std::string note;
    return note;
}

void WritePendingNote() {
    std::string& note = PendingNote();
    if (note.empty()) return;
    note += '\n';
    [[maybe_unused]] ssize_t w = ::write(STDERR_FILENO, note.data(), note.size());
    note.clear();
}

// The mouse is on unless VDR_MOUSE=0.
bool MouseWanted() {
    const char* v = std::getenv("VDR_MOUSE");
    return v == nullptr || std::string_view(v) != "0";
}

void PushAll(const std::vector<DecodedInput>& decoded) {
    for (const DecodedInput& d : decoded) {
        if (d.ctrl_break) {
            kbd::Keys().PushBreak();
        } else {
            kbd::Keys().Push(d.key);
        }
    }
}

}  // namespace

std::unique_ptr<TerminalBackend> TerminalBackend::Open(std::string* error) {
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO))
        return OpenOn(STDIN_FILENO, STDOUT_FILENO, error);
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = std::string("no terminal: /dev/tty: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<TerminalBackend> t(new TerminalBackend(fd, fd, true));
    if (!t->Start(error)) return nullptr;
    return t;
}

std::unique_ptr<TerminalBackend> TerminalBackend::OpenOn(int in_fd, int out_fd,
                                                         std::string* error) {
    std::unique_ptr<TerminalBackend> t(new TerminalBackend(in_fd, out_fd, false));
    if (!t->Start(error)) return nullptr;
    return t;
}

TerminalBackend::TerminalBackend(int in_fd, int out_fd, bool own_fd)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      own_fd_(own_fd),
      caps_(TerminalCapsFromEnvironment()),
      output_(OutputOptionsFor(caps_)) {
    modes_.xterm = caps_.xterm_modes;
    modes_.mouse = caps_.mouse && MouseWanted();
}

TerminalBackend::~TerminalBackend() {
    Close();
}

bool TerminalBackend::Start(std::string* error) {
    if (const std::string refusal = TerminalRefusal(caps_); !refusal.empty()) {
        if (error) *error = refusal;
        if (own_fd_) ::close(in_fd_);
        own_fd_ = false;
        return false;
    }
    if (!::isatty(in_fd_) || ::tcgetattr(in_fd_, &saved_) != 0) {
        if (error) *error = std::string("not a terminal: ") + std::strerror(errno);
        if (own_fd_) ::close(in_fd_);
        own_fd_ = false;
        return false;
    }
    if (!output_.Options().utf8) {
        // Lines and corners come from the terminal's line-drawing set where it has
        // one; everything else outside ASCII loses its accents or becomes a stand-in.
        const std::string warning =
            output_.Options().line_on.empty()
                ? "warning: the terminal's character set is not UTF-8; lines and corners are "
                  "drawn in ASCII\n"
                : "warning: the terminal's character set is not UTF-8; letters and signs outside "
                  "ASCII are shown as ASCII\n";
        [[maybe_unused]] ssize_t w = ::write(STDERR_FILENO, warning.data(), warning.size());
    }
    const termios raw = RawMode(saved_);
    if (::tcsetattr(in_fd_, TCSAFLUSH, &raw) != 0) {
        if (error) *error = std::string("cannot set raw mode: ") + std::strerror(errno);
        if (own_fd_) ::close(in_fd_);
        own_fd_ = false;
        return false;
    }
    const std::string enter =
        TerminalOutput::EnterSequence(output_.Options()) + InputModesOn(modes_);
    // The note about an unknown terminal goes out after the terminal is put back,
    // however the program ends (an exit hook registered before the restore's runs
    // after it).
    unknown_note_ = UnknownTerminalNote(caps_);
    if (!unknown_note_.empty()) {
        static bool hooked = false;
        PendingNote() = unknown_note_;
        if (!hooked) std::atexit(WritePendingNote);
        hooked = true;
    }
    tty_restore::Arm(in_fd_, out_fd_, saved_, raw,
                     InputModesOff(modes_) + TerminalOutput::LeaveSequence(output_.Options()),
                     enter);
    open_ = true;
    Write(enter);
    QuerySize();
    // Smaller than the display: see whether the terminal can be asked to grow.
    const bool ask_size = caps_.xterm_modes && (rows_ < video::kRows || cols_ < video::kCols);
    if (ask_size) Write(kSizeReportQuery);

    // The query goes last: terminals answer in order, so its answer also marks
    // the end of any answers to what the input modes asked.
    Write(kDeviceAttributesQuery);
    const auto start = std::chrono::steady_clock::now();
    std::string early;
    while (!answered_ && !dead_) {
        const int left = kQueryWaitMs - ElapsedMs(start);
        if (left <= 0) break;
        pollfd p{in_fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[512];
        const ssize_t n = ::read(in_fd_, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        early.append(buf, static_cast<std::size_t>(n));
        std::size_t held = 0;
        std::string scan = early;
        if (ask_size && StripSizeReport(scan)) {
            sized_ = true;
            early = scan;
        }
        if (StripAnswer(scan, &held)) {
            answered_ = true;
            early = scan;
        }
    }
    if (sized_) {
        // The resize arrives as SIGWINCH, like any other.
        Write("\x1b[8;" + std::to_string(video::kRows) + ";" +
              std::to_string(std::max(cols_, video::kCols)) + "t");
    }
    // Whatever else came (typeahead, answers for the decoder) is input.
    if (!early.empty()) Deliver(early.data(), early.size());
    Present();
    return true;
}

void TerminalBackend::Close() {
    if (!open_) return;
    open_ = false;
    tty_restore::Disarm();
    if (own_fd_) ::close(in_fd_);
    own_fd_ = false;
    WritePendingNote();
}

void TerminalBackend::QuerySize() {
    winsize ws{};
    if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows_ = ws.ws_row;
        cols_ = ws.ws_col;
    } else {
        rows_ = video::kRows;
        cols_ = video::kCols;
    }
    output_.Resize(rows_, cols_);
}

void TerminalBackend::HandleSignals() {
    if (tty_restore::TakeResumed()) {
        // The shell had the terminal meanwhile: draw everything again.
        output_.Invalidate();
        QuerySize();
    }
    if (tty_restore::TakeResized()) QuerySize();
}

void TerminalBackend::Write(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0 && !dead_) {
        const ssize_t w = ::write(out_fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd pf{out_fd_, POLLOUT, 0};
                ::poll(&pf, 1, 100);
                continue;
            }
            dead_ = true;
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void TerminalBackend::Present() {
    // Nothing once the terminal has been put back (after the exit hook ran).
    if (!open_ || dead_ || !tty_restore::Active()) return;
    last_present_ms_ = CoarseNowMs();
    HandleSignals();
    const std::string bytes = output_.Frame(video::Screen());
    if (!bytes.empty()) Write(bytes);
}

void TerminalBackend::PresentIfDue() {
    if (CoarseNowMs() - last_present_ms_ >= kWorkingPresentMs) Present();
}

void TerminalBackend::Beep() {
    if (!open_ || dead_ || !tty_restore::Active()) return;
    Write("\a");
}

bool TerminalBackend::Hand(const std::vector<DecodedInput>& decoded) {
    if (output_.TooSmall()) {
        for (const DecodedInput& d : decoded) {
            if (d.mouse.kind != MouseEvent::Kind::kNone) continue;  // nothing to click on
            CountQuitEsc(d);
            held_.push_back(d);
        }
        return false;
    }
    quit_escs_.clear();
    bool any = !held_.empty();
    PushAll(held_);
    held_.clear();
    for (const DecodedInput& d : decoded) {
        if (d.mouse.kind == MouseEvent::Kind::kNone) {
            // A key brings the view back to its own rule (after a click on the mark).
            output_.KeepViewAuto();
            PushAll({d});
            any = true;
        } else if (Click(d.mouse)) {
            any = true;
        }
    }
    return any;
}

bool TerminalBackend::Click(const MouseEvent& m) {
    if (m.kind != MouseEvent::Kind::kPress || m.button != 0) return false;
    if (output_.MarkAt(m.row, m.col)) {
        // The mark: the hidden row shows (until the next key).
        output_.ShowHiddenEdge();
        Present();
        return false;
    }
    const int row = m.row + output_.ViewTop();
    if (row >= video::kRows || m.col >= video::kCols) return false;
    // The second press on the same cell soon after the first is a double click.
    const long long now = CoarseNowMs();
    const bool twice = row == last_click_row_ && m.col == last_click_col_ &&
                       now - last_click_ms_ <= kDoubleClickMs;
    last_click_row_ = twice ? -1 : row;
    last_click_col_ = m.col;
    last_click_ms_ = now;
    kbd::Keys().PushClick({row + 1, m.col + 1, twice});
    return true;
}

void TerminalBackend::CountQuitEsc(const DecodedInput& d) {
    constexpr std::uint16_t kEscKeystroke = 0x011B;
    if (d.ctrl_break || d.key.bios != kEscKeystroke) {
        quit_escs_.clear();
        return;
    }
    const long long now = CoarseNowMs();
    quit_escs_.push_back(now);
    if (quit_escs_.size() > kQuitEscs) quit_escs_.erase(quit_escs_.begin());
    if (quit_escs_.size() == kQuitEscs && now - quit_escs_.front() <= kQuitWithinMs) {
        quit_escs_.clear();
        quit_requested_ = true;
    }
}

void TerminalBackend::QuitIfRequested() {
    if (!quit_requested_) return;
    QuitHandler* const handler = QuitHandlerRegistration::Current();
    if (handler == nullptr) return;  // nobody to end the program: the keys wait
    quit_requested_ = false;
    held_.clear();  // typed unseen: they do nothing
    handler->OnQuitRequest();
}

bool TerminalBackend::Deliver(const char* data, std::size_t n) {
    std::vector<DecodedInput> decoded;
    if (answered_ && unanswered_.empty()) {
        decoder_.Feed(data, n, decoded);
        return Hand(decoded);
    }
    // The query's answer may still arrive late: keep it away from the decoder.
    std::string buf = unanswered_;
    unanswered_.clear();
    buf.append(data, n);
    std::size_t held = 0;
    if (!answered_) {
        if (StripAnswer(buf, &held)) {
            answered_ = true;
        } else if (held > 0) {
            unanswered_ = buf.substr(buf.size() - held);
            buf.resize(buf.size() - held);
        }
    }
    if (!buf.empty()) decoder_.Feed(buf.data(), buf.size(), decoded);
    return Hand(decoded);
}

bool TerminalBackend::DeliverExpired() {
    std::vector<DecodedInput> decoded;
    if (!unanswered_.empty()) {
        // Not an answer after all (or a very late one): it is input.
        std::string held;
        held.swap(unanswered_);
        decoder_.Feed(held.data(), held.size(), decoded);
    }
    if (decoder_.PendingTimeoutMs() >= 0) decoder_.Expire(decoded);
    return Hand(decoded);
}

void TerminalBackend::Pump(int timeout_ms) {
    if (!open_) return;
    Present();
    // Keys held while the terminal was too small go to the program once it is
    // large enough again (the Present above has taken a resize into account).
    if (!held_.empty() && Hand({})) return;
    if (kbd::Keys().Typeahead() > 0) return;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int wait = timeout_ms < 0 ? -1 : std::max(0, timeout_ms - ElapsedMs(start));
        // A partial sequence in the decoder (a lone Esc so far) or held back here
        // is settled after its own short wait.
        int settle = decoder_.PendingTimeoutMs();
        if (!unanswered_.empty()) settle = settle < 0 ? kHoldMs : std::min(settle, kHoldMs);
        const bool settling = settle >= 0 && (wait < 0 || settle <= wait);
        if (settling) wait = settle;

        // The wake descriptor turns a resize or resume signalled at any moment,
        // even just before this wait, into an event of the wait.
        pollfd p[2] = {{in_fd_, POLLIN, 0}, {tty_restore::WakeFd(), POLLIN, 0}};
        const int r = ::poll(p, p[1].fd >= 0 ? 2 : 1, wait);
        if (r < 0 && errno != EINTR) return;
        const bool tty_event = r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
        if (r < 0 || (p[1].fd >= 0 && (p[1].revents & POLLIN))) {
            tty_restore::DrainWake();
            Present();  // a resize or a resume shows at once
            if (!held_.empty() && Hand({})) return;
        }
        if (r == 0 && settling && DeliverExpired()) return;
        QuitIfRequested();
        if (!tty_event) {
            if (timeout_ms >= 0 && ElapsedMs(start) >= timeout_ms) return;
            continue;
        }
        if (p[0].revents & POLLIN) {
            char buf[4096];
            const ssize_t n = ::read(in_fd_, buf, sizeof buf);
            if (n > 0) {
                if (Deliver(buf, static_cast<std::size_t>(n))) return;
                QuitIfRequested();
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        }
        // End of file, an error or a hangup: the terminal is gone. Put back what
        // can be put back and end as a hangup would.
        dead_ = true;
        Close();
        ::signal(SIGHUP, SIG_DFL);
        ::raise(SIGHUP);
        return;
    }
}

}  // namespace vdr::platform
