// The soak: eight clerks on one set for a bounded time. Five are the vendor
// directory run by vdr1-script (browse, locate, add, change, delete through the
// form, and a look at another clerk's record in the form, which holds it), three
// the data tool (import of a few rows, change, delete, export, check). Each
// clerk is a thread of the harness that runs one program or tool at a time and
// keeps a ledger of what that run was told was stored; with kills, one clerk's
// program is killed with SIGKILL every so often and the clerk goes on with the
// next.
//
// What a run was told: a program's store shows on the screen the script asks
// for right after it (the form back after the notes page stored the record, the
// browse after a delete); a record another clerk holds stops the program with
// "RECORD IS ALREADY HELD", which the script's next keys continue past without
// storing anything (refused). The tool's status and its line say the same for
// it (exit 2 with 43: refused).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "tools/crash-test/ledger.h"
#include "tools/crash-test/shared.h"
#include "tools/crash-test/spawn.h"

namespace vdr::crash {

namespace fs = std::filesystem;

namespace {

constexpr int kPrograms = 5, kTools = 3;

// One screen as vdr1-script writes it: 25 rows of 80 cells.
using Screen = std::vector<std::string>;

std::vector<Screen> ScreensOf(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<Screen> screens;
    for (std::size_t i = 25; i < lines.size(); ++i)
        if (lines[i].rfind("cursor ", 0) == 0)
            screens.emplace_back(lines.begin() + static_cast<long>(i - 25),
                                 lines.begin() + static_cast<long>(i));
    return screens;
}

// The text of `length` cells from `column` (1-based) of `row` (1-based), its
// trailing blanks cut.
std::string TextAt(const Screen& s, int row, int column, int length) {
    const std::string& line = s[static_cast<std::size_t>(row - 1)];
    std::string text;
    int cell = 1;
    for (std::size_t i = 0; i < line.size() && cell < column + length;) {
        const auto b = static_cast<unsigned char>(line[i]);
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
        if (cell >= column) text += line.substr(i, n);
        i += n;
        ++cell;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool Shows(const Screen& s, const std::string& text) {
    for (const std::string& row : s)
        if (row.find(text) != std::string::npos) return true;
    return false;
}

bool IsForm(const Screen& s, const char* message) {
    return Shows(s, "EDIT THE DATABASE RECORDS") && Shows(s, message) && !Shows(s, "Error:");
}
bool IsBrowse(const Screen& s) {
    return Shows(s, "Show Database By Product") && !Shows(s, "EDIT THE DATABASE") &&
           !Shows(s, "Error:");
}
bool IsHeld(const Screen& s) {
    return Shows(s, "RECORD IS ALREADY HELD");
}

// The record the form shows: "" when its fields agree, *name its PRODUCT.
std::string FormDisagreement(const Screen& s, Made* made) {
    return Disagreement(TextAt(s, 5, 14, 23), TextAt(s, 5, 62, 5), TextAt(s, 7, 14, 27), "", made);
}

// The rows of a product browse: each agrees with itself and follows the one before.
std::string BrowseDisagreement(const Screen& s) {
    std::string last;
    for (int row = 6; row <= 15; ++row) {
        const std::string product = TextAt(s, row, 5, 23);
        if (product.empty()) continue;
        if (std::string why =
                Disagreement(product, TextAt(s, row, 30, 5), TextAt(s, row, 37, 27), "", nullptr);
            !why.empty())
            return "the browse shows a torn row: " + why;
        if (product < last) return "the browse shows " + product + " after " + last;
        last = product;
    }
    return "";
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The notes as the clerk types them (one line).
std::string Typed(const Made& m) {
    return NotesOf(m);
}

// What a program's or a tool's run came to.
struct Ran {
    int status = -1;  // as a shell gives it: 128 + the signal for one killed
    std::string out, err;
    bool Killed() const { return status == 128 + SIGKILL; }
};

struct Own {
    Made made;
    std::uint32_t record = 0;  // the tool's clerks change and delete by number
};

struct Soak;

// One clerk: a thread that runs one program or tool at a time.
struct Clerk {
    int id = 0;
    bool program = true;
    Soak* soak = nullptr;
    int fd = -1;  // its ledger
    std::mt19937 rng;
    std::vector<Own> mine;
    int seq = 0;
    std::mutex child_lock;
    pid_t child = 0;  // the run in progress, which the killer may kill
    int acknowledged = 0, refused = 0, cut = 0, runs = 0, looks_held = 0, finds_stopped = 0;
    std::string failure;

    void Work();
    Ran Run(const std::string& path, const std::vector<std::string>& args);
    bool Log(const std::string& line);
    // Settles what the last run had logged: K, N, or X for a run killed.
    void Settle(const Ran& r, bool stored);
    // One of its own records to change: its newest half the time.
    std::size_t Pick() { return rng() % 2 ? mine.size() - 1 : rng() % mine.size(); }
    Made Next() {
        return {std::string(program ? "P" : "T") + (id < 10 ? "0" : "") + std::to_string(id) + "-" +
                    std::to_string(100000 + seq++),
                TagOf(rng()), 0};
    }
    // The program's steps.
    std::string ProgramAdd();
    std::string ProgramChange(bool remove);
    std::string ProgramLook();
    std::string ProgramBrowse();
    std::string Script(const std::string& keys);
    // The tool's.
    std::string ToolImport();
    std::string ToolChange(bool remove);
    std::string ToolExport();
    std::string ToolCheck();
};

struct Soak {
    SharedSettings settings;
    fs::path dir;
    long long until = 0;
    std::mutex names_lock;
    std::vector<std::string> names;  // every name a clerk added, for the others to look at
    // A name to look at: one of the last few added mostly, as clerks
    // work on what is new, so that they meet each other's holds.
    std::string Any(std::mt19937& rng) {
        std::lock_guard<std::mutex> hold(names_lock);
        if (names.empty()) return "B";
        const std::size_t recent = std::min<std::size_t>(names.size(), 4);
        return rng() % 4 != 0 ? names[names.size() - 1 - rng() % recent]
                              : names[rng() % names.size()];
    }
    void Added(const std::string& name) {
        std::lock_guard<std::mutex> hold(names_lock);
        names.push_back(name);
    }
};

Ran Clerk::Run(const std::string& path, const std::vector<std::string>& args) {
    const fs::path out = soak->dir / ("clerk" + std::to_string(id) + ".out");
    const fs::path err = soak->dir / ("clerk" + std::to_string(id) + ".err");
    Ran r;
    pid_t pid = 0;
    {
        std::lock_guard<std::mutex> hold(child_lock);
        pid = Spawn(path, args, out.string(), err.string());
        child = pid;
    }
    if (pid <= 0) return r;
    // Waited for without reaping first, so the killer never signals a number
    // the system has given to another process since.
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    {
        std::lock_guard<std::mutex> hold(child_lock);
        child = 0;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    std::ifstream in(out), messages(err);
    r.out.assign(std::istreambuf_iterator<char>(in), {});
    r.err.assign(std::istreambuf_iterator<char>(messages), {});
    ++runs;
    return r;
}

bool Clerk::Log(const std::string& line) {
    return Note(fd, line);
}

void Clerk::Settle(const Ran& r, bool stored) {
    if (r.Killed()) {
        Log("X");
        ++cut;
    } else if (stored) {
        Log("K");
        ++acknowledged;
    } else {
        Log("N");
        ++refused;
    }
}

std::string Clerk::Script(const std::string& keys) {
    const fs::path path = soak->dir / ("clerk" + std::to_string(id) + ".script");
    std::ofstream(path) << keys << "\n";
    return path.string();
}

std::string Failed(const char* what, const Ran& r) {
    return std::string(what) + " ended with " + std::to_string(r.status) + ":\n" + r.err +
           r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
}

// An add through the form: the notes page stores the record (the form comes back
// as a change of it), then the form stores it once more.
std::string Clerk::ProgramAdd() {
    Made m = Next();
    m.pairs = static_cast<int>(rng() % 3);
    Log("A " + m.name + " " + m.tag + " " + std::to_string(m.pairs));
    const Ran r = Run(soak->settings.script,
                      {Script("\"A\" Enter Ins " + Quoted(m.name) + " Down " + Quoted(m.tag) +
                              " Down " + Quoted(m.tag + " " + m.name) + " Ctrl+N " +
                              Quoted(Typed(m)) + " Ctrl+Enter snap Ctrl+Enter snap")});
    if (r.Killed()) {
        Settle(r, false);
        return "";
    }
    const std::vector<Screen> screens = ScreensOf(r.out);
    if (r.status != 3 || screens.empty()) return Failed("an add", r);
    Made shown;
    if (!IsForm(screens[0], "Record will be Changed") ||
        !FormDisagreement(screens[0], &shown).empty() || shown.name != m.name || shown.tag != m.tag)
        return Failed("an add (the form after the notes page)", r);
    Settle(r, true);
    mine.push_back({m, 0});
    soak->Added(m.name);
    return "";
}

// A change (or a delete) of one of its own records through the form, found by
// typing its name in the browse.
std::string Clerk::ProgramChange(bool remove) {
    const std::size_t i = Pick();
    const Made old = mine[i].made;
    Made m{old.name, TagOf(rng()), static_cast<int>(rng() % 3)};
    std::string keys = "\"A\" Enter " + Quoted(old.name);
    if (remove) {
        Log("D " + old.name);
        keys += " Del snap Enter snap";
    } else {
        Log("C " + m.name + " " + m.tag + " " + std::to_string(m.pairs));
        keys += " Enter snap wait " + std::to_string(rng() % 30) + " Down Ctrl+Home " +
                Quoted(m.tag) + " Down Ctrl+Home " + Quoted(m.tag + " " + m.name) +
                " Ctrl+N Ctrl+Home " + Quoted(Typed(m)) + " Ctrl+Enter snap Ctrl+Enter snap";
    }
    const Ran r = Run(soak->settings.script, {Script(keys)});
    if (r.Killed()) {
        Settle(r, false);
        mine.erase(mine.begin() + static_cast<long>(i));
        return "";
    }
    const std::vector<Screen> screens = ScreensOf(r.out);
    if (r.status != 3 || screens.size() < 2) return Failed(remove ? "a delete" : "a change", r);
    if (IsHeld(screens[0])) {
        // Another clerk has it open: nothing may be stored, the browse goes on.
        if (!IsBrowse(screens[1])) return Failed("a change refused as held", r);
        Settle(r, false);
        return "";
    }
    Made shown;
    const char* message = remove ? "Press Enter to Delete" : "Record will be Changed";
    if (!IsForm(screens[0], message) || !FormDisagreement(screens[0], &shown).empty() ||
        shown != Made{old.name, old.tag, shown.pairs})
        return Failed("a change (the form it opened)", r);
    if (remove) {
        if (!IsBrowse(screens[1])) return Failed("a delete (the browse after it)", r);
        Settle(r, true);
        mine.erase(mine.begin() + static_cast<long>(i));
        return "";
    }
    if (!IsForm(screens[1], message) || !FormDisagreement(screens[1], &shown).empty() ||
        shown.tag != m.tag)
        return Failed("a change (the form after the notes page)", r);
    Settle(r, true);
    mine[i].made = m;
    return "";
}

// Another clerk's record opened in the form, and the program ended there: the
// record is held meanwhile, and the form shows it whole.
std::string Clerk::ProgramLook() {
    const Ran r =
        Run(soak->settings.script, {Script("\"A\" Enter " + Quoted(soak->Any(rng)) +
                                           " Enter snap wait " + std::to_string(rng() % 80))});
    if (r.Killed()) return "";
    const std::vector<Screen> screens = ScreensOf(r.out);
    if (r.status != 3 || screens.empty()) return Failed("a look", r);
    if (IsHeld(screens[0])) {
        ++looks_held;
        return "";
    }
    if (!IsForm(screens[0], "Record will be Changed")) return Failed("a look", r);
    if (std::string why = FormDisagreement(screens[0], nullptr); !why.empty())
        return "the form shows a torn record: " + why;
    return "";
}

// A browse from a random place, a page down and a row down.
std::string Clerk::ProgramBrowse() {
    const std::string from = soak->Any(rng).substr(0, 1 + rng() % 6);
    const Ran r = Run(soak->settings.script,
                      {Script("\"A\" Enter " + Quoted(from) + " snap PgDn snap Down snap")});
    if (r.Killed()) return "";
    const std::vector<Screen> screens = ScreensOf(r.out);
    if (r.status != 3 || screens.size() < 3) return Failed("a browse", r);
    for (const Screen& s : screens) {
        if (!IsBrowse(s)) return Failed("a browse", r);
        if (std::string why = BrowseDisagreement(s); !why.empty()) return why;
    }
    return "";
}

// The notes as the tool is given them: three pairs a line (the page's lines
// are 60 characters).
std::string ToolNotes(const Made& m) {
    std::string notes;
    for (int i = 0; i < m.pairs; ++i)
        notes += m.name + " " + m.tag + (i % 3 == 2 || i + 1 == m.pairs ? "\n" : " ");
    if (!notes.empty()) notes.pop_back();
    return notes;
}

// A CSV row of `m`, its notes quoted.
std::string CsvRow(const Made& m) {
    return m.name + "," + m.tag + "," + m.tag + " " + m.name + ",\"" + ToolNotes(m) + "\"\n";
}

// How many pairs the tool's notes get: none, a line, two lines, the whole page.
int ToolPairs(std::mt19937& rng) {
    static const int kPairs[] = {0, 1, 5, 60};
    return kPairs[rng() % std::size(kPairs)];
}

// The record number of `name`, as the tool finds it; 0 when it does not. A find
// that stops because the others' adds outran its walk is tried again
// (*stopped counts them).
std::uint32_t Find(Clerk& c, const std::string& name, Ran* r, int* stopped) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        *r = c.Run(c.soak->settings.tool, {"find", name, "--limit", "1"});
        if (r->status == 0)
            return static_cast<std::uint32_t>(std::strtoul(r->out.c_str(), nullptr, 10));
        if (r->err.find("the key yields more rows") == std::string::npos) return 0;
        ++*stopped;
    }
    return 0;
}

// A few rows imported; then each one's number looked up.
std::string Clerk::ToolImport() {
    const int rows = 1 + static_cast<int>(rng() % 3);
    std::vector<Made> made;
    std::string csv = "PRODUCT,CLASS,COMPANY,NOTES\n";
    for (int i = 0; i < rows; ++i) {
        Made m = Next();
        m.pairs = ToolPairs(rng);
        made.push_back(m);
        csv += CsvRow(m);
        Log("A " + m.name + " " + m.tag + " " + std::to_string(m.pairs));
    }
    const fs::path path = soak->dir / ("clerk" + std::to_string(id) + ".csv");
    std::ofstream(path) << csv;
    const Ran r = Run(soak->settings.tool, {"import", path.string()});
    if (r.Killed()) {
        Settle(r, false);
        return "";
    }
    if (r.status != 0 || r.out.find(std::to_string(rows) + " added") == std::string::npos)
        return Failed("an import", r);
    Settle(r, true);
    for (const Made& m : made) {
        soak->Added(m.name);
        Ran found;
        const std::uint32_t n = Find(*this, m.name, &found, &finds_stopped);
        // A look killed, or cut off by a writer's death not mended yet: the
        // record is left alone from here on.
        if (n == 0 && (found.Killed() || found.err.find("46") != std::string::npos)) continue;
        if (n == 0) return Failed(("an imported row not found: " + m.name).c_str(), found);
        mine.push_back({m, n});
    }
    return "";
}

std::string Clerk::ToolChange(bool remove) {
    const std::size_t i = Pick();
    const Own own = mine[i];
    const Made m{own.made.name, TagOf(rng()), ToolPairs(rng)};
    const std::string number = std::to_string(own.record);
    Ran r;
    if (remove) {
        Log("D " + m.name);
        r = Run(soak->settings.tool, {"delete", number});
    } else {
        Log("C " + m.name + " " + m.tag + " " + std::to_string(m.pairs));
        r = Run(soak->settings.tool, {"change", number, "CLASS=" + m.tag,
                                      "COMPANY=" + m.tag + " " + m.name, "NOTES=" + ToolNotes(m)});
    }
    if (r.Killed()) {
        Settle(r, false);
        mine.erase(mine.begin() + static_cast<long>(i));
        return "";
    }
    if (r.status == 2 && r.err.find("RECORD IS ALREADY HELD") != std::string::npos) {
        Settle(r, false);
        return "";
    }
    if (r.status != 0) return Failed(remove ? "a delete" : "a change", r);
    Settle(r, true);
    if (remove) {
        mine.erase(mine.begin() + static_cast<long>(i));
    } else {
        mine[i].made = m;
    }
    return "";
}

// The string value of `key` in a JSON Lines object of plain strings.
std::string JsonValue(const std::string& line, const std::string& key) {
    const std::string start = "\"" + key + "\":\"";
    std::size_t i = line.find(start);
    if (i == std::string::npos) return "";
    std::string value;
    for (i += start.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            value += line[i] == 'n' ? ' ' : line[i];
        } else {
            value += line[i];
        }
    }
    return value;
}

// An export: every record whole, no name twice.
std::string Clerk::ToolExport() {
    const Ran r = Run(soak->settings.tool, {"export", "--format", "jsonl"});
    if (r.Killed()) return "";
    // A writer's death not mended yet: a copy that only looks says so.
    if (r.status == 2 && r.err.find("46") != std::string::npos) return "";
    if (r.status != 0) return Failed("an export", r);
    std::istringstream lines(r.out);
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        const std::string product = JsonValue(line, "PRODUCT");
        if (std::string why =
                Disagreement(product, JsonValue(line, "CLASS"), JsonValue(line, "COMPANY"),
                             JsonValue(line, "NOTES"), nullptr);
            !why.empty())
            return "the export holds a torn record: " + why;
        seen.push_back(product);
    }
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end())
        return "the export holds a record twice";
    return "";
}

// Check beside the others: it holds off their writes while it reads, so it
// finds one state of the set, and that state is whole.
std::string Clerk::ToolCheck() {
    const Ran r = Run(soak->settings.tool, {"check"});
    if (r.Killed() || r.status == 0) return "";
    if (soak->settings.kills && r.err.find("46") != std::string::npos) return "";
    return Failed("check beside the others", r);
}

void Clerk::Work() {
    while (NowMs() < soak->until && failure.empty()) {
        // In twentieths: adds 6, changes 5, deletes 2, then looks at another's
        // record 3 and browses 4 (the program), or exports 5 and checks 2 (the tool).
        const unsigned r = rng() % 20;
        const int step = r < 6 || mine.empty()       ? 0
                         : r < 11                    ? 1
                         : r < 13                    ? 2
                         : r < (program ? 16u : 18u) ? 3
                                                     : 4;
        std::string why;
        if (program) {
            why = step == 0   ? ProgramAdd()
                  : step < 3  ? ProgramChange(step == 2)
                  : step == 3 ? ProgramLook()
                              : ProgramBrowse();
        } else {
            why = step == 0   ? ToolImport()
                  : step < 3  ? ToolChange(step == 2)
                  : step == 3 ? ToolExport()
                              : ToolCheck();
        }
        if (!why.empty()) {
            // What the failed run was doing is not known.
            Log("X");
            failure = why;
        }
    }
}

}  // namespace

std::string SoakRun(const SharedSettings& s, const fs::path& dir, std::string* summary) {
    fs::create_directories(dir);
    fs::current_path(dir);
    Soak soak;
    soak.settings = s;
    soak.dir = dir;
    std::vector<Ledger> ledgers{{dir / "base.ledger", false}};
    {
        // A few records every browse finds, imported by the tool.
        const int fd = ::open("base.ledger", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::string csv = "PRODUCT,CLASS,COMPANY,NOTES\n";
        std::mt19937 rng(s.seed);
        for (int i = 0; i < 12; ++i) {
            const Made m{"B00-" + std::to_string(100000 + i), TagOf(rng()),
                         static_cast<int>(i % 3)};
            csv += CsvRow(m);
            Note(fd, "A " + m.name + " " + m.tag + " " + std::to_string(m.pairs));
        }
        Note(fd, "K");
        ::close(fd);
        std::ofstream("base.csv") << csv;
        const std::string cmd = "'" + s.tool + "' import base.csv >base.out 2>&1";
        if (std::system(cmd.c_str()) != 0) return "the first records could not be imported";
    }
    std::vector<std::unique_ptr<Clerk>> clerks;
    for (int i = 0; i < kPrograms + kTools; ++i) {
        auto c = std::make_unique<Clerk>();
        c->id = i + 1;
        c->program = i < kPrograms;
        c->soak = &soak;
        c->rng.seed(s.seed * 7919u + static_cast<unsigned>(i));
        const fs::path ledger = dir / ("clerk" + std::to_string(c->id) + ".ledger");
        c->fd = ::open(ledger.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ledgers.push_back({ledger, false});
        clerks.push_back(std::move(c));
    }
    soak.until = NowMs() + static_cast<long long>(s.seconds * 1000);
    std::vector<std::thread> threads;
    for (auto& c : clerks) threads.emplace_back([&c] { c->Work(); });
    std::mt19937 rng(s.seed * 31u + 11u);
    int kills = 0;
    while (s.kills && NowMs() + 300 < soak.until) {
        ::usleep(static_cast<useconds_t>(200000 + rng() % 600000));
        Clerk& victim = *clerks[rng() % clerks.size()];
        std::lock_guard<std::mutex> hold(victim.child_lock);
        if (victim.child > 0 && ::kill(victim.child, SIGKILL) == 0) ++kills;
    }
    for (std::thread& t : threads) t.join();
    std::string problems;
    int acknowledged = 0, refused = 0, cut = 0, runs = 0, looks_held = 0, finds_stopped = 0;
    for (auto& c : clerks) {
        ::close(c->fd);
        if (!c->failure.empty())
            problems += "\nclerk " + std::to_string(c->id) +
                        (c->program ? " (the program)" : " (the tool)") + ": " + c->failure;
        acknowledged += c->acknowledged;
        refused += c->refused;
        cut += c->cut;
        runs += c->runs;
        looks_held += c->looks_held;
        finds_stopped += c->finds_stopped;
    }
    std::size_t records = 0;
    if (std::string why = CheckSet(ledgers, s.tool, &records); !why.empty()) problems += "\n" + why;
    *summary = std::to_string(kPrograms) + " programs and " + std::to_string(kTools) +
               " tools for " + std::to_string(static_cast<int>(s.seconds)) + " s, " +
               std::to_string(runs) + " runs, " + std::to_string(kills) +
               " killed: " + std::to_string(acknowledged) + " changes acknowledged, " +
               std::to_string(refused) + " refused as held, " + std::to_string(cut) + " cut off, " +
               std::to_string(looks_held) + " looks at a held record, " + std::to_string(records) +
               " records at the end" +
               (finds_stopped > 0 ? " (" + std::to_string(finds_stopped) +
                                        " finds stopped by the others' adds and run again)"
                                  : "");
    return problems;
}

}  // namespace vdr::crash
