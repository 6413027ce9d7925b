// import: rows of CSV, JSON Lines, vCard cards or a SQLite table into records,
// all or nothing, safe to run again.
//
// The header's columns are taken by the names other programs give them
// (RecogniseHeader) or as --map names them. Every row is converted and checked before anything is
// written, and every problem of every row is reported, so one run shows all that needs fixing. With
// a refused row nothing is added unless --skip-bad; --dry-run stops after the checks. A row equal
// in every field and its notes to a record already in the file (one row per such record) is taken
// as stored already, so running an import again, or after an interrupted run, adds only what is
// missing. The input is read twice (checks, then stores), never held as rows.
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
// Beside other programs that have the set open, the rows are stored in runs
// (ImportRuns): each run a whole change of its own (records, notes and keys)
// that holds the set for a bounded time, so the others' statements get in
// between. A failure then takes back the run in progress only, and says how many
// rows the runs before it stored.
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
#include "tools/vdr1-tool/import_source.h"
#include "tools/vdr1-tool/text_encoding.h"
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

// What the command line asks of an import.
struct ImportSettings {
    std::string path;    // the file, or "-"
    std::string source;  // its name in messages
    SourceOptions input;
    TextOptions text;
    std::unordered_map<std::string, std::string> map;  // HeaderKey -> column name, "" leaves out
    bool dry_run = false;
    bool skip_bad = false;
    bool ignore_unknown = false;
};

// A row converted: the record and notes it stores, or why it cannot be stored,
// and how its values were read where they were not as the form types them.
struct Converted {
    int line = 0;
    std::vector<std::uint8_t> record;
    std::vector<std::uint8_t> memo;
    std::vector<std::string> problems;  // "COLUMN: why"
    std::vector<std::string> readings;  // "ZIP: \"2134\" stored as \"02134-0000\" (...)"
    int zip_zeros = 0;                  // ZIP codes whose leading zero was restored
};

// What a header column means: a record column, the notes, or nothing to store
// (RECNO, the export's record numbers, and unknown columns left out).
struct HeaderColumn {
    const Column* column = nullptr;
    bool notes = false;
};

// The header's columns and where the two address lines stand.
struct Header {
    std::vector<HeaderColumn> columns;
    int address = -1;
    int address2 = -1;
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

// --map "Company Name=COMPANY,Tel=PHONE,Country=": each header named to its
// column, or left out with nothing after the "=".
bool ParseMap(const std::string& text, std::unordered_map<std::string, std::string>* map) {
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(at, end - at);
        at = end + 1;
        if (Trimmed(pair).empty()) continue;
        const std::size_t eq = pair.find('=');
        const std::string target =
            eq == std::string::npos ? "" : Upper(Trimmed(pair.substr(eq + 1)));
        if (eq == std::string::npos || HeaderKey(pair.substr(0, eq)).empty() ||
            (!target.empty() && FindColumn(target) == nullptr && !IsNotes(target))) {
            Fail(
                "import: --map takes HEADER=COLUMN pairs with a column of the directory "
                "(or nothing, to leave a header out), not " +
                pair);
            return false;
        }
        (*map)[HeaderKey(pair.substr(0, eq))] = target;
    }
    return true;
}

bool ParseImportOptions(const Options& o, ImportSettings* s) {
    if (o.positional.size() != 1) {
        Fail(
            "import needs one CSV file (or JSON Lines, vCards or a SQLite database; - for the "
            "standard input)");
        return false;
    }
    s->path = o.positional[0];
    s->source = s->path == "-" ? "(standard input)" : s->path;
    if (o.Has("delimiter") && !ParseDelimiter(o.Get("delimiter"), &s->input.delimiter)) {
        Fail("import: --delimiter is comma, semicolon or tab, not " + o.Get("delimiter"));
        return false;
    }
    InputFormat format = InputFormat::kCsv;
    if (o.Has("format")) {
        if (!ParseInputFormat(o.Get("format"), &format)) {
            Fail("import: --format is csv, jsonl, vcard or sqlite, not " + o.Get("format"));
            return false;
        }
        s->input.format = format;
    }
    if (o.Has("encoding")) {
        s->input.encoding = IconvName(o.Get("encoding"));
        if (s->input.encoding.empty()) {
            Fail("import: --encoding is utf-8, cp1252, latin1 or cp437, not " + o.Get("encoding"));
            return false;
        }
        if (s->input.encoding == "UTF-8") s->input.encoding.clear();
    }
    if (o.Has("extensions")) {
        if (Upper(o.Get("extensions")) != "COMMENTS") {
            Fail("import: --extensions takes comments, not " + o.Get("extensions"));
            return false;
        }
        s->text.extensions_to_comments = true;
    }
    if (o.Has("map") && !ParseMap(o.Get("map"), &s->map)) return false;
    s->text.transliterate = o.Has("transliterate");
    s->dry_run = o.Has("dry-run");
    s->skip_bad = o.Has("skip-bad");
    s->ignore_unknown = o.Has("ignore-unknown");
    return true;
}

// The header: which column each one goes to. False after a message for unknown
// columns (unless --ignore-unknown; the first few are named, then counted), two
// columns for one field and a missing PRODUCT. A dry run says which column went
// to which field and which were left out.
bool ReadHeader(const ImportSettings& s, const CsvRow& row, Header* header) {
    constexpr std::size_t kNamed = 5;  // unknown columns named before they are counted
    std::string unknown;
    std::size_t unknown_count = 0;
    std::size_t left_count = 0;
    std::string mapping, left_out;
    bool renamed = false;                              // a column named otherwise than its field
    std::vector<int> taken(Columns().size() + 1, -1);  // field -> header column; last: NOTES
    for (const std::string& raw : row.fields) {
        const std::string name = Trimmed(raw);
        HeaderColumn h;
        HeaderName known = RecogniseHeader(name);
        const auto mapped = s.map.find(HeaderKey(name));
        if (mapped != s.map.end()) {
            known = {};
            known.column = FindColumn(mapped->second);
            known.notes = !mapped->second.empty() && known.column == nullptr;
        }
        h.column = known.column;
        h.notes = known.notes;
        const int index = static_cast<int>(header->columns.size());
        if (h.column || h.notes) {
            int& slot =
                taken[h.column ? static_cast<std::size_t>(h.column->field - 1) : Columns().size()];
            if (slot >= 0) {
                Fail(s.source + ": columns \"" +
                     Trimmed(row.fields[static_cast<std::size_t>(slot)]) + "\" and \"" + name +
                     "\" both go to " + (h.column ? h.column->name : "NOTES") + " (--map \"" +
                     name + "=\" leaves one out)");
                return false;
            }
            slot = index;
            renamed = renamed || HeaderKey(name) != (h.column ? h.column->name : "NOTES");
            mapping += (mapping.empty() ? "" : ", ") + ("\"" + name + "\" -> ") +
                       (h.column ? h.column->name : "NOTES");
            if (h.column && h.column->field == app::kAddress) header->address = index;
            if (h.column && h.column->field == app::kAddress2) header->address2 = index;
        } else {
            if (++left_count <= kNamed)
                left_out += (left_out.empty() ? "" : ", ") + ("\"" + name + "\"");
            if (!known.recno && mapped == s.map.end()) {
                if (++unknown_count <= kNamed)
                    unknown += std::string(unknown.empty() ? "" : ", ") + "\"" + name + "\"";
            }
        }
        header->columns.push_back(h);
    }
    if (unknown_count > 0 && !s.ignore_unknown) {
        Fail(s.source + ": unknown column" + (unknown_count > 1 ? "s " : " ") + unknown +
             (unknown_count > kNamed ? " and " + std::to_string(unknown_count - kNamed) +
                                           " more (" + std::to_string(unknown_count) + " in all)"
                                     : "") +
             " (--ignore-unknown leaves them out, --map names their fields)");
        return false;
    }
    if (taken[static_cast<std::size_t>(app::kProduct - 1)] < 0) {
        Fail(s.source + ": no PRODUCT column (--map \"HEADER=PRODUCT\" names one)");
        return false;
    }
    // Which column went where, when the header is not the export's own.
    if (s.dry_run && (renamed || !left_out.empty())) {
        std::cout << "columns: " << mapping << "\n";
        if (left_count > 0)
            std::cout << "left out: " << left_out
                      << (left_count > kNamed
                              ? " and " + std::to_string(left_count - kNamed) + " more"
                              : std::string())
                      << "\n";
    }
    return true;
}

const char* ExtensionLabel(const Column& c) {
    return c.form == ColumnForm::kToll ? "Toll-free" : c.field == app::kFax ? "Fax" : "Phone";
}

Converted Convert(const CsvRow& row, const Header& header, const TextOptions& text) {
    const std::vector<HeaderColumn>& columns = header.columns;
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
    // An address of two lines (as address books write it) fills both address
    // fields, when the second has no value of its own.
    std::string second_line;
    if (header.address >= 0) {
        const std::string& a = row.fields[static_cast<std::size_t>(header.address)];
        const std::size_t br = a.find('\n');
        if (br != std::string::npos && a.find('\n', br + 1) == std::string::npos &&
            (header.address2 < 0 ||
             Trimmed(row.fields[static_cast<std::size_t>(header.address2)]).empty())) {
            second_line = a.substr(br + 1);
            if (!second_line.empty() && second_line.back() == '\r') second_line.pop_back();
        }
    }
    std::vector<std::pair<const Column*, std::string>> extensions;
    const Column* address2 = FindColumn("ADDRESS2");
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string why;
        const std::string* value = &row.fields[i];
        std::string first_line;
        if (static_cast<int>(i) == header.address && !second_line.empty()) {
            first_line = value->substr(0, value->find('\n'));
            if (!first_line.empty() && first_line.back() == '\r') first_line.pop_back();
            value = &first_line;
        }
        if (columns[i].notes) {
            if (!StoreNotes(*value, c.memo.data(), &why, text))
                c.problems.push_back("NOTES: " + why);
            continue;
        }
        if (!columns[i].column) continue;
        const Column& column = *columns[i].column;
        Reading reading;
        if (!StoreColumn(column, *value, c.record.data(), &why, text, &reading)) {
            c.problems.push_back(std::string(column.name) + ": " + why);
            continue;
        }
        if (!reading.extension.empty()) extensions.emplace_back(&column, reading.extension);
        c.zip_zeros += reading.zip_zero;
        if (!reading.note.empty())
            c.readings.push_back(std::string(column.name) + ": \"" + *value + "\" stored as \"" +
                                 ShowColumn(column, c.record.data()) + "\" (" + reading.note + ")");
    }
    if (!second_line.empty()) {
        std::string why;
        if (!StoreColumn(*address2, second_line, c.record.data(), &why, text))
            c.problems.push_back("ADDRESS: its second line: " + why);
        else
            c.readings.push_back("ADDRESS: its second line stored in ADDRESS2");
    }
    // Extensions go to the comment lines the row leaves blank.
    for (const auto& [column, extension] : extensions) {
        bool placed = false;
        for (const char* name : {"COMMENTS1", "COMMENTS2", "COMMENTS3"}) {
            const Column& comments = *FindColumn(name);
            if (!ShowColumn(comments, c.record.data()).empty()) continue;
            std::string why;
            const std::string line = std::string(ExtensionLabel(*column)) + " ext. " + extension;
            placed = StoreColumn(comments, line, c.record.data(), &why, text);
            if (placed)
                c.readings.push_back(std::string(column->name) + ": extension " + extension +
                                     " stored in " + name + " as \"" + line + "\"");
            break;
        }
        if (!placed)
            c.problems.push_back(std::string(column->name) + ": extension " + extension +
                                 ": no COMMENTS line is free for it");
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
        Show(done);
    }
    // The line as it stands now, however recently it was drawn.
    void Show(std::size_t done) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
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

bool WorthABuild(std::size_t rows, const VendorData& v) {
    return rows >= kBulkRows && rows >= v.file.LiveRecords() / kBulkShare;
}

// A run beside other programs holds the set for this long at most, or this many
// rows, whichever comes first; then the programs that wait get in before the
// next run begins (for kWaitersLimit at most). Measured with 40,000 rows beside a
// program making a GET and a PUT every 2 ms: runs of 5, 10, 25, 50 and 100 ms
// took the import 1.07, 1.07, 1.05, 1.04 and 0.97 s and the program's longest
// statement 5, 10, 25, 50 and 100 ms; 25 ms keeps a clerk's wait far below what
// a typist notices at no measurable cost to the import. Kept row by row, a row
// costs about 25 us, so the row bound is reached only on a much faster machine.
constexpr auto kRunTime = std::chrono::milliseconds(25);
constexpr std::uint32_t kRunRows = 5000;
constexpr auto kWaitersLimit = std::chrono::milliseconds(20);

// The runs of an import. Alone, the import is one run (as fast as it can be: the
// keys built once at the end when that pays). When another program comes, the
// run ends at the next row (its keys built), and from then on each run keeps the
// keys row by row as ADD does, since a BUILD at each run would cost the whole
// file each time; a run that begins alone again may build its keys at its end.
// An import of fewer than kBulkRows rows (a few milliseconds of work) stays one
// run, all or nothing, as it is alone.
class ImportRuns {
  public:
    ImportRuns(VendorData& v, BulkAdd& bulk, std::size_t rows)
        : v_(v), bulk_(bulk), in_runs_(rows >= kBulkRows) {
        bulk_.SetKeys(!Shared() && WorthABuild(rows, v_) ? BulkAdd::Keys::kBuiltAtFinish
                                                         : BulkAdd::Keys::kKeptAsItGoes);
        Started();
    }
    // Before each row, with `left` rows still to store: a run that is due ends,
    // and one begins when none is under way.
    void BeforeRow(std::size_t left) {
        if (Due()) End();
        if (bulk_.InRun()) return;
        bulk_.BeginRun();
        bulk_.SetKeys(!Shared() && WorthABuild(left, v_) ? BulkAdd::Keys::kBuiltAtFinish
                                                         : BulkAdd::Keys::kKeptAsItGoes);
        Started();
    }
    // While the import is held (a test's hold): a run ends as soon as another
    // program shares the set, and none begins until the rows go on.
    void WhileHeld() {
        if (in_runs_ && bulk_.InRun() && Shared()) End();
    }
    // The rows that runs already ended have stored (they stay whatever follows).
    std::size_t Stored() const { return stored_; }
    bool BuildsKeys() const { return bulk_.KeysMade() == BulkAdd::Keys::kBuiltAtFinish; }

  private:
    bool Shared() { return v_.file.share && v_.file.share->Shared(); }
    void Started() {
        began_alone_ = !Shared();
        began_ = std::chrono::steady_clock::now();
    }
    bool Due() {
        if (!in_runs_ || !bulk_.InRun() || !Shared()) return false;
        return began_alone_ || bulk_.AddedInRun() >= kRunRows ||
               std::chrono::steady_clock::now() - began_ >= kRunTime;
    }
    void End() {
        const std::size_t rows = bulk_.AddedInRun();
        bulk_.EndRun();
        stored_ += rows;
        bulk_.SetKeys(BulkAdd::Keys::kKeptAsItGoes);
        if (v_.file.share) v_.file.share->LetWaitersIn(kWaitersLimit);
    }

    VendorData& v_;
    BulkAdd& bulk_;
    const bool in_runs_;
    std::size_t stored_ = 0;
    bool began_alone_ = true;
    std::chrono::steady_clock::time_point began_{};
};

void HoldUntilInterrupted(ImportRuns* runs) {
    while (!g_interrupted) {
        if (runs) runs->WhileHeld();
        ::usleep(10000);
    }
}

std::string DescribeError(const RuntimeError& e) {
    return Describe(e.Number()) + (e.Extra().empty() ? "" : ": " + e.Extra());
}

// The first pass over the rows: every one converted and checked, nothing stored.
struct CheckedRows {
    std::size_t good = 0;
    std::size_t refused = 0;
    std::size_t total = 0;
    int zip_zeros = 0;  // in the good rows
};

// Checks every row, reporting the problems of each on the standard error (and,
// in a dry run, how values were read on the standard output). False after a
// message when the input does not read as its format.
bool CheckRows(const ImportSettings& s, RowSource& input, const Header& header,
               CheckedRows* checked) {
    CsvRow row;
    std::string error;
    std::string problems;  // shown once the whole input has read
    while (input.Next(&row, &error)) {
        ++checked->total;
        const Converted c = Convert(row, header, s.text);
        if (c.problems.empty()) {
            ++checked->good;
            checked->zip_zeros += c.zip_zeros;
            if (s.dry_run)
                for (const std::string& r : c.readings)
                    std::cout << s.source << ":" << c.line << ": " << r << "\n";
            continue;
        }
        ++checked->refused;
        for (const std::string& p : c.problems)
            problems += s.source + ":" + std::to_string(c.line) + ": " + p + "\n";
    }
    if (!error.empty()) {
        Fail(s.source + ": " + error);
        return false;
    }
    std::cerr << problems;
    return true;
}

// Opens the file set for the import (only to read, in a dry run, and only when
// there is one) and loads the records it holds. False after a message.
bool OpenForImport(const ImportSettings& s, VendorData& v, StoredRecords& stored) {
    if (!s.dry_run) return Open(v, Access::kCreate) && stored.Load(v);
    v.file.inspect_only = true;
    const int err = OpenFile(v.file);
    if (err == kNoError || err == kErrOpenedReadOnly) return stored.Load(v);
    if (err == kErrFileNotFound) return true;  // no file set yet: every row would be added
    return Open(v, Access::kRead) && stored.Load(v);
}

// The line that ends an import.
std::string Summary(bool dry_run, std::size_t added, std::size_t already, std::size_t refused,
                    int zip_zeros) {
    std::string summary = std::string(dry_run ? "dry run: " : "") + std::to_string(added) +
                          (dry_run ? " would be added, " : " added, ") + std::to_string(already) +
                          " already stored, " + std::to_string(refused) + " refused\n";
    if (zip_zeros > 0)
        summary += std::to_string(zip_zeros) +
                   (zip_zeros == 1 ? " ZIP code had its" : " ZIP codes had their") +
                   " leading zero restored\n";
    return summary;
}

}  // namespace

namespace {

// How far the second pass got.
struct StoreCounts {
    std::size_t added = 0;
    std::size_t already = 0;
    int line = 0;  // the row being stored, 0 once the rows are done
};

// The second pass: every good row stored through `bulk` (counted only, in a dry
// run, where `bulk` is null), unless it is stored already, until the last row
// or Ctrl+C. A failed write is thrown, with `counts->line` naming the row.
void StoreRows(const ImportSettings& s, RowSource& input, const Header& header, VendorData& v,
               StoredRecords& stored, BulkAdd* bulk, ImportRuns* runs, std::size_t good,
               Progress& progress, StoreCounts* counts) {
    const std::size_t hold_at = bulk ? HoldAt() : 0;
    CsvRow row;
    std::string error;
    input.Rewind();
    input.Next(&row, &error);  // the header
    std::size_t done = 0;
    while (!g_interrupted && input.Next(&row, &error)) {
        const Converted c = Convert(row, header, s.text);
        if (!c.problems.empty()) continue;
        counts->line = c.line;
        if (runs) runs->BeforeRow(good - done);
        ++done;
        if (v.file.IsOpen() && stored.Take(v, c)) {
            ++counts->already;
            continue;
        }
        if (bulk) {
            std::copy(c.record.begin(), c.record.end(), v.record.begin());
            std::copy(c.memo.begin(), c.memo.end(), v.memo.begin());
            bulk->Add();
        }
        ++counts->added;
        progress.Update(done);
        if (counts->added == hold_at) {
            // The test that holds the import sees where it holds before its Ctrl+C.
            progress.Show(done);
            HoldUntilInterrupted(runs);
        }
    }
    counts->line = 0;
    progress.Finish();
}

// After the rows: the keys finished (built, for a large import), and after
// Ctrl+C the line that says how far it got. True when it was interrupted.
// The run ends its hold on the set (`bulk` emptied) before the file is closed.
bool FinishRun(VendorData& v, std::optional<BulkAdd>& bulk, const ImportRuns& runs,
               std::size_t good, const StoreCounts& counts, Progress& progress) {
    const bool build_keys = runs.BuildsKeys();
    // A second Ctrl+C while the keys are built is ignored, as the first one stops
    // the rows only.
    const bool interrupted = g_interrupted != 0;
    if (interrupted)
        std::cout << "interrupted: " << counts.added << " of " << good << " rows stored"
                  << (build_keys ? "; rebuilding the key files before exiting" : "") << "\n"
                  << std::flush;
    signal(SIGINT, SIG_IGN);
    if (build_keys && bulk->AddedInRun() > 0) progress.Note("building the key files");
    bulk->Finish();
    progress.Finish();
    if (!interrupted) return false;
    bulk.reset();
    SyncAll(v);
    CloseFile(v.file);
    if (build_keys) std::cout << "key files rebuilt\n";
    return true;
}

// Nothing of an import stays when it fails: the file set is put back. The exit code.
int TakeBack(const ImportSettings& s, VendorData& v, std::optional<BulkAdd>& bulk,
             const RuntimeError& e, int line, std::size_t stored, std::size_t good) {
    Fail((line != 0 ? s.source + ":" + std::to_string(line) + ": not added: "
                    : std::string("the import could not be finished: ")) +
         DescribeError(e));
    try {
        bulk->Abandon();
    } catch (const RuntimeError& again) {
        Fail("the file set could not be put back: " + DescribeError(again) +
             "; run vdr1-tool rebuild");
        return kFileTrouble;
    }
    bulk.reset();
    SyncAll(v);
    CloseFile(v.file);
    if (stored == 0) {
        std::cout << "nothing added: the import failed; the file set is as it was\n";
    } else {
        // Runs that ended were the other programs' to use at once: they stay.
        std::cout << "the import failed after " << stored << " of " << good
                  << " rows were stored (in runs the other programs got in between); the "
                     "rest is not added: the import run again adds only what is missing\n";
    }
    return kFileTrouble;
}

}  // namespace

// The steps: the command line, the input and its header, a first pass that checks
// every row, the file set opened, a second pass that stores the good rows, the summary.
int ImportCommand(const Options& o) {
    ImportSettings s;
    if (!ParseImportOptions(o, &s)) return kWrongCommandLine;
    RowSource input;
    int status = kRefused;
    if (!input.Open(s.path, s.source, s.input, &status)) return status;
    // The rows are read twice from the input, to check them all and then to store
    // them: holding a record and a notes page for every row would cost far more.
    CsvRow row;
    std::string error;
    if (!input.Next(&row, &error)) {
        Fail(s.source + ": " + (error.empty() ? "no header row" : error));
        return kRefused;
    }
    Header header;
    if (!ReadHeader(s, row, &header)) return kRefused;
    CheckedRows checked;
    if (!CheckRows(s, input, header, &checked)) return kRefused;
    if (checked.refused > 0 && !s.skip_bad && !s.dry_run) {
        std::cout << "nothing added: " << checked.refused << " of " << checked.total
                  << (checked.total == 1 ? " row" : " rows")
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
    if (!s.dry_run) sigaction(SIGINT, &action, &previous);
    if (!OpenForImport(s, v, stored)) return kFileTrouble;
    // Every import that writes goes through one run that it can take back; only a
    // large one leaves the keys to BUILD at its end.
    std::optional<BulkAdd> bulk;
    std::optional<ImportRuns> runs;
    if (!s.dry_run) {
        bulk.emplace(v.file);
        runs.emplace(v, *bulk, checked.good);
    }
    StoreCounts counts;
    Progress progress(checked.good);
    try {
        StoreRows(s, input, header, v, stored, bulk ? &*bulk : nullptr, runs ? &*runs : nullptr,
                  checked.good, progress, &counts);
        if (bulk && FinishRun(v, bulk, *runs, checked.good, counts, progress)) return kInterrupted;
    } catch (const RuntimeError& e) {
        if (!bulk) throw;
        progress.Finish();
        return TakeBack(s, v, bulk, e, counts.line, runs->Stored(), checked.good);
    }
    bulk.reset();
    SyncAll(v);
    if (v.file.IsOpen()) CloseFile(v.file);
    if (!s.dry_run) sigaction(SIGINT, &previous, nullptr);
    std::cout << Summary(s.dry_run, counts.added, counts.already, checked.refused,
                         checked.zip_zeros);
    return checked.refused > 0 ? kRefused : kOk;
}

constexpr cli::Option kImportOptions[] = {
    {"dry-run", 0, "", "check every row, write nothing; say how values are read"},
    {"skip-bad", 0, "", "add the good rows when some are refused"},
    {"format", 0, "F", "csv, jsonl, vcard or sqlite (default: from the file)"},
    {"encoding", 0, "E", "utf-8, cp1252, latin1 or cp437 (default: utf-8)"},
    {"delimiter", 0, "D", "comma, semicolon or tab (default: from the header)"},
    {"map", 0, "HEADER=COLUMN,...", "the column each header goes to (none: left out)"},
    {"ignore-unknown", 0, "", "leave out columns the file set does not have"},
    {"extensions", 0, "comments", "telephone extensions go to a free COMMENTS line"},
    {"transliterate", 0, "", "characters CP437 lacks become their closest form"},
};

const Command kImport{"import", "FILE|-",
                      "add one record per row of CSV, JSON Lines, vCards or SQLite (all or none; "
                      "in runs beside other programs)",
                      kImportOptions, ImportCommand};

}  // namespace vdr::tool
