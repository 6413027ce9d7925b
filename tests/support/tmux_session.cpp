// tmux sessions for the end-to-end tests.
#include "support/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace vdr::testing {

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string BuildDir() {
    const char* env = std::getenv("VDR_BUILD_DIR");
    return env != nullptr ? env : VDR_BUILD_DIR;
}

bool TmuxSession::Available() {
    return !Shell("command -v tmux").empty();
}

TmuxSession::TmuxSession(const std::string& name)
    : tmux_("tmux -L " + name + std::to_string(getpid()) + " -f /dev/null") {}

TmuxSession::~TmuxSession() {
    if (started_) Shell(tmux_ + " kill-server");
}

void TmuxSession::Start(const std::string& command, int width, int height) {
    std::string quoted;
    for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    Shell(tmux_ + " new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
          " -e TERM=xterm-256color '" + quoted + "'");
    started_ = true;
}

std::string TmuxSession::Pane() const {
    return Shell(tmux_ + " capture-pane -p");
}

std::string TmuxSession::PaneWithColours() const {
    return Shell(tmux_ + " capture-pane -p -e");
}

void TmuxSession::Send(const std::string& args) const {
    Shell(tmux_ + " send-keys " + args);
}

bool TmuxSession::WaitFor(const std::function<bool(const std::vector<std::string>&)>& pred,
                          int timeout_ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred(Rows())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred(Rows());
}

bool TmuxSession::WaitForText(const std::string& text, int timeout_ms) const {
    return WaitFor(
        [&](const std::vector<std::string>& rows) {
            for (const std::string& r : rows) {
                if (r.find(text) != std::string::npos) return true;
            }
            return false;
        },
        timeout_ms);
}

}  // namespace vdr::testing
