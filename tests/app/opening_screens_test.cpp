// What the program draws while it works reaches a real terminal: the opening
// line and the two rebuild lines are on the terminal while the open and the key
// rebuild run (not only once the main menu waits for a key), and a screen that
// was presented a moment ago is not sent again before its time.
//
// The program runs in a child process on the terminal back end, its input on a
// pseudo-terminal and its output in a pipe that a libvterm grid reads after
// every present. Armed file actions make the open and the rebuild take long
// enough for the back end's pace; without presenting while working, the grid
// would go straight from the blank start to the menu.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "platform/backend.h"
#include "platform/fault_injection.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "support/vterm_grid.h"

namespace vdr::app {
namespace {

namespace fs = std::filesystem;

std::string Drain(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// The terminal back end whose output is read into a grid after each of its
// calls; `changes` keeps the rows 15 and 16 (with the colour of row 15's first
// letter) and whether the main menu shows, each time the terminal's screen changed.
class RecordedTerminal : public platform::Backend {
  public:
    RecordedTerminal(std::unique_ptr<platform::TerminalBackend> inner, int output)
        : inner_(std::move(inner)), output_(output) {}
    void Present() override {
        inner_->Present();
        Take();
    }
    void Pump(int timeout_ms) override {
        inner_->Pump(timeout_ms);
        Take();
    }
    void Beep() override { inner_->Beep(); }
    void PresentIfDue() override {
        inner_->PresentIfDue();
        Take();
    }
    const std::vector<std::string>& Changes() const { return changes_; }

  private:
    void Take() {
        const std::string bytes = Drain(output_);
        if (bytes.empty()) return;
        grid_.Write(bytes);
        const std::string row15 = grid_.RowText(14);
        const std::size_t first = row15.find_first_not_of(' ');
        std::string colour = "-";
        if (first != std::string::npos) {
            const test::VtCell c = grid_.At(14, static_cast<int>(first));
            colour = std::to_string(c.fg.value) + "/" + std::to_string(c.bg.value);
        }
        const bool menu = grid_.RowText(1).find("MAIN MENU") != std::string::npos;
        changes_.push_back((menu ? "menu|" : "|") + row15 + "|" + grid_.RowText(15) + "|" + colour);
    }
    std::unique_ptr<platform::TerminalBackend> inner_;
    int output_;
    test::VtermGrid grid_;
    std::vector<std::string> changes_;
};

struct ChildResult {
    int exit = -1;
    std::vector<std::string> lines;
};

// What a body running in the child has: the back end, the pseudo-terminal's
// master side (what is written there is typed), and lines to send back.
struct Child {
    RecordedTerminal& terminal;
    int master;
    std::vector<std::string> lines;
};

// Runs `body` in a child with the terminal back end on a fresh pseudo-terminal
// (which answers nothing: the start-up waits its short while) and output to a
// pipe; the body's lines and the recorded changes come back with its exit code.
ChildResult InChild(const std::function<int(Child&)>& body) {
    int report[2];
    if (::pipe(report) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        int master = -1, slave = -1;
        int output[2];
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ::pipe(output) != 0)
            _exit(101);
        ::fcntl(output[0], F_SETFL, O_NONBLOCK);
        ::setenv("LANG", "C.UTF-8", 1);
        ::setenv("TERM", "xterm-256color", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("COLORTERM");
        auto terminal = platform::TerminalBackend::OpenOn(slave, output[1]);
        if (!terminal) _exit(103);
        auto recorded = std::make_unique<RecordedTerminal>(std::move(terminal), output[0]);
        Child child{*recorded, master, {}};
        platform::SetBackend(std::move(recorded));
        const int code = body(child);
        for (const std::string& l : child.terminal.Changes()) child.lines.push_back(l);
        platform::SetBackend(nullptr);
        std::string text;
        for (const std::string& l : child.lines) text += l + "\n";
        if (::write(report[1], text.data(), text.size()) < 0) _exit(104);
        _exit(code);
    }
    ::close(report[1]);
    ChildResult result;
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        result.lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return result;
}

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(OpeningScreens, TheOpeningAndRebuildLinesReachTheTerminalWhileTheRebuildRuns) {
    char tmpl[] = "/tmp/vdr1-opening-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const std::string make =
        "cd '" + dir.string() + "' && echo Esc > s && '" VDR_BUILD_DIR "/vdr1-script' s >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    fs::remove(dir / "VDR1.K07");

    const ChildResult r = InChild([&](Child& c) {
        if (::chdir(dir.c_str()) != 0) return 100;
        using dos::faults::Op;
        // The open reads the sixth key file, then finds the seventh missing; the
        // rebuild then writes the seventh. Each waits longer than the pace first.
        // Esc, typed meanwhile, ends the program at the menu.
        dos::faults::OnNth(Op::kRead, "VDR1.K06", 1,
                           [] { Sleep(2 * platform::kWorkingPresentMs); });
        dos::faults::OnNth(Op::kWrite, "VDR1.K07", 1, [&c] {
            Sleep(2 * platform::kWorkingPresentMs);
            if (::write(c.master, "\x1b", 1) != 1) _exit(105);
        });
        return RunVendorDirectory({});
    });
    fs::remove_all(dir);
    ASSERT_EQ(r.exit, 0);

    auto find = [&](std::size_t from, const std::string& text) {
        for (std::size_t i = from; i < r.lines.size(); ++i)
            if (r.lines[i].find(text) != std::string::npos) return i;
        return r.lines.size();
    };
    std::string all;
    for (const std::string& l : r.lines) all += l + "\n";
    const std::size_t opening = find(0, "|" + std::string(31, ' ') + "OPENING FILE: Vdr1");
    ASSERT_LT(opening, r.lines.size()) << all;
    EXPECT_EQ(r.lines[opening].substr(0, 1), "|");  // no menu yet
    const std::size_t rebuilding = find(opening, "REBUILDING KEY FILES FOR Vdr1");
    ASSERT_LT(rebuilding, r.lines.size()) << all;
    EXPECT_NE(r.lines[rebuilding].find("PLEASE BE PATIENT WHILE INDEXES ARE REBUILT."),
              std::string::npos);
    EXPECT_EQ(r.lines[rebuilding].substr(r.lines[rebuilding].rfind('|')),
              "|11/4")  // yellow on blue
        << r.lines[rebuilding];
    EXPECT_EQ(r.lines[rebuilding].substr(0, 1), "|");
    EXPECT_LT(find(rebuilding, "menu|"), r.lines.size()) << all;
}

TEST(OpeningScreens, WhileWorkingAScreenIsSentAtMostOnceAPace) {
    const ChildResult r = InChild([](Child& c) {
        auto put = [](char c) {
            video::Screen().Set(14, 0, video::Cell{static_cast<std::uint8_t>(c), 0x1F});
        };
        auto count = [&] { c.lines.push_back(std::to_string(c.terminal.Changes().size())); };
        put('A');
        platform::CurrentBackend().Present();
        count();
        // Just presented: a change made now waits (a key typed and handled within
        // the pace sends nothing more than its own key wait does).
        put('B');
        platform::PresentWhileWorking();
        count();
        Sleep(2 * platform::kWorkingPresentMs);
        platform::PresentWhileWorking();
        count();
        return 0;
    });
    ASSERT_EQ(r.exit, 0);
    ASSERT_GE(r.lines.size(), 3u);
    const int presented = std::atoi(r.lines[0].c_str());
    EXPECT_EQ(std::atoi(r.lines[1].c_str()), presented);
    EXPECT_EQ(std::atoi(r.lines[2].c_str()), presented + 1);
    EXPECT_EQ(r.lines.back().substr(0, 2), "|B") << r.lines.back();
}

}  // namespace
}  // namespace vdr::app
