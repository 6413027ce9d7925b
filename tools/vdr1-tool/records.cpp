// The commands that name records by number: export (with --numbers), show, list,
// find, change and delete.
//
// A record number is the record's place in VDR1.DAT, which never changes while the
// record lives; show, list and find give the numbers change and delete take. Change and
// delete say what they did, and refuse a number that is out of range or deleted.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/record_find.h"
#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "tools/vdr1-tool/commands.h"
#include "tools/vdr1-tool/csv.h"
#include "tools/vdr1-tool/record_formats.h"
#include "tools/vdr1-tool/sqlite_file.h"
#include "tools/vdr1-tool/tool_common.h"
#include "tools/vdr1-tool/vendor_columns.h"

namespace vdr::tool {

using namespace vdr::datafile;

namespace {

std::vector<std::string> RowOf(const VendorData& v, bool zip5 = false) {
    std::vector<std::string> fields;
    fields.reserve(Columns().size() + 1);
    for (const Column& c : Columns()) fields.push_back(ShowColumn(c, v.record.data(), zip5));
    fields.push_back(ShowNotes(v.memo.data()));
    return fields;
}

// Walks the live records in file order, or in the order of `key` (>= 0), calling
// `each` for every one until it returns false. False after a message when the
// walk failed; a key whose leaf chain loops (more rows than live records) is
// such a failure. A record whose notes cannot be read (a broken chain) is named
// and passed to `each` without them; the walk goes on, and `*whole` is cleared.
template <typename Each>
bool Walk(VendorData& v, int key, Each each, bool* whole = nullptr) {
    if (key >= 0)
        SetPosition(KeyRef{&v.file, key});
    else
        SetPosition(v.file);
    const std::uint32_t most = v.file.LiveRecords();
    for (std::uint32_t rows = 0;; ++rows) {
        const std::uint32_t before = v.file.current_record;
        try {
            NextRecord(v.file);
        } catch (const RuntimeError& e) {
            if (whole == nullptr) throw;
            // The record itself was not read: nothing further can be walked.
            if (v.file.current_record == before) {
                Fail("stopped after " + std::to_string(rows) + " records: " + Describe(e.Number()) +
                     ": " + e.Extra());
                return false;
            }
            Fail("record " + std::to_string(v.file.current_record) +
                 " without its notes: " + Describe(e.Number()) + ": " + e.Extra());
            std::fill(v.memo.begin(), v.memo.end(), std::uint8_t{' '});
            ResetErrorCode();
            *whole = false;
        }
        if (ErrorCode() != 0) break;
        if (rows == most) {
            Fail("stopped: the key yields more rows than the " + std::to_string(most) +
                 " live records; run check");
            return false;
        }
        if (!each()) return true;
    }
    if (ErrorCode() != kErrRecordNotAvailable) {
        Fail("stopped: " + Describe(ErrorCode()));
        return false;
    }
    return true;
}

}  // namespace

namespace {

// Writes the records of an export in one format, each as it is read.
class ExportWriter {
  public:
    virtual ~ExportWriter() = default;
    virtual bool Begin() { return true; }
    // One record (its row and number); false when the output failed.
    virtual bool Record(const std::vector<std::string>& row, std::uint32_t recno) = 0;
    virtual bool Finish() { return out_.Finish(); }

  protected:
    StreamedOutput out_;
};

class CsvExport : public ExportWriter {
  public:
    explicit CsvExport(bool numbers) : numbers_(numbers) {}
    bool Begin() override {
        std::vector<std::string> names;
        if (numbers_) names.push_back("RECNO");
        for (const std::string& n : RowNames()) names.push_back(n);
        return out_.Write(CsvLine(names));
    }
    bool Record(const std::vector<std::string>& row, std::uint32_t recno) override {
        line_.clear();
        if (numbers_) line_ += std::to_string(recno) + ",";
        AppendCsvLine(row, &line_);
        return out_.Write(line_);
    }

  private:
    bool numbers_;
    std::string line_;  // reused from row to row
};

class JsonLinesExport : public ExportWriter {
  public:
    explicit JsonLinesExport(bool numbers) : numbers_(numbers) {}
    bool Record(const std::vector<std::string>& row, std::uint32_t recno) override {
        return out_.Write(
            JsonLine(row, numbers_ ? std::optional<std::uint32_t>(recno) : std::nullopt));
    }

  private:
    bool numbers_;
};

class VCardExport : public ExportWriter {
  public:
    bool Record(const std::vector<std::string>& row, std::uint32_t) override {
        return out_.Write(VCard(row));
    }
};

class SqliteExport : public ExportWriter {
  public:
    SqliteExport(std::string path, bool numbers) : path_(std::move(path)), numbers_(numbers) {}
    bool Begin() override {
        std::string why;
        if (writer_.Create(path_, numbers_, &why)) return true;
        Fail("cannot make " + path_ + ": " + why);
        return false;
    }
    bool Record(const std::vector<std::string>& row, std::uint32_t recno) override {
        std::string why;
        if (writer_.Add(row, recno, &why)) return true;
        Fail("cannot write " + path_ + ": " + why);
        return false;
    }
    bool Finish() override {
        std::string why;
        if (writer_.Finish(&why)) return true;
        Fail("cannot write " + path_ + ": " + why);
        return false;
    }

  private:
    SqliteWriter writer_;
    std::string path_;
    bool numbers_;
};

}  // namespace

int ExportCommand(const Options& o) {
    const std::string format = o.Get("format", "csv");
    if (format != "csv" && format != "jsonl" && format != "vcard" && format != "sqlite") {
        Fail("export: --format is csv, jsonl, vcard or sqlite, not " + format);
        return kWrongCommandLine;
    }
    // A database is a file of its own; the other formats go to the standard output.
    if (format == "sqlite" && o.positional.size() != 1) {
        Fail("export --format sqlite needs the name of the database file to make");
        return kWrongCommandLine;
    }
    if (format != "sqlite" && !o.positional.empty()) {
        Fail("export: unexpected argument " + o.positional[0]);
        return kWrongCommandLine;
    }
    const int key = o.Has("key") ? FindKey(o.Get("key")) : -1;
    if (o.Has("key") && key < 0) return kWrongCommandLine;
    const bool numbers = o.Has("numbers");
    const bool zip5 = o.Has("zip5");
    VendorData v;
    if (!Open(v, Access::kRecords)) return kFileTrouble;
    // The records may be half changed until the rollback is made.
    if (v.file.rollback_pending) return kFileTrouble;
    if (key >= 0 && !NeedKey(v, key, "export --key " + o.Get("key"))) return kFileTrouble;
    // One state of the set, however long the walk: writers wait until it is done.
    OneState state(v);
    const bool counted = CountHolds(v);
    std::unique_ptr<ExportWriter> writer;
    if (format == "csv")
        writer = std::make_unique<CsvExport>(numbers);
    else if (format == "jsonl")
        writer = std::make_unique<JsonLinesExport>(numbers);
    else if (format == "vcard")
        writer = std::make_unique<VCardExport>();
    else
        writer = std::make_unique<SqliteExport>(o.positional[0], numbers);
    if (!writer->Begin()) return kFileTrouble;
    // Every record that can be read is exported, even when some cannot.
    bool whole = true;
    bool written = true;
    const bool walked = Walk(
        v, key,
        [&] {
            written = writer->Record(RowOf(v, zip5), RecordPointer(v.file));
            return written;
        },
        &whole);
    CloseFile(v.file);  // the set given up before the output waits on its reader
    written = written && writer->Finish();
    if (!written || !walked || !whole) return kFileTrouble;
    return counted ? kOk : kRefused;
}

int ShowCommand(const Options& o) {
    std::uint32_t n = 0;
    if (o.positional.size() != 1 || !ParseRecordNumber(o.positional[0], &n)) {
        Fail("show needs one record number (1, 2, ...)");
        return kWrongCommandLine;
    }
    VendorData v;
    if (!Open(v, Access::kRecords)) return kFileTrouble;
    OneState state(v);  // the record and its notes as one change left them
    if (!ReadLiveRecord(v, n)) return kRefused;
    constexpr std::size_t kLabel = 11;
    auto line = [&](const std::string& label, const std::string& value) {
        std::string l = label + std::string(kLabel - label.size(), ' ') + value;
        while (!l.empty() && l.back() == ' ') l.pop_back();
        return l + "\n";
    };
    std::string out = line("RECORD", std::to_string(n));
    for (const Column& c : Columns()) out += line(c.name, ShowColumn(c, v.record.data()));
    const std::string notes = ShowNotes(v.memo.data());
    std::size_t at = 0;
    bool first = true;
    do {
        std::size_t end = notes.find('\n', at);
        if (end == std::string::npos) end = notes.size();
        out += line(first ? "NOTES" : "", notes.substr(at, end - at));
        first = false;
        at = end + 1;
    } while (at <= notes.size());
    CloseFile(v.file);
    return WriteOut(out) ? kOk : kFileTrouble;
}

namespace {

// The options list and find share: --key (the order, and the fields shown) and
// --limit (how many lines at most). False after a message.
struct ListOptions {
    int key = -1;  // file order
    std::uint32_t limit = 0xFFFFFFFFu;
    std::vector<const Column*> shown;  // the key's fields, in its order
};
bool ParseListOptions(const std::string& command, const Options& o, ListOptions* out) {
    out->key = o.Has("key") ? FindKey(o.Get("key")) : -1;
    if (o.Has("key") && out->key < 0) return false;
    if (o.Has("limit") && !ParseRecordNumber(o.Get("limit"), &out->limit)) {
        Fail(command + ": --limit needs a count of 1 or more, not " + o.Get("limit"));
        return false;
    }
    // The key's fields, in its order; in file order those of BY_PRODUCT.
    const KeyDeclaration& decl =
        app::VendorFile().keys[static_cast<std::size_t>(out->key < 0 ? 0 : out->key)];
    for (const KeyComponent& k : decl.components)
        for (const Column& c : Columns())
            if (c.field == k.field) out->shown.push_back(&c);
    return true;
}

// The line list gives the record in the buffers: its number and the shown fields.
std::string ListLine(VendorData& v, const std::vector<const Column*>& shown) {
    std::string l = std::to_string(RecordPointer(v.file));
    l.insert(0, l.size() < 7 ? 7 - l.size() : 0, ' ');
    for (const Column* c : shown) {
        const std::string value = ShowColumn(*c, v.record.data());
        // Each column as wide as its field (counted in characters, not bytes).
        std::size_t chars = 0;
        for (unsigned char ch : value) chars += (ch & 0xC0) != 0x80;
        const std::size_t width =
            c->form == ColumnForm::kText
                ? app::VendorFile().fields[static_cast<std::size_t>(c->field - 1)].length
                : 10;
        l += "  " + value + std::string(width > chars ? width - chars : 0, ' ');
    }
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return l + "\n";
}

}  // namespace

int ListCommand(const Options& o) {
    if (!o.positional.empty()) {
        Fail("list: unexpected argument " + o.positional[0]);
        return kWrongCommandLine;
    }
    ListOptions list;
    if (!ParseListOptions("list", o, &list)) return kWrongCommandLine;
    VendorData v;
    if (!Open(v, Access::kRecords)) return kFileTrouble;
    if (list.key >= 0 && !NeedKey(v, list.key, "list --key " + o.Get("key"))) return kFileTrouble;
    OneState state(v);
    const bool counted = CountHolds(v);
    StreamedOutput out;
    std::uint32_t rows = 0;
    const bool walked = Walk(
        v, list.key, [&] { return out.Write(ListLine(v, list.shown)) && ++rows < list.limit; });
    state.End();
    const bool written = out.Finish();
    if (!walked) return kFileTrouble;
    CloseFile(v.file);
    if (!written) return kFileTrouble;
    return counted ? kOk : kRefused;
}

int FindCommand(const Options& o) {
    if (o.positional.size() != 1) {
        Fail("find needs one text to look for");
        return kWrongCommandLine;
    }
    ListOptions list;
    if (!ParseListOptions("find", o, &list)) return kWrongCommandLine;
    // The text in the file's characters: stored as a comment line would be,
    // which is as long as the longest field, so a longer text is on no record.
    std::vector<std::uint8_t> scratch(app::kVendorRecordSize, ' ');
    const Column& line = *FindColumn("COMMENTS1");
    const auto& field = app::VendorFile().fields[static_cast<std::size_t>(line.field - 1)];
    std::string why;
    if (!StoreColumn(line, o.positional[0], scratch.data(), &why)) {
        Fail("find: " + why);
        return kRefused;
    }
    const app::RecordFind find(std::string_view(
        reinterpret_cast<const char*>(scratch.data() + field.offset), field.length));
    if (find.Empty()) {
        Fail("find needs a text that is not blank");
        return kRefused;
    }
    VendorData v;
    if (!Open(v, Access::kRead)) return kFileTrouble;
    OneState state(v);
    std::string out;
    std::uint32_t rows = 0;
    const bool walked = Walk(v, list.key, [&] {
        if (!find.Matches(v.record.data(), v.memo.data())) return true;
        out += ListLine(v, list.shown);
        return ++rows < list.limit;
    });
    if (!walked) return kFileTrouble;
    CloseFile(v.file);
    if (!WriteOut(out)) return kFileTrouble;
    return rows > 0 ? kOk : kRefused;
}

int ChangeCommand(const Options& o) {
    std::uint32_t n = 0;
    if (o.positional.empty() || !ParseRecordNumber(o.positional[0], &n)) {
        Fail("not a record number: " + (o.positional.empty() ? "" : o.positional[0]));
        return kWrongCommandLine;
    }
    if (o.positional.size() < 2) {
        Fail("change needs COLUMN=VALUE");
        return kWrongCommandLine;
    }
    TextOptions text;
    text.transliterate = o.Has("transliterate");
    VendorData v;
    if (!Open(v, Access::kWrite)) return kFileTrouble;
    if (!ReadLiveRecord(v, n)) return kRefused;
    std::vector<std::uint8_t> record = v.record;
    std::vector<std::uint8_t> memo = v.memo;
    std::string changed;
    for (std::size_t i = 1; i < o.positional.size(); ++i) {
        const std::string& a = o.positional[i];
        std::size_t eq = a.find('=');
        std::string name = eq == std::string::npos ? a : a.substr(0, eq);
        const Column* c = FindColumn(name);
        if (eq == std::string::npos || (c == nullptr && !IsNotes(name))) {
            Fail("not COLUMN=VALUE with a known column: " + a);
            return kRefused;
        }
        std::string why;
        if (c == nullptr) {
            if (!StoreNotes(a.substr(eq + 1), memo.data(), &why, text)) {
                Fail("NOTES: " + why);
                return kRefused;
            }
        } else if (!StoreColumn(*c, a.substr(eq + 1), record.data(), &why, text)) {
            Fail(std::string(c->name) + ": " + why);
            return kRefused;
        }
        const std::string shown = c ? c->name : "NOTES";
        if (changed.find(" " + shown + ",") == std::string::npos) changed += " " + shown + ",";
    }
    if (ShowColumn(*FindColumn("PRODUCT"), record.data()).empty()) {
        Fail("PRODUCT may not be blank");
        return kRefused;
    }
    std::copy(record.begin(), record.end(), v.record.begin());
    std::copy(memo.begin(), memo.end(), v.memo.begin());
    PutRecord(v.file);
    if (ErrorCode() != 0) {
        Fail("record " + std::to_string(n) + " not changed: " + Describe(ErrorCode()));
        return kFileTrouble;
    }
    SyncAll(v);
    CloseFile(v.file);
    changed.pop_back();  // the last comma
    std::cout << "record " << n << " changed:" << changed << "\n";
    return kOk;
}

int DeleteCommand(const Options& o) {
    std::uint32_t n = 0;
    if (o.positional.size() != 1 || !ParseRecordNumber(o.positional[0], &n)) {
        Fail("not a record number: " + (o.positional.empty() ? "" : o.positional[0]));
        return kWrongCommandLine;
    }
    VendorData v;
    if (!Open(v, Access::kWrite)) return kFileTrouble;
    if (!ReadLiveRecord(v, n)) return kRefused;
    DeleteRecord(v.file);
    if (ErrorCode() != 0) {
        Fail("record " + std::to_string(n) + " not deleted: " + Describe(ErrorCode()));
        return kFileTrouble;
    }
    SyncAll(v);
    CloseFile(v.file);
    std::cout << "record " << n << " deleted\n";
    return kOk;
}

constexpr cli::Option kExportOptions[] = {
    {"key", 0, "NAME", "in the order of this key (default: the records' own order)"},
    {"numbers", 0, "", "the record number first, as RECNO"},
    {"zip5", 0, "", "a ZIP code whose last four digits are zero as five digits"},
    {"format", 0, "F", "csv, jsonl, vcard or sqlite (a new database FILE.db; default: csv)"},
};
constexpr cli::Option kListOptions[] = {
    {"key", 0, "NAME", "in the order of this key, with its fields"},
    {"limit", 0, "N", "the first N records only"},
};
constexpr cli::Option kChangeOptions[] = {
    {"transliterate", 0, "", "characters CP437 lacks become their closest form"},
};

const Command kExport{"export", "[FILE.db]",
                      "every live record as CSV, JSON Lines, vCards or a SQLite database",
                      kExportOptions, ExportCommand};
const Command kList{"list", "", "one line per record: its number and the key's fields",
                    kListOptions, ListCommand};
const Command kFind{"find", "TEXT", "the records TEXT is on, as list shows them", kListOptions,
                    FindCommand};
const Command kShow{"show", "N", "record N with its notes", {}, ShowCommand};
const Command kChange{"change", "N COLUMN=VALUE ...", "change record N", kChangeOptions,
                      ChangeCommand};
const Command kDelete{"delete", "N", "delete record N", {}, DeleteCommand};

}  // namespace vdr::tool
