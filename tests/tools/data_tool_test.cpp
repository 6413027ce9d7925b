// The data tool end to end: its built program run on scratch directories.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "core/language_block.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "datafile/key_file.h"
#include "platform/dos.h"
#include "support/datafile_fixture.h"
#include "support/tool_runner.h"

namespace vdr {
namespace {

using testing::ReadBytes;
using testing::ScratchDirectory;

using Result = testing::ToolResult;

// The arguments travel as one command-line string, so single quotes inside it hold a value with
// blanks or line breaks together, as in 'NOTES=first\nsecond'. The result carries the exit status
// and the two output streams apart, since the tests look for counts and rows in out and for
// complaints in err.
Result Tool(const std::string& args) {
    return testing::RunTool(args);
}

void Write(const std::string& path, const std::string& text) {
    testing::WriteText(path, text);
}

// Splits at CRLF only. A bare line feed inside quoted notes does not end a line, so an exported
// record stays one element however many note lines it has, and the number of elements is the
// record count plus the header.
std::vector<std::string> Lines(const std::string& text) {
    return testing::CrlfLines(text);
}

// googletest makes a new fixture object for each test, so each one starts with a scratch directory
// of its own and sees no file set left by another. The tests name files without a path and rely on
// that directory being the current one.
class DataTool : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = std::string(VDR_BUILD_DIR) + "/vdr1-tool";
        // A fatal failure in SetUp keeps the test body from running, so a missing program gives
        // this one message and not a string of failed expectations.
        if (!testing::FileExists(bin)) FAIL() << "build the vdr1-tool target first: " << bin;
    }
    ScratchDirectory dir_;
};

// The 18 names stand in the order of the export's columns, and GeneratedRow must fill its fields
// in the same order. The CRLF belongs to the constant, because the round trip compares it with an
// exported line that has its ending put back.
const char* kHeader =
    "PRODUCT,CLASS,COMPANY,CONTACT,PHONE,FAX,TOLL,ADDRESS,ADDRESS2,CITY,STATE,ZIP,CAT,DATE,"
    "COMMENTS1,COMMENTS2,COMMENTS3,NOTES\r\n";

// A row of generated values in the export's own forms.
std::string GeneratedRow(std::mt19937& rng, int n) {
    // Copies the options into a vector because an initializer_list has no index operator. Each
    // call draws once from rng, so adding or removing a call shifts all values generated after it.
    auto pick = [&](std::initializer_list<const char*> options) {
        std::vector<const char*> v(options);
        return std::string(v[rng() % v.size()]);
    };
    // A leading 0 becomes 1, so a drawn number keeps its full width and is never zero as a whole:
    // 0123456789 turns into 1123456789. The count must be at least 1, as s[0] is read afterwards.
    auto digits = [&](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>('0' + rng() % 10);
        if (s[0] == '0') s[0] = '1';
        return s;
    };
    std::string phone = digits(10);
    std::string zip = digits(9);
    // A real day: month 01-12, day 01-28, any year.
    char date[7];
    // Six digits and the closing zero fill the seven bytes exactly. The row below cuts them into
    // MM/DD/YY, so 122026 is written as 12/20/26. Keeping the day at 28 or less makes the date
    // exist in any month, February included.
    std::snprintf(date, sizeof date, "%02u%02u%02u", static_cast<unsigned>(1 + rng() % 12),
                  static_cast<unsigned>(1 + rng() % 28), static_cast<unsigned>(rng() % 100));
    // One element for each header column, in header order. The values are already in the form the
    // export prints, with dashes in phones and nine-digit ZIPs, because the round trip compares
    // whole rows as text. They also bring in what CSV and the character set make hard: commas,
    // quotes, accented letters, and notes that begin with empty lines.
    std::vector<std::string> f = {
        pick({"Widgets", "Gadgets", "Sprockets", "Çogs & Wheels", "Nuts, Bolts"}) + " " +
            std::to_string(n),
        pick({"A", "B", "C+", ""}),
        pick({"Acme", "Bolt \"Best\" Co", "Émile Frères", "Zenith"}),
        pick({"Ann", "Bob", ""}),
        phone.substr(0, 3) + "-" + phone.substr(3, 3) + "-" + phone.substr(6),
        rng() % 2 ? "" : "212-555-0199",
        rng() % 2 ? "" : "800-" + phone.substr(3, 3) + "-" + phone.substr(6),
        "1 Main St",
        rng() % 3 ? "" : "Suite ½",
        pick({"Paris", "Zürich", "Omaha"}),
        pick({"NE", "IA", ""}),
        zip.substr(0, 5) + "-" + zip.substr(5),
        pick({"Y", "N", ""}),
        std::string(date, 2) + "/" + std::string(date + 2, 2) + "/" + std::string(date + 4),
        "comment " + std::to_string(n),
        "",
        rng() % 5 ? "" : "line with, comma",
        pick({"", "one line", "first\nsecond", "\n\nthird line after two empty ones",
              "Größe: ½ dozen\n\"quoted\""}),
    };
    std::string row;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (i) row += ',';
        // Quotes a field only if it holds a comma, a quote or a line feed, and doubles inner
        // quotes: Bolt "Best" Co becomes "Bolt ""Best"" Co". The export must decide in the same
        // way, since its lines are compared with these byte for byte.
        bool quote = f[i].find_first_of(",\"\n") != std::string::npos;
        if (!quote) {
            row += f[i];
            continue;
        }
        row += '"';
        for (char c : f[i]) {
            if (c == '"') row += '"';
            row += c;
        }
        row += '"';
    }
    return row;
}

TEST_F(DataTool, ImportDeleteReuseAndExportRoundTrip) {
    std::mt19937 rng(1234);
    std::vector<std::string> expected;
    std::string csv = kHeader;
    for (int n = 1; n <= 3000; ++n) {
        expected.push_back(GeneratedRow(rng, n));
        csv += expected.back() + "\r\n";
    }
    Write("first.csv", csv);
    Result r = Tool("import first.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3000 added, 0 already stored, 0 refused\n");

    // Delete every 50th record, then import as many again: they take those places.
    std::vector<std::string> kept;
    for (int n = 1; n <= 3000; ++n) {
        // Takes out 3000 / 50 = 60 records, the number that the second import brings. kept holds
        // the rows that must survive; record n sits at index n - 1.
        if (n % 50 == 0) {
            ASSERT_EQ(Tool("delete " + std::to_string(n)).status, 0);
        } else {
            kept.push_back(expected[static_cast<std::size_t>(n - 1)]);
        }
    }
    EXPECT_EQ(Tool("delete 50").status, 1);  // already deleted
    std::string more = kHeader;
    for (int n = 3001; n <= 3060; ++n) {
        kept.push_back(GeneratedRow(rng, n));
        // These rows end in a bare LF while the first file used CRLF, so the import is tried with
        // both line endings.
        more += kept.back() + "\n";
    }
    Write("more.csv", more);
    r = Tool("import more.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    // 803 bytes of header, then 370 for each of 3000 records. Had the 60 new rows been appended,
    // the file would be 60 * 370 = 22200 bytes longer.
    EXPECT_EQ(ReadBytes("VDR1.DAT").size(), 803u + 3000u * 370u);  // nothing appended

    r = Tool("export");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), kept.size() + 1);
    EXPECT_EQ(lines[0] + "\r\n", kHeader);
    std::vector<std::string> got(lines.begin() + 1, lines.end());
    std::vector<std::string> want = kept;
    // The new rows sit in places scattered through the file, so the export's order differs from
    // that of kept. Sorting both sides compares the contents without fixing which freed place each
    // row took.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    // The export imported into an empty directory gives the same records back.
    const std::string exported = r.out;
    // Taken before the directory changes, to be compared with the second file set. One call spells
    // the key in capitals and the other in small letters, so the name must be accepted in either
    // case.
    const std::string by_product = Tool("export --key BY_PRODUCT").out;
    Write("all.csv", exported);
    ScratchDirectory other;
    // Written a second time because the new scratch directory is now the current one and the first
    // copy is out of reach of a bare file name.
    Write("all.csv", exported);
    r = Tool("import all.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    // Equal without sorting: the rows were imported in file order, and all 60 freed places had
    // been filled again, so each record gets the same number as before.
    EXPECT_EQ(Tool("export").out, exported);
    EXPECT_EQ(Tool("export --key by_product").out, by_product);
}

TEST_F(DataTool, RefusedRowsAreReportedAndNothingOfThemIsWritten) {
    Write("in.csv",
          "product,ZIP,date,PHONE,TOLL,STATE\n"
          "Good,12345,122026,(none),,\n"                   // line 2: phone not a number
          "Good,12345,12/20/26,212-555-1234,5551234,NE\n"  // line 3: added
          ",12345,,,,\n"                                   // line 4: blank product
          "Good,123,,,,\n"                                 // line 5: ZIP digits
          "Good,,1/2/3,,,\n"                               // line 6: date digits
          "\"Multi\nline\",,,,,\n"                         // line 7: line break has no CP437 form
          "Good,,,,,NEB\n"                                 // line 9: too long
          "Good,,,,\n"                                     // line 10: field count
          "Good,,,,800-555-12345,\n"                       // line 11: toll digits
          "ÇaVa ☺,,,,,\n");                                // line 12: added (CP437 has both)
    const char* problems[] = {"in.csv:2: PHONE",
                              "in.csv:4: PRODUCT is blank",
                              "in.csv:5: ZIP",
                              "in.csv:6: DATE",
                              "in.csv:7: PRODUCT: character U+000A has no CP437 form\n",
                              "in.csv:9: STATE: too long",
                              "in.csv:10: has 5 fields",
                              "in.csv:11: TOLL"};
    // By default a refused row means nothing is added; --dry-run only reports.
    for (const char* args : {"import in.csv", "import --dry-run in.csv"}) {
        Result r = Tool(args);
        EXPECT_EQ(r.status, 1) << args;
        for (const char* line : problems)
            EXPECT_NE(r.err.find(line), std::string::npos) << args << ": " << line << "\n" << r.err;
        EXPECT_EQ(Lines(Tool("export").out).size(), 0u) << args;  // not even a file set
    }
    EXPECT_EQ(
        Tool("import in.csv").out,
        "nothing added: 8 of 10 rows refused (fix them, or add the others with --skip-bad)\n");
    EXPECT_EQ(Tool("import --dry-run in.csv").out,
              "dry run: 2 would be added, 0 already stored, 8 refused\n");
    Result r = Tool("import --skip-bad in.csv");
    // The status stays 1 although two rows were stored, so a script can tell that some were left
    // out.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "2 added, 0 already stored, 8 refused\n");
    r = Tool("export");
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    // Shows the forms that input is brought into: the seven digits 5551234 gain the prefix 800,
    // the ZIP 12345 is filled up to 12345-0000, and the columns missing from the input come out
    // empty.
    EXPECT_EQ(lines[1], "Good,,,,212-555-1234,,800-555-1234,,,,NE,12345-0000,,12/20/26,,,,");
    // Ten bytes, not ten characters: in UTF-8 the first letter takes two and the smiling face
    // three, so 2 + 4 + 3 and the comma make 10.
    EXPECT_EQ(lines[2].substr(0, 10), "ÇaVa ☺,");
}

TEST_F(DataTool, ChangeInfoAndTheClearFailures) {
    Write("in.csv", "PRODUCT,CITY\nOne,Omaha\nTwo,Paris\n");
    ASSERT_EQ(Tool("import in.csv").status, 0);
    // The changed columns are reported by their declared names in the order they were given,
    // whatever the case typed.
    Result r = Tool("change 2 city=Lyon CLASS=A");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "record 2 changed: CITY, CLASS\n");
    EXPECT_NE(Tool("export").out.find("Two,A,,,,,,,,Lyon,"), std::string::npos);
    ASSERT_EQ(Tool("change 2 'NOTES=first\nsecond'").status, 0);
    // Seven empty columns lie between CITY and NOTES, hence the eight commas. The line break
    // inside the notes comes out as a bare LF, while the record ends in CRLF.
    EXPECT_NE(Tool("export").out.find(",Lyon,,,,,,,,\"first\nsecond\"\r\n"), std::string::npos);
    EXPECT_EQ(Tool("delete 1").out, "record 1 deleted\n");
    r = Tool("info");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("1 live, 1 deleted, 2 in all"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("starts at 1"), std::string::npos) << r.out;

    // All cases run one after another on the same file set, with record 1 deleted and record 2
    // live, so a case added here must fail without changing it. Status 1 stands for a request that
    // the records or values rule out, 2 for a wrong command line or a file or directory that
    // cannot be used. The long NOTES value has 61 characters, one more than a line may hold, and
    // 2001 was no leap year.
    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"change 1 CITY=X", 1, "record 1 is deleted"},
        {"change 3 CITY=X", 1, "no record 3: the file holds records 1 to 2"},
        {"change 2 DATE=9/45/99", 1, "DATE: not a date: \"9/45/99\""},
        {"change 2 DATE=2/29/2001", 1, "DATE: not a date"},
        {"show 1", 1, "record 1 is deleted"},
        {"show", 2, "show needs one record number"},
        {"list --limit 0", 2, "--limit needs a count"},
        {"list --key BY_COLOUR", 2, "no key BY_COLOUR"},
        {"change 2 PRODUCT=", 1, "PRODUCT may not be blank"},
        {"change 2 NOTES=1234567890123456789012345678901234567890123456789012345678901", 1,
         "NOTES: line 1 too long"},
        {"change 2 COLOUR=red", 1, "known column"},
        {"change x CITY=X", 2, "not a record number"},
        {"delete 0", 2, "not a record number"},
        {"delete 1", 1, "record 1 is deleted"},
        {"delete 9", 1, "no record 9"},
        {"export --key BY_COLOUR", 2, "no key"},
        {"export --bogus", 2, "export: unknown option '--bogus'"},
        {"export --key", 2, "export: --key needs a value"},
        {"export --numbers=yes", 2, "export: --numbers takes no value"},
        {"import --delimiter pipe in.csv", 2, "--delimiter is comma, semicolon or tab"},
        {"import", 2, "import needs one CSV file"},
        {"info extra", 2, "info: unexpected argument extra"},
        {"frobnicate", 2, "unknown command frobnicate"},
        {"-C /nonexistent/dir info", 2, "cannot change to /nonexistent/dir: No such file"},
        {"import missing.csv", 2, "cannot read missing.csv: No such file or directory"},
        {"import .", 2, "cannot read .: Is a directory"},
    };
    for (const Case& c : cases) {
        r = Tool(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    // Output that cannot be written is a failure, with the reason.
    for (const char* args : {"export", "list", "show 2", "info", "check"}) {
        // On Linux each write to /dev/full fails with the no-space error. Short output may sit in
        // a buffer until the end, so the tool has to notice a failure of the last flush too, not
        // just of single writes.
        r = testing::RunTool(args, ">/dev/full");
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("cannot write the standard output: No space left on device"),
                  std::string::npos)
            << args << ": " << r.err;
    }
    Write("notes.csv",
          "PRODUCT,NOTES\nX,\"hello\nworld\"\nY,"
          "\"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20\n21\"\n");
    r = Tool("import --skip-bad notes.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "1 added, 0 already stored, 1 refused\n");
    EXPECT_NE(r.err.find("notes.csv:4: NOTES: more than 20 lines"), std::string::npos) << r.err;
    EXPECT_NE(Tool("export").out.find(",\"hello\nworld\"\r\n"), std::string::npos);

    ScratchDirectory empty;
    r = Tool("info");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no VDR1.DAT"), std::string::npos);
    EXPECT_FALSE(testing::FileExists("VDR1.DAT"));  // only import creates the file set
}

// --- check and rebuild ---------------------------------------------------------

const char* kSetFiles[] = {"VDR1.DAT", "VDR1.MEM", "VDR1.K01", "VDR1.K02", "VDR1.K03",
                           "VDR1.K04", "VDR1.K05", "VDR1.K06", "VDR1.K07"};

using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;

// A whole file in one read (the snapshots below read megabytes many times over).
std::vector<std::uint8_t> Slurp(const char* name) {
    std::vector<std::uint8_t> bytes;
    if (std::FILE* f = std::fopen(name, "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(static_cast<std::size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
        std::fclose(f);
    }
    return bytes;
}

// The files of the set as they stand (a missing file is absent from the map).
Snapshot TakeSnapshot() {
    Snapshot s;
    for (const char* name : kSetFiles)
        if (testing::FileExists(name)) s[name] = Slurp(name);
    return s;
}

// Removes the whole set before writing, because a file missing from the snapshot must be missing
// on disk too. Otherwise one left by an earlier case would stay and spoil the comparison.
void Restore(const Snapshot& s) {
    for (const char* name : kSetFiles) std::remove(name);
    for (const auto& [name, bytes] : s) testing::WriteBytes(name, bytes);
}

// Reads through LoadU32 from a byte pointer, as many offsets used here are odd, such as a record's
// start + 1. Neither this nor PutU32At checks bounds: four bytes must remain from the offset on.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return datafile::LoadU32(b.data() + at);
}
void PutU32At(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    datafile::StoreU32(b.data() + at, v);
}

// Changes bytes of one file of the set in place.
void Damage(const char* name, const std::function<void(std::vector<std::uint8_t>&)>& change) {
    std::vector<std::uint8_t> bytes = Slurp(name);
    change(bytes);
    testing::WriteBytes(name, bytes);
}

// Changes and deletes through the engine itself, many more than the tool's one
// record per run could make in reasonable time: key fields, notes of every
// length, deletes, and adds that take the deleted records' places.
std::vector<std::uint32_t> ChurnRecords(std::mt19937& rng) {
    using namespace datafile;
    const FileDeclaration& decl = app::VendorFile();
    std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
    // The engine works on these two buffers: GetRecord fills them, and PutRecord and AddRecord
    // store what they hold. They must therefore outlive f, and fields not touched between the
    // calls keep their values.
    DataFile f(decl, record, memo);
    SetDurableWrites(false);
    EXPECT_EQ(OpenFile(f), 0);
    auto put_text = [&](int field, const std::string& text) {
        // Field numbers start at 1 and the declaration's list at 0. The field is blanked before
        // the copy, so a short text such as AAA leaves no tail of a longer one, and text beyond
        // the field's length is cut off.
        const FieldDeclaration& fd = decl.fields[static_cast<std::size_t>(field - 1)];
        std::fill_n(record.begin() + fd.offset, fd.length, std::uint8_t{' '});
        std::copy_n(text.begin(), std::min<std::size_t>(text.size(), fd.length),
                    record.begin() + fd.offset);
    };
    const char* companies[] = {"acme", "Zenith", "Bolt Co", "AAA", "zz top"};
    for (int i = 0; i < 1200; ++i) {
        GetRecord(f, 1 + rng() % f.record_count);
        if (ErrorCode() != 0) continue;  // deleted already
        put_text(app::kCompany, companies[rng() % 5]);
        if (rng() % 2) put_text(app::kCity, rng() % 4 ? "Lyon" : "");
        if (rng() % 3 == 0) {
            std::fill(memo.begin(), memo.end(), std::uint8_t{' '});
            // Sets between 0 and size - 1 characters over a blanked memo, so the notes of a record
            // may grow, shrink or vanish from one change to the next.
            std::fill_n(memo.begin(), rng() % memo.size(), std::uint8_t{'n'});
        }
        PutRecord(f);
        EXPECT_EQ(ErrorCode(), 0);
    }
    std::vector<std::uint32_t> deleted;
    for (int i = 0; i < 600; ++i) {
        const std::uint32_t n = 1 + rng() % f.record_count;
        GetRecord(f, n);
        // A number drawn again fails to load here and is skipped, so no record enters the list
        // twice.
        if (ErrorCode() != 0) continue;
        DeleteRecord(f);
        EXPECT_EQ(ErrorCode(), 0);
        deleted.push_back(n);
    }
    // Adds take the places of the last records deleted.
    for (int i = 0; i < 40; ++i) {
        put_text(app::kProduct, "Added " + std::to_string(i));
        AddRecord(f);
        EXPECT_EQ(ErrorCode(), 0);
        // Freed places are used again last in, first out, so each add takes the number at the back
        // of the list. The front stays deleted throughout, which the caller relies on when it
        // needs a record that is surely gone.
        deleted.pop_back();
    }
    CloseFile(f);
    return deleted;
}

TEST_F(DataTool, CheckFindsDamageWithoutChangingAnythingAndRebuildMendsTheKeys) {
    std::mt19937 rng(77);
    std::string csv = kHeader;
    for (int n = 1; n <= 3000; ++n) csv += GeneratedRow(rng, n) + "\r\n";
    Write("in.csv", csv);
    ASSERT_EQ(Tool("import in.csv").status, 0);
    const std::vector<std::uint32_t> deleted = ChurnRecords(rng);
    ASSERT_GT(deleted.size(), 300u);
    // The adds took up freed places and nothing was appended, so 3000 records remain in all and
    // the live ones are the rest.
    const std::uint32_t live = 3000 - static_cast<std::uint32_t>(deleted.size());

    Result r = Tool("check");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("no problems found"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("VDR1.DAT: " + std::to_string(live) + " live records, " +
                         std::to_string(deleted.size()) + " deleted, 3000 in all"),
              std::string::npos)
        << r.out;
    // These key files grew by single inserts and removals, so their nodes may lie differently from
    // those a rebuild makes. That is why the rebuilt files are compared with fresh below and not
    // with this snapshot.
    const Snapshot clean = TakeSnapshot();

    // The key files a rebuild makes from these records, in a directory of their own.
    Snapshot fresh;
    {
        ScratchDirectory other;
        testing::WriteBytes("VDR1.DAT", clean.at("VDR1.DAT"));
        testing::WriteBytes("VDR1.MEM", clean.at("VDR1.MEM"));
        r = Tool("rebuild");
        ASSERT_EQ(r.status, 0) << r.err;
        // 75 is the length of the two expected lines with their line ends, 30 + 45. What the tool
        // prints after them is left open.
        EXPECT_EQ(r.out.substr(0, 75),
                  "REBUILDING KEY FILES FOR Vdr1\nPLEASE BE PATIENT WHILE INDEXES ARE REBUILT.\n");
        fresh = TakeSnapshot();
        // A packed tree: m = 8 for BY_PRODUCT, every level as full as it can be.
        std::uint32_t nodes = 0, level = live, levels = 0;
        // Each level needs one node for every eight items of the level below, rounded up. With
        // 2500 live records that gives 313, 40, 5 and 1: 359 nodes on 4 levels. The loop runs at
        // least once, so a single leaf counts as a level.
        do {
            level = (level + 7) / 8;
            nodes += level;
            ++levels;
        } while (level > 1);
        r = Tool("info");
        EXPECT_NE(r.out.find("key VDR:BY_PRODUCT:  " + std::to_string(live) + " entries, " +
                             std::to_string(nodes) + " nodes, " + std::to_string(levels) +
                             " levels (VDR1.K01)"),
                  std::string::npos)
            << r.out;
    }
    // The data file, the memo file and seven key files: the rebuild must have made all seven from
    // a directory that held none.
    ASSERT_EQ(fresh.size(), 9u);

    // The oldest deletion still in force. An entry that names it points inside the file but to a
    // record that is not live, unlike the case with record 0.
    const std::uint32_t gone = deleted.front();
    // The offsets follow the key file's layout. A header holds the entry count at byte 4, the node
    // count at 8 and the number of a leaf at 12. Node n starts at n * 512, and the record number
    // of a leaf's first entry is at byte 13 of it, so for leaf 5 that is 2560 + 13 = 2573. Cutting
    // 100 bytes off the end leaves 512 - 100 = 412 of the last node.
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::vector<std::string> expected;  // lines of the report, in part
    } cases[] = {
        {"a key file truncated inside its tree",
         [] { Damage("VDR1.K01", [](auto& b) { b.resize(b.size() / 2); }); },
         {"VDR1.K01: cannot be opened: 38 INVALID KEY FILE", "VDR1.K01: the file holds"}},
        {"a key file cut inside a node",
         [] { Damage("VDR1.K07", [](auto& b) { b.resize(b.size() - 100); }); },
         {"VDR1.K07: the file ends with 412 bytes of a node cut short"}},
        {"a missing key file", [] { std::remove("VDR1.K02"); }, {"VDR1.K02: missing"}},
        {"a node count far beyond the file",
         [] { Damage("VDR1.K02", [](auto& b) { PutU32At(b, 8, 0xFFFFFFF0); }); },
         {"VDR1.K02: the file holds"}},
        {"a wrong entry count in the key header",
         [] { Damage("VDR1.K03", [](auto& b) { PutU32At(b, 4, U32At(b, 4) + 1); }); },
         {"VDR1.K03: the leaves hold"}},
        {"a leaf entry naming record 0",
         [] { Damage("VDR1.K04", [](auto& b) { PutU32At(b, U32At(b, 12) * 512 + 13, 0); }); },
         {"VDR1.K04: an entry names record 0, which the file does not hold", "VDR1.K04: record"}},
        {"a leaf entry naming a deleted record",
         [gone] {
             Damage("VDR1.K05", [gone](auto& b) { PutU32At(b, U32At(b, 12) * 512 + 13, gone); });
         },
         {"VDR1.K05: an entry names record " + std::to_string(gone) + ", which is deleted"}},
        {"bytes flipped all over a key file",
         [&rng] {
             Damage("VDR1.K06", [&rng](auto& b) {
                 // Starts at byte 512 to leave the header alone, so the damage has to be found in
                 // the nodes. The exclusive or changes any byte it meets, though a place drawn
                 // twice gets its old value back.
                 for (int i = 0; i < 20; ++i) b[512 + rng() % (b.size() - 512)] ^= 0x41;
             });
         },
         {"VDR1.K06: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restore(clean);
        c.damage();
        // Taken after the damage and before the check, so that any write by check shows up as a
        // difference.
        const Snapshot damaged = TakeSnapshot();
        r = Tool("check");
        EXPECT_EQ(r.status, 1) << r.out;
        // The line feed put before both texts ties the match to the start of a report line, and
        // lets the first line of the report match too.
        for (const std::string& line : c.expected)
            EXPECT_NE(("\n" + r.out).find("\n" + line), std::string::npos) << line << "\n" << r.out;
        EXPECT_NE(r.out.find("in key files, which rebuild makes anew"), std::string::npos);
        EXPECT_TRUE(TakeSnapshot() == damaged) << "check changed a file";
        r = Tool("rebuild");
        ASSERT_EQ(r.status, 0) << r.err;
        r = Tool("check");
        EXPECT_EQ(r.status, 0) << r.out;
        // Compares all nine files, so the rebuild must both give the same key files whatever the
        // damage was and leave the data and memo files as they were.
        EXPECT_TRUE(TakeSnapshot() == fresh) << "the rebuilt key files differ from fresh ones";
    }
}

TEST_F(DataTool, CheckReportsDamageOfTheDataAndMemoFiles) {
    std::mt19937 rng(5);
    std::string csv = kHeader;
    for (int n = 1; n <= 200; ++n) csv += GeneratedRow(rng, n) + "\r\n";
    Write("in.csv", csv);
    ASSERT_EQ(Tool("import in.csv").status, 0);
    // Deleted in this order, the records form a chain that begins at 150, the last one. The cases
    // below bend the link of record 150 for that reason, and the true count of deleted records is
    // 3.
    for (const char* n : {"7", "9", "150"}) ASSERT_EQ(Tool(std::string("delete ") + n).status, 0);
    // A record with notes of three blocks, and where its chain starts.
    std::string notes;
    // Ten lines of 60 characters come to 600, more than two blocks of 256 bytes can hold. 60 is
    // also the longest line that NOTES takes.
    for (int line = 0; line < 10; ++line) notes += std::string(60, 'a' + line) + "\n";
    ASSERT_EQ(Tool("change 3 'NOTES=" + notes + "'").status, 0);
    ASSERT_EQ(Tool("check").status, 0);
    const Snapshot clean = TakeSnapshot();
    // Record n starts at 803 + (n - 1) * 370, which puts record 3 at 1543. The four bytes after
    // its first byte hold the number of its first memo block; in a deleted record the same place
    // links to the next deleted one.
    const std::size_t rec3 = 803 + 2 * 370;
    const std::uint32_t memo3 = U32At(clean.at("VDR1.DAT"), rec3 + 1);
    // Block numbers start at 1. A zero here would make memo3 - 1 wrap around in the memo case
    // below and send the write far outside the file.
    ASSERT_NE(memo3, 0u);

    // The damage is done to a snapshot in memory, at fixed offsets. Field descriptors follow the
    // first 85 bytes, 27 bytes each, so 85 + 27 * 2 lies at the third, COMPANY. The record length
    // 370 is 0x172, and setting its low byte to 0x71 gives 369. Record 150 starts at 803 + 149 *
    // 370 = 55933. Cutting 10 bytes leaves 360 of the last record.
    struct Case {
        const char* what;
        std::function<void(Snapshot&)> damage;
        const char* expected;
    } cases[] = {
        {"header deleted count", [](Snapshot& s) { PutU32At(s["VDR1.DAT"], 9, 4); },
         "VDR1.DAT: the header counts 4 deleted records, 3 are marked deleted"},
        {"header highest live record", [](Snapshot& s) { PutU32At(s["VDR1.DAT"], 25, 150); },
         "VDR1.DAT: the header's highest live record is 150, it should be 200"},
        {"deleted chain loop",
         [](Snapshot& s) { PutU32At(s["VDR1.DAT"], 803 + 149 * 370 + 1, 150); },
         "VDR1.DAT: the deleted chain comes back to record 150"},
        {"deleted chain into a live record",
         [](Snapshot& s) { PutU32At(s["VDR1.DAT"], 803 + 149 * 370 + 1, 100); },
         "VDR1.DAT: the deleted chain links to record 100, which is not deleted"},
        {"record cut short", [](Snapshot& s) { s["VDR1.DAT"].resize(s["VDR1.DAT"].size() - 10); },
         "VDR1.DAT: the file ends with 360 bytes of a record cut short"},
        {"signature", [](Snapshot& s) { s["VDR1.DAT"][0] = 'X'; },
         "VDR1.DAT: not a data file of this program"},
        {"descriptor", [](Snapshot& s) { s["VDR1.DAT"][85 + 27 * 2 + 3] ^= 0x20; },
         "VDR1.DAT: the descriptor of the field VDR:COMPANY differs"},
        {"record length", [](Snapshot& s) { s["VDR1.DAT"][19] = 0x71; },
         "VDR1.DAT: the header's record length is 369, the program declares 370"},
        {"memo link beyond the file",
         [memo3](Snapshot& s) { PutU32At(s["VDR1.MEM"], 6 + (memo3 - 1) * 256, 999); },
         "VDR1.MEM: record 3 names block 999 beyond the end of the file"},
        {"memo header", [](Snapshot& s) { s["VDR1.MEM"][1] = 'X'; },
         "VDR1.MEM: the signature is not \"M3\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy, so clean serves each case anew and s itself is the state that the files
        // must still have after the check.
        Snapshot s = clean;
        c.damage(s);
        Restore(s);
        Result r = Tool("check");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
        EXPECT_TRUE(TakeSnapshot() == s) << "check changed a file";
    }

    // A leaf chain that comes back on itself: export stops instead of running on.
    Snapshot s = clean;
    std::vector<std::uint8_t>& k01 = s["VDR1.K01"];
    const std::uint32_t last_leaf = U32At(k01, 12);
    // The link to the right neighbour is at byte 1 of a node. The last leaf now names itself, so a
    // walk along the leaves would never end by itself. Export can stop because it knows the live
    // count: 200 records less 3 deleted, 197.
    PutU32At(k01, last_leaf * 512 + 1, last_leaf);
    Restore(s);
    Result r = Tool("export --key BY_PRODUCT");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("more rows than the 197 live records"), std::string::npos) << r.err;
    r = Tool("check");
    EXPECT_NE(r.out.find("VDR1.K01: node " + std::to_string(last_leaf) + " has right link"),
              std::string::npos)
        << r.out;

    // Nothing to check or rebuild without the data file.
    ScratchDirectory empty;
    for (const char* cmd : {"check", "rebuild"}) {
        Result r = Tool(cmd);
        EXPECT_EQ(r.status, 2) << cmd;
        EXPECT_NE(r.err.find("VDR1.DAT"), std::string::npos) << cmd << ": " << r.err;
    }
    // A rebuild that stops for want of the data file must not leave empty key files behind.
    EXPECT_FALSE(testing::FileExists("VDR1.K01"));
}

// Splits a CRLF line of plain fields (no quotes in this test's data).
std::vector<std::string> Fields(const std::string& line) {
    // Starts with one empty field, so an empty line gives one field and a comma at the end gives
    // an empty last one. The count is always the number of commas plus one.
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ',')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

TEST_F(DataTool, ExportInEachKeyOrder) {
    // Few distinct values in mixed case, so that many records tie on a key's
    // first fields and the order rests on the later fields and the record number.
    std::mt19937 rng(99);
    auto word = [&](std::initializer_list<const char*> options) {
        std::vector<const char*> v(options);
        return std::string(v[rng() % v.size()]);
    };
    std::string csv = "PRODUCT,CLASS,COMPANY,CONTACT,CITY,STATE,ZIP,NOTES\n";
    for (int n = 0; n < 600; ++n) {
        csv += word({"bolts", "Bolts", "BOLT", "nuts", "Nut", "a", "zz"}) + "," +
               word({"", "A", "b", "C"}) + "," + word({"acme", "Acme", "Zenith", "B Co"}) + "," +
               word({"", "ann", "Bob"}) + "," + word({"", "Omaha", "omaha", "Lyon"}) + "," +
               word({"", "NE", "ia"}) + "," + word({"", "12345", "00001-0002", "99999-9999"}) +
               "," + word({"", "x"}) + "\n";
    }
    Write("in.csv", csv);
    ASSERT_EQ(Tool("import in.csv").status, 0);
    ASSERT_EQ(Tool("delete 17").status, 0);
    // Gives record 18 a new place in the product order while its record number stays, so the
    // exports also show whether changed and deleted records were taken out of the keys properly.
    ASSERT_EQ(Tool("change 18 PRODUCT=aaa").status, 0);

    Result r = Tool("export");
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> file_order = Lines(r.out);
    const std::string header = file_order.front();
    file_order.erase(file_order.begin());
    // 600 rows less the deleted one. This export without a key is in record order, which the
    // sorting below takes as its starting point.
    ASSERT_EQ(file_order.size(), 599u);

    const datafile::FileDeclaration& decl = app::VendorFile();
    for (const datafile::KeyDeclaration& key : decl.keys) {
        SCOPED_TRACE(key.name);
        // What the key compares: its fields upper-cased and blank padded to their
        // lengths; ZIP as its fixed-width digits, a zero ZIP lowest of all.
        auto key_text = [&](const std::string& line) {
            std::vector<std::string> f = Fields(line);
            std::string text;
            for (const datafile::KeyComponent& c : key.components) {
                // The export's columns stand in the order of the declared fields, so the field
                // number, counted from 1, finds the column directly.
                std::string v = f[c.field - 1u];
                if (c.field == app::kZip) {
                    // An exported ZIP has ten characters with its leading zeros, so comparing text
                    // gives the same order as comparing numbers: 00000-0000, then 00001-0002, then
                    // 12345-0000.
                    text += v.empty() ? "00000-0000" : v;
                    continue;
                }
                for (char& ch : v)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                // Padding keeps each field at its own place in the joined text. Without it the
                // first letters of the next field would be compared with the end of a shorter
                // product name, as with NUT against NUTS.
                v.resize(decl.fields[c.field - 1u].length, ' ');
                text += v;
            }
            return text;
        };
        std::vector<std::string> want = file_order;  // record order breaks ties
        // The sort has to be stable: records with equal keys then stay in record order, which is
        // the order the key must give them. A plain sort could swap them and fail a correct
        // export.
        std::stable_sort(want.begin(), want.end(), [&](const std::string& a, const std::string& b) {
            return key_text(a) < key_text(b);
        });
        // Tries the full name and the name without its four-character prefix VDR:, both in small
        // letters, so either form has to select the same key.
        for (std::string name : {key.name, key.name.substr(4)}) {
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            r = Tool("export --key " + name);
            ASSERT_EQ(r.status, 0) << r.err;
            std::vector<std::string> got = Lines(r.out);
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.front(), header);
            got.erase(got.begin());
            EXPECT_EQ(got, want) << name;
        }
    }
}

TEST_F(DataTool, KeysFollowTheCollatingTableOfTheOptionsFile) {
    // OPTIONS.CTL with the built-in block but the letters A-Z weighted in reverse:
    // the tool must order keys as the program does with this file beside it.
    LanguageBlock block;
    // Four bytes stand before the block: the two set below and two left at zero. Offsets into the
    // block therefore need 4 added.
    std::vector<std::uint8_t> options(4 + LanguageBlock::kSize);
    options[0] = 0x86;
    options[1] = 0xA7;
    std::copy(block.Bytes().begin(), block.Bytes().end(), options.begin() + 4);
    // Gives A the weight of Z, B that of Y, and so on to Z with that of A. Mike's M, 12 letters
    // after A, gets the weight of N and stays between the other two. Small letters need no entries
    // here, as the keys compare fields in upper case.
    for (int c = 'A'; c <= 'Z'; ++c)
        options[4 + LanguageBlock::kCollating + static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>('Z' - (c - 'A'));
    // Must be in place before the import, because the keys are built then with the weights in
    // force.
    testing::WriteBytes("OPTIONS.CTL", options);
    Write("in.csv", "PRODUCT\nalpha\nMike\nzulu\n");
    ASSERT_EQ(Tool("import in.csv").status, 0);
    Result r = Tool("export --key BY_PRODUCT");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].substr(0, 5), "zulu,");
    EXPECT_EQ(lines[2].substr(0, 5), "Mike,");
    EXPECT_EQ(lines[3].substr(0, 6), "alpha,");
    EXPECT_EQ(Tool("check").status, 0);
    // Without the file the same keys are out of order, and check says so.
    std::remove("OPTIONS.CTL");
    // The key files still hold entries made with the reversed weights, while check now works out
    // the value for alpha with the built-in table, so the two no longer agree.
    r = Tool("check");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("VDR1.K01: the entry of record 1 carries another value"),
              std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace vdr
