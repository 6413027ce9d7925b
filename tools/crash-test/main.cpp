// crash-test: kills a writer of the vendor file set at random and checks what the
// next start finds.
//
//   crash-test [--trials N] [--ops N] [--seed S] [--sync mixed|on|off] [--keep]
//
// Each trial starts from a file set of a few records and forks a writer that runs
// a mixed stream of ADD, PUT (key fields and notes, growing, shrinking and
// blanking them) and DELETE through the engine, acknowledging every change it
// finished on a pipe. The writer is killed with SIGKILL at a random write of the
// DOS layer, or at a random moment. Then the set is opened as the program opens
// it (46 answered by the rebuild) and checked: it opens; every acknowledged change
// is there with its notes; the change in flight at the kill is there whole or not
// at all, or (a PUT) reads without error; and `vdr1-tool check` finds nothing.
// Writers run with the disk sync of durable changes on in every other trial
// (--sync mixed, the default), or in all or none: a durable writer has its sync
// threads, and the set's reopen follows its death at once.
// CRASH_TRIALS gives the number of trials when --trials does not (default 1000).
// Exit status 0 when every trial passed, 1 otherwise (each failure is described).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

namespace vdr::crash {
namespace {

namespace fs = std::filesystem;
using namespace vdr::datafile;

// What a live record holds, as far as the trial looks at it.
struct Content {
    std::string product, company, city, notes;
    bool operator==(const Content&) const = default;
};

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

// The vendor file with its buffers.
struct Vendor {
    std::vector<std::uint8_t> record = std::vector<std::uint8_t>(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo = std::vector<std::uint8_t>(app::kVendorMemoSize, ' ');
    DataFile file{app::VendorFile(), record, memo};

    const FieldDeclaration& Field(int n) const { return app::VendorFile().fields[n - 1]; }
    void Put(int field, const std::string& text) {
        const FieldDeclaration& f = Field(field);
        std::memset(record.data() + f.offset, ' ', f.length);
        std::memcpy(record.data() + f.offset, text.data(),
                    std::min<std::size_t>(text.size(), f.length));
    }
    std::string Get(int field) const {
        const FieldDeclaration& f = Field(field);
        std::string s(reinterpret_cast<const char*>(record.data() + f.offset), f.length);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    void Fill(const Content& c) {
        for (const FieldDeclaration& f : app::VendorFile().fields)
            std::memset(record.data() + f.offset, f.type == kFieldString ? ' ' : 0, f.length);
        Put(app::kProduct, c.product);
        Put(app::kCompany, c.company);
        Put(app::kCity, c.city);
        std::fill(memo.begin(), memo.end(), std::uint8_t{' '});
        std::memcpy(memo.data(), c.notes.data(), c.notes.size());
    }
    Content Read() const {
        std::string notes(memo.begin(), memo.end());
        while (!notes.empty() && notes.back() == ' ') notes.pop_back();
        return {Get(app::kProduct), Get(app::kCompany), Get(app::kCity), notes};
    }
};

// Opens the set as the program does: a missing file is created, 46 rebuilt.
int OpenAsTheProgram(Vendor& v) {
    int err = OpenFile(v.file);
    if (err == kErrFileNotFound) err = CreateFile(v.file);
    if (err == kErrKeyMustBeRebuilt) {
        CloseAllFiles();
        err = BuildKeys(v.file);
        if (err == 0 && !v.file.IsOpen()) err = OpenFile(v.file);
    }
    return err;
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
    std::string tool;

    // Whether the writer of trial `t` syncs its changes to the disk; the odd
    // trials of a mixed run, so the kill points of a seed stay what they were.
    bool Durable(int t) const { return sync == Sync::kOn || (sync == Sync::kMixed && t % 2 == 1); }
};

// The writer: runs the stream, acknowledging each change; killed somewhere.
[[noreturn]] void Writer(std::mt19937 rng, Model model, int ops, int kill_at_write, bool durable,
                         int ack_fd) {
    SetDurableWrites(durable);
    Vendor v;
    if (OpenAsTheProgram(v) != 0) _exit(20);
    if (kill_at_write > 0)
        dos::faults::OnNth(dos::faults::Op::kWrite, "", kill_at_write,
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
    std::cout.flush();
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(acks[0]);
        Writer(stream, model, s.ops, kill_at, s.Durable(trial), acks[1]);
    }
    ::close(acks[1]);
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

constexpr cli::Option kOptions[] = {
    {"trials", 0, "N", "how many writers to kill (default 1000, or CRASH_TRIALS)"},
    {"ops", 0, "N", "the changes each writer runs (default 40)"},
    {"seed", 0, "S", "the random seed"},
    {"sync", 0, "mixed|on|off", "the disk sync in every other trial, all or none"},
    {"keep", 0, "", "keep the trials' folders"},
};

cli::ProgramText ProgramText() {
    cli::ProgramText t;
    t.name = "crash-test";
    t.purpose = "kill writers of the file set and check what they leave";
    t.synopsis = {"[--trials N] [--ops N] [--seed S] [--sync mixed|on|off] [--keep]"};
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
    for (const char* count : {"trials", "ops"}) {
        if (o.Has(count) &&
            !ParseCount(o.Get(count), std::string_view(count) == "trials" ? &s.trials : &s.ops))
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
    s.tool = (fs::read_symlink("/proc/self/exe").parent_path() / "vdr1-tool").string();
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
    if (!s.keep && failed == 0) fs::remove_all(root);
    return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace vdr::crash

int main(int argc, char** argv) {
    return vdr::crash::Run(argc, argv);
}
