// import: CSV rows into records, all or nothing, safe to run again.
//
// Every row is converted and checked before anything is written, and every problem
// of every row is reported, so one run shows all that needs fixing. With a refused
// row nothing is added unless --skip-bad; --dry-run stops after the checks. A row
// equal in every field and its notes to a record already in the file (one row per
// such record) is taken as stored already, so running an import again, or after an
// interrupted run, adds only what is missing. The input is read twice (checks,
// then stores), never held as rows.
//
// The rows are stored in one run that can be taken back (datafile/bulk_add.h):
// records and memos are written in runs, and an import of many rows (see
// kBulkRows) builds the keys once at the end, so the files come out as ADD of
// each row followed by BUILD leaves them; a smaller one keeps the keys entry by
// entry as ADD does. Either way it is all or nothing: a failure while it writes
// takes the whole run back, so the file set holds what it held (after a small
// import the keys are built anew for it); a run cut off (a kill, a power loss)
// leaves the change mark set, and the next open for writing asks for the
// rebuild that keeps the rows that reached the disk.
//
// Ctrl+C is noticed between rows: the rows stored so far stay, the line that says
// so is written, and the keys are finished (built, for a large import) before
// the tool exits, so the program finds them whole at its next start.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/runtime_error.h"
#include "datafile/bulk_add.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "datafile/rebuild.h"
#include "tools/vdr1-tool/commands.h"
#include "tools/vdr1-tool/csv.h"
#include "tools/vdr1-tool/tool_common.h"
#include "tools/vdr1-tool/vendor_columns.h"

namespace vdr::tool {

using namespace vdr::datafile;

namespace {

volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

// For tests of Ctrl+C: with VDR_IMPORT_HOLD_AT=N in the environment the import
// stops after its Nth stored row until it is interrupted, so a test stops it at
// a point of its own choosing instead of racing the import's speed. 0: no hold.
std::size_t HoldAt() {
    const char* text = std::getenv("VDR_IMPORT_HOLD_AT");
    return text ? std::strtoul(text, nullptr, 10) : 0;
}

void HoldUntilInterrupted() {
    while (!g_interrupted) ::usleep(10000);
}

// A row converted: the record and notes it stores, or why it cannot be stored.
struct Converted {
    int line = 0;
    std::vector<std::uint8_t> record;
    std::vector<std::uint8_t> memo;
    std::vector<std::string> problems;  // "COLUMN: why"
};

// What a header column means: a record column, the notes, or nothing to store
// (RECNO, the export's record numbers, and unknown columns left out).
struct HeaderColumn {
    const Column* column = nullptr;
    bool notes = false;
};

std::string Trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool ParseDelimiter(const std::string& text, char* delimiter) {
    const std::string t = Upper(text);
    if (t == "," || t == "COMMA")
        *delimiter = ',';
    else if (t == ";" || t == "SEMICOLON")
        *delimiter = ';';
    else if (t == "\t" || t == "TAB" || t == "\\T")
        *delimiter = '\t';
    else
        return false;
    return true;
}

// The header: false after a message for unknown (unless `ignore_unknown`) or
// repeated columns and for a missing PRODUCT.
bool ReadHeader(const std::string& source, const CsvRow& header, bool ignore_unknown,
                std::vector<HeaderColumn>* out) {
    std::string unknown;
    int unknown_count = 0;
    bool has_product = false;
    for (const std::string& raw : header.fields) {
        const std::string name = Trimmed(raw);
        HeaderColumn h;
        h.column = FindColumn(name);
        h.notes = IsNotes(name);
        if (h.column == nullptr && !h.notes && Upper(name) != "RECNO") {
            unknown += std::string(unknown.empty() ? "" : ", ") + "\"" + name + "\"";
            ++unknown_count;
        }
        for (const HeaderColumn& seen : *out) {
            if ((h.column && seen.column == h.column) || (h.notes && seen.notes)) {
                Fail(source + ": column " + (h.column ? h.column->name : "NOTES") + " twice");
                return false;
            }
        }
        has_product = has_product || (h.column && h.column->field == app::kProduct);
        out->push_back(h);
    }
    if (!unknown.empty() && !ignore_unknown) {
        Fail(source + ": unknown column" + (unknown_count > 1 ? "s " : " ") + unknown +
             " (--ignore-unknown leaves them out)");
        return false;
    }
    if (!has_product) {
        Fail(source + ": no PRODUCT column");
        return false;
    }
    return true;
}

Converted Convert(const CsvRow& row, const std::vector<HeaderColumn>& columns,
                  const TextOptions& text) {
    Converted c;
    c.line = row.line;
    c.record.assign(app::kVendorRecordSize, ' ');
    c.memo.assign(app::kVendorMemoSize, ' ');
    ClearRecord(c.record.data());
    if (row.fields.size() != columns.size()) {
        c.problems.push_back("has " + std::to_string(row.fields.size()) + " fields, the header " +
                             std::to_string(columns.size()));
        return c;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string why;
        if (columns[i].notes) {
            if (!StoreNotes(row.fields[i], c.memo.data(), &why, text))
                c.problems.push_back("NOTES: " + why);
        } else if (columns[i].column &&
                   !StoreColumn(*columns[i].column, row.fields[i], c.record.data(), &why, text)) {
            c.problems.push_back(std::string(columns[i].column->name) + ": " + why);
        }
    }
    // A PRODUCT refused for its characters or length is not blank as well.
    bool product_refused = false;
    for (const std::string& p : c.problems) product_refused |= p.rfind("PRODUCT:", 0) == 0;
    if (!product_refused && ShowColumn(*FindColumn("PRODUCT"), c.record.data()).empty())
        c.problems.push_back("PRODUCT is blank");
    return c;
}

std::uint64_t Fingerprint(const std::vector<std::uint8_t>& record,
                          const std::vector<std::uint8_t>& memo) {
    const auto bytes = [](const std::vector<std::uint8_t>& v) {
        return std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
    };
    const std::hash<std::string_view> hash;
    return hash(bytes(record)) ^ (hash(bytes(memo)) * 0x9E3779B97F4A7C15ull);
}

// The live records by fingerprint, to find rows that are stored already. Each
// record matches one row at most: a match takes it off its list.
class StoredRecords {
  public:
    bool Load(VendorData& v) {
        SetPosition(v.file);
        for (;;) {
            NextRecord(v.file);
            if (ErrorCode() != 0) break;
            by_print_[Fingerprint(v.record, v.memo)].push_back(RecordPointer(v.file));
        }
        if (ErrorCode() != kErrRecordNotAvailable) {
            Fail("cannot read the records: " + Describe(ErrorCode()));
            return false;
        }
        return true;
    }
    // Whether a record equal to `c` is stored and not matched yet; it is then matched.
    bool Take(VendorData& v, const Converted& c) {
        if (by_print_.empty()) return false;
        auto it = by_print_.find(Fingerprint(c.record, c.memo));
        if (it == by_print_.end()) return false;
        for (std::size_t i = 0; i < it->second.size(); ++i) {
            GetRecord(v.file, it->second[i]);
            if (ErrorCode() == 0 && v.record == c.record && v.memo == c.memo) {
                it->second.erase(it->second.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    }

  private:
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> by_print_;
};

// "rows/s, done of total" on one line of a terminal, at most a few times a second.
class Progress {
  public:
    explicit Progress(std::size_t total) : total_(total), shown_(isatty(STDERR_FILENO) != 0) {}
    void Update(std::size_t done) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(200) && done != total_) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const long rate = seconds > 0 ? static_cast<long>(done / seconds) : 0;
        Draw("\rimporting: " + std::to_string(done) + " of " + std::to_string(total_) + " rows, " +
             std::to_string(rate) + " rows/s   ");
        drawn_ = true;
    }
    // A line of its own for a step after the rows (a terminal only).
    void Note(const std::string& text) {
        if (!shown_) return;
        Draw(text + "...");
        drawn_ = true;
    }
    // Ends the line so that what follows starts on its own.
    void Finish() {
        if (drawn_) Draw("\n");
        drawn_ = false;
    }

  private:
    // Straight to the terminal: the line's own CR must not be escaped as the
    // messages on the standard error are.
    static void Draw(const std::string& text) {
        std::cerr.flush();
        if (::write(STDERR_FILENO, text.data(), text.size()) < 0) {
            // A progress line that cannot be shown is no failure of the import.
        }
    }

    std::size_t total_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace

namespace {

// An import that adds at least this many rows, and at least one for every
// kBulkShare records the file holds already, writes its records and memos in a
// run and builds the keys once at the end: BUILD costs a few microseconds a
// record of the whole file, ADD keeping seven trees about twenty times that a
// row.
constexpr std::size_t kBulkRows = 500;
constexpr std::uint32_t kBulkShare = 16;

std::string DescribeError(const RuntimeError& e) {
    return Describe(e.Number()) + (e.Extra().empty() ? "" : ": " + e.Extra());
}

}  // namespace

int ImportCommand(const Options& o) {
    if (o.positional.size() != 1) {
        Fail("import needs one CSV file (or - for the standard input)");
        return kWrongCommandLine;
    }
    const std::string path = o.positional[0];
    const std::string source = path == "-" ? "(standard input)" : path;
    InputText input;
    if (!input.Load(path)) return kFileTrouble;
    char delimiter = DetectDelimiter(input.View());
    if (o.Has("delimiter") && !ParseDelimiter(o.Get("delimiter"), &delimiter)) {
        Fail("import: --delimiter is comma, semicolon or tab, not " + o.Get("delimiter"));
        return kWrongCommandLine;
    }
    // The rows are read twice from the input, to check them all and then to store
    // them: holding a record and a notes page for every row would cost far more.
    CsvRow row;
    std::string error;
    CsvReader header_reader(input.View(), delimiter);
    if (!header_reader.Next(&row, &error)) {
        Fail(source + ": " + (error.empty() ? "no header row" : error));
        return kRefused;
    }
    std::vector<HeaderColumn> columns;
    if (!ReadHeader(source, row, o.Has("ignore-unknown"), &columns)) return kRefused;

    TextOptions text;
    text.transliterate = o.Has("transliterate");
    std::size_t good = 0;
    std::size_t refused = 0;
    std::size_t total = 0;
    std::string problems;  // shown once the whole text has read as CSV
    while (header_reader.Next(&row, &error)) {
        ++total;
        const Converted c = Convert(row, columns, text);
        if (c.problems.empty()) {
            ++good;
            continue;
        }
        ++refused;
        for (const std::string& p : c.problems)
            problems += source + ":" + std::to_string(c.line) + ": " + p + "\n";
    }
    if (!error.empty()) {
        Fail(source + ": " + error);
        return kRefused;
    }
    std::cerr << problems;
    problems.clear();
    problems.shrink_to_fit();
    const bool dry_run = o.Has("dry-run");
    const bool skip_bad = o.Has("skip-bad");
    if (refused > 0 && !skip_bad && !dry_run) {
        std::cout << "nothing added: " << refused << " of " << total
                  << (total == 1 ? " row" : " rows")
                  << " refused (fix them, or add the others with --skip-bad)\n";
        return kRefused;
    }

    VendorData v;
    StoredRecords stored;
    // Ctrl+C is taken from before the files open: stopping the tool while they are
    // open for writing would leave the change mark behind.
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    if (!dry_run) sigaction(SIGINT, &action, &previous);
    if (dry_run) {
        // The file set is only read, and only when there is one.
        v.file.inspect_only = true;
        int err = OpenFile(v.file);
        if (err == kNoError || err == kErrOpenedReadOnly) {
            if (!stored.Load(v)) return kFileTrouble;
        } else if (err != kErrFileNotFound) {
            return Open(v, Access::kRead) ? kOk : kFileTrouble;
        }
    } else {
        if (!Open(v, Access::kCreate)) return kFileTrouble;
        if (!stored.Load(v)) return kFileTrouble;
    }
    // Every import that writes goes through one run that it can take back; only a
    // large one leaves the keys to BUILD at its end.
    std::optional<BulkAdd> bulk;
    const bool build_keys = good >= kBulkRows && good >= v.file.LiveRecords() / kBulkShare;
    if (!dry_run)
        bulk.emplace(v.file,
                     build_keys ? BulkAdd::Keys::kBuiltAtFinish : BulkAdd::Keys::kKeptAsItGoes);

    std::size_t added = 0;
    std::size_t already = 0;
    std::size_t done = 0;
    Progress progress(good);
    const std::size_t hold_at = dry_run ? 0 : HoldAt();
    CsvReader reader(input.View(), delimiter);
    reader.Next(&row, &error);  // the header
    int line = 0;
    try {
        while (!g_interrupted && reader.Next(&row, &error)) {
            const Converted c = Convert(row, columns, text);
            if (!c.problems.empty()) continue;
            ++done;
            line = c.line;
            if (v.file.IsOpen() && stored.Take(v, c)) {
                ++already;
                continue;
            }
            if (!dry_run) {
                std::copy(c.record.begin(), c.record.end(), v.record.begin());
                std::copy(c.memo.begin(), c.memo.end(), v.memo.begin());
                bulk->Add();
            }
            ++added;
            progress.Update(done);
            if (added == hold_at) HoldUntilInterrupted();
        }
        progress.Finish();
        if (bulk) {
            // A second Ctrl+C while the keys are built is ignored, as the first
            // one stops the rows only.
            const bool interrupted = g_interrupted != 0;
            if (interrupted)
                std::cout << "interrupted: " << added << " of " << good << " rows stored"
                          << (build_keys ? "; rebuilding the key files before exiting" : "") << "\n"
                          << std::flush;
            signal(SIGINT, SIG_IGN);
            line = 0;
            if (build_keys && bulk->Added() > 0) progress.Note("building the key files");
            bulk->Finish();
            progress.Finish();
            if (interrupted) {
                SyncAll(v);
                CloseFile(v.file);
                if (build_keys) std::cout << "key files rebuilt\n";
                return kInterrupted;
            }
        }
    } catch (const RuntimeError& e) {
        if (!bulk) throw;
        // Nothing of an import stays when it fails: the file set is put back.
        progress.Finish();
        Fail((line != 0 ? source + ":" + std::to_string(line) + ": not added: "
                        : std::string("the import could not be finished: ")) +
             DescribeError(e));
        try {
            bulk->Abandon();
        } catch (const RuntimeError& again) {
            Fail("the file set could not be put back: " + DescribeError(again) +
                 "; run vdr1-tool rebuild");
            return kFileTrouble;
        }
        SyncAll(v);
        CloseFile(v.file);
        std::cout << "nothing added: the import failed; the file set is as it was\n";
        return kFileTrouble;
    }
    bulk.reset();
    SyncAll(v);
    CloseFile(v.file);

    const std::string summary =
        std::to_string(added) + (dry_run ? " would be added, " : " added, ") +
        std::to_string(already) + " already stored, " + std::to_string(refused) + " refused";
    if (!dry_run) sigaction(SIGINT, &previous, nullptr);
    std::cout << (dry_run ? "dry run: " : "") << summary << "\n";
    return refused > 0 ? kRefused : kOk;
}

constexpr cli::Option kImportOptions[] = {
    {"dry-run", 0, "", "check every row, write nothing"},
    {"skip-bad", 0, "", "add the good rows when some are refused"},
    {"delimiter", 0, "D", "comma, semicolon or tab (default: from the header)"},
    {"ignore-unknown", 0, "", "leave out columns the file does not have"},
    {"transliterate", 0, "", "characters CP437 lacks become their closest form"},
};

const Command kImport{"import", "FILE.csv|-", "add one record per row (all or none)",
                      kImportOptions, ImportCommand};

}  // namespace vdr::tool
