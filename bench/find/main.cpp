// bench-find: Find in a browse and a listing of START "*" over a large vendor
// file, with SQLite doing the same LIKE search and the same ordered select into
// a file beside it.
//
//   bench-find [--records N] [--repeats N] [--rounds N] [--quick] [--dir DIR]
//              [--json FILE] [--keep]
//
// The engine's side runs the whole program in this process on a back end that
// types for it. In the product browse, Ctrl+F and a text that is on no record,
// then Enter in the window again and again: each Enter is a find that reads every
// record of the order (with its notes) and ends in "Not found" (timed to its
// beep, not through the beep's wait). Then RPT_PRODUCT
// with START "*" to a file, again and again: every record, in product order, one
// line each, with the page headers and footers. A key is timed from the moment
// it is in the keyboard buffer to the moment the program waits for the next one.
//
// SQLite's side asks the same of the same rows: the text LIKE'd against every
// column as the find reads it (the text columns, the notes, every number as its
// picture shows it and as its digits), in the product index's order, LIMIT 1,
// which finds nothing and so reads every row; and every row in that order,
// formatted as the listing's line and written to a file, page headers and
// footers with it. Its table is the engine benchmark's (seventeen columns and
// the notes, seven indexes, strings COLLATE NOCASE) with its tuned settings.
//
// Each side runs in a program of its own (this executable again, --side), the
// rounds alternating the sides. The figures are records per second: the records
// of the file over the median time of one find, or of one listing.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "bench/child_run.h"
#include "bench/count_argument.h"
#include "bench/import_run.h"
#include "bench/sqlite_side.h"
#include "bench/vendor_store.h"
#include "platform/backend.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The texts looked for: on no record, so every find reads the whole file. The
// second could be inside a number as shown, so every number is formatted too.
constexpr const char* kNowhere[] = {"qqq nowhere zzz", "123-45-6789"};
constexpr const char* kListing = "LIST.TXT";
constexpr const char* kSqliteListing = "sqlite-list.txt";

enum Kind { kFind, kFindNumber, kList, kKinds };
const char* const kKindNames[kKinds] = {"find of a word, fails", "find of a number, fails",
                                        "listing of START \"*\""};
const char* const kKindKeys[kKinds] = {"find", "find_number", "listing"};

struct Options {
    std::uint64_t records = 100000;
    int repeats = 5;
    int rounds = 3;
    std::string dir, json;
    bool keep = false;
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// ---- the files --------------------------------------------------------------

// The path of this program, and of the data tool built beside it.
std::string Self() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
}

// The vendor file as a user makes it: the rows as CSV, put in by the data tool.
bool BuildEngineFile(const Options& o, const std::string& folder, std::string* why) {
    vdr::bench::Plan plan;
    plan.records = o.records;
    const std::string csv = folder + "/rows.csv";
    if (!vdr::bench::WriteImportCsv(plan, csv, why)) return false;
    const std::string tool = (fs::path(Self()).parent_path() / "vdr1-tool").string();
    const vdr::bench::ProgramRun run = vdr::bench::RunProgram({tool, "import", csv}, folder);
    fs::remove(csv);
    if (run.status != 0) *why = tool + " import: " + run.error + run.output;
    return run.status == 0;
}

class Database {
  public:
    explicit Database(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        for (const std::string& pragma : vdr::bench::TunedPragmas()) Exec(pragma);
    }
    ~Database() { sqlite3_close(db_); }
    bool Exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
        return s;
    }

  private:
    sqlite3* db_ = nullptr;
};

// SQLite's table of the same rows: the columns as the user types them, numbers
// as numbers.
bool BuildSqliteFile(const Options& o, const std::string& folder) {
    Database db(folder + "/vendor.db");
    db.Exec("PRAGMA synchronous=OFF");
    for (const std::string& sql : vdr::bench::VendorSchema())
        if (!db.Exec(sql)) return false;
    std::string names, marks;
    for (const auto& [name, text] : vdr::bench::RowTexts(vdr::bench::VendorRow{})) {
        names += std::string(name) + ", ";
        marks += "?, ";
    }
    sqlite3_stmt* insert =
        db.Prepare("INSERT INTO vendor (" + names + "notes) VALUES (" + marks + "?)");
    if (insert == nullptr) return false;
    db.Exec("BEGIN");
    const vdr::bench::VendorGenerator rows(o.records);
    for (std::uint64_t i = 0; i < o.records; ++i) {
        const vdr::bench::VendorRow row = rows.Row(i);
        int column = 0;
        for (const auto& [name, text] : vdr::bench::RowTexts(row)) {
            const std::string n = name;
            if (n == "PHONE" || n == "FAX" || n == "TOLL" || n == "ZIP" || n == "DATE")
                sqlite3_bind_int64(insert, ++column, text.empty() ? 0 : std::stoll(text));
            else
                sqlite3_bind_text(insert, ++column, text.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_bind_text(insert, ++column, row.notes.c_str(), -1, SQLITE_TRANSIENT);
        const bool stored = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        if (!stored) return false;
    }
    sqlite3_finalize(insert);
    return db.Exec("COMMIT");
}

// ---- the engine's side ----------------------------------------------------------

vdr::kbd::Keystroke Key(const std::string& name) {
    return vdr::platform::KeystrokeForName(name)->key;
}
std::vector<vdr::kbd::Keystroke> Typed(const std::string& text) {
    std::vector<vdr::kbd::Keystroke> keys;
    for (char c : text) keys.push_back(Key(c == ' ' ? "Space" : std::string(1, c)));
    return keys;
}

// Keys put in the buffer together, the last one timed under a kind (or not: -1).
struct Step {
    std::vector<vdr::kbd::Keystroke> keys;
    int kind = -1;
};

std::vector<Step> Plan(const Options& o) {
    std::vector<Step> steps;
    steps.push_back({{Key("Enter")}});   // the main menu's first choice: SHO_PRODUCT
    steps.push_back({{Key("Ctrl+F")}});  // the window "FIND:"
    for (int kind : {kFind, kFindNumber}) {
        // Not found, the window waits in the text: Ctrl+Home blanks it.
        std::vector<vdr::kbd::Keystroke> text = Typed(kNowhere[kind]);
        text.insert(text.begin(), Key("Ctrl+Home"));
        steps.push_back({text});
        for (int i = 0; i < o.repeats; ++i) steps.push_back({{Key("Enter")}, kind});
    }
    steps.push_back({{Key("Esc")}});       // the window closes
    steps.push_back({{Key("Ctrl+Esc")}});  // back to the main menu
    steps.push_back({{Key("R"), Key("Enter")}});
    steps.push_back({{Key("A"), Key("Enter")}});  // RPT_PRODUCT: where to send it
    steps.push_back({Typed(kListing)});
    steps.push_back({{Key("Enter")}});
    steps.push_back({Typed("*")});
    steps.push_back({{Key("Enter")}, kList});
    for (int i = 1; i < o.repeats; ++i) {
        // The window keeps the destination and START: Enter twice prints again.
        steps.push_back({{Key("A"), Key("Enter")}});
        steps.push_back({{Key("Enter")}});
        steps.push_back({{Key("Enter")}, kList});
    }
    steps.push_back({{Key("Ctrl+Esc")}});  // the reports menu
    steps.push_back({{Key("Ctrl+Esc")}});  // the program
    return steps;
}

// Types the plan's steps as the program waits for keys and times the measured.
class TypingBackend : public vdr::platform::Backend {
  public:
    explicit TypingBackend(std::vector<Step> steps) : steps_(std::move(steps)) {}
    void Present() override {}
    // "Not found" beeps when the search is over: the find's clock stops there,
    // not after the beep's wait.
    void Beep() override {
        if ((measuring_ == kFind || measuring_ == kFindNumber) && !beeped_) {
            seconds[measuring_].push_back(Seconds(started_));
            beeped_ = true;
        }
    }
    void Pump(int timeout_ms) override {
        if (timeout_ms == 0 || vdr::kbd::Keys().Typeahead() > 0) return;
        if (measuring_ >= 0 && !beeped_) seconds[measuring_].push_back(Seconds(started_));
        beeped_ = false;
        if (measuring_ == kFind || measuring_ == kFindNumber)
            found_nothing = found_nothing && ScreenShows("Not found");
        if (next_ >= steps_.size()) {
            vdr::kbd::Keys().Push(Key("Ctrl+Esc"));  // the program did not end
            measuring_ = -1;
            return;
        }
        const Step& s = steps_[next_++];
        measuring_ = s.kind;
        started_ = Clock::now();
        for (const vdr::kbd::Keystroke& k : s.keys) vdr::kbd::Keys().Push(k);
    }

    std::vector<double> seconds[kKinds];
    bool found_nothing = true;

  private:
    static bool ScreenShows(const std::string& text) {
        std::string cells;
        for (const vdr::video::Cell& c : vdr::video::Screen().Cells())
            cells += static_cast<char>(c.ch);
        return cells.find(text) != std::string::npos;
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int measuring_ = -1;
    bool beeped_ = false;
    Clock::time_point started_ = Clock::now();
};

// A side's figures on standard output, for the parent: per kind the seconds of
// each repeat, then the bytes its listing file holds and whether all went right.
void Report(const std::vector<double> (&seconds)[kKinds], std::uintmax_t bytes, bool ok) {
    for (int k = 0; k < kKinds; ++k) {
        std::printf("%s", kKindKeys[k]);
        for (double s : seconds[k]) std::printf(" %.6f", s);
        std::printf("\n");
    }
    std::printf("bytes %ju\nok %d\n", bytes, ok ? 1 : 0);
}

int EngineSide(const Options& o, const std::string& folder) {
    fs::current_path(folder);
    auto backend = std::make_unique<TypingBackend>(Plan(o));
    TypingBackend& typing = *backend;
    vdr::platform::SetBackend(std::move(backend));
    const int exit_code = vdr::app::RunVendorDirectory({});
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(kListing, error);
    bool ok = exit_code == 0 && typing.found_nothing;
    for (const std::vector<double>& s : typing.seconds)
        ok = ok && static_cast<int>(s.size()) == o.repeats;
    Report(typing.seconds, error ? 0 : bytes, ok);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// ---- SQLite's side ----------------------------------------------------------------

// The find's rule in SQL: the text anywhere in a text column or the notes, in a
// number as its picture shows it or as its digits.
std::string FindCondition() {
    std::string where;
    for (const char* text :
         {"product", "class", "company", "contact", "address", "address2", "city", "state", "cat",
          "comments1", "comments2", "comments3", "notes"})
        where += std::string(where.empty() ? "" : " OR ") + text + " LIKE ?1";
    struct Shown {
        const char* picture;
        const char* digits;
    } const numbers[] = {
        {"printf('%03d-%03d-%04d', phone / 10000000, phone / 10000 % 1000, phone % 10000)",
         "printf('%010d', phone)"},
        {"printf('%03d-%03d-%04d', fax / 10000000, fax / 10000 % 1000, fax % 10000)",
         "printf('%010d', fax)"},
        {"printf('800-%03d-%04d', toll / 10000, toll % 10000)", "printf('800%07d', toll)"},
        {"printf('%05d-%04d', zip / 10000, zip % 10000)", "printf('%09d', zip)"},
        {"printf('%02d/%02d/%02d', date / 10000, date / 100 % 100, date % 100)",
         "printf('%06d', date)"},
    };
    for (const Shown& n : numbers)
        where += std::string(" OR ") + n.picture + " LIKE ?1 OR " + n.digits + " LIKE ?1";
    return where;
}

constexpr const char* kProductOrder = " ORDER BY product, company, class, rowid";

// One listing: every row in product order written to `out` as the listing's
// line (the fields at their columns, the numbers through their patterns), with a
// header before every 54 lines and a footer after them.
bool SqliteListing(Database& db, const std::string& path) {
    sqlite3_stmt* rows = db.Prepare(
        std::string("SELECT product, class, company, contact, phone, fax, toll, city, state "
                    "FROM vendor") +
        kProductOrder);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (rows == nullptr || out == nullptr) return false;
    auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(rows, c);
        return t ? reinterpret_cast<const char*>(t) : "";
    };
    auto number = [&](int c) { return static_cast<long long>(sqlite3_column_int64(rows, c)); };
    int on_page = 0, page = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        if (on_page == 0)
            std::fprintf(out, "%50sSUPPLYLINE DIRECTORY By Product\n\n\r        PRODUCT\r\n\n\r",
                         "");
        const long long phone = number(4), fax = number(5), toll = number(6);
        std::fprintf(out,
                     "%-23.23s %-5.5s %-27.27s %-16.16s %03lld-%03lld-%04lld "
                     "%03lld-%03lld-%04lld 800-%03lld-%04lld %-15.15s %-2.2s\r\n\r",
                     text(0), text(1), text(2), text(3), phone / 10000000, phone / 10000 % 1000,
                     phone % 10000, fax / 10000000, fax / 10000 % 1000, fax % 10000, toll / 10000,
                     toll % 10000, text(7), text(8));
        if (++on_page == 54) {
            std::fprintf(out, "\r\n\r%37sPAGE %3d\r\n\r\f\r", "", ++page);
            on_page = 0;
        }
    }
    std::fprintf(out, "\r%s\r\n\r%37sPAGE %3d\r\n\r\f\r", std::string(54 - on_page, '\n').c_str(),
                 "", page + 1);
    sqlite3_finalize(rows);
    return std::fclose(out) == 0;
}

int SqliteSide(const Options& o, const std::string& folder) {
    Database db(folder + "/vendor.db");
    std::vector<double> seconds[kKinds];
    bool ok = true;
    sqlite3_stmt* find = db.Prepare("SELECT rowid FROM vendor WHERE " + FindCondition() +
                                    kProductOrder + " LIMIT 1");
    ok = find != nullptr;
    for (int kind : {kFind, kFindNumber}) {
        const std::string pattern = std::string("%") + kNowhere[kind] + "%";
        for (int i = 0; ok && i < o.repeats; ++i) {
            const auto start = Clock::now();
            sqlite3_bind_text(find, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
            ok = sqlite3_step(find) == SQLITE_DONE;  // no row holds it
            sqlite3_reset(find);
            seconds[kind].push_back(Seconds(start));
        }
    }
    sqlite3_finalize(find);
    const std::string path = folder + "/" + kSqliteListing;
    for (int i = 0; ok && i < o.repeats; ++i) {
        const auto start = Clock::now();
        ok = SqliteListing(db, path);
        seconds[kList].push_back(Seconds(start));
    }
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(path, error);
    Report(seconds, error ? 0 : bytes, ok);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// ---- the run ---------------------------------------------------------------------

struct SideFigures {
    std::vector<double> seconds[kKinds];
    std::uintmax_t bytes = 0;
    bool ok = false;
};

SideFigures ReadReport(const std::string& text) {
    SideFigures f;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        for (int k = 0; k < kKinds; ++k)
            if (word == kKindKeys[k])
                for (double s; words >> s;) f.seconds[k].push_back(s);
        if (word == "bytes") words >> f.bytes;
        if (word == "ok") {
            int ok = 0;
            words >> ok;
            f.ok = ok == 1;
        }
    }
    return f;
}

// Runs this program again as one side, its output read back.
bool CallSide(const Options& o, const char* side, const std::string& folder, std::string* output) {
    const vdr::bench::ProgramRun run =
        vdr::bench::RunProgram({Self(), "--side", side, folder, "--records",
                                std::to_string(o.records), "--repeats", std::to_string(o.repeats)},
                               folder);
    *output = run.output;
    return run.status == 0;
}

void Usage(std::FILE* to) {
    std::fputs(
        "usage: bench-find [--records N] [--repeats N] [--rounds N] [--quick] [--dir DIR]\n"
        "                  [--json FILE] [--keep]\n"
        "  --records N  records of the vendor file (default 100000, at least 20)\n"
        "  --repeats N  finds and listings in each side's run (default 5)\n"
        "  --rounds N   rounds of both sides, in alternation (default 3; at most 99)\n"
        "  --quick      2000 records, 2 repeats, one round: the smoke run\n"
        "  --dir DIR    where the scratch folder goes (TMPDIR or /tmp)\n"
        "  --json FILE  where the results go (bench-find.json by the program)\n"
        "  --keep       leave the scratch folder behind\n"
        "  -h, --help   this text\n"
        "Exit status: 0 done; 1 the run failed; 2 a wrong command line.\n",
        to);
}

// False with what is wrong in `error` (empty for a request for the usage).
bool Parse(int argc, char** argv, Options* o, std::string* side, std::string* folder,
           std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        std::uint64_t n = 0;
        const bool count = has_value && vdr::bench::ParseCount(argv[i + 1], &n);
        if (a == "--records" && count && n >= 20) {
            o->records = n;
            ++i;
        } else if (a == "--repeats" && count && n > 0 && n <= 1000) {
            o->repeats = static_cast<int>(n);
            ++i;
        } else if (a == "--rounds" && count && n > 0 && n <= 99) {
            o->rounds = static_cast<int>(n);
            ++i;
        } else if (a == "--quick") {
            o->records = 2000;
            o->repeats = 2;
            o->rounds = 1;
        } else if ((a == "--dir" || a == "--json") && has_value) {
            (a == "--dir" ? o->dir : o->json) = argv[++i];
        } else if (a == "--side" && i + 2 < argc) {
            *side = argv[++i];
            *folder = argv[++i];
        } else if (a == "--keep") {
            o->keep = true;
        } else if (a == "--help" || a == "-h") {
            error->clear();
            return false;
        } else if (a == "--records" || a == "--repeats" || a == "--rounds" || a == "--dir" ||
                   a == "--json") {
            *error = "'" + a + "' needs a value" +
                     (has_value ? ", not '" + std::string(argv[i + 1]) + "'" : "");
            return false;
        } else {
            *error = "unknown argument '" + a + "'";
            return false;
        }
    }
    return true;
}

int RunSide(const Options& o, const std::string& side, const std::string& folder) {
    if (side == "build") {
        std::string why;
        if (!BuildEngineFile(o, folder, &why)) {
            std::cerr << "bench-find: building the vendor file failed: " << why << "\n";
            return 1;
        }
        if (!BuildSqliteFile(o, folder)) {
            std::cerr << "bench-find: building SQLite's file failed\n";
            return 1;
        }
        return 0;
    }
    if (side == "engine") return EngineSide(o, folder);
    if (side == "sqlite") return SqliteSide(o, folder);
    std::cerr << "bench-find: no side '" << side << "'\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string side, folder, error;
    if (!Parse(argc, argv, &o, &side, &folder, &error)) {
        if (error.empty()) {
            Usage(stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        std::fprintf(stderr, "bench-find: %s\n", error.c_str());
        Usage(stderr);
        return 2;
    }
    if (!side.empty()) return RunSide(o, side, folder);
    if (o.json.empty()) o.json = (fs::path(argv[0]).parent_path() / "bench-find.json").string();
    if (o.dir.empty()) o.dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string scratch = o.dir + "/bench-find-XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr || scratch.find('\'') != std::string::npos) {
        std::cerr << "bench-find: cannot make a folder in " << o.dir << "\n";
        return 1;
    }
    std::cout << "bench-find: " << o.records << " records, " << o.repeats
              << " finds and listings a side a round, " << o.rounds << " round"
              << (o.rounds == 1 ? "" : "s") << "\n"
              << std::flush;
    std::string output;
    if (!CallSide(o, "build", scratch, &output)) {
        std::cerr << "bench-find: building the files failed\n";
        if (!o.keep) fs::remove_all(scratch);
        return 1;
    }
    // Every repeat's seconds, per side and kind, over all rounds.
    std::vector<double> seconds[2][kKinds];
    std::uintmax_t bytes[2] = {};
    bool all_ran = true;
    const char* const sides[2] = {"engine", "sqlite"};
    for (int round = 0; round < o.rounds; ++round)
        for (int s = 0; s < 2; ++s) {
            const bool called = CallSide(o, sides[s], scratch, &output);
            const SideFigures f = ReadReport(output);
            all_ran = all_ran && called && f.ok;
            bytes[s] = f.bytes;
            for (int k = 0; k < kKinds; ++k)
                seconds[s][k].insert(seconds[s][k].end(), f.seconds[k].begin(), f.seconds[k].end());
        }

    const double records = static_cast<double>(o.records);
    std::printf("\n%-24s %12s %14s %14s %8s\n", "workload", "seconds", "records/s", "sqlite rec/s",
                "ratio");
    std::string json = "{\n  \"records\": " + std::to_string(o.records) +
                       ",\n  \"repeats\": " + std::to_string(o.repeats) +
                       ",\n  \"rounds\": " + std::to_string(o.rounds) + ",\n  \"results\": {\n";
    double find_seconds = 0;  // the slower of the two finds
    for (int k = 0; k < kKinds; ++k) {
        const double engine = Median(seconds[0][k]);
        const double sqlite = Median(seconds[1][k]);
        const double engine_rate = engine > 0 ? records / engine : 0;
        const double sqlite_rate = sqlite > 0 ? records / sqlite : 0;
        const double ratio = sqlite_rate > 0 ? engine_rate / sqlite_rate : 0;
        if (k != kList) find_seconds = std::max(find_seconds, engine);
        std::printf("%-24s %12.4f %14.0f %14.0f %8.2f\n", kKindNames[k], engine, engine_rate,
                    sqlite_rate, ratio);
        char line[300];
        std::snprintf(line, sizeof line,
                      "    \"%s\": {\"median_seconds\": %.6f, \"records_per_second\": %.0f, "
                      "\"sqlite_median_seconds\": %.6f, \"sqlite_records_per_second\": %.0f, "
                      "\"ratio\": %.3f}%s\n",
                      kKindKeys[k], engine, engine_rate, sqlite, sqlite_rate, ratio,
                      k + 1 < kKinds ? "," : "");
        json += line;
    }
    std::printf(
        "median of %d repeats; ratio: the engine's records per second over SQLite's "
        "(above 1: the engine is faster)\nlisting file: %ju bytes (engine), %ju bytes "
        "(SQLite)\n",
        o.repeats * o.rounds, bytes[0], bytes[1]);
    // The goal: a find that fails over 100,000 records in well under a second.
    const char* state = o.records < 100000    ? "not measured"
                        : find_seconds <= 0.5 ? "met"
                                              : "missed";
    std::printf(
        "\ngoals:\n  %-13s a find that fails over 100,000 records or more in half a "
        "second or less: %.3f s over %ju records\n",
        state, find_seconds, static_cast<std::uintmax_t>(o.records));
    char goal[400];
    std::snprintf(goal, sizeof goal,
                  "  },\n  \"listing_bytes\": %ju,\n  \"sqlite_listing_bytes\": %ju,\n"
                  "  \"goals\": [\n    {\"name\": \"a find that fails over 100,000 records in "
                  "half a second or less\", \"state\": \"%s\", \"measured\": \"%.3f s\"}\n"
                  "  ]\n}\n",
                  bytes[0], bytes[1], state, find_seconds);
    json += goal;
    std::ofstream(o.json) << json;
    if (!o.keep) fs::remove_all(scratch);
    if (!all_ran) {
        std::cerr << "bench-find: a side failed or did not run every find and listing\n";
        return 1;
    }
    return 0;
}
