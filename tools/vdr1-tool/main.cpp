// vdr1-tool: moves vendor records in and out of the VDR1 file set, checks it and
// rebuilds its keys, through the same data file engine as the program.
//
//   vdr1-tool [-C DIR] import FILE.csv | export [--key NAME] | info | check |
//             rebuild | change N COLUMN=VALUE ... | delete N
//
// Every failure prints a message on the standard error and ends with a non-zero
// status: 1 for refused input (rows, values, arguments) and for a check that
// found problems, 2 when the files themselves could not be used.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "core/language_block.h"
#include "core/runtime_error.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_names.h"
#include "datafile/file_statements.h"
#include "datafile/rebuild.h"
#include "runtime/options_file.h"
#include "tools/vdr1-tool/csv.h"
#include "tools/vdr1-tool/file_check.h"
#include "tools/vdr1-tool/vendor_columns.h"

namespace vdr::tool {
namespace {

using namespace vdr::datafile;

constexpr int kRefused = 1;
constexpr int kFileTrouble = 2;

void Usage() {
    std::cerr << "usage: vdr1-tool [-C DIR] COMMAND\n"
                 "  import FILE.csv            add one record per row\n"
                 "  export [--key NAME]        every live record as CSV\n"
                 "  info                       the file's header and keys in words\n"
                 "  check                      every inconsistency of the files, one a line\n"
                 "  rebuild                    builds every key file anew from the records\n"
                 "  change N COLUMN=VALUE ...  change record N\n"
                 "  delete N                   delete record N\n";
}

// The vendor file with its own record and memo buffers.
struct VendorData {
    std::vector<std::uint8_t> record = std::vector<std::uint8_t>(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo = std::vector<std::uint8_t>(app::kVendorMemoSize, ' ');
    DataFile file{app::VendorFile(), record, memo};
    // The engine keeps a pointer to an open file until CLOSE.
    ~VendorData() {
        if (file.IsOpen()) CloseFile(file);
    }
};

// One sync at the end of a command: data, memo and key files on the disk itself.
void SyncAll(VendorData& v) {
    if (!v.file.IsOpen()) return;
    dos::Commit(v.file.handle);
    if (v.file.memo_handle != kNoHandle) dos::Commit(v.file.memo_handle);
    for (const KeyControl& k : v.file.keys)
        if (k.open) dos::Commit(k.handle);
}

bool IsNotes(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "NOTES";
}

std::string Describe(int number) {
    return std::to_string(number) + " " + std::string(ErrorMessage(number));
}

// Opens the file set; creates it when `create` and it is missing.
bool Open(VendorData& v, bool create) {
    int err = OpenFile(v.file);
    if (err == 2 && create) err = CreateFile(v.file);
    if (err == 0 || err == 67) return true;
    if (err == 2) {
        std::cerr << "vdr1-tool: no VDR1.DAT here\n";
    } else if (err == 46) {
        std::cerr << "vdr1-tool: a key file is missing or damaged (" << Describe(err)
                  << "); rebuild the keys first\n";
    } else {
        std::cerr << "vdr1-tool: cannot open VDR1.DAT: " << Describe(err) << "\n";
    }
    return false;
}

bool ParseRecordNumber(const std::string& text, std::uint32_t* n) {
    if (text.empty() || text.size() > 10) return false;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v == 0 || v > 0xFFFFFFFFull) return false;
    *n = static_cast<std::uint32_t>(v);
    return true;
}

int Import(const std::string& csv_path) {
    std::ifstream in(csv_path, std::ios::binary);
    if (!in) {
        std::cerr << "vdr1-tool: cannot read " << csv_path << "\n";
        return kRefused;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<CsvRow> rows;
    std::string error;
    if (!ParseCsv(ss.str(), &rows, &error)) {
        std::cerr << "vdr1-tool: " << csv_path << ": " << error << "\n";
        return kRefused;
    }
    if (rows.empty()) {
        std::cerr << "vdr1-tool: " << csv_path << ": no header row\n";
        return kRefused;
    }
    // nullptr stands for the NOTES column (the memo).
    std::vector<const Column*> columns;
    bool has_product = false;
    bool has_notes = false;
    for (const std::string& name : rows[0].fields) {
        const Column* c = FindColumn(name);
        if (c == nullptr && !IsNotes(name)) {
            std::cerr << "vdr1-tool: " << csv_path << ": unknown column \"" << name << "\"\n";
            return kRefused;
        }
        bool twice = c == nullptr ? has_notes : false;
        for (const Column* seen : columns) twice = twice || (c != nullptr && seen == c);
        if (twice) {
            std::cerr << "vdr1-tool: " << csv_path << ": column " << (c ? c->name : "NOTES")
                      << " twice\n";
            return kRefused;
        }
        has_notes = has_notes || c == nullptr;
        has_product = has_product || (c != nullptr && c->field == app::kProduct);
        columns.push_back(c);
    }
    if (!has_product) {
        std::cerr << "vdr1-tool: " << csv_path << ": no PRODUCT column\n";
        return kRefused;
    }

    VendorData v;
    if (!Open(v, true)) return kFileTrouble;
    int added = 0;
    int refused = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        std::string why;
        std::vector<std::uint8_t> record(app::kVendorRecordSize);
        std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
        ClearRecord(record.data());
        if (row.fields.size() != columns.size()) {
            why = "has " + std::to_string(row.fields.size()) + " fields, the header " +
                  std::to_string(columns.size());
        }
        for (std::size_t i = 0; why.empty() && i < columns.size(); ++i) {
            std::string field_why;
            if (columns[i] == nullptr) {
                if (!StoreNotes(row.fields[i], memo.data(), &field_why))
                    why = "NOTES: " + field_why;
            } else if (!StoreColumn(*columns[i], row.fields[i], record.data(), &field_why)) {
                why = std::string(columns[i]->name) + ": " + field_why;
            }
        }
        if (why.empty() && ShowColumn(*FindColumn("PRODUCT"), record.data()).empty())
            why = "PRODUCT is blank";
        if (why.empty()) {
            std::copy(record.begin(), record.end(), v.record.begin());
            std::copy(memo.begin(), memo.end(), v.memo.begin());
            AddRecord(v.file);
            if (ErrorCode() != 0) why = "not added: " + Describe(ErrorCode());
        }
        if (!why.empty()) {
            std::cerr << csv_path << ":" << row.line << ": " << why << "\n";
            ++refused;
        } else {
            ++added;
        }
    }
    SyncAll(v);
    CloseFile(v.file);
    std::cout << added << " added, " << refused << " refused\n";
    return refused > 0 ? kRefused : 0;
}

std::vector<std::string> RowOf(const VendorData& v) {
    std::vector<std::string> fields;
    for (const Column& c : Columns()) fields.push_back(ShowColumn(c, v.record.data()));
    fields.push_back(ShowNotes(v.memo.data()));
    return fields;
}

int Export(const std::string& key_name) {
    VendorData v;
    int key = -1;
    if (!key_name.empty()) {
        std::string upper = key_name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.rfind("VDR:", 0) != 0) upper = "VDR:" + upper;
        for (std::size_t i = 0; i < app::VendorFile().keys.size(); ++i)
            if (app::VendorFile().keys[i].name == upper) key = static_cast<int>(i);
        if (key < 0) {
            std::cerr << "vdr1-tool: no key " << key_name << " (";
            for (std::size_t i = 0; i < app::VendorFile().keys.size(); ++i)
                std::cerr << (i ? ", " : "") << app::VendorFile().keys[i].name.substr(4);
            std::cerr << ")\n";
            return kRefused;
        }
    }
    if (!Open(v, false)) return kFileTrouble;
    std::vector<std::string> names;
    for (const Column& c : Columns()) names.push_back(c.name);
    names.push_back("NOTES");
    std::string out = CsvLine(names);
    if (key >= 0)
        SetPosition(KeyRef{&v.file, key});
    else
        SetPosition(v.file);
    // A sound sequence yields each live record at most once; a key whose leaf
    // chain loops would yield rows for ever.
    const std::uint32_t most = v.file.LiveRecords();
    for (std::uint32_t rows = 0;; ++rows) {
        NextRecord(v.file);
        if (ErrorCode() != 0) break;
        if (rows == most) {
            std::cerr << "vdr1-tool: export stopped: the key yields more rows than the " << most
                      << " live records; run check\n";
            return kFileTrouble;
        }
        out += CsvLine(RowOf(v));
    }
    if (ErrorCode() != 33) {
        std::cerr << "vdr1-tool: export stopped: " << Describe(ErrorCode()) << "\n";
        return kFileTrouble;
    }
    CloseFile(v.file);
    std::cout << out;
    std::cout.flush();
    return std::cout ? 0 : kFileTrouble;
}

int Info() {
    VendorData v;
    if (!Open(v, false)) return kFileTrouble;
    const DataFile& f = v.file;
    std::cout << "file:            " << f.path << (f.IsReadOnly() ? " (read-only)" : "") << "\n"
              << "records:         " << f.LiveRecords() << " live, " << f.deleted_count
              << " deleted, " << f.record_count << " in all\n"
              << "live records:    " << f.lowest_live << " to " << f.highest_live << "\n"
              << "deleted chain:   "
              << (f.chain_head ? "starts at " + std::to_string(f.chain_head) : std::string("empty"))
              << "\n"
              << "record length:   " << f.record_length << " bytes from offset " << f.data_offset
              << "\n";
    // The stamp: day number since 28 December 1800, hundredths since midnight + 1.
    if (f.change_date == 0) {
        std::cout << "last change:     none\n";
    } else {
        long days = static_cast<long>(f.change_date) - 4;  // 1 January 1801 is day 4
        int y = 1801;
        auto leap = [](int yy) { return yy % 4 == 0 && (yy % 100 != 0 || yy % 400 == 0); };
        while (days >= (leap(y) ? 366 : 365)) days -= leap(y++) ? 366 : 365;
        static const int kMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int m = 0;
        while (days >= kMonth[m] + (m == 1 && leap(y) ? 1 : 0))
            days -= kMonth[m] + (m == 1 && leap(y) ? 1 : 0), ++m;
        std::uint32_t t = f.change_time ? f.change_time - 1 : 0;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02ld %02u:%02u:%02u.%02u", y, m + 1, days + 1,
                      t / 360000, t / 6000 % 60, t / 100 % 60, t % 100);
        std::cout << "last change:     " << buf << "\n";
    }
    for (const KeyControl& k : f.keys) {
        const std::string file = k.path.substr(k.path.find_last_of('/') + 1);
        std::cout << "key " << k.declaration.name << ":"
                  << std::string(
                         k.declaration.name.size() < 16 ? 16 - k.declaration.name.size() : 1, ' ');
        if (!k.open) {
            std::cout << "not open (" << file << ")\n";
            continue;
        }
        std::cout << k.header.entries << " entries, " << k.header.node_count << " nodes, "
                  << k.header.levels << (k.header.levels == 1 ? " level" : " levels") << " ("
                  << file << ")\n";
    }
    CloseFile(v.file);
    return 0;
}

// Checks the file set without changing it; 1 when anything is wrong.
int Check() {
    CheckResult result = CheckFileSet(app::VendorFile());
    if (result.unusable) {
        for (const std::string& p : result.problems) std::cerr << "vdr1-tool: " << p << "\n";
        return kFileTrouble;
    }
    for (const std::string& p : result.problems) std::cout << p << "\n";
    for (const std::string& n : result.notes) std::cout << "checked " << n << "\n";
    if (result.problems.empty()) {
        std::cout << "no problems found\n";
        return 0;
    }
    std::cout << result.problems.size()
              << (result.problems.size() == 1 ? " problem found" : " problems found");
    if (result.key_problems > 0)
        std::cout << "; " << result.key_problems << " in key files, which rebuild makes anew";
    std::cout << "\n";
    return kRefused;
}

// BUILD of the file: every key file made anew from the live records.
int Rebuild() {
    VendorData v;
    std::string path;
    dos::FindResult found;
    if (BuildDataFilePath(app::VendorFile().name, &path) != 0 ||
        dos::FindFirst(path, &found) != 0 || !found.exists) {
        std::cerr << "vdr1-tool: no VDR1.DAT here\n";
        return kFileTrouble;
    }
    std::cout << "REBUILDING KEY FILES FOR Vdr1\n"
                 "PLEASE BE PATIENT WHILE INDEXES ARE REBUILT.\n";
    std::cout.flush();
    const int err = BuildKeys(v.file);
    SyncAll(v);
    for (const KeyControl& k : v.file.keys)
        std::cout << "key " << k.declaration.name << ": " << k.header.entries << " entries\n";
    CloseFile(v.file);
    if (err == 40) {
        std::cerr << "vdr1-tool: " << Describe(err) << ": the records are listed in "
                  << CompanionPath(path, ".BLD") << "\n";
        return kRefused;
    }
    return 0;
}

int Change(const std::string& number, const std::vector<std::string>& assignments) {
    std::uint32_t n = 0;
    if (!ParseRecordNumber(number, &n)) {
        std::cerr << "vdr1-tool: not a record number: " << number << "\n";
        return kRefused;
    }
    if (assignments.empty()) {
        std::cerr << "vdr1-tool: change needs COLUMN=VALUE\n";
        return kRefused;
    }
    VendorData v;
    if (!Open(v, false)) return kFileTrouble;
    GetRecord(v.file, n);
    if (ErrorCode() != 0) {
        std::cerr << "vdr1-tool: record " << n << ": " << ErrorText() << "\n";
        return kRefused;
    }
    std::vector<std::uint8_t> record = v.record;
    std::vector<std::uint8_t> memo = v.memo;
    for (const std::string& a : assignments) {
        std::size_t eq = a.find('=');
        std::string name = eq == std::string::npos ? a : a.substr(0, eq);
        const Column* c = FindColumn(name);
        if (eq == std::string::npos || (c == nullptr && !IsNotes(name))) {
            std::cerr << "vdr1-tool: not COLUMN=VALUE with a known column: " << a << "\n";
            return kRefused;
        }
        std::string why;
        if (c == nullptr) {
            if (!StoreNotes(a.substr(eq + 1), memo.data(), &why)) {
                std::cerr << "vdr1-tool: NOTES: " << why << "\n";
                return kRefused;
            }
        } else if (!StoreColumn(*c, a.substr(eq + 1), record.data(), &why)) {
            std::cerr << "vdr1-tool: " << c->name << ": " << why << "\n";
            return kRefused;
        }
    }
    if (ShowColumn(*FindColumn("PRODUCT"), record.data()).empty()) {
        std::cerr << "vdr1-tool: PRODUCT may not be blank\n";
        return kRefused;
    }
    std::copy(record.begin(), record.end(), v.record.begin());
    std::copy(memo.begin(), memo.end(), v.memo.begin());
    PutRecord(v.file);
    if (ErrorCode() != 0) {
        std::cerr << "vdr1-tool: record " << n << " not changed: " << ErrorText() << "\n";
        return kFileTrouble;
    }
    SyncAll(v);
    CloseFile(v.file);
    return 0;
}

int Delete(const std::string& number) {
    std::uint32_t n = 0;
    if (!ParseRecordNumber(number, &n)) {
        std::cerr << "vdr1-tool: not a record number: " << number << "\n";
        return kRefused;
    }
    VendorData v;
    if (!Open(v, false)) return kFileTrouble;
    GetRecord(v.file, n);
    if (ErrorCode() != 0) {
        std::cerr << "vdr1-tool: record " << n << ": " << ErrorText() << "\n";
        return kRefused;
    }
    DeleteRecord(v.file);
    if (ErrorCode() != 0) {
        std::cerr << "vdr1-tool: record " << n << " not deleted: " << ErrorText() << "\n";
        return kFileTrouble;
    }
    SyncAll(v);
    CloseFile(v.file);
    return 0;
}

int Run(std::vector<std::string> args) {
    if (args.size() >= 2 && args[0] == "-C") {
        if (chdir(args[1].c_str()) != 0) {
            std::cerr << "vdr1-tool: cannot change to " << args[1] << ": " << std::strerror(errno)
                      << "\n";
            return kRefused;
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    // Key values are encoded through the language block, so the tool takes the
    // options file the program would take from the same directory and PATH.
    runtime::LoadOptionsFile(Language(), std::getenv("PATH"));
    if (args.empty()) {
        Usage();
        return kRefused;
    }
    const std::string cmd = args[0];
    if (cmd == "import" && args.size() == 2) return Import(args[1]);
    if (cmd == "export" && args.size() == 1) return Export("");
    if (cmd == "export" && args.size() == 3 && args[1] == "--key") return Export(args[2]);
    if (cmd == "info" && args.size() == 1) return Info();
    if (cmd == "check" && args.size() == 1) return Check();
    if (cmd == "rebuild" && args.size() == 1) return Rebuild();
    if (cmd == "change" && args.size() >= 2)
        return Change(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    if (cmd == "delete" && args.size() == 2) return Delete(args[1]);
    Usage();
    return kRefused;
}

}  // namespace
}  // namespace vdr::tool

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // A bulk tool: the data reaches the kernel with every write; waiting for the
    // disk after each of thousands of records buys nothing a final sync would not.
    vdr::datafile::SetDurableWrites(false);
    int status = 0;
    try {
        status = vdr::tool::Run(args);
    } catch (const vdr::RuntimeError& e) {
        std::cerr << "vdr1-tool: " << e.Number() << " " << vdr::ErrorMessage(e.Number());
        if (!e.Extra().empty()) std::cerr << ": " << e.Extra();
        std::cerr << "\n";
        status = 2;
    }
    vdr::datafile::CloseAllFiles();
    return status;
}
