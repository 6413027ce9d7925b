// The benchmark's smoke run: build/bench-engine --quick runs every workload on
// both sides (the import of a few thousand rows among them), prints its tables
// and writes a well-formed JSON document, so the
// benchmark cannot rot between the times someone measures with it. Timings are
// never looked at; what is checked is that each workload ran (or says why not),
// that both sides read the same records in the same key orders, and that the
// scratch folders are gone afterwards. bench-engine is built only when SQLite
// is on the machine and benchmarks are configured; without it the tests skip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// --- A small JSON reader: enough to tell well-formed from not and to look inside.

struct Json {
    // A value nobody has filled reads as null. Apart from `kind`, a filled value uses the one
    // field that suits it; the others keep their defaults.
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    // Null when the name is absent, which is also the answer for a value that is not an object,
    // since its map stays empty. A member whose value is JSON null is different: that gives a real
    // pointer with kind kNull. The pointer leads into this value's own map, so the document must
    // outlive it.
    const Json* Member(const std::string& name) const {
        auto it = members.find(name);
        return it == members.end() ? nullptr : &it->second;
    }
};

// A recursive descent over one string with a single cursor. Value picks the kind from the first
// character and calls itself for members and items; the helpers move the cursor past what they
// accept. Nothing rewinds it, so a reader is good for one Read.
class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : s_(text) {}

    // The whole text as one value; false when it is not well-formed JSON.
    bool Read(Json* out) {
        // After a failure `out` may be partly filled, so only a true result makes it usable.
        if (!Value(out)) return false;
        // Value stops right behind the value. A final newline is skipped here, while anything
        // else, as in "{} x", leaves the cursor short of the end and the text is refused.
        Blanks();
        return i_ == s_.size();
    }

  private:
    void Blanks() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    bool Literal(const char* word) {
        const std::string w = word;
        // compare() cuts its range at the end of the text, so a broken-off "tru" is simply
        // unequal. The cursor stays put on a mismatch, which lets Value try the next word, and at
        // last a number, from the same place.
        if (s_.compare(i_, w.size(), w) != 0) return false;
        i_ += w.size();
        return true;
    }
    bool String(std::string* out) {
        if (i_ >= s_.size() || s_[i_] != '"') return false;
        ++i_;
        while (i_ < s_.size() && s_[i_] != '"') {
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            // JSON wants control characters escaped. The unsigned type matters: as a signed char,
            // a UTF-8 byte of 0x80 or above would be negative and be refused here too.
            if (c < 0x20) return false;
            if (c == '\\') {
                ++i_;
                if (i_ >= s_.size()) return false;
                const char e = s_[i_];
                if (e == 'u') {
                    // The cursor is on the u, so the digits sit at i_ + 1 to i_ + 4 and the last
                    // of them must still lie inside the text.
                    if (i_ + 4 >= s_.size()) return false;
                    for (int k = 1; k <= 4; ++k)
                        if (!std::isxdigit(static_cast<unsigned char>(s_[i_ + k]))) return false;
                    out->push_back('?');
                    // This stops on the last hex digit; the step at the end of the loop goes past
                    // it.
                    i_ += 4;
                } else if (std::string("\"\\/bfnrt").find(e) != std::string::npos) {
                    out->push_back(e);
                } else {
                    return false;
                }
            } else {
                out->push_back(static_cast<char>(c));
            }
            ++i_;
        }
        // The text ran out before a closing quote.
        if (i_ >= s_.size()) return false;
        ++i_;
        return true;
    }
    // Checks the shape first and converts afterwards, because strtod alone would also take forms
    // JSON lacks, such as "inf" or hexadecimal. A part that is begun needs a digit, so "-", "1."
    // and "2e+" fail, while "-12.5e3" passes as a whole and gives -12500.
    bool Number(double* out) {
        const std::size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        // Moves over a run of digits and tells whether there was at least one.
        auto digits = [&] {
            const std::size_t from = i_;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
            return i_ > from;
        };
        if (!digits()) return false;
        // With a point present, the comma expression steps over it and then demands digits.
        // Without one, the condition ends early and the cursor stays.
        if (i_ < s_.size() && s_[i_] == '.' && (++i_, !digits())) return false;
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digits()) return false;
        }
        *out = std::strtod(s_.substr(start, i_ - start).c_str(), nullptr);
        return true;
    }
    bool Value(Json* out) {
        Blanks();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{') {
            out->kind = Json::kObject;
            ++i_;
            Blanks();
            // The empty object is settled before the loop, because the loop insists on a name.
            // That is also what refuses a trailing comma: in {"a": 1,} the round after the comma
            // finds a brace where a quote must be.
            if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
            for (;;) {
                Blanks();
                std::string name;
                if (!String(&name)) return false;
                Blanks();
                if (i_ >= s_.size() || s_[i_] != ':') return false;
                ++i_;
                Json member;
                // A repeated name counts as malformed. Without the check, {"a": 1, "a": 2} would
                // quietly keep just the last value, and a workload field written twice would go
                // unnoticed.
                if (!Value(&member) || out->members.count(name)) return false;
                out->members[name] = member;
                Blanks();
                if (i_ < s_.size() && s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
                return false;
            }
        }
        if (c == '[') {
            out->kind = Json::kArray;
            ++i_;
            Blanks();
            // As with objects, the empty array is handled first. In [1,] the value after the comma
            // starts with a bracket, falls through to Number and fails there for want of a digit.
            if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
            for (;;) {
                Json item;
                if (!Value(&item)) return false;
                out->items.push_back(item);
                Blanks();
                if (i_ < s_.size() && s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
                return false;
            }
        }
        // The comma operator sets the kind first and then returns what String says.
        if (c == '"') return out->kind = Json::kString, String(&out->text);
        if (Literal("true")) return out->kind = Json::kBool, out->boolean = true, true;
        // `boolean` is left at its default, which is already false.
        if (Literal("false")) return out->kind = Json::kBool, true;
        if (Literal("null")) return out->kind = Json::kNull, true;
        // Whatever matched nothing above must be a number, so a stray word such as "nul" is
        // refused here because it has no digits.
        return out->kind = Json::kNumber, Number(&out->number);
    }

    // A reference, not a copy: the text must live until Read returns. A temporary string is fine
    // as long as construction and Read stand in one expression.
    const std::string& s_;
    // Index of the next unread character. It does not pass s_.size(), which compare() and substr()
    // rely on, as they throw for a start beyond the end.
    std::size_t i_ = 0;
};

// --- Running the program.

std::string BuildDir() {
    // The environment variable wins at run time; otherwise the directory fixed when the test was
    // compiled is used.
    return std::getenv("VDR_BUILD_DIR") ? std::getenv("VDR_BUILD_DIR") : VDR_BUILD_DIR;
}
std::string Program() {
    return BuildDir() + "/bench-engine";
}

struct Outcome {
    // Stays -1 when the pipe could not be opened, and is -1 as well when the shell was ended by a
    // signal, so neither can pass for an exit status.
    int status = -1;
    std::string out;
};

// Runs a shell command; standard output is kept, the status is the exit status.
Outcome Shell(const std::string& command) {
    Outcome o;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return o;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
    // pclose waits for the command to end. Reading to the end of the output first keeps a
    // talkative command from blocking on a full pipe.
    const int raw = pclose(p);
    // The raw value is a wait status, not an exit status: on Linux, exit status 2 arrives as 512.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return o;
}

// Names come in the order readdir gives, unsorted, so compare lists of at most one entry or sort
// first. Subfolders count as entries but are not entered. A folder that cannot be opened gives an
// empty list.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

// These must match both the first word of a printed table row and the "name" in the JSON. Some
// names occur in more than one list, so a name alone does not tell which run it belongs to.
const char* const kWorkloads[] = {"add", "rebuild", "scan", "locate", "get", "change", "delete"};
const char* const kDurableWorkloads[] = {"add", "change", "delete"};
const char* const kImportWorkloads[] = {"import", "import/ix", "export", "check", "rebuild"};

// The static pointers are set together or not at all; a null `run_` means the program is not
// there. The tests only read the shared results, so they may run in any order.
class BenchSmokeTest : public testing::Test {
  protected:
    // One quick run serves every test of the suite.
    static void SetUpTestSuite() {
        if (access(Program().c_str(), X_OK) != 0) return;
        // The process id keeps test processes running at the same time out of each other's folder.
        folder_ = new std::string(testing::TempDir() + "bench-smoke-" + std::to_string(getpid()));
        mkdir(folder_->c_str(), 0700);
        json_path_ = new std::string(*folder_ + "/results.json");
        // Standard error is dropped so that `out` holds just the printed tables, which a test
        // below takes apart line by line.
        run_ = new Outcome(Shell(Program() + " --quick --dir " + *folder_ + " --json " +
                                 *json_path_ + " 2>/dev/null"));
    }
    static void TearDownTestSuite() {
        // The file goes before the folder, because rmdir removes only an empty one. The pointers
        // are null when the suite was skipped.
        if (json_path_) unlink(json_path_->c_str());
        if (folder_) rmdir(folder_->c_str());
        delete run_;
        delete json_path_;
        delete folder_;
        run_ = nullptr;
        json_path_ = nullptr;
        folder_ = nullptr;
    }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, which is why the bodies use `run_`
        // without checking it.
        if (run_ == nullptr) GTEST_SKIP() << Program() << " is not built (it needs libsqlite3)";
    }

    // An unreadable file comes back as empty text, which JsonReader refuses, so the caller's parse
    // assertion reports it.
    static std::string ReadJson() {
        std::ifstream in(*json_path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    static std::string* folder_;
    static std::string* json_path_;
    static Outcome* run_;
};

std::string* BenchSmokeTest::folder_ = nullptr;
std::string* BenchSmokeTest::json_path_ = nullptr;
Outcome* BenchSmokeTest::run_ = nullptr;

TEST_F(BenchSmokeTest, QuickRunPrintsATableRowForEveryWorkload) {
    ASSERT_EQ(run_->status, 0) << run_->out;
    // Four tables: the write-through run, the disk-sync run, the import run, and
    // the four processes at once.
    std::vector<std::set<std::string>> tables;
    std::istringstream in(run_->out);
    for (std::string line; std::getline(in, line);) {
        // A heading line opens a new set, and the first word of each later line goes into the
        // newest set. Words from the prose below a table land there too, which does no harm
        // because the test only asks whether the expected names are present.
        if (line.rfind("workload", 0) == 0) {
            tables.emplace_back();
            continue;
        }
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (!tables.empty() && !first.empty()) tables.back().insert(first);
    }
    // Must stop the test on failure, since the lines below index the tables.
    ASSERT_EQ(tables.size(), 4u) << run_->out;
    EXPECT_TRUE(tables[3].count("shared")) << run_->out;
    EXPECT_NE(run_->out.find("4 processes at once on 2000 records"), std::string::npos);
    for (const char* w : kWorkloads) EXPECT_TRUE(tables[0].count(w)) << w << "\n" << run_->out;
    for (const char* w : kDurableWorkloads)
        EXPECT_TRUE(tables[1].count(w)) << w << "\n" << run_->out;
    for (const char* w : kImportWorkloads)
        EXPECT_TRUE(tables[2].count(w)) << w << "\n" << run_->out;
    EXPECT_NE(run_->out.find("files after import: engine"), std::string::npos);
    EXPECT_NE(run_->out.find("files after add: engine"), std::string::npos);
    EXPECT_NE(run_->out.find("peak resident memory: engine"), std::string::npos);
}

TEST_F(BenchSmokeTest, JsonHoldsEveryWorkloadOfEveryRunWithBothSidesAgreeing) {
    const std::string text = ReadJson();
    Json doc;
    ASSERT_TRUE(JsonReader(text).Read(&doc)) << "not well-formed JSON:\n" << text;
    ASSERT_EQ(doc.kind, Json::kObject);
    const Json* runs = doc.Member("runs");
    const Json* workloads = doc.Member("workloads");
    // Three runs here against four printed tables: the run of several processes has its own
    // "shared" member, checked in another test.
    ASSERT_TRUE(runs && runs->kind == Json::kArray && runs->items.size() == 3) << text;
    ASSERT_TRUE(workloads && workloads->kind == Json::kArray) << text;

    for (const Json& run : runs->items) {
        for (const char* field :
             {"records", "engine_bytes_after_add", "sqlite_bytes_after_add", "engine_peak_rss_kib",
              "sqlite_peak_rss_kib", "engine_peak_anon_kib", "sqlite_peak_anon_kib"}) {
            const Json* v = run.Member(field);
            ASSERT_TRUE(v && v->kind == Json::kNumber) << field;
            EXPECT_GT(v->number, 0) << field;
        }
        EXPECT_EQ(run.Member("engine_failure")->kind, Json::kNull);
        EXPECT_EQ(run.Member("sqlite_failure")->kind, Json::kNull);
    }

    // (records, durable, import) -> names seen, each once.
    std::map<std::tuple<double, bool, bool>, std::multiset<std::string>> seen;
    for (const Json& w : workloads->items) {
        const Json* name = w.Member("name");
        ASSERT_TRUE(name && name->kind == Json::kString);
        SCOPED_TRACE(name->text);
        const Json* records = w.Member("records");
        const Json* durable = w.Member("durable");
        ASSERT_TRUE(records && records->kind == Json::kNumber);
        ASSERT_TRUE(durable && durable->kind == Json::kBool);
        const Json* import = w.Member("import");
        ASSERT_TRUE(import && import->kind == Json::kBool);
        // The key keeps equal names of different runs apart, such as the two "rebuild" entries. A
        // multiset is used so that a workload listed twice in one run differs from the expected
        // list.
        seen[{records->number, durable->boolean, import->boolean}].insert(name->text);
        // The disk-sync run fills its file without the sync and times only a
        // fixed number of its operations, the adds among them.
        if (durable->boolean) {
            const Json* operations = w.Member("operations");
            ASSERT_TRUE(operations && operations->kind == Json::kNumber);
            EXPECT_EQ(operations->number, 100);
            EXPECT_GT(records->number, operations->number);
        }

        // Timed on both sides with a ratio, or a side not timed with the reason.
        const Json* skipped = w.Member("skipped");
        ASSERT_TRUE(skipped);
        // JSON null means nothing was skipped; otherwise the member holds the reason as text.
        const bool ran = skipped->kind == Json::kNull;
        if (!ran) {
            EXPECT_EQ(skipped->kind, Json::kString);
            EXPECT_FALSE(skipped->text.empty());
        }
        for (const char* field : {"engine_us_per_op", "sqlite_us_per_op", "ratio"}) {
            const Json* v = w.Member(field);
            ASSERT_TRUE(v) << field;
            // For a skipped workload the two times only have to be present, because one side may
            // still have been timed. The ratio needs both sides, so it must then be null, as
            // checked below.
            if (ran) {
                EXPECT_EQ(v->kind, Json::kNumber) << field;
            }
        }
        if (!ran) {
            EXPECT_EQ(w.Member("ratio")->kind, Json::kNull);
        }
        // A failed statement or a different record order shows up in the notes.
        EXPECT_EQ(w.Member("engine_note")->text, "");
        EXPECT_EQ(w.Member("sqlite_note")->text, "");
    }
    // Two runs with the same size and flags would merge into one key and show up here as a smaller
    // count.
    ASSERT_EQ(seen.size(), 3u);
    std::multiset<std::string> all(std::begin(kWorkloads), std::end(kWorkloads));
    std::multiset<std::string> durable(std::begin(kDurableWorkloads), std::end(kDurableWorkloads));
    std::multiset<std::string> imported(std::begin(kImportWorkloads), std::end(kImportWorkloads));
    // The import flag is looked at first, then the durable one: (n, false, true) expects the
    // import list, (n, true, false) the durable list and (n, false, false) the full one.
    for (const auto& [run, names] : seen)
        EXPECT_EQ(names, std::get<2>(run) ? imported : std::get<1>(run) ? durable : all);
}

// Every goal is judged from the runs, or says that these runs cannot judge it:
// a single size cannot show the growth, so the quick run must not count it met.
TEST_F(BenchSmokeTest, GoalsAreJudgedOnlyFromWhatWasMeasured) {
    const std::string text = ReadJson();
    Json doc;
    ASSERT_TRUE(JsonReader(text).Read(&doc)) << text;
    const Json* goals = doc.Member("goals");
    ASSERT_TRUE(goals && goals->kind == Json::kArray) << text;
    ASSERT_EQ(goals->items.size(), 10u) << text;
    for (const Json& g : goals->items) {
        const Json* name = g.Member("name");
        const Json* state = g.Member("state");
        const Json* measured = g.Member("measured");
        ASSERT_TRUE(name && state && measured) << text;
        SCOPED_TRACE(name->text);
        EXPECT_NE(run_->out.find(name->text), std::string::npos) << run_->out;
        EXPECT_FALSE(measured->text.empty());
        // The growth goals are recognised by the word "twice" in their name, so rewording such a
        // goal in the program would send it to the other branch.
        if (name->text.find("twice") != std::string::npos) {
            EXPECT_EQ(state->text, "not measured");
        } else {
            // A missed goal passes as well: the test wants a verdict, not a fast machine.
            EXPECT_TRUE(state->text == "met" || state->text == "missed") << state->text;
            // rfind with position 0 can match only at the start, so this asks whether the text
            // begins with "worst ".
            EXPECT_EQ(measured->text.rfind("worst ", 0), 0u) << measured->text;
        }
    }
}

// The run of four processes at once is in the document too, both sides done.
TEST_F(BenchSmokeTest, JsonHoldsTheRunOfFourProgramsAtOnce) {
    const std::string text = ReadJson();
    Json doc;
    ASSERT_TRUE(JsonReader(text).Read(&doc)) << text;
    const Json* shared = doc.Member("shared");
    ASSERT_TRUE(shared && shared->kind == Json::kObject) << text;
    for (const char* field :
         {"processes", "records", "operations", "engine_us_per_op", "sqlite_us_per_op", "ratio"}) {
        const Json* v = shared->Member(field);
        ASSERT_TRUE(v && v->kind == Json::kNumber) << field;
        EXPECT_GT(v->number, 0) << field;
    }
    for (const char* field : {"engine_failure", "sqlite_failure"}) {
        const Json* v = shared->Member(field);
        // The message tests `v` again because it is also built when the member is absent.
        ASSERT_TRUE(v && v->kind == Json::kNull) << field << ": " << (v ? v->text : "");
    }
}

TEST_F(BenchSmokeTest, LeavesNoScratchFilesBehind) {
    // The quick run has ended before any test starts, and the results file is removed only after
    // the last one, so exactly this one entry is due whatever the order of the tests.
    EXPECT_EQ(Entries(*folder_), std::vector<std::string>{"results.json"});
}

// Stands outside the fixture, as it needs no quick run, and so checks for the program itself. The
// arguments cover missing values, zero, negative and non-numeric counts, an empty list item and an
// unknown option.
TEST(BenchArgumentsTest, BadArgumentsAreRefusedWithTheUsage) {
    if (access(Program().c_str(), X_OK) != 0) GTEST_SKIP() << Program() << " is not built";
    for (const char* args :
         {"--records", "--records 0", "--records ten", "--records -5", "--operations 0",
          "--durable-records 300,,2000", "--durable-records 1e3", "--durable-operations 0",
          "--import-rows ten", "--rounds 0", "--rounds 100", "--frobnicate", "--json"}) {
        SCOPED_TRACE(args);
        const Outcome o = Shell(Program() + " " + args + " 2>&1");
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.out.find("usage: bench-engine"), std::string::npos) << o.out;
    }
}

}  // namespace

// The browse benchmark's smoke run: the program takes every key of every kind
// and ends normally, the JSON names each kind with its samples, and a one-row
// scroll reaches the terminal as about one row of cells. No time is looked at.
TEST(BenchBrowseSmokeTest, QuickRunTakesEveryKeyAndWritesItsResults) {
    const std::string program = BuildDir() + "/bench-browse";
    if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << program << " is not built";
    const std::string folder = testing::TempDir() + "bench-browse-" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    const std::string json_path = folder + "/results.json";
    const Outcome run =
        Shell(program + " --quick --dir " + folder + " --json " + json_path + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    std::ifstream in(json_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Json json;
    ASSERT_TRUE(JsonReader(text.str()).Read(&json)) << text.str();
    const Json* results = json.Member("results");
    ASSERT_NE(results, nullptr);
    for (const char* kind : {"down", "pgdn", "ctrl_pgdn", "ctrl_pgup", "locate3"}) {
        SCOPED_TRACE(kind);
        const Json* r = results->Member(kind);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->Member("samples"), nullptr);
        EXPECT_EQ(r->Member("samples")->number, 20);
        ASSERT_NE(r->Member("median_us"), nullptr);
        ASSERT_NE(r->Member("ratio"), nullptr);
    }
    // The median is in bytes sent for one step down. As a measure, repainting 24 rows of 80 cells
    // would take at least 1920 bytes, so a scroll that redraws the screen cannot stay under this
    // bound.
    EXPECT_LT(results->Member("down")->Member("median_bytes")->number, 300);
    // The results file has to go first: only then does an empty listing show that the program
    // removed its own files, and only then can rmdir succeed.
    unlink(json_path.c_str());
    EXPECT_EQ(Entries(folder), std::vector<std::string>{});  // the scratch files are gone
    rmdir(folder.c_str());
}
