// tmux sessions for the end-to-end tests.
#include "support/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace vdr::testing {

// The exit status is dropped along with the error output, so a failed command looks like one that
// printed nothing. The redirection binds to the last command of a pipeline or list only.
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

std::string TwoVendorFolder(const std::string& name, std::string* tool) {
    std::string tmpl = "/tmp/" + name + "-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) return "";
    *tool = "'" + BuildDir() + "/vdr1-tool' -C '" + tmpl + "' ";
    // The stream is a temporary that closes at the end of this statement, so the rows are on disk
    // before the import reads them. The file name given to the import is relative because the tool
    // gets the folder through -C.
    std::ofstream(tmpl + "/rows.csv") << "PRODUCT,CLASS,COMPANY,PHONE,CITY\n"
                                         "Gadgets,B,Bolt Inc,2125550100,Albany\n"
                                         "Widgets,A,Acme Corp,8005550012,Springfield\n";
    Shell(*tool + "import rows.csv");
    return tmpl;
}

// A line end at the close of the text adds no empty line, but empty lines in between are kept, so
// row numbers still match the pane.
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

// The environment variable wins at run time over the path compiled in.
std::string BuildDir() {
    const char* env = std::getenv("VDR_BUILD_DIR");
    return env != nullptr ? env : VDR_BUILD_DIR;
}

std::string BackgroundAt(const std::string& pane_with_colours, int row, int column) {
    const std::vector<std::string> rows = Lines(pane_with_colours);
    if (row < 1 || row > static_cast<int>(rows.size())) return "";
    const std::string& r = rows[static_cast<std::size_t>(row - 1)];
    std::string background;
    int col = 0;
    for (std::size_t i = 0; i < r.size();) {
        if (r[i] == '\x1b' && i + 1 < r.size() && r[i + 1] == '[') {
            const std::size_t end = r.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
            // An escape sequence with no final letter ends the scan, and the cell is reported as
            // having no background.
            if (end == std::string::npos) break;
            if (r[end] == 'm') {
                // Each parameter group: 0 resets, 40-47/100-107 and 48;... set it.
                std::istringstream params(r.substr(i + 2, end - i - 2));
                std::vector<std::string> p;
                for (std::string item; std::getline(params, item, ';');) p.push_back(item);
                for (std::size_t k = 0; k < p.size(); ++k) {
                    // An empty parameter counts as 0, so a bare ESC [ m resets the background as
                    // ESC [ 0 m does.
                    const int v = p[k].empty() ? 0 : std::atoi(p[k].c_str());
                    if (v == 0 || v == 49) {
                        background.clear();
                    } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
                        background = p[k];
                    } else if ((v == 38 || v == 48) && k + 1 < p.size()) {
                        // An extended colour takes 5 parameters in the form 48;2;r;g;b and 3 in
                        // the form 48;5;n. Foreground ones are stepped over as well: in 38;5;44
                        // the 44 would otherwise be taken for a background.
                        const std::size_t n = p[k + 1] == "2" ? 5 : 3;
                        if (v == 48) {
                            background.clear();
                            for (std::size_t j = k; j < k + n && j < p.size(); ++j) {
                                background += (j == k ? "" : ";") + p[j];
                            }
                        }
                        k += n - 1;
                    }
                }
            }
            i = end + 1;
            continue;
        }
        // One cell per UTF-8 character.
        ++col;
        // Escape sequences add no column, so the background held here is the one set before this
        // character.
        if (col == column) return background;
        i += 1;
        while (i < r.size() && (static_cast<unsigned char>(r[i]) & 0xC0) == 0x80) ++i;
    }
    return "";
}

bool TmuxSession::Available() {
    return !Shell("command -v tmux").empty();
}

// The process id in the socket name keeps test programs running side by side on separate servers.
// Sessions within one process need different names.
TmuxSession::TmuxSession(const std::string& name)
    : tmux_("tmux -L " + name + std::to_string(getpid()) + " -f /dev/null") {}

TmuxSession::~TmuxSession() {
    // The command names the private socket, so only this session's server is ended.
    if (started_) Shell(tmux_ + " kill-server");
}

void TmuxSession::Start(const std::string& command, int width, int height) {
    std::string quoted;
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes it'\''s.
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

// The arguments go into the shell line as they are, so the caller quotes blanks and characters the
// shell would act on.
void TmuxSession::Send(const std::string& args) const {
    Shell(tmux_ + " send-keys " + args);
}

// Single quotes keep the shell from reading # as a comment, so the format itself must not contain
// one.
std::string TmuxSession::Query(const std::string& format) const {
    std::string answer = Shell(tmux_ + " display-message -p '" + format + "'");
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' ')) answer.pop_back();
    return answer;
}

// With -o a second call on the same pane closes the running pipe and does not open another.
void TmuxSession::Pipe(const std::string& file) const {
    Shell(tmux_ + " pipe-pane -o 'cat >> \"" + file + "\"'");
}

void TmuxSession::Resize(int width, int height) const {
    Shell(tmux_ + " resize-window -x " + std::to_string(width) + " -y " + std::to_string(height));
}

bool TmuxSession::WaitFor(const std::function<bool(const std::vector<std::string>&)>& pred,
                          int timeout_ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred(Rows())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the deadline catches a change made during the final sleep, and means
    // `pred` runs at least once even with a time-out of 0.
    return pred(Rows());
}

// Rows are searched one by one, so text that wraps onto the next row is not found.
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
