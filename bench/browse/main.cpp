// bench-browse: the product browse over a large vendor file, key by key, with
// SQLite answering the same questions of its own index beside it.
//
//   bench-browse [--records N] [--keys N] [--quick] [--dir DIR] [--json FILE] [--keep]
//
// The engine's side runs the whole program in this process on a back end that
// types for it: the main menu's first choice opens SHO_PRODUCT, then each kind
// of key is pressed --keys times (Down in the last row, PgDn, Ctrl+PgDn,
// Ctrl+PgUp, and a LOCATE of three characters typed ahead). A key is timed from
// the moment it is in the keyboard buffer to the moment the program waits for
// the next one, that is until the screen is finished; the bytes a terminal would
// receive for it are counted by the terminal writer itself. The mapped reads of
// the DOS layer are off (VDR_BUFFERS=0, unless the environment says otherwise), so
// every read reaches the kernel and the resident memory is the program's own.
// SQLite's side asks for the same rows of an index over the same columns: the
// row after the last one shown, the next ten, the last ten, the first ten and the
// ten from a prefix on. Results go to standard output and to FILE as JSON
// (bench-browse.json beside the program by default).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/vendor_file.h"
#include "bench/count_argument.h"
#include "bench/sqlite_side.h"
#include "bench/vendor_records.h"
#include "bench/vendor_store.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "platform/backend.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "platform/terminal_output.h"
#include "platform/video.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vdr::bench::Random;
using vdr::bench::VendorGenerator;
using vdr::bench::VendorRow;

struct Options {
    std::uint64_t records = 1000000;
    int keys = 200;
    std::string dir;
    std::string json;
    bool keep = false;
};

// The kinds of key measured, in the order they are pressed.
enum Kind { kDown, kPgDn, kCtrlPgDn, kCtrlPgUp, kLocate, kKinds };
const char* const kKindNames[kKinds] = {"down in the last row", "pgdn", "ctrl+pgdn", "ctrl+pgup",
                                        "locate of 3 characters"};
const char* const kKindKeys[kKinds] = {"down", "pgdn", "ctrl_pgdn", "ctrl_pgup", "locate3"};

struct Samples {
    std::vector<double> micros;
    std::vector<std::size_t> bytes;
};

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

long ResidentKib() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

vdr::kbd::Keystroke Key(const char* name) {
    return vdr::platform::KeystrokeForName(name)->key;
}
vdr::kbd::Keystroke Character(char c) {
    return vdr::platform::KeystrokeForName(std::string(1, c))->key;
}

// One step of typing: keys put in the buffer together; measured under a kind or
// not (-1).
struct Step {
    std::vector<vdr::kbd::Keystroke> keys;
    int kind = -1;
};

// The three-character prefixes LOCATE types: the starts of products of records
// drawn at random.
std::vector<std::string> Prefixes(const Options& o) {
    VendorGenerator gen(o.records);
    Random pick(20261220);
    std::vector<std::string> out;
    for (int i = 0; i < o.keys; ++i) {
        std::string p = gen.Row(pick.Below(o.records)).product.substr(0, 3);
        while (p.size() < 3) p += 'A';
        out.push_back(p);
    }
    return out;
}

std::vector<Step> Plan(const Options& o, const std::vector<std::string>& prefixes) {
    std::vector<Step> steps;
    steps.push_back({{Key("Enter")}});  // the main menu's first choice: SHO_PRODUCT
    for (int i = 0; i < 9; ++i) steps.push_back({{Key("Down")}});  // the bar to the last row
    for (int i = 0; i < o.keys; ++i) steps.push_back({{Key("Down")}, kDown});
    for (int i = 0; i < o.keys; ++i) steps.push_back({{Key("PgDn")}, kPgDn});
    for (int i = 0; i < o.keys; ++i) steps.push_back({{Key("Ctrl+PgDn")}, kCtrlPgDn});
    for (int i = 0; i < o.keys; ++i) steps.push_back({{Key("Ctrl+PgUp")}, kCtrlPgUp});
    for (const std::string& p : prefixes) {
        steps.push_back({{Key("Ctrl+PgUp")}});  // clears the text typed before
        steps.push_back({{Character(p[0]), Character(p[1]), Character(p[2])}, kLocate});
    }
    // Out of the browse and out of the program.
    steps.push_back({{Key("Ctrl+Esc")}});
    steps.push_back({{Key("Ctrl+Esc")}});
    return steps;
}

// Types the plan's steps as the program waits for keys and times each.
class TypingBackend : public vdr::platform::Backend {
  public:
    explicit TypingBackend(std::vector<Step> steps) : steps_(std::move(steps)) {}

    void Present() override {}
    void Beep() override {}
    void Pump(int timeout_ms) override {
        if (timeout_ms == 0 || vdr::kbd::Keys().Typeahead() > 0) return;
        // The program waits: the screen of the step before is finished, and
        // what a terminal receives for it is encoded before the clock stops.
        const std::size_t bytes = terminal_.Frame(vdr::video::Screen()).size();
        const double micros =
            std::chrono::duration<double, std::micro>(Clock::now() - started_).count();
        if (measuring_ >= 0) {
            samples[measuring_].micros.push_back(micros);
            samples[measuring_].bytes.push_back(bytes);
            resident_after = ResidentKib();
        }
        if (next_ >= steps_.size()) {
            // The program did not end: push Ctrl+Esc until it does.
            vdr::kbd::Keys().Push(Key("Ctrl+Esc"));
            measuring_ = -1;
            return;
        }
        const Step& s = steps_[next_++];
        if (s.kind >= 0 && resident_before == 0) resident_before = ResidentKib();
        measuring_ = s.kind;
        started_ = Clock::now();
        for (const vdr::kbd::Keystroke& k : s.keys) vdr::kbd::Keys().Push(k);
    }

    Samples samples[kKinds];
    long resident_before = 0;
    long resident_after = 0;

  private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int measuring_ = -1;
    Clock::time_point started_ = Clock::now();
    vdr::platform::TerminalOutput terminal_;
};

// ---- the files --------------------------------------------------------------

bool BuildVendorFile(const Options& o, std::string* why) {
    using namespace vdr::datafile;
    std::vector<std::uint8_t> record(vdr::app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo(vdr::app::kVendorMemoSize, ' ');
    DataFile file(vdr::app::VendorFile(), record, memo);
    SetDurableWrites(false);
    if (CreateFile(file) != 0) {
        *why = "CREATE left error " + std::to_string(ErrorCode());
        return false;
    }
    VendorGenerator gen(o.records);
    for (std::uint64_t i = 0; i < o.records; ++i) {
        if (!vdr::bench::StoreRow(gen.Row(i), record.data(), memo.data(), why)) return false;
        AddRecord(file);
        if (ErrorCode() != 0) {
            *why = "ADD left error " + std::to_string(ErrorCode());
            return false;
        }
    }
    CloseFile(file);
    CloseAllFiles();
    SetDurableWrites(true);
    return true;
}

// ---- SQLite's side -------------------------------------------------------------

class Sqlite {
  public:
    explicit Sqlite(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~Sqlite() { sqlite3_close(db_); }
    void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
        return s;
    }

  private:
    sqlite3* db_ = nullptr;
};

// The row a statement stepped to, as the page keeps it.
struct SqlRow {
    std::string product, company, cls;
    std::int64_t rowid = 0;
};

int Steps(sqlite3_stmt* s, SqlRow* last) {
    int n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++n;
        last->product = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        last->company = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        last->cls = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        last->rowid = sqlite3_column_int64(s, 4);
    }
    sqlite3_reset(s);
    return n;
}

void BindRow(sqlite3_stmt* s, const SqlRow& r) {
    sqlite3_bind_text(s, 1, r.product.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, r.company.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, r.cls.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 4, r.rowid);
}

// Makes SQLite's table of the browse's columns and its index, as a competent user
// sets the file up (the settings of the engine benchmark's SQLite side).
void BuildSqliteFile(const Options& o, const std::string& folder) {
    Sqlite db(folder + "/vendor.db");
    for (const std::string& pragma : vdr::bench::TunedPragmas()) db.Exec(pragma.c_str());
    db.Exec("PRAGMA synchronous=OFF");
    db.Exec(
        "CREATE TABLE vendor (product TEXT COLLATE NOCASE, company TEXT COLLATE NOCASE, "
        "class TEXT COLLATE NOCASE, phone INTEGER)");
    db.Exec("BEGIN");
    sqlite3_stmt* insert = db.Prepare("INSERT INTO vendor VALUES (?, ?, ?, ?)");
    VendorGenerator gen(o.records);
    for (std::uint64_t i = 0; i < o.records; ++i) {
        const VendorRow r = gen.Row(i);
        sqlite3_bind_text(insert, 1, r.product.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, r.company.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, r.cls.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, static_cast<sqlite3_int64>(r.phone));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    db.Exec("COMMIT");
    db.Exec("CREATE INDEX by_product ON vendor (product, company, class)");
}

// The keys' questions asked of SQLite's index: per kind the median and the 99th
// percentile, in microseconds.
void SqliteSide(const Options& o, const std::vector<std::string>& prefixes,
                const std::string& folder, std::vector<double>* medians, std::vector<double>* p99) {
    Sqlite db(folder + "/vendor.db");
    for (const std::string& pragma : vdr::bench::TunedPragmas()) db.Exec(pragma.c_str());

    const char* const columns = "SELECT product, company, class, phone, rowid FROM vendor ";
    const char* const order = " ORDER BY product, company, class, rowid";
    const char* const after = "WHERE (product, company, class, rowid) > (?, ?, ?, ?)";
    auto sql = [&](const std::string& where, const char* ordering, int limit) {
        return std::string(columns) + where + ordering + " LIMIT " + std::to_string(limit);
    };
    sqlite3_stmt* next = db.Prepare(sql(after, order, 1).c_str());
    sqlite3_stmt* page = db.Prepare(sql(after, order, 10).c_str());
    sqlite3_stmt* last = db.Prepare(
        sql("", " ORDER BY product DESC, company DESC, class DESC, rowid DESC", 10).c_str());
    sqlite3_stmt* first = db.Prepare(sql("", order, 10).c_str());
    sqlite3_stmt* locate = db.Prepare(sql("WHERE product >= ?", order, 10).c_str());

    std::vector<double> kind_micros[kKinds];
    auto timed = [&](int kind, const std::function<void()>& body) {
        const auto start = Clock::now();
        body();
        kind_micros[kind].push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    };
    SqlRow at;
    Steps(first, &at);  // the first page; `at` is its last row
    for (int i = 0; i < o.keys; ++i)
        timed(kDown, [&] {
            BindRow(next, at);
            Steps(next, &at);
        });
    for (int i = 0; i < o.keys; ++i)
        timed(kPgDn, [&] {
            BindRow(page, at);
            Steps(page, &at);
        });
    for (int i = 0; i < o.keys; ++i) timed(kCtrlPgDn, [&] { Steps(last, &at); });
    for (int i = 0; i < o.keys; ++i) timed(kCtrlPgUp, [&] { Steps(first, &at); });
    for (const std::string& p : prefixes)
        timed(kLocate, [&] {
            sqlite3_bind_text(locate, 1, p.c_str(), -1, SQLITE_TRANSIENT);
            Steps(locate, &at);
        });
    for (sqlite3_stmt* s : {next, page, last, first, locate}) sqlite3_finalize(s);
    for (int k = 0; k < kKinds; ++k) {
        medians->push_back(Quantile(kind_micros[k], 0.5));
        p99->push_back(Quantile(kind_micros[k], 0.99));
    }
}

// ---- the run -------------------------------------------------------------------
//
// The parent touches no engine and no database: every side runs in a program of
// its own (this executable again, with --side), so each starts from a clean
// process with no state of another side, and a side's memory is its own. The
// engine's side runs twice a round, with the DOS layer's mapped reads as the
// program has them (the default) and with them off (VDR_BUFFERS=0); the rounds
// alternate the sides so that a change of the machine's load falls on all.

constexpr int kSettings = 2;  // the mapping as the program has it; the mapping off
const char* const kSettingNames[kSettings] = {"mapped reads (the program's default)",
                                              "mapped reads off (VDR_BUFFERS=0)"};
constexpr double kMappedOverUnmapped = 1.2;     // each key, default against mapping off
constexpr long kResidentGrowthLimitKib = 4096;  // over the measured keys, default setting

// What one side's run reports, per kind of key.
struct SideFigures {
    double median[kKinds] = {};
    double p99[kKinds] = {};
    double bytes[kKinds] = {};
    std::size_t samples[kKinds] = {};
    long resident_before = 0;
    long resident_after = 0;
    int exit_code = -1;
    bool ok = false;
};

void Usage(std::FILE* to) {
    std::fputs(
        "usage: bench-browse [--records N] [--keys N] [--quick] [--rounds N] [--dir DIR]\n"
        "                    [--json FILE] [--keep]\n"
        "  --records N  records of the vendor file (default 1000000, at least 20)\n"
        "  --keys N     presses of each kind of key (default 200)\n"
        "  --quick      2000 records, 20 keys and one round: the smoke run\n"
        "  --rounds N   rounds of every side, in alternation (3; at most 99)\n"
        "  --dir DIR    where the scratch folder goes (TMPDIR or /tmp)\n"
        "  --json FILE  where the results go (bench-browse.json by the program)\n"
        "  --keep       leave the scratch folder behind\n"
        "  -h, --help   this text\n"
        "Exit status: 0 done; 1 the run failed; 2 a wrong command line.\n",
        to);
}

struct Arguments {
    Options options;
    int rounds = 0;  // 0: 3, or 1 with --quick
    bool quick = false;
    std::string side;    // a side's own run: build, engine, unmapped, sqlite
    std::string folder;  // the scratch folder a side works in
};

// False with what is wrong in `error` (empty for a request for the usage).
bool Parse(int argc, char** argv, Arguments* args, std::string* error) {
    Options* o = &args->options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        const std::string value = has_value ? argv[i + 1] : "";
        std::uint64_t n = 0;
        if (a == "--records" && has_value && vdr::bench::ParseCount(argv[i + 1], &n) && n >= 20) {
            o->records = n;
            ++i;
        } else if (a == "--keys" && has_value && vdr::bench::ParseCount(argv[i + 1], &n) && n > 0 &&
                   n <= 100000) {
            o->keys = static_cast<int>(n);
            ++i;
        } else if (a == "--rounds" && has_value && vdr::bench::ParseCount(argv[i + 1], &n) &&
                   n > 0 && n <= 99) {
            args->rounds = static_cast<int>(n);
            ++i;
        } else if (a == "--quick") {
            args->quick = true;
            o->records = 2000;
            o->keys = 20;
        } else if ((a == "--dir" || a == "--json") && has_value) {
            (a == "--dir" ? o->dir : o->json) = argv[++i];
        } else if (a == "--side" && i + 2 < argc) {
            // The parent's call of one side: --side NAME FOLDER.
            args->side = argv[++i];
            args->folder = argv[++i];
        } else if (a == "--keep") {
            o->keep = true;
        } else if (a == "--help" || a == "-h") {
            error->clear();
            return false;
        } else if (a == "--records" || a == "--keys" || a == "--rounds" || a == "--dir" ||
                   a == "--json") {
            *error = "'" + a + "' needs a value" + (has_value ? ", not '" + value + "'" : "");
            return false;
        } else {
            *error = "unknown argument '" + a + "'";
            return false;
        }
    }
    if (args->rounds == 0) args->rounds = args->quick ? 1 : 3;
    return true;
}

// Prints a side's figures on standard output, one kind a line, for the parent.
void Report(const SideFigures& f) {
    for (int k = 0; k < kKinds; ++k)
        std::printf("kind %d %zu %.3f %.3f %.0f\n", k, f.samples[k], f.median[k], f.p99[k],
                    f.bytes[k]);
    std::printf("resident %ld %ld\nexit %d\n", f.resident_before, f.resident_after, f.exit_code);
}

SideFigures ReadReport(const std::string& text) {
    SideFigures f;
    std::istringstream in(text);
    int kinds = 0;
    for (std::string word; in >> word;) {
        if (word == "kind") {
            int k = -1;
            in >> k;
            if (k < 0 || k >= kKinds) break;
            in >> f.samples[k] >> f.median[k] >> f.p99[k] >> f.bytes[k];
            ++kinds;
        } else if (word == "resident") {
            in >> f.resident_before >> f.resident_after;
        } else if (word == "exit") {
            in >> f.exit_code;
            f.ok = kinds == kKinds && static_cast<bool>(in);
        }
    }
    return f;
}

// The engine's side: the whole program in `folder`, typed at.
int EngineSide(const Options& o, const std::string& folder, bool mapped) {
    if (!mapped) setenv("VDR_BUFFERS", "0", 1);
    fs::current_path(folder);
    const std::vector<std::string> prefixes = Prefixes(o);
    auto backend = std::make_unique<TypingBackend>(Plan(o, prefixes));
    TypingBackend& typing = *backend;
    vdr::platform::SetBackend(std::move(backend));
    SideFigures f;
    f.exit_code = vdr::app::RunVendorDirectory({});
    for (int k = 0; k < kKinds; ++k) {
        const Samples& s = typing.samples[k];
        f.samples[k] = s.micros.size();
        f.median[k] = Quantile(s.micros, 0.5);
        f.p99[k] = Quantile(s.micros, 0.99);
        f.bytes[k] = Quantile(std::vector<double>(s.bytes.begin(), s.bytes.end()), 0.5);
    }
    f.resident_before = typing.resident_before;
    f.resident_after = typing.resident_after;
    Report(f);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int SqliteMeasured(const Options& o, const std::string& folder) {
    std::vector<double> medians;
    std::vector<double> p99;
    SqliteSide(o, Prefixes(o), folder, &medians, &p99);
    SideFigures f;
    for (int k = 0; k < kKinds; ++k) {
        f.samples[k] = static_cast<std::size_t>(o.keys);
        f.median[k] = medians[static_cast<std::size_t>(k)];
        f.p99[k] = p99[static_cast<std::size_t>(k)];
    }
    f.exit_code = 0;
    Report(f);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int BuildSide(const Options& o, const std::string& folder) {
    fs::current_path(folder);
    std::string why;
    if (!BuildVendorFile(o, &why)) {
        std::cerr << "bench-browse: building the vendor file failed: " << why << "\n";
        return 1;
    }
    BuildSqliteFile(o, folder);
    return 0;
}

int RunSide(const Arguments& args) {
    const Options& o = args.options;
    if (args.side == "build") return BuildSide(o, args.folder);
    if (args.side == "engine") return EngineSide(o, args.folder, true);
    if (args.side == "unmapped") return EngineSide(o, args.folder, false);
    if (args.side == "sqlite") return SqliteMeasured(o, args.folder);
    std::cerr << "bench-browse: no side '" << args.side << "'\n";
    return 2;
}

// Runs this program again as one side, its standard output read back.
bool CallSide(const Arguments& args, const char* side, const std::string& folder,
              std::string* output) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = '\0';
    std::string command = std::string("'") + self + "' --side " + side + " '" + folder +
                          "' --records " + std::to_string(args.options.records) + " --keys " +
                          std::to_string(args.options.keys);
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char buf[4096];
    output->clear();
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        output->append(buf, got);
    return pclose(pipe) == 0;
}

double MedianOf(std::vector<double> v) {
    return Quantile(std::move(v), 0.5);
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    std::string error;
    if (!Parse(argc, argv, &args, &error)) {
        if (error.empty()) {
            Usage(stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        std::fprintf(stderr, "bench-browse: %s\n", error.c_str());
        Usage(stderr);
        return 2;
    }
    if (!args.side.empty()) return RunSide(args);
    Options& o = args.options;
    if (o.json.empty()) o.json = (fs::path(argv[0]).parent_path() / "bench-browse.json").string();
    if (o.dir.empty()) o.dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string scratch = o.dir + "/bench-browse-XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr || scratch.find('\'') != std::string::npos) {
        std::cerr << "bench-browse: cannot make a folder in " << o.dir << "\n";
        return 1;
    }

    std::cout << "bench-browse: " << o.records << " records, " << o.keys << " keys of each kind, "
              << args.rounds << " round" << (args.rounds == 1 ? "" : "s") << "\n"
              << std::flush;
    std::string output;
    const auto build_start = Clock::now();
    if (!CallSide(args, "build", scratch, &output)) {
        std::cerr << "bench-browse: building the files failed\n";
        if (!o.keep) fs::remove_all(scratch);
        return 1;
    }
    const double build_seconds = std::chrono::duration<double>(Clock::now() - build_start).count();

    // Per setting and kind, each round's median; SQLite's alike.
    std::vector<double> engine_medians[kSettings][kKinds];
    std::vector<double> engine_p99[kSettings][kKinds];
    std::vector<double> engine_bytes[kSettings][kKinds];
    std::vector<double> sqlite_medians[kKinds];
    std::vector<double> sqlite_p99[kKinds];
    long growth[kSettings] = {};
    bool all_ran = true;
    int exit_code = 0;
    const char* const engine_sides[kSettings] = {"engine", "unmapped"};
    for (int round = 0; round < args.rounds; ++round) {
        for (int setting = 0; setting < kSettings; ++setting) {
            const bool called = CallSide(args, engine_sides[setting], scratch, &output);
            const SideFigures f = ReadReport(output);
            all_ran = all_ran && called && f.ok && f.exit_code == 0;
            if (f.exit_code != 0) exit_code = f.exit_code;
            for (int k = 0; k < kKinds; ++k) {
                all_ran = all_ran && static_cast<int>(f.samples[k]) == o.keys;
                engine_medians[setting][k].push_back(f.median[k]);
                engine_p99[setting][k].push_back(f.p99[k]);
                engine_bytes[setting][k].push_back(f.bytes[k]);
            }
            growth[setting] = std::max(growth[setting], f.resident_after - f.resident_before);
        }
        const bool called = CallSide(args, "sqlite", scratch, &output);
        const SideFigures f = ReadReport(output);
        all_ran = all_ran && called && f.ok;
        for (int k = 0; k < kKinds; ++k) {
            sqlite_medians[k].push_back(f.median[k]);
            sqlite_p99[k].push_back(f.p99[k]);
        }
    }

    std::string json = "{\n  \"records\": " + std::to_string(o.records) +
                       ",\n  \"keys\": " + std::to_string(o.keys) +
                       ",\n  \"rounds\": " + std::to_string(args.rounds) +
                       ",\n  \"build_seconds\": " + std::to_string(build_seconds) +
                       ",\n  \"exit_code\": " + std::to_string(exit_code);
    double worst_over_unmapped = 0;
    std::string worst_key;
    for (int setting = 0; setting < kSettings; ++setting) {
        std::printf("\n%s\n%-24s %10s %8s %10s %10s %8s %8s\n", kSettingNames[setting],
                    "key (microseconds)", "median", "spread", "p99", "sqlite", "ratio", "bytes");
        json +=
            std::string(",\n  \"") + (setting == 0 ? "results" : "results_unmapped") + "\": {\n";
        for (int k = 0; k < kKinds; ++k) {
            const std::vector<double>& rounds = engine_medians[setting][k];
            const double median = MedianOf(rounds);
            const double spread = median > 0 ? (*std::max_element(rounds.begin(), rounds.end()) -
                                                *std::min_element(rounds.begin(), rounds.end())) *
                                                   100.0 / median
                                             : 0;
            const double p99 = MedianOf(engine_p99[setting][k]);
            const double sqlite = MedianOf(sqlite_medians[k]);
            const double ratio = sqlite > 0 ? median / sqlite : 0;
            const double bytes = MedianOf(engine_bytes[setting][k]);
            std::printf("%-24s %10.1f %7.0f%% %10.1f %10.1f %8.2f %8.0f\n", kKindNames[k], median,
                        spread, p99, sqlite, ratio, bytes);
            if (setting == 0) {
                const double unmapped = MedianOf(engine_medians[1][k]);
                const double over = unmapped > 0 ? median / unmapped : 0;
                if (over > worst_over_unmapped) {
                    worst_over_unmapped = over;
                    worst_key = kKindNames[k];
                }
            }
            char line[400];
            std::snprintf(line, sizeof line,
                          "    \"%s\": {\"samples\": %d, \"median_us\": %.3f, "
                          "\"spread_percent\": %.1f, \"p99_us\": %.3f, \"sqlite_median_us\": %.3f, "
                          "\"sqlite_p99_us\": %.3f, \"ratio\": %.3f, \"median_bytes\": %.0f}%s\n",
                          kKindKeys[k], o.keys, median, spread, p99, sqlite,
                          MedianOf(sqlite_p99[k]), ratio, bytes, k + 1 < kKinds ? "," : "");
            json += line;
        }
        json += "  }";
        std::printf("resident memory: at most %+ld KiB over the measured keys\n", growth[setting]);
    }
    std::printf(
        "median: the median of %d round%s; spread: slowest less fastest round, over the "
        "median; the clock of a key runs until its screen is encoded for the terminal\n",
        args.rounds, args.rounds == 1 ? "" : "s");

    // The goals, judged from these runs.
    const bool keys_met = worst_over_unmapped <= kMappedOverUnmapped;
    const bool memory_met = growth[0] <= kResidentGrowthLimitKib;
    std::printf(
        "\ngoals:\n  %-13s each key with mapped reads at most 1.2 times its figure with "
        "them off: worst %.2f, %s\n",
        keys_met ? "met" : "missed", worst_over_unmapped, worst_key.c_str());
    std::printf(
        "  %-13s resident memory growing at most 4 MiB over the %d measured keys: %+ld "
        "KiB\n",
        memory_met ? "met" : "missed", o.keys * kKinds, growth[0]);
    char goals[600];
    std::snprintf(goals, sizeof goals,
                  ",\n  \"resident_growth_kib\": %ld,\n  \"resident_growth_kib_unmapped\": %ld,"
                  "\n  \"goals\": [\n    {\"name\": \"each key with mapped reads at most 1.2 times "
                  "its figure with them off\", \"state\": \"%s\", \"measured\": \"worst %.2f, "
                  "%s\"},\n    {\"name\": \"resident memory growing at most 4 MiB over the "
                  "measured keys\", \"state\": \"%s\", \"measured\": \"%+ld KiB\"}\n  ]\n}\n",
                  growth[0], growth[1], keys_met ? "met" : "missed", worst_over_unmapped,
                  worst_key.c_str(), memory_met ? "met" : "missed", growth[0]);
    json += goals;
    std::ofstream(o.json) << json;
    if (!o.keep) fs::remove_all(scratch);
    if (!all_ran) {
        std::cerr << "bench-browse: a side failed, the program ended with " << exit_code
                  << " or did not take every key\n";
        return 1;
    }
    return 0;
}
