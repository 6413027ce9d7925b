// The scripted-run fixture: scratch directory, data tool, scripted runner, and
// the screens read back from the runner's output.
#include "support/scripted_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vdr::testing {

namespace fs = std::filesystem;

namespace {

// A script is run by the separate runner program, and its standard output is kept as text from
// which the screens are read back. The cursor line that ends a screen is the landmark: Rows looks
// before it, Colours after it, and Screens counts them. Screens are numbered from 0 and columns
// from 1. Import works in the same scratch directory, so what it leaves there is present for a
// later Run.
std::vector<std::string> AllLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool IsCursorLine(const std::string& line) {
    return line.rfind("cursor ", 0) == 0;
}

}  // namespace

// Screens are written as 25 rows and a cursor line, with `snapc` 25 colour rows
// after it.
std::vector<std::string> RunResult::Rows(int n) const {
    const std::vector<std::string> lines = AllLines(out);
    int seen = 0;
    for (std::size_t i = 0; i + 25 < lines.size(); ++i) {
        // A screen starts at i only if a cursor line follows 25 lines later, so other output is
        // stepped over one line at a time.
        if (IsCursorLine(lines[i + 25])) {
            if (seen++ == n)
                return {lines.begin() + static_cast<long>(i),
                        lines.begin() + static_cast<long>(i + 25)};
            i += 25;
        }
    }
    return {};
}

std::vector<std::string> RunResult::Colours(int n) const {
    const std::vector<std::string> lines = AllLines(out);
    int seen = 0;
    for (std::size_t i = 25; i < lines.size(); ++i) {
        // The count moves on at each cursor line, with colours or without, so n means the same
        // screen as in Rows.
        if (IsCursorLine(lines[i]) && seen++ == n && i + 25 < lines.size()) {
            return {lines.begin() + static_cast<long>(i + 1),
                    lines.begin() + static_cast<long>(i + 26)};
        }
    }
    return {};
}

int RunResult::Screens() const {
    int n = 0;
    for (const std::string& line : AllLines(out)) n += IsCursorLine(line);
    return n;
}

std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < row.size();) {
        const auto b = static_cast<unsigned char>(row[i]);
        // The first byte of a UTF-8 character gives its length: 0xE2 >> 4 is 14, so three bytes
        // make one cell. This keeps columns right where bytes and cells differ.
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
        cells.push_back(row.substr(i, n));
        i += n;
    }
    return cells;
}

std::string TextAt(const std::string& row, int column, int length) {
    const std::vector<std::string> cells = Cells(row);
    std::string text;
    // A row that ends early gives a shorter text.
    for (int c = column; c < column + length && c <= static_cast<int>(cells.size()); ++c)
        text += cells[static_cast<std::size_t>(c - 1)];
    return text;
}

std::string ColourAt(const std::string& colours, int column) {
    // A colour takes two characters, so column 3 starts at offset 4.
    return colours.substr(static_cast<std::size_t>(column - 1) * 2, 2);
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

void ScriptedRun::SetUp() {
    // mkdtemp writes the name it made into tmpl, so dir_ is set from it afterwards.
    char tmpl[] = "/tmp/vdr1-program-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
}

void ScriptedRun::TearDown() {
    fs::remove_all(dir_);
}

RunResult ScriptedRun::Run(const std::string& script, const std::string& args,
                           const std::string& environment) {
    const fs::path path = dir_ / "test.script";
    // The unnamed stream closes at the end of this statement, so the script is fully written
    // before the runner starts.
    std::ofstream(path) << script << "\n";
    // The shell splits args into words, and environment has to be assignments such as NAME=value
    // because it stands before the command. A run that hangs is ended after 60 seconds.
    const std::string cmd = "cd '" + dir_.string() + "' && " + environment + " timeout 60 '" +
                            VDR_BUILD_DIR "/vdr1-script' '" + path.string() + "' " + args +
                            " 2>/dev/null";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The output is read to its end first; closing earlier could cut the runner off while it is
    // still writing.
    const int status = pclose(p);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

void ScriptedRun::Import(const std::string& csv) {
    std::ofstream(dir_ / "rows.csv") << csv;
    const std::string cmd = "cd '" + dir_.string() +
                            "' && '" VDR_BUILD_DIR "/vdr1-tool' import rows.csv >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

std::string ScriptedRun::Bytes(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uintmax_t ScriptedRun::Size(const char* name) {
    // A missing file throws here, while Bytes returns an empty string for it.
    return fs::file_size(dir_ / name);
}

}  // namespace vdr::testing
