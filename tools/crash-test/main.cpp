// crash-test: kills a writer of the vendor file set at random and checks what the
// next start finds.
//
//   crash-test [--trials N] [--ops N] [--seed S] [--sync mixed|on|off]
//              [--restores N] [--backups N] [--shared SECONDS] [--keep]
//
// Each trial starts from a file set of a few records and starts a writer that runs
// a mixed stream of ADD, PUT (key fields and notes, growing, shrinking and
// blanking them) and DELETE through the engine, acknowledging every change it
// finished on a pipe. The writer is this program run again (`crash-test --writer
// FILE`, FILE holding its stream and the set's model), a process of its own from
// its first instruction: a copy made by fork alone would inherit the locks other
// threads of the harness (the disk sync's) held at that moment, and could wait on
// one for ever. The writer is killed with SIGKILL at a random write of the
// DOS layer, or at a random moment. Then the set is opened as the program opens
// it (46 answered by the rebuild) and checked: it opens; every acknowledged change
// is there with its notes; the change in flight at the kill is there whole or not
// at all, or (a PUT) reads without error; and `vdr1-tool check` finds nothing.
// Writers run with the disk sync of durable changes on in every other trial
// (--sync mixed, the default), or in all or none: a durable writer has its sync
// threads, and the set's reopen follows its death at once.
// CRASH_TRIALS gives the number of trials when --trials does not (default 1000).
//
// Then the data tool's restore and backup are killed the same way (--restores and
// --backups trials, a tenth of --trials unless given). A restore of a backup of
// one set over another, killed at a random write or moment, leaves after the next
// open the one set or the other, whole, and check clean. A backup killed at a
// random moment over an older archive leaves the older archive or the new one,
// each restoring to its set, and the set it read as it was.
//
// Then the shared run (--shared SECONDS, a fiftieth of --trials unless given):
// three writers and two readers on one set at once, one writer at a time killed
// with SIGKILL at a random moment (every other one also at a random write of its
// own, unless --kill-at moments) and another started in its place. Each writer
// keeps a ledger of what it was told was stored; each reader checks every
// statement's records for a torn state, the keys' order and the counts; at the
// end every acknowledged change is there exactly once and check is clean
// (ledger.h, shared.cpp). The writers' disk sync follows --sync.
//
// Last, with --soak SECONDS, the clerks' soak (soak.cpp): copies of the vendor
// directory run by vdr1-script and data tools on one set, without and then with
// kills, checked the same way.
// Exit status 0 when every trial passed, 1 otherwise (each failure is described).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "core/runtime_error.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "datafile/rebuild.h"
#include "platform/dos.h"
#include "platform/fault_injection.h"
#include "tools/common/command_line.h"
#include "tools/crash-test/shared.h"
#include "tools/crash-test/vendor_set.h"

namespace vdr::crash {
namespace {

namespace fs = std::filesystem;
using namespace vdr::datafile;

enum class Kind { kAdd, kPut, kDelete };

struct Op {
    Kind kind = Kind::kAdd;
    std::uint32_t target = 0;  // PUT and DELETE
    Content content;           // ADD and PUT
};

using Model = std::map<std::uint32_t, Content>;

const char* const kCompanies[] = {"Acme", "Bolt Co", "Zenith", "Omni"};
const char* const kCities[] = {"Boston", "Austin", "Omaha", "Paris", "Lyon"};

std::string Notes(std::mt19937& rng, int index) {
    static const std::size_t kLengths[] = {0, 40, 250, 253, 600, 1000, 1200};
    const std::size_t n = kLengths[rng() % std::size(kLengths)];
    std::string s(n, ' ');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (index + i) % 26);
    return s;
}

// The next change of the stream: the same on both sides, given the same
// generator and model.
Op NextOp(std::mt19937& rng, const Model& live, int index) {
    Op op;
    const unsigned r = rng() % 10;
    if (live.empty() || r < 4) {
        op.kind = Kind::kAdd;
    } else {
        auto it = live.begin();
        std::advance(it, static_cast<long>(rng() % live.size()));
        op.target = it->first;
        op.kind = r < 8 ? Kind::kPut : Kind::kDelete;
        op.content = it->second;
    }
    if (op.kind == Kind::kDelete) return op;
    const unsigned what = op.kind == Kind::kAdd ? 7 : 1 + rng() % 7;
    if (what & 1)
        op.content.product = "P" + std::to_string(index) + "-" + std::to_string(rng() % 1000);
    if (what & 2) op.content.company = kCompanies[rng() % std::size(kCompanies)];
    if (what & 4) op.content.city = kCities[rng() % std::size(kCities)];
    if (op.kind == Kind::kAdd || rng() % 2) op.content.notes = Notes(rng, index);
    return op;
}

// Applies `op`; the record number it changed or made.
std::uint32_t Apply(Vendor& v, const Op& op) {
    if (op.kind != Kind::kAdd) {
        GetRecord(v.file, op.target);
        if (ErrorCode() != 0) return 0;
    }
    if (op.kind == Kind::kDelete) {
        DeleteRecord(v.file);
        return ErrorCode() == 0 ? op.target : 0;
    }
    v.Fill(op.content);
    if (op.kind == Kind::kAdd)
        AddRecord(v.file);
    else
        PutRecord(v.file);
    return ErrorCode() == 0 ? v.file.current_record : 0;
}

void ApplyToModel(Model& m, const Op& op, std::uint32_t number) {
    if (op.kind == Kind::kDelete)
        m.erase(number);
    else
        m[number] = op.content;
}

enum class Sync { kMixed, kOn, kOff };

struct Settings {
    int trials = 1000;
    int ops = 40;
    unsigned seed = 1;
    Sync sync = Sync::kMixed;
    bool keep = false;
    int restores = -1;  // a tenth of the trials unless given
    int backups = -1;
    int shared = -1;  // seconds; a fiftieth of the trials unless given
    int soak = 0;     // seconds of each of the soak's two runs
    bool kill_at_writes = true;
    std::string tool;
    std::string self;  // this program, run again as each writer

    // Whether the writer of trial `t` syncs its changes to the disk; the odd
    // trials of a mixed run, so the kill points of a seed stay what they were.
    bool Durable(int t) const { return sync == Sync::kOn || (sync == Sync::kMixed && t % 2 == 1); }
};

// The file descriptor on which a writer acknowledges its changes.
constexpr int kAckFd = 3;

// What a writer is given: its stream, the set's model, and when it is killed.
struct WriterInput {
    std::mt19937 rng;
    Model model;
    int ops = 0;
    int kill_at_write = 0;
    bool durable = false;
};

void WriteInput(const fs::path& path, const WriterInput& in) {
    std::ofstream out(path);
    out << in.ops << " " << in.kill_at_write << " " << in.durable << "\n" << in.rng << "\n";
    out << in.model.size() << "\n";
    for (const auto& [n, c] : in.model)
        out << n << " " << std::quoted(c.product) << " " << std::quoted(c.company) << " "
            << std::quoted(c.city) << " " << std::quoted(c.notes) << "\n";
}

bool ReadInput(const fs::path& path, WriterInput* in) {
    std::ifstream f(path);
    std::size_t count = 0;
    f >> in->ops >> in->kill_at_write >> in->durable >> in->rng >> count;
    for (std::size_t i = 0; i < count && f; ++i) {
        std::uint32_t n = 0;
        Content c;
        f >> n >> std::quoted(c.product) >> std::quoted(c.company) >> std::quoted(c.city) >>
            std::quoted(c.notes);
        in->model[n] = c;
    }
    return static_cast<bool>(f);
}

// The writer: runs the stream, acknowledging each change; killed somewhere.
[[noreturn]] void Writer(std::mt19937 rng, Model model, int ops, int kill_at_write, bool durable,
                         int ack_fd) {
    SetDurableWrites(durable);
    Vendor v;
    if (OpenAsTheProgram(v) != 0) _exit(20);
    dos::faults::FaultInjection faults;
    if (kill_at_write > 0)
        faults.OnNth(dos::faults::Op::kWrite, "", kill_at_write,
                     [] { ::kill(::getpid(), SIGKILL); });
    for (int i = 0; i < ops; ++i) {
        const Op op = NextOp(rng, model, i);
        const std::uint32_t n = Apply(v, op);
        if (n == 0) _exit(21);
        ApplyToModel(model, op, n);
        if (::write(ack_fd, &n, sizeof n) != sizeof n) _exit(22);
    }
    CloseAllFiles();
    _exit(0);
}

}  // namespace

int RunWriter(const char* input_path) {
    WriterInput in;
    if (!ReadInput(input_path, &in)) return 23;
    Writer(in.rng, in.model, in.ops, in.kill_at_write, in.durable, kAckFd);
}

namespace {

std::string Describe(const Content& c) {
    return "\"" + c.product + "\" " + c.company + " " + c.city + " notes " +
           std::to_string(c.notes.size());
}

// One trial in `dir`; "" when it passed, else what was wrong.
std::string Trial(const Settings& s, int trial, const fs::path& dir) {
    std::mt19937 setup(s.seed * 7919u + static_cast<unsigned>(trial));
    fs::create_directories(dir);
    fs::current_path(dir);
    Model model;
    std::mt19937 stream(setup());
    {
        // The set the writer finds: a few records, written whole.
        Vendor v;
        if (OpenAsTheProgram(v) != 0) return "the first set could not be made";
        for (int i = 0; i < 5; ++i) {
            const Op op = NextOp(stream, model, -1 - i);
            ApplyToModel(model, op, Apply(v, op));
        }
        CloseAllFiles();
    }
    const bool at_write = setup() % 4 != 0;
    const int kill_at = at_write ? 1 + static_cast<int>(setup() % (s.ops * 30)) : 0;
    const int moment_us = at_write ? 0 : static_cast<int>(setup() % 30000);

    int acks[2];
    if (::pipe(acks) != 0) return "no pipe";
    WriteInput(dir / "writer.in", {stream, model, s.ops, kill_at, s.Durable(trial)});
    std::cout.flush();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, acks[0]);
    posix_spawn_file_actions_adddup2(&actions, acks[1], kAckFd);
    const std::string input = (dir / "writer.in").string();
    const char* argv[] = {s.self.c_str(), "--writer", input.c_str(), nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, s.self.c_str(), &actions, nullptr,
                                      const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(acks[1]);
    if (spawned != 0) {
        ::close(acks[0]);
        return "the writer could not be started";
    }
    if (!at_write) {
        ::usleep(static_cast<useconds_t>(moment_us));
        ::kill(child, SIGKILL);
    }
    std::vector<std::uint32_t> done;
    std::uint32_t n = 0;
    while (::read(acks[0], &n, sizeof n) == sizeof n) done.push_back(n);
    ::close(acks[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool killed = WIFSIGNALED(status);
    if (!killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        return "the writer failed with " + std::to_string(WEXITSTATUS(status)) + " after " +
               std::to_string(done.size()) + " changes";

    // The model of what was acknowledged, and the change in flight.
    for (std::size_t i = 0; i < done.size(); ++i)
        ApplyToModel(model, NextOp(stream, model, static_cast<int>(i)), done[i]);
    std::optional<Op> in_flight;
    if (killed && done.size() < static_cast<std::size_t>(s.ops))
        in_flight = NextOp(stream, model, static_cast<int>(done.size()));

    Vendor v;
    try {
        const int err = OpenAsTheProgram(v);
        if (err != 0) return "the set does not open: " + std::to_string(err) + " " + ErrorText();
        std::uint32_t extra = 0;
        for (std::uint32_t r = 1; r <= v.file.record_count; ++r) {
            GetRecord(v.file, r);
            const bool live = ErrorCode() == 0;
            const auto it = model.find(r);
            const bool flying =
                in_flight && in_flight->kind != Kind::kAdd && in_flight->target == r;
            if (flying) {
                // Old or new, or (a PUT rewriting its notes in place) readable.
                if (in_flight->kind == Kind::kDelete && live && v.Read() != it->second)
                    return "record " + std::to_string(r) + " half deleted: " + Describe(v.Read());
                continue;
            }
            if (it == model.end()) {
                if (!live) continue;
                if (in_flight && in_flight->kind == Kind::kAdd && extra == 0 &&
                    v.Read() == in_flight->content) {
                    ++extra;
                    continue;
                }
                return "record " + std::to_string(r) +
                       " was never acknowledged: " + Describe(v.Read());
            }
            if (!live) return "acknowledged record " + std::to_string(r) + " is gone";
            if (v.Read() != it->second)
                return "record " + std::to_string(r) + " is " + Describe(v.Read()) + ", not " +
                       Describe(it->second);
        }
        const std::uint32_t live = RecordCount(v.file);
        const std::size_t low = model.size() - (in_flight && in_flight->kind == Kind::kDelete);
        const std::size_t high = model.size() + (in_flight && in_flight->kind == Kind::kAdd);
        if (live < low || live > high)
            return "RECORDS says " + std::to_string(live) + ", acknowledged " +
                   std::to_string(model.size());
        CloseAllFiles();
    } catch (const RuntimeError& e) {
        CloseAllFiles();
        return "raised " + std::to_string(e.Number()) + " " +
               std::string(ErrorMessage(e.Number())) + ": " + e.Extra();
    }
    const std::string cmd = "'" + s.tool + "' check >check.out 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        std::string out;
        if (FILE* f = std::fopen("check.out", "r")) {
            char buf[512];
            std::size_t got = std::fread(buf, 1, sizeof buf, f);
            out.assign(buf, got);
            std::fclose(f);
        }
        return "vdr1-tool check is not clean:\n" + out;
    }
    return "";
}

// The tool run as a program of its own, its output in `out`; the status as a
// shell gives it (128 + the signal for one that was killed). `kill_at` > 0 has it
// killed at its kill_at-th write; `moment_us` > 0 kills it after that long.
int RunTool(const Settings& s, const std::vector<std::string>& args, int kill_at, int moment_us,
            const std::string& out = "/dev/null") {
    std::vector<const char*> argv = {s.tool.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).rfind("VDR1_TOOL_KILL_AT_WRITE=", 0) != 0) env_text.push_back(*e);
    if (kill_at > 0) env_text.push_back("VDR1_TOOL_KILL_AT_WRITE=" + std::to_string(kill_at));
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, s.tool.c_str(), &actions, nullptr,
                                      const_cast<char* const*>(argv.data()), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    if (moment_us > 0) {
        ::usleep(static_cast<useconds_t>(moment_us));
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// What the set in the current directory holds, opened as the program opens it;
// nullopt after `why` is set.
std::optional<Model> ReadSet(std::string* why) {
    Vendor v;
    try {
        const int err = OpenAsTheProgram(v);
        if (err != 0) {
            *why = "the set does not open: " + std::to_string(err) + " " + ErrorText();
            CloseAllFiles();
            return std::nullopt;
        }
        Model m;
        for (std::uint32_t r = 1; r <= v.file.record_count; ++r) {
            GetRecord(v.file, r);
            if (ErrorCode() == 0) m[r] = v.Read();
        }
        CloseAllFiles();
        return m;
    } catch (const RuntimeError& e) {
        CloseAllFiles();
        *why = "raised " + std::to_string(e.Number()) + " " +
               std::string(ErrorMessage(e.Number())) + ": " + e.Extra();
        return std::nullopt;
    }
}

// A set of `count` records from `rng` in the current directory; its model.
Model MakeSet(std::mt19937& rng, int count) {
    Model model;
    Vendor v;
    if (OpenAsTheProgram(v) != 0) return model;
    for (int i = 0; i < count; ++i) {
        const Op op = NextOp(rng, model, -1 - i);
        ApplyToModel(model, op, Apply(v, op));
    }
    CloseAllFiles();
    return model;
}

std::string CheckClean(const Settings& s) {
    if (RunTool(s, {"check"}, 0, 0, "check.out") == 0) return "";
    std::ifstream in("check.out");
    return "vdr1-tool check is not clean:\n" +
           std::string(std::istreambuf_iterator<char>(in), {}).substr(0, 512);
}

// A restore of set A's backup over set B, killed at a random write or moment:
// the next open finds A or B, whole, and check is clean.
std::string RestoreTrial(const Settings& s, int trial, const fs::path& dir) {
    std::mt19937 setup(s.seed * 6007u + static_cast<unsigned>(trial));
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    fs::current_path(dir / "a");
    std::mt19937 stream_a(setup());
    const Model a = MakeSet(stream_a, 6 + static_cast<int>(setup() % 20));
    if (RunTool(s, {"backup", "../a.tar.gz"}, 0, 0) != 0) return "set A could not be backed up";
    fs::current_path(dir / "b");
    std::mt19937 stream_b(setup());
    const Model b = MakeSet(stream_b, 6 + static_cast<int>(setup() % 20));
    const bool at_write = setup() % 4 != 0;
    const int kill_at = at_write ? 1 + static_cast<int>(setup() % 40) : 0;
    const int moment_us = at_write ? 0 : 1 + static_cast<int>(setup() % 20000);
    const int status = RunTool(s, {"restore", "--force", "../a.tar.gz"}, kill_at, moment_us);
    if (status != 0 && status != 128 + SIGKILL)
        return "the restore failed with " + std::to_string(status);
    std::string why;
    const std::optional<Model> found = ReadSet(&why);
    if (!found) return why + " after a restore " + (status == 0 ? "that ended" : "killed");
    if (*found != a && *found != b)
        return "the restore left neither set: " + std::to_string(found->size()) + " records";
    return CheckClean(s);
}

// A backup over an older archive, killed at a random moment: the archive is the
// older one or the new one, whole, and the set is as it was.
std::string BackupTrial(const Settings& s, int trial, const fs::path& dir) {
    std::mt19937 setup(s.seed * 4001u + static_cast<unsigned>(trial));
    fs::create_directories(dir / "set");
    fs::current_path(dir / "set");
    std::mt19937 stream(setup());
    Model model;
    {
        Vendor v;
        if (OpenAsTheProgram(v) != 0) return "the set could not be made";
        for (int i = 0; i < 8; ++i) {
            const Op op = NextOp(stream, model, -1 - i);
            ApplyToModel(model, op, Apply(v, op));
        }
        CloseAllFiles();
    }
    const Model old = model;
    if (RunTool(s, {"backup", "../set.tar.gz"}, 0, 0) != 0) return "the first backup failed";
    {
        Vendor v;
        if (OpenAsTheProgram(v) != 0) return "the set does not open again";
        for (int i = 0; i < 30; ++i) {
            const Op op = NextOp(stream, model, i);
            ApplyToModel(model, op, Apply(v, op));
        }
        CloseAllFiles();
    }
    const int moment_us = 1 + static_cast<int>(setup() % 15000);
    const int status = RunTool(s, {"backup", "../set.tar.gz"}, 0, moment_us);
    if (status != 0 && status != 128 + SIGKILL)
        return "the backup failed with " + std::to_string(status);
    std::string why;
    const std::optional<Model> now = ReadSet(&why);
    if (!now) return why;
    if (*now != model) return "the backup changed the set";
    fs::create_directories(dir / "back");
    fs::current_path(dir / "back");
    if (RunTool(s, {"restore", "../set.tar.gz"}, 0, 0) != 0)
        return "the archive a backup left does not restore";
    const std::optional<Model> restored = ReadSet(&why);
    if (!restored) return why + " in the restored archive";
    if (*restored != old && *restored != model) return "the archive holds neither state";
    return CheckClean(s);
}

constexpr cli::Option kOptions[] = {
    {"trials", 0, "N", "how many writers to kill (default 1000, or CRASH_TRIALS)"},
    {"ops", 0, "N", "the changes each writer runs (default 40)"},
    {"seed", 0, "S", "the random seed"},
    {"sync", 0, "mixed|on|off", "the disk sync in every other trial, all or none"},
    {"restores", 0, "N", "how many restores to kill (default a tenth of the trials)"},
    {"backups", 0, "N", "how many backups to kill (default a tenth of the trials)"},
    {"shared", 0, "SECONDS",
     "writers and readers on one set at once, one writer killed at a time (default a "
     "fiftieth of the trials)"},
    {"kill-at", 0, "moments|writes",
     "the shared run's writers killed at random moments only, or also at random writes of "
     "their own (default writes)"},
    {"soak", 0, "SECONDS",
     "programs run by vdr1-script and data tools on one set, without and with kills (default 0)"},
    {"keep", 0, "", "keep the trials' folders"},
};

cli::ProgramText ProgramText() {
    cli::ProgramText t;
    t.name = "crash-test";
    t.purpose = "kill writers of the file set and check what they leave";
    t.synopsis = {"[--trials N] [--ops N] [--seed S] [--sync mixed|on|off] [--restores N]",
                  "[--backups N] [--shared SECONDS] [--kill-at moments|writes]",
                  "[--soak SECONDS] [--keep]"};
    t.options = kOptions;
    t.sections.push_back({"Exit status",
                          "",
                          {{"0", "every trial passed"},
                           {"1", "a trial failed"},
                           {"2", "a wrong command line, or vdr1-tool missing"}}});
    return t;
}

// A count of 1 or more (0 for --trials too), false for anything else.
bool ParseCount(const std::string& text, int* n) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0 || v > 100000000) return false;
    *n = static_cast<int>(v);
    return true;
}

int Run(int argc, char** argv) {
    Settings s;
    if (const char* t = std::getenv("CRASH_TRIALS")) s.trials = std::atoi(t);
    cli::Parsed o;
    if (auto done = cli::ParseProgram(
            ProgramText(), std::vector<std::string>(argv + 1, argv + argc), cli::Stop::kNever, &o))
        return *done;
    if (!o.positional.empty())
        return cli::WrongCommandLine("crash-test", "unexpected argument " + o.positional[0]);
    for (const char* count : {"trials", "ops", "restores", "backups", "shared", "soak"}) {
        const std::string_view name = count;
        int* into = name == "trials"     ? &s.trials
                    : name == "ops"      ? &s.ops
                    : name == "restores" ? &s.restores
                    : name == "shared"   ? &s.shared
                    : name == "soak"     ? &s.soak
                                         : &s.backups;
        if (o.Has(count) && !ParseCount(o.Get(count), into))
            return cli::WrongCommandLine(
                "crash-test", std::string("--") + count + " needs a count, not " + o.Get(count));
    }
    if (o.Has("seed"))
        s.seed = static_cast<unsigned>(std::strtoul(o.Get("seed").c_str(), nullptr, 10));
    if (o.Has("sync")) {
        const std::string mode = o.Get("sync");
        if (mode == "mixed") {
            s.sync = Sync::kMixed;
        } else if (mode == "on") {
            s.sync = Sync::kOn;
        } else if (mode == "off") {
            s.sync = Sync::kOff;
        } else {
            return cli::WrongCommandLine("crash-test", "--sync is mixed, on or off, not " + mode);
        }
    }
    s.keep = o.Has("keep");
    if (o.Has("kill-at")) {
        const std::string at = o.Get("kill-at");
        if (at != "moments" && at != "writes")
            return cli::WrongCommandLine("crash-test", "--kill-at is moments or writes, not " + at);
        s.kill_at_writes = at == "writes";
    }
    if (s.restores < 0) s.restores = s.trials / 10;
    if (s.backups < 0) s.backups = s.trials / 10;
    if (s.shared < 0) s.shared = s.trials / 50;
    s.self = fs::read_symlink("/proc/self/exe").string();
    s.tool = (fs::path(s.self).parent_path() / "vdr1-tool").string();
    if (!fs::exists(s.tool)) {
        std::cerr << "crash-test: " << s.tool << " is missing (build vdr1-tool)\n";
        return 2;
    }
    char tmpl[] = "/tmp/vdr1-crash-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return 2;
    const fs::path root = tmpl;
    int failed = 0;
    for (int t = 0; t < s.trials; ++t) {
        const fs::path dir = root / std::to_string(t);
        const std::string why = Trial(s, t, dir);
        fs::current_path(root);
        dos::CloseAllFiles();
        if (!why.empty()) {
            ++failed;
            std::cout << "trial " << t << " (seed " << s.seed
                      << (s.Durable(t) ? ", disk sync on" : "") << "): " << why << "\n";
        } else if (!s.keep) {
            fs::remove_all(dir);
        }
    }
    const char* const sync = s.sync == Sync::kOn    ? "all"
                             : s.sync == Sync::kOff ? "none"
                                                    : "every other one";
    std::cout << s.trials - failed << " of " << s.trials << " trials passed (" << s.ops
              << " changes each, seed " << s.seed << ", the disk sync on in " << sync << ")\n";
    int all_failed = failed;
    using TrialOf = std::string (*)(const Settings&, int, const fs::path&);
    const struct {
        const char* name;
        int count;
        TrialOf run;
    } tools[] = {{"restore", s.restores, RestoreTrial}, {"backup", s.backups, BackupTrial}};
    for (const auto& kind : tools) {
        int kind_failed = 0;
        for (int t = 0; t < kind.count; ++t) {
            const fs::path dir = root / (std::string(kind.name) + "-" + std::to_string(t));
            const std::string why = kind.run(s, t, dir);
            fs::current_path(root);
            dos::CloseAllFiles();
            if (!why.empty()) {
                ++kind_failed;
                std::cout << kind.name << " trial " << t << " (seed " << s.seed << "): " << why
                          << "\n";
            } else if (!s.keep) {
                fs::remove_all(dir);
            }
        }
        if (kind.count > 0)
            std::cout << kind.count - kind_failed << " of " << kind.count << " " << kind.name
                      << " trials passed (seed " << s.seed << ")\n";
        all_failed += kind_failed;
    }
    if (s.shared > 0) {
        SharedSettings shared;
        shared.self = s.self;
        shared.tool = s.tool;
        shared.seconds = s.shared;
        shared.seed = s.seed;
        shared.kill_at_writes = s.kill_at_writes;
        shared.sync = s.sync == Sync::kOn    ? SharedSettings::kSyncOn
                      : s.sync == Sync::kOff ? SharedSettings::kSyncOff
                                             : SharedSettings::kSyncMixed;
        std::string summary;
        const std::string why = SharedRun(shared, root / "shared", &summary);
        fs::current_path(root);
        dos::CloseAllFiles();
        std::cout << "shared run (seed " << s.seed << "): " << summary << ": "
                  << (why.empty() ? "passed" : "FAILED: " + why) << "\n";
        if (!why.empty()) ++all_failed;
    }
    for (const bool kills : {false, true}) {
        if (s.soak == 0) break;
        SharedSettings soak;
        soak.tool = s.tool;
        soak.script = (fs::path(s.self).parent_path() / "vdr1-script").string();
        soak.seconds = s.soak;
        soak.seed = s.seed;
        soak.kills = kills;
        std::string summary;
        const std::string why = SoakRun(soak, root / (kills ? "soak-kills" : "soak"), &summary);
        fs::current_path(root);
        std::cout << "soak" << (kills ? " with kills" : "") << " (seed " << s.seed
                  << "): " << summary << ": " << (why.empty() ? "passed" : "FAILED:" + why) << "\n";
        if (!why.empty()) ++all_failed;
    }
    if (!s.keep && all_failed == 0) fs::remove_all(root);
    return all_failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace vdr::crash

int main(int argc, char** argv) {
    // A writer started by the harness: its stream from the file it is given.
    if (argc == 3 && std::string_view(argv[1]) == "--writer") return vdr::crash::RunWriter(argv[2]);
    // A writer or a reader of the shared run.
    if (argc == 8 && std::string_view(argv[1]) == "--shared-writer")
        return vdr::crash::SharedWriter(std::atoi(argv[2]), argv[3],
                                        static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)),
                                        std::atoll(argv[5]), std::string_view(argv[6]) == "1",
                                        std::string_view(argv[7]) == "1");
    if (argc == 5 && std::string_view(argv[1]) == "--shared-reader")
        return vdr::crash::SharedReader(std::atoi(argv[2]),
                                        static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)),
                                        std::atoll(argv[4]));
    return vdr::crash::Run(argc, argv);
}
