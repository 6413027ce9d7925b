// The data tool's import as a user meets it: CSV as spreadsheets write it, all or
// nothing, safe to run again and to interrupt; and the commands that show records
// by number, and the refusal while another program has the file set open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/vendor_file.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "support/datafile_fixture.h"
#include "support/tool_runner.h"

namespace vdr {
namespace {

using testing::CrlfLines;
using testing::RunTool;
using testing::ScratchDirectory;
using testing::ToolResult;
using testing::WriteText;

// These tests follow an import from the command line to the files it leaves: what it accepts, that
// a refused or failed run changes nothing, and that a repeated or interrupted one neither loses
// nor doubles a row. VendorRows makes the rows in bulk and MakeSmallSet a starting set with gaps,
// so the tests can reach both ways of storing, row by row and in bulk. Results are checked by the
// tool's own commands and by comparing the files' bytes.
class DataToolImport : public ::testing::Test {
  protected:
    void SetUp() override {
        // Inside vdr the name testing means vdr::testing, which has the helpers. That is why the
        // base class above is written with leading colons. A failure here keeps the test body from
        // running.
        if (!testing::FileExists(testing::ToolPath()))
            FAIL() << "build the vdr1-tool target first: " << testing::ToolPath();
    }
    ScratchDirectory dir_;
};

// The exported rows without the header, each cut to its first `columns` fields
// (as they stand in the CSV, quotes and all).
std::vector<std::string> ExportedRows(std::size_t columns = 3) {
    std::vector<std::string> lines = CrlfLines(RunTool("export").out);
    std::vector<std::string> rows;
    // Starts at 1 to pass over the header. Rows are split at CRLF, so a plain line feed inside the
    // notes does not break a row in two.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::size_t commas = 0, end = 0;
        bool quoted = false;
        for (; end < lines[i].size(); ++end) {
            // A doubled quote switches the state twice and so leaves it as it was. In "Nuts, hex"
            // the comma is inside quotes and does not count as the end of a field.
            if (lines[i][end] == '"') quoted = !quoted;
            // The comma count goes up just outside quotes, and the loop stops before the comma
            // that ends the last wanted field. A row with fewer fields is kept whole.
            if (!quoted && lines[i][end] == ',' && ++commas == columns) break;
        }
        rows.push_back(lines[i].substr(0, end));
    }
    return rows;
}

// A table of whole files, each with the status, rows and message it must give. The transliterated
// case shows that characters change just where they must: ã becomes a, while ó and é have a CP437
// form and stay. Of the two date cases, 13/45/99 passes as six digits, but 9/45/90 has to be read
// as a date and is refused.
TEST_F(DataToolImport, CsvAsSpreadsheetsWriteIt) {
    struct Case {
        const char* what;
        const char* csv;
        const char* options;
        int status;
        // An empty list goes with the refused files: not one row may have been stored.
        std::vector<std::string> rows;  // PRODUCT,CLASS,COMPANY of each exported record
        const char* message;            // on the standard error, "" for none
    } cases[] = {
        {"BOM and CRLF",
         "\xEF\xBB\xBFPRODUCT,COMPANY\r\nBolts,Acme\r\nNuts,Zenith\r\n",
         "",
         0,
         {"Bolts,,Acme", "Nuts,,Zenith"},
         ""},
        {"quoted commas, quotes and line breaks",
         "PRODUCT,COMPANY,NOTES\n\"Nuts, hex\",\"Bolt \"\"Best\"\" Co\",\"one\ntwo\"\n",
         "",
         0,
         {"\"Nuts, hex\",,\"Bolt \"\"Best\"\" Co\""},
         ""},
        {"semicolons found from the header",
         "PRODUCT;CLASS;COMPANY\nBolts;A;Acme, Inc\n",
         "",
         0,
         {"Bolts,A,\"Acme, Inc\""},
         ""},
        {"tabs found from the header",
         "PRODUCT\tCLASS\tCOMPANY\nBolts\tA\tAcme, Inc\n",
         "",
         0,
         {"Bolts,A,\"Acme, Inc\""},
         ""},
        {"a delimiter named overrides the header's",
         "PRODUCT;COMPANY,X\nBolts;Acme,Y\n",
         "--delimiter semicolon",
         1,
         {},
         "unknown column \"COMPANY,X\""},
        {"header names trimmed, any case",
         " product ,\tCompany\t, class\nBolts,Acme,A\n",
         "",
         0,
         {"Bolts,A,Acme"},
         ""},
        {"RECNO of export --numbers is left out",
         "RECNO,PRODUCT\n7,Bolts\n",
         "",
         0,
         {"Bolts,,"},
         ""},
        {"unknown columns refused by name",
         "PRODUCT,Colour,Size\nBolts,red,M\n",
         "",
         1,
         {},
         "unknown columns \"Colour\", \"Size\" (--ignore-unknown leaves them out, --map names "
         "their fields)"},
        {"unknown columns left out",
         "PRODUCT,Colour\nBolts,red\n",
         "--ignore-unknown",
         0,
         {"Bolts,,"},
         ""},
        {"a character CP437 lacks is refused, naming it and the column",
         "PRODUCT,COMPANY\nBolts,O’Hara\n",
         "",
         1,
         {},
         "in.csv:2: COMPANY: character U+2019 \"’\" has no CP437 form"},
        {"transliterated to the closest CP437 form",
         "PRODUCT,COMPANY,CLASS\n“Mão” – Łódź,O’Hara,été\n",
         "--transliterate",
         0,
         {"\"\"\"Mao\"\" - Lódz\",été,O'Hara"},
         ""},
        {"no form even transliterated",
         "PRODUCT\n你\n",
         "--transliterate",
         1,
         {},
         "PRODUCT: character U+4F60"},
        {"six date digits are stored as the form stores them, day or not",
         "PRODUCT,DATE\nBolts,13/45/99\nNuts,02/29/00\n",
         "",
         0,
         {"Bolts,,", "Nuts,,"},
         ""},
        {"a date read from M/D/YY must be a day",
         "PRODUCT,DATE\nBolts,9/45/90\n",
         "",
         1,
         {},
         "in.csv:2: DATE: not a date: \"9/45/90\""},
        {"29 February of a leap year", "PRODUCT,DATE\nNuts,02/29/96\n", "", 0, {"Nuts,,"}, ""},
    };
    for (const Case& c : cases) {
        // Each case starts without a file set, so the exported rows come from its own file.
        ScratchDirectory dir;
        WriteText("in.csv", c.csv);
        ToolResult r = RunTool(std::string("import ") + c.options + " in.csv");
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        // An empty message is found in any text, so the accepted cases are judged by their status
        // and rows.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(ExportedRows(), c.rows) << c.what;
    }
}

TEST_F(DataToolImport, EveryProblemOfEveryRowIsReported) {
    // The first row has four faults in different columns, the second is good, and the last is
    // blank throughout, which counts as a missing product.
    WriteText("in.csv",
              "PRODUCT,PHONE,ZIP,DATE,STATE\n"
              "Bolts,555-12z4,123,1/2/3,NEB\n"
              "Nuts,,,,\n"
              ",,,,\n");
    ToolResult r = RunTool("import --dry-run in.csv");
    EXPECT_EQ(r.status, 1);
    // Refusals are counted by row and not by fault: five messages, but two rows.
    EXPECT_EQ(r.out, "dry run: 1 would be added, 0 already stored, 2 refused\n");
    // The messages come in the order of the rows and, within a row, of its columns. "1/2/3" fits
    // none of the date forms because its year has one digit.
    EXPECT_EQ(r.err,
              "in.csv:2: PHONE: not a number: \"555-12z4\"\n"
              "in.csv:2: ZIP: a ZIP code has 5 or 9 digits: \"123\"\n"
              "in.csv:2: DATE: a date is MM/DD/YY, M/D/YYYY or YYYY-MM-DD: \"1/2/3\"\n"
              "in.csv:2: STATE: too long (3 characters, at most 2)\n"
              "in.csv:4: PRODUCT is blank\n");
    EXPECT_FALSE(testing::FileExists("VDR1.DAT"));  // a dry run writes nothing
}

TEST_F(DataToolImport, RunningAnImportAgainAddsNothing) {
    // Two equal rows are two records; each record stands for one row the next time.
    const std::string csv =
        "PRODUCT,CITY,NOTES\nBolts,Omaha,\"a\nb\"\nBolts,Omaha,\"a\nb\"\nNuts,,\n";
    // The notes line of 61 characters is refused, and the three good rows before it must not be
    // stored either.
    WriteText("in.csv", csv + "Bad,,\"" + std::string(61, 'x') + "\"\n");
    EXPECT_EQ(RunTool("import in.csv").status, 1);
    EXPECT_FALSE(testing::FileExists("VDR1.DAT"));
    WriteText("in.csv", csv);  // fixed
    EXPECT_EQ(RunTool("import in.csv").out, "3 added, 0 already stored, 0 refused\n");
    // The two Bolts rows are the same, so a mere search for an equal record would not show whether
    // both are stored. Each row has to use up a record of its own.
    EXPECT_EQ(RunTool("import in.csv").out, "0 added, 3 already stored, 0 refused\n");
    // A row more, from the standard input: only it is added.
    WriteText("more.csv", csv + "Washers,,\n");
    // The dash stands for the standard input, which the shell fills from the file.
    ToolResult r = RunTool("import - <more.csv");
    EXPECT_EQ(r.out, "1 added, 3 already stored, 0 refused\n") << r.err;
    EXPECT_EQ(ExportedRows(1), (std::vector<std::string>{"Bolts", "Bolts", "Nuts", "Washers"}));
}

// Starts the tool directly, stops it half way with an interrupt and then checks three things: its
// own message, the files it left, and that a second run completes the work.
TEST_F(DataToolImport, InterruptedImportLeavesWholeFiles) {
    std::string csv = "PRODUCT,COMPANY,CITY\n";
    // Enough rows that the import is still busy when the signal comes. The companies and cities
    // repeat, so the keys hold many equal values.
    constexpr int kRows = 60000;
    for (int i = 0; i < kRows; ++i)
        csv += "P" + std::to_string(i) + ",Company " + std::to_string(i % 977) + ",City" +
               std::to_string(i % 31) + "\n";
    WriteText("big.csv", csv);
    // Forked here and not started through RunTool, because the signals need the process number
    // while the tool is still running.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string tool = testing::ToolPath();
        // The output goes to files, to be read once the tool has ended.
        freopen("tool.out", "w", stdout);
        freopen("tool.err", "w", stderr);
        execl(tool.c_str(), tool.c_str(), "import", "big.csv", static_cast<char*>(nullptr));
        // Reached just when the tool could not be started. _exit leaves without running the
        // destructors and exit handlers of the test program, which belong to the parent.
        _exit(127);
    }
    // Interrupted once a few thousand records are stored. The tool is stopped
    // first, so that the Ctrl+C reaches it with rows still to store however fast
    // it stores them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    struct stat st {};
    // The size of the data file serves as the sign of progress, and 803 + 2000 * 370 makes 740803
    // bytes. As long as the file does not exist stat fails, and the wait goes on without looking
    // at the size.
    while ((::stat("VDR1.DAT", &st) != 0 || st.st_size < 803 + 2000 * 370) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The order of the three signals matters: an interrupt sent to a stopped process stays pending
    // and takes effect when SIGCONT lets it run again.
    kill(child, SIGSTOP);
    kill(child, SIGINT);
    kill(child, SIGCONT);
    int raw = 0;
    waitpid(child, &raw, 0);
    // The tool must have ended by its own exit and not have been killed by the signal. The status
    // 130 is the shell's custom of 128 plus the signal number, 2 for SIGINT.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 130);
    const auto out_bytes = testing::ReadBytes("tool.out");
    const std::string out(out_bytes.begin(), out_bytes.end());
    std::uint32_t stored = 0;
    // The number of stored rows is taken from the message and becomes the measure for the checks
    // below, as it differs from run to run.
    ASSERT_EQ(std::sscanf(out.c_str(), "interrupted: %u of 60000 rows stored;", &stored), 1) << out;
    EXPECT_GT(stored, 0u);
    // With this and the check above, the interrupt is known to have come between the first row and
    // the last.
    EXPECT_LT(stored, static_cast<std::uint32_t>(kRows));
    EXPECT_NE(out.find("key files rebuilt\n"), std::string::npos) << out;

    // The files open as they are, with every record in every key, and pass check.
    {
        std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
        std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
        datafile::DataFile f(app::VendorFile(), record, memo);
        ASSERT_EQ(datafile::OpenFile(f), 0);
        // The files are opened through the library and not by the tool, and both the records and
        // the entries of each key must agree with the number reported.
        EXPECT_EQ(f.LiveRecords(), stored);
        for (const datafile::KeyControl& k : f.keys) EXPECT_EQ(k.header.entries, stored);
        datafile::CloseFile(f);
    }
    ToolResult check = RunTool("check");
    EXPECT_EQ(check.status, 0) << check.out;
    // Running it again stores the rest and no row twice.
    ToolResult again = RunTool("import big.csv");
    // If 5000 rows were stored, the second run must report 55000 added and 5000 already stored.
    EXPECT_EQ(again.out, std::to_string(kRows - static_cast<int>(stored)) + " added, " +
                             std::to_string(stored) + " already stored, 0 refused\n");
}

// CSV rows `first` to `last` - 1 as a spreadsheet would hold them: every column,
// every third row with notes of one to twenty lines (up to five memo blocks),
// and some rows equal to the one before (duplicate values in every key).
std::string VendorRows(int first, int last) {
    std::string csv;
    for (int i = first; i < last; ++i) {
        // Row 8 repeats row 7, row 17 repeats row 16, and so on: the values come from v and not
        // from i.
        const int v = i % 9 == 8 ? i - 1 : i;
        const std::string n = std::to_string(v);
        // The remainders give repeated values in the keys but keep the fields valid: the phone
        // ends in 1000 to 9999, the ZIP is 68 and three digits, and the day runs from 01 to 09.
        csv += "Part " + std::to_string(v % 211) + ",C" + std::to_string(v % 5) + ",Vendor " +
               std::to_string(v % 97) + ",Pat " + n + ",402-555-" +
               std::to_string(1000 + v % 9000) + ",,,\"" + n + " Main St\",,City" +
               std::to_string(v % 31) + ",NE,68" + std::to_string(100 + v % 900) + ",Y,03/0" +
               std::to_string(1 + v % 9) + "/91," + n + ",,,";
        if (v % 3 == 0) {
            csv += '"';
            // Writes v % 20 + 1 lines of 10 to 59 characters, each line with a letter of its own.
            // For v = 21 that is two lines of 31 characters, the first of a and the second of b.
            for (int line = 0; line <= v % 20; ++line)
                csv += (line ? "\n" : "") +
                       std::string(static_cast<std::size_t>(10 + v % 50), 'a' + line % 26);
            csv += '"';
        }
        csv += "\n";
    }
    return csv;
}

// The names must stay in the order in which VendorRows writes its values.
const char kVendorHeader[] =
    "PRODUCT,CLASS,COMPANY,CONTACT,PHONE,FAX,TOLL,ADDRESS,ADDRESS2,CITY,STATE,ZIP,CAT,DATE,"
    "COMMENTS1,COMMENTS2,COMMENTS3,NOTES\n";

// A set of 20 records with a few deleted (their places and notes blocks free).
void MakeSmallSet() {
    // The numbers start at 100000, far from those the tests import, so these rows are not mistaken
    // for rows already stored.
    WriteText("small.csv", kVendorHeader + VendorRows(100000, 100020));
    ASSERT_EQ(RunTool("import small.csv").status, 0);
    for (const char* n : {"3", "9", "12"}) ASSERT_EQ(RunTool(std::string("delete ") + n).status, 0);
}

// The same rows are stored in two ways from the same starting set, and the resulting files must be
// equal byte for byte.
TEST_F(DataToolImport, ABulkImportGivesTheFilesOfRowByRowAddsThenARebuild) {
    // Six parts of 405 rows, each below the 500 at which the import changes its way of storing,
    // while the whole is far above it.
    constexpr int kRows = 2430;
    const std::string rows = VendorRows(0, kRows);
    testing::FileSetBytes by_rows;
    {
        // Imports of fewer than 500 rows add them one by one, keeping the keys.
        ScratchDirectory dir;
        MakeSmallSet();
        for (int first = 0; first < kRows; first += 405) {
            WriteText("part.csv", kVendorHeader + VendorRows(first, first + 405));
            ToolResult r = RunTool("import part.csv");
            ASSERT_EQ(r.out, "405 added, 0 already stored, 0 refused\n") << r.err;
        }
        // Keys that grew row by row are laid out differently from keys built in one go, so they
        // are rebuilt before the comparison.
        ASSERT_EQ(RunTool("rebuild").status, 0);
        // Read into memory now, because the directory ends with this block.
        by_rows = testing::VendorFileSet();
    }
    MakeSmallSet();
    WriteText("all.csv", kVendorHeader + rows);
    ToolResult r = RunTool("import all.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2430 added, 0 already stored, 0 refused\n");
    // The loop below looks up each file of the first set in the second, and at() throws when one
    // is missing.
    const testing::FileSetBytes by_bulk = testing::VendorFileSet();
    for (const auto& [name, bytes] : by_rows)
        EXPECT_TRUE(by_bulk.at(name) == bytes) << name << " differs";
    ToolResult check = RunTool("check");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_FALSE(testing::FileExists("VDR1.T00"));
    EXPECT_EQ(RunTool("import all.csv").out, "0 added, 2430 already stored, 0 refused\n");
}

TEST_F(DataToolImport, ABulkImportIsAllOrNothing) {
    MakeSmallSet();
    const std::vector<std::uint8_t> data_before = testing::ReadBytes("VDR1.DAT");
    const testing::FileSetBytes before = testing::VendorFileSet();
    // Compares the files with the bytes saved at the start and makes sure that no VDR1.T00 stays
    // behind. The text tells which of the failures below left a trace.
    const auto unchanged = [&](const char* what) {
        EXPECT_TRUE(testing::ReadBytes("VDR1.DAT") == data_before) << what;
        for (const auto& [name, bytes] : testing::VendorFileSet())
            EXPECT_TRUE(before.at(name) == bytes) << what << ": " << name << " differs";
        EXPECT_FALSE(testing::FileExists("VDR1.T00")) << what;
    };
    // A bad row among many: nothing stored, the files untouched.
    WriteText("bad.csv", kVendorHeader + VendorRows(0, 900) + "Bolts,TOOLONG" +
                             std::string(16, ',') + "\n" + VendorRows(900, 1800));
    // The bad row stands in the middle, with 900 good ones on either side. Its 16 commas fill it
    // up to the 18 columns of the header, so the long CLASS is its one fault.
    ToolResult r = RunTool("import bad.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "nothing added: 1 of 1801 rows refused (fix them, or add the others with "
              "--skip-bad)\n");
    // The text is compared from the column on, because the line number depends on how many lines
    // the notes before it take up. Reaching to the end, it also shows that no second message
    // follows.
    EXPECT_EQ(r.err.substr(r.err.find(": CLASS")), ": CLASS: too long (7 characters, at most 5)\n");
    unchanged("a bad row");

    // A write that fails part way (the file size limit): the run is taken back.
    WriteText("good.csv", kVendorHeader + VendorRows(0, 1800));
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit low = saved;
    // The tool inherits this limit of 307200 bytes for any file it writes. Just the soft limit is
    // lowered, so the test may raise it again.
    low.rlim_cur = 300 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    r = RunTool("import good.csv");
    // Put back at once, before the checks, so that the limit does not touch the later steps.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(": not added: 5 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(file too large)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "nothing added: the import failed; the file set is as it was\n");
    unchanged("a failed write");

    // With --skip-bad the others go in, and only once however often it runs.
    r = RunTool("import --skip-bad bad.csv");
    // The interrupted and the refused run left nothing behind, or some of the 1800 rows would be
    // reported as stored already.
    EXPECT_EQ(r.out, "1800 added, 0 already stored, 1 refused\n") << r.err;
    EXPECT_EQ(RunTool("import --skip-bad bad.csv").out,
              "0 added, 1800 already stored, 1 refused\n");
    ToolResult check = RunTool("check");
    EXPECT_EQ(check.status, 0) << check.out;

    // Into a directory without a file set: none is made.
    ScratchDirectory empty;
    WriteText("bad.csv", kVendorHeader + VendorRows(0, 900) + ",,\n");
    EXPECT_EQ(RunTool("import bad.csv").status, 1);
    EXPECT_FALSE(testing::FileExists("VDR1.DAT"));
}

// A small import keeps the keys as it goes, and a write that fails part way takes
// it back all the same: the records and notes as they were, the keys built anew
// for them, no change mark left behind.
TEST_F(DataToolImport, ASmallImportIsAllOrNothingToo) {
    MakeSmallSet();
    const std::vector<std::uint8_t> data_before = testing::ReadBytes("VDR1.DAT");
    const std::vector<std::uint8_t> memo_before = testing::ReadBytes("VDR1.MEM");
    // The limit must lie above the largest file of the set, so that the failure comes from the
    // growth during the import.
    std::size_t largest = 0;
    for (const auto& [name, bytes] : testing::VendorFileSet())
        largest = std::max(largest, bytes.size());
    WriteText("few.csv", kVendorHeader + VendorRows(0, 40));
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit low = saved;
    // Leaves 4096 bytes of growth above that size, less than the 40 rows need.
    low.rlim_cur = largest + 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    ToolResult r = RunTool("import few.csv");
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("(file too large)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "nothing added: the import failed; the file set is as it was\n");
    // The records and notes are compared byte for byte, but not the keys: they are built anew and
    // may differ in layout, so the check command below judges them.
    EXPECT_TRUE(testing::ReadBytes("VDR1.DAT") == data_before);
    EXPECT_TRUE(testing::ReadBytes("VDR1.MEM") == memo_before);
    EXPECT_FALSE(testing::FileExists("VDR1.T00"));
    ToolResult check = RunTool("check");
    EXPECT_EQ(check.status, 0) << check.out;

    r = RunTool("import few.csv");
    // The same file goes in whole once the limit is lifted, so the failed run left none of its
    // rows.
    EXPECT_EQ(r.out, "40 added, 0 already stored, 0 refused\n") << r.err;
    check = RunTool("check");
    EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(DataToolImport, RecordNumbersAreShownAndTaken) {
    WriteText("in.csv",
              "PRODUCT,COMPANY,CLASS,CITY,ZIP,NOTES\n"
              "Bolts,Acme,A,Omaha,68102,\"first line\nsecond line\"\n"
              "Nuts,Zenith,,Lyon,,\n"
              "Washers,Acme,B,Paris,12345-6789,\n");
    ASSERT_EQ(RunTool("import in.csv").status, 0);
    // The number of a deleted record leaves a gap: Washers stays 3 in the listings that follow.
    ASSERT_EQ(RunTool("delete 2").status, 0);
    EXPECT_EQ(RunTool("list").out,
              "      1  Bolts                    Acme                         A\n"
              "      3  Washers                  Acme                         B\n");
    // Sorted by city, Omaha stands before Paris, and the limit cuts the list after the first. The
    // value of the key comes in front.
    EXPECT_EQ(RunTool("list --key by_city --limit 1").out,
              "      1  Omaha            Acme                         Bolts\n");
    // The order differs from that of the record numbers, and the name of the key is accepted in
    // capitals as well.
    EXPECT_EQ(RunTool("list --key BY_ZIP").out,
              "      3  12345-6789  Acme                         Washers\n"
              "      1  68102-0000  Acme                         Bolts\n");
    const std::string shown = RunTool("show 1").out;
    EXPECT_EQ(shown.substr(0, 30), "RECORD     1\nPRODUCT    Bolts\n");
    EXPECT_NE(shown.find("\nCITY       Omaha\n"), std::string::npos) << shown;
    // The second line of the notes is set in under the first, so it cannot be taken for a field
    // name.
    EXPECT_NE(shown.find("\nNOTES      first line\n           second line\n"), std::string::npos)
        << shown;
    const std::string exported = RunTool("export --numbers").out;
    std::vector<std::string> lines = CrlfLines(exported);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 14), "RECNO,PRODUCT,");
    EXPECT_EQ(lines[1].substr(0, 8), "1,Bolts,");
    EXPECT_EQ(lines[2].substr(0, 10), "3,Washers,");
    // What export --numbers writes imports as it stands.
    const std::string plain = RunTool("export").out;
    ScratchDirectory other;
    WriteText("numbered.csv", exported);
    // The numbers 1 and 3 in the file are not taken over, and the plain exports agree because they
    // carry no record numbers.
    ASSERT_EQ(RunTool("import numbered.csv").status, 0);
    EXPECT_EQ(RunTool("export").out, plain);
}

TEST_F(DataToolImport, ChangesGoThroughWhileTheProgramHasTheFilesOpen) {
    WriteText("in.csv", "PRODUCT\nBolts\n");
    ASSERT_EQ(RunTool("import in.csv").status, 0);
    std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
    // Set before the file is opened, and for this test program alone: the tool runs as a process
    // of its own.
    datafile::SetDurableWrites(false);
    datafile::DataFile f(app::VendorFile(), record, memo);
    ASSERT_EQ(datafile::OpenFile(f), 0);  // as the program holds it
    // The three commands build on each other. After the change record 1 no longer equals the row
    // of the file, so the import adds that row as record 2, and the deletion then leaves record 2
    // alone.
    for (const char* args : {"change 1 CITY=Lyon", "import in.csv", "delete 1"}) {
        ToolResult r = RunTool(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    }
    // The program sees what the tool did at its next statement.
    EXPECT_EQ(datafile::RecordCount(f), 1u);
    datafile::GetRecord(f, 1);
    EXPECT_EQ(datafile::ErrorCode(), 35);  // RECORD NOT FOUND
    datafile::GetRecord(f, 2);
    EXPECT_EQ(datafile::ErrorCode(), 0);
    datafile::CloseFile(f);
    EXPECT_EQ(RunTool("check").status, 0);
}

TEST_F(DataToolImport, HelpGoesToTheStandardOutput) {
    // Help is asked for alone, after a command and after an option with a value, and gives the
    // same usage text in each place.
    for (const char* args : {"--help", "-h", "import --help", "-C . export -h"}) {
        ToolResult r = RunTool(args);
        EXPECT_EQ(r.status, 0) << args;
        // rfind with position 0 looks at the start of the text alone, so the usage line must come
        // first.
        EXPECT_EQ(r.out.rfind("usage: vdr1-tool", 0), 0u) << args;
        EXPECT_EQ(r.err, "") << args;
    }
    // Without arguments the usage goes to the standard error with status 2, since nobody asked for
    // it.
    ToolResult r = RunTool("");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: vdr1-tool"), std::string::npos);
}

}  // namespace
}  // namespace vdr
