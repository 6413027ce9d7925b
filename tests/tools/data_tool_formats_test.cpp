// The data tool's import of what other programs write (values as people type
// them, headers as spreadsheets, CRMs and address books name them, encodings) and
// its exports as JSON Lines, vCard and SQLite, each read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "core/packed_decimal.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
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

// These tests run the built data tool as a separate program on small files written for the
// purpose, then judge it by its exit status, its messages and what it exports afterwards. File
// names are relative, so a test that needs an empty file set puts up another ScratchDirectory and
// reaches back to the first through dir_.Path(). Two helpers go round the tool: StoreRandomRecords
// writes a file set directly through the datafile library, and StoredRecords reads one back as
// bytes, so a round trip is compared with the stored form and not with the tool's own view of it.
class DataToolFormats : public testing::DataFileTest {
  protected:
    // The base class is set up first. A fatal failure here keeps the test body from running, so a
    // tool that was not built gives one plain message and not a row of failed imports.
    void SetUp() override {
        testing::DataFileTest::SetUp();
        if (!testing::FileExists(testing::ToolPath()))
            FAIL() << "build the vdr1-tool target first: " << testing::ToolPath();
    }
    ScratchDirectory dir_;
};

// What a shell command writes on its standard output and error.
std::string CommandOutput(const std::string& command) {
    // popen passes on the standard output alone, so the error stream is joined to it. The
    // redirection is added to the end of the text and so binds to the last command of a list.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    // With no pipe the result is empty text, which the caller sees as a mismatch in its
    // comparison.
    if (pipe == nullptr) return out;
    char buf[4096];
    // The appended length is what fread returned, so NUL bytes survive and a short last block adds
    // nothing stale from the buffer.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    // pclose waits for the command to end. Its status is dropped, so a caller has the text alone
    // to judge by.
    pclose(pipe);
    return out;
}

// The value of one column of the only exported record ("" when there is none).
std::string ExportedValue(const std::string& column) {
    // Rows are split at CRLF, so the first line holds the column names and the second the first
    // record.
    const std::vector<std::string> lines = CrlfLines(RunTool("export").out);
    // A header without a record gives a marker and not an empty string, so a lost record cannot
    // pass for a blank field.
    if (lines.size() < 2) return "<no record>";
    std::size_t index = 0;
    {
        std::size_t at = 0;
        // Counts header names until one matches. In "PRODUCT,CLASS,COMPANY" a search for CLASS
        // compares the text from 0 to 7, moves to 8, matches the text up to 13 and stops with
        // index 1.
        for (std::size_t i = 0;; ++i) {
            const std::size_t comma = lines[0].find(',', at);
            // The name is compared before the missing comma is looked at, so the last column can
            // match too. Without a comma the length is far too large and substr cuts it at the end
            // of the line.
            if (lines[0].substr(at, comma - at) == column) {
                index = i;
                break;
            }
            if (comma == std::string::npos) return "<no column>";
            at = comma + 1;
        }
    }
    // The fields of the record (no quoted commas in these values).
    std::size_t at = 0;
    // Steps over one comma for each column before the wanted one. PHONE has index 4, so in
    // "Bolts,,,,212-555-1234" four steps leave the position at 9, where the number begins.
    for (std::size_t i = 0; i < index; ++i) at = lines[1].find(',', at) + 1;
    // For the last column find gives npos, and the oversized length takes the rest of the line.
    return lines[1].substr(at, lines[1].find(',', at) - at);
}

// Each spelling goes through a whole import and export, so the expected text is the stored value
// as written out again. The cases fix where the fields differ: seven digits are refused for PHONE
// and FAX but get 800 in front for TOLL, and four or eight ZIP digits are taken to have lost a
// leading zero while three are refused.
TEST_F(DataToolFormats, RealWorldSpellingsOfEachField) {
    // A null stored value picks the refusal branch. The message matters just in that branch, and
    // the options go between the command and the file name.
    struct Case {
        const char* column;
        const char* given;
        const char* options;
        const char* stored;   // as exported; nullptr when refused
        const char* message;  // on the standard error when refused
    } cases[] = {
        {"PHONE", "(212) 555-1234", "", "212-555-1234", ""},
        {"PHONE", "212.555.1234", "", "212-555-1234", ""},
        {"PHONE", "+1 212 555 1234", "", "212-555-1234", ""},
        {"PHONE", "1-212-555-1234", "", "212-555-1234", ""},
        {"PHONE", "2125551234", "", "212-555-1234", ""},
        {"PHONE", "000-555-1234", "", "000-555-1234", ""},  // as the export writes 555-1234
        {"PHONE", "555-1234", "", nullptr, "PHONE: the area code is missing"},
        {"PHONE", "+44 20 7946 0958", "", nullptr, "PHONE: not a North American number"},
        {"PHONE", "212 555 1234 x12", "", nullptr, "PHONE: an extension (\"12\") has no place"},
        {"PHONE", "212-555-1234 ext. 7", "--extensions comments", "212-555-1234", ""},
        {"PHONE", "call me", "", nullptr, "PHONE: not a number"},
        {"FAX", "(212) 555-9876", "", "212-555-9876", ""},
        {"FAX", "5559876", "", nullptr, "FAX: the area code is missing"},
        {"TOLL", "1 800 555 0012", "", "800-555-0012", ""},
        {"TOLL", "800-555-0012", "", "800-555-0012", ""},
        {"TOLL", "555-0012", "", "800-555-0012", ""},
        {"TOLL", "888-555-0012", "", nullptr, "TOLL: a toll-free number is 800 and 7 digits"},
        {"ZIP", "02134", "", "02134-0000", ""},
        {"ZIP", "2134", "", "02134-0000", ""},  // a spreadsheet's number
        {"ZIP", "21341234", "", "02134-1234", ""},
        {"ZIP", "02134-1234", "", "02134-1234", ""},
        {"ZIP", "021341234", "", "02134-1234", ""},
        {"ZIP", "123", "", nullptr, "ZIP: a ZIP code has 5 or 9 digits: \"123\""},
        {"ZIP", "EC1 4SD", "", nullptr, "ZIP: not a number"},
        {"DATE", "09/16/90", "", "09/16/90", ""},
        {"DATE", "091690", "", "09/16/90", ""},
        {"DATE", "13/45/99", "", "13/45/99", ""},  // the form stores any six digits
        {"DATE", "9/16/1990", "", "09/16/90", ""},
        {"DATE", "9/6/90", "", "09/06/90", ""},
        {"DATE", "1990-09-16", "", "09/16/90", ""},
        {"DATE", "2024-02-29", "", "02/29/24", ""},
        {"DATE", "2023-02-29", "", nullptr, "DATE: not a date: \"2023-02-29\""},
        {"DATE", "Sept 16", "", nullptr, "DATE: a date is MM/DD/YY, M/D/YYYY or YYYY-MM-DD"},
        {"CAT", "yes", "", "Y", ""},
        {"CAT", "FALSE", "", "N", ""},
        {"CAT", "True", "", "Y", ""},
        {"CAT", "x", "", "x", ""},  // a single character as the form stores it
        {"CAT", "maybe", "", nullptr, "CAT: too long"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, because ExportedValue reads the first record and would
        // otherwise keep finding the one stored by an earlier case.
        ScratchDirectory dir;
        // The value is quoted so that its spaces and punctuation reach the tool as one field. A
        // case with a quote of its own would have to double it here.
        WriteText("in.csv", std::string("PRODUCT,") + c.column + "\nBolts,\"" + c.given + "\"\n");
        const ToolResult r = RunTool(std::string("import ") + c.options + " in.csv");
        const std::string what = std::string(c.column) + " " + c.given;
        if (c.stored == nullptr) {
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_NE(r.err.find("in.csv:2: " + std::string(c.message)), std::string::npos)
                << what << "\n"
                << r.err;
            continue;
        }
        // Stops the test here, since without an import there is no stored value to compare.
        ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_EQ(ExportedValue(c.column), c.stored) << what;
    }
}

// The same file goes through a dry run and then a real import. That the second run still adds both
// rows shows that the first stored nothing.
TEST_F(DataToolFormats, ReadingsAreListedByTheDryRunAndLeadingZerosCounted) {
    // COMMENTS1 is already taken in the first row, so the extension must move on to COMMENTS2. The
    // second row has a ZIP alone, which makes the count of restored zeros two.
    WriteText("in.csv",
              "PRODUCT,ZIP,DATE,CAT,PHONE,COMMENTS1\n"
              "Bolts,2134,9/6/90,yes,212 555 1234 x12,taken\n"
              "Nuts,1234,,,,\n");
    ToolResult r = RunTool("import --dry-run --extensions comments in.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    // Compared whole, so the listing must also leave out what is not expected: the change of "212
    // 555 1234" to dashes has no line of its own, just its extension.
    EXPECT_EQ(r.out,
              "in.csv:2: ZIP: \"2134\" stored as \"02134-0000\" (leading zero restored)\n"
              "in.csv:2: DATE: \"9/6/90\" stored as \"09/06/90\" (read as a date)\n"
              "in.csv:2: CAT: \"yes\" stored as \"Y\" (a word for yes or no)\n"
              "in.csv:2: PHONE: extension 12 stored in COMMENTS2 as \"Phone ext. 12\"\n"
              "in.csv:3: ZIP: \"1234\" stored as \"01234-0000\" (leading zero restored)\n"
              "dry run: 2 would be added, 0 already stored, 0 refused\n"
              "2 ZIP codes had their leading zero restored\n");
    r = RunTool("import --extensions comments in.csv");
    // A real import gives the counts but not the reading of each value, which the dry run lists.
    EXPECT_EQ(r.out,
              "2 added, 0 already stored, 0 refused\n2 ZIP codes had their leading zero "
              "restored\n");
    // Extensions find no free comment line: the row is refused with the reason.
    WriteText("full.csv",
              "PRODUCT,PHONE,COMMENTS1,COMMENTS2,COMMENTS3\nBolts,212 555 1234 x9,a,b,c\n");
    r = RunTool("import --extensions comments full.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("full.csv:2: PHONE: extension 9: no COMMENTS line is free for it"),
              std::string::npos)
        << r.err;
}

// Suppliers joined to their products, as the well-known trading-company sample
// database gives them: its own column names, two-line addresses, NULL for empty,
// and suppliers abroad.
const char kSuppliers[] =
    "ProductName,CompanyName,ContactName,ContactTitle,Address,City,Region,PostalCode,Country,"
    "Phone,Fax\r\n"
    "Chai,Exotic Liquids,Charlotte Cooper,Purchasing Manager,49 Gilbert St.,London,NULL,"
    "EC1 4SD,UK,(171) 555-2222,NULL\r\n"
    "Chef Anton's Cajun Seasoning,New Orleans Cajun Delights,Shelley Burke,Order Administrator,"
    "\"P.O. Box 78934\nSuite 5\",New Orleans,LA,70117,USA,(100) 555-4822,NULL\r\n"
    "Boston Crab Meat,New England Seafood Cannery,Robb Merchant,Wholesale Account Agent,"
    "Order Processing Dept.,Boston,MA,02134,USA,(617) 555-3267,(617) 555-3389\r\n"
    "Boysenberry Spread,Grandma Kelly's Homestead,Regina Murphy,Sales "
    "Representative,707 Oxford Rd.,Ann Arbor,MI,48104,USA,(313) 555-5735,(313) 555-3349\r\n";

// Goes from the strictest call to the most lenient on one file: unknown columns stop the import,
// then --ignore-unknown lets the rows be checked, then --skip-bad stores the good ones.
TEST_F(DataToolFormats, HeadersAsOtherProgramsNameThem) {
    WriteText("suppliers.csv", kSuppliers);
    // The product names are longer than the field's 23 characters in one row, and
    // London's postal code is no ZIP code: those rows are refused, with reasons.
    ToolResult r = RunTool("import --dry-run suppliers.csv");
    EXPECT_EQ(r.status, 1);
    // Unknown columns are reported together, so one run is enough to learn what to map or leave
    // out.
    EXPECT_NE(r.err.find("unknown columns \"ContactTitle\", \"Country\""), std::string::npos)
        << r.err;
    r = RunTool("import --dry-run --ignore-unknown suppliers.csv");
    // The columns are settled now, but a dry run still ends with 1 when rows would be refused.
    EXPECT_EQ(r.status, 1);
    // The listing shows which field each header was taken for, so a wrong match can be seen before
    // anything is stored.
    EXPECT_NE(r.out.find("columns: \"ProductName\" -> PRODUCT, \"CompanyName\" -> COMPANY, "
                         "\"ContactName\" -> CONTACT, \"Address\" -> ADDRESS, \"City\" -> CITY, "
                         "\"Region\" -> STATE, \"PostalCode\" -> ZIP, \"Phone\" -> PHONE, "
                         "\"Fax\" -> FAX\nleft out: \"ContactTitle\", \"Country\"\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err,
              "suppliers.csv:2: ZIP: not a number: \"EC1 4SD\"\n"
              "suppliers.csv:3: PRODUCT: too long (28 characters, at most 23)\n");
    // Two of the four suppliers are good and go in although the other two are refused.
    r = RunTool("import --skip-bad --ignore-unknown suppliers.csv");
    EXPECT_EQ(r.out, "2 added, 0 already stored, 2 refused\n");
    const std::vector<std::string> lines = CrlfLines(RunTool("export").out);
    ASSERT_EQ(lines.size(), 3u);
    // The two columns left out do not shift the others, the NULL and blank fields come out empty,
    // and the ZIP keeps its leading zero.
    EXPECT_EQ(lines[1],
              "Boston Crab Meat,,New England Seafood Cannery,Robb Merchant,617-555-3267,"
              "617-555-3389,,Order Processing Dept.,,Boston,MA,02134-0000,,,,,,");

    // --map names what the table does not know, and leaves out with nothing after "=".
    ScratchDirectory other;
    // "Postal Code" is not named in the mapping below and must still be found by the built-in
    // table, so both ways of naming columns work in one import.
    WriteText("crm.csv",
              "Account,Line,Tel,Suite No,Postal Code,Owner\n"
              "Acme,Bolts,212 555 1234,Suite 5,10001,Ann\n");
    // The pairs are read leniently: a space may follow the comma, and "line" finds the header
    // "Line". "Suite No" shows that a header with a space can be mapped.
    r = RunTool(
        "import --map \"Account=COMPANY, line=PRODUCT,Tel=PHONE,Suite No=ADDRESS2,Owner=\" "
        "crm.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(CrlfLines(RunTool("export").out)[1],
              "Bolts,,Acme,,212-555-1234,,,,Suite 5,,,10001-0000,,,,,,");
    // COLOUR is no field of the record, so the mistake lies in the command and gives status 2,
    // where bad data gives 1.
    r = RunTool("import --map \"Tel=COLOUR\" crm.csv");
    EXPECT_EQ(r.status, 2);  // a wrong command line
    EXPECT_NE(r.err.find("--map takes HEADER=COLUMN pairs"), std::string::npos) << r.err;
    // Two headers for one field are refused even though both values are empty here, so the outcome
    // depends on the header and not on the rows.
    WriteText("two.csv", "Product,Phone,Telephone\nBolts,,\n");
    r = RunTool("import two.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("columns \"Phone\" and \"Telephone\" both go to PHONE"), std::string::npos)
        << r.err;
}

// The message must stay short however wide the file is. Five names are given and the rest counted:
// 100000 unknown columns less 5 leaves 99995.
TEST_F(DataToolFormats, AHeaderOfManyColumnsNamesTheFirstFewAndCountsTheRest) {
    std::string header = "PRODUCT";
    for (int i = 0; i < 100000; ++i) header += ",C" + std::to_string(i);
    // The row has 100000 commas and so 100001 fields, as many as the header with PRODUCT. A
    // different count would test uneven rows instead.
    WriteText("wide.csv", header + "\nBolts" + std::string(100000, ',') + "\n");
    ToolResult r = RunTool("import wide.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vdr1-tool: wide.csv: unknown columns \"C0\", \"C1\", \"C2\", \"C3\", \"C4\" and "
              "99995 more (100000 in all) (--ignore-unknown leaves them out, --map names their "
              "fields)\n");
    // The same width is accepted once the unknown columns may be left out, so it is the names that
    // were refused and not the number of columns.
    r = RunTool("import --ignore-unknown wide.csv");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(DataToolFormats, EncodingsAndByteOrderMarks) {
    // "Café Müller" and a curly apostrophe, as Windows-1252 writes them.
    WriteText("win.csv", "PRODUCT,COMPANY\r\nCaf\xE9,M\xFCller\x92s\r\n");
    // Read as UTF-8, 0xE9 opens a sequence of three bytes, but a comma follows it. That makes the
    // file invalid, and the message names the byte and suggests an encoding.
    ToolResult r = RunTool("import win.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("win.csv:2: not valid UTF-8 (byte 0xE9); a file saved by a Windows "
                         "program is most often Windows-1252: try --encoding cp1252"),
              std::string::npos)
        << r.err;
    // Both options are needed: the encoding turns 0x92 into the curly apostrophe U+2019, and as
    // CP437 has no such character, --transliterate turns it into a plain one.
    r = RunTool("import --encoding cp1252 --transliterate win.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    // The length is in bytes of the UTF-8 export, where é and ü take two each, so the 14
    // characters make 16.
    EXPECT_EQ(CrlfLines(RunTool("export").out)[1].substr(0, 16), "Café,,Müller's");

    struct Case {
        const char* what;
        // A std::string and not a char pointer, because the UTF-16 cases hold NUL bytes and would
        // end at the first one. Their length of 28 is given by hand: 2 for the mark, 16 for
        // "PRODUCT" and its line end, 10 for "Café" and its own.
        std::string bytes;
        const char* options;
    } cases[] = {
        {"Latin-1", "PRODUCT\nCaf\xE9\n", "--encoding latin1"},
        {"CP437", "PRODUCT\nCaf\x82\n", "--encoding CP437"},
        {"UTF-8 with its mark", "\xEF\xBB\xBFPRODUCT\nCaf\xC3\xA9\n", ""},
        {"UTF-16LE with its mark",
         std::string("\xFF\xFEP\0R\0O\0D\0U\0C\0T\0\n\0C\0a\0f\0\xE9\0\n\0", 28), ""},
        {"UTF-16BE with its mark",
         std::string("\xFE\xFF\0P\0R\0O\0D\0U\0C\0T\0\n\0C\0a\0f\0\xE9\0\n", 28), ""},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        WriteText("in.csv", c.bytes);
        // The files with a byte order mark are imported without an encoding option, so the mark
        // alone must decide how they are read.
        r = RunTool(std::string("import ") + c.options + " in.csv");
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
        // Six bytes cover "Café" with its two-byte é and the comma after it, so a longer name
        // would not match.
        EXPECT_EQ(CrlfLines(RunTool("export").out)[1].substr(0, 6), "Café,") << c.what;
    }
}

TEST_F(DataToolFormats, TheUtf8CheckRefusesWhatIsNotUtf8) {
    // The change command below needs a record to work on, so one good row is stored first.
    WriteText("in.csv", "PRODUCT\nOne\n");
    ASSERT_EQ(RunTool("import in.csv").status, 0);
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    for (const char* bytes : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                              "\xF8\x88\x80\x80\x80", "\xC3"}) {
        // The bytes stand for, in order, an overlong slash in two and in three bytes, the
        // surrogate U+D800, U+110000, a five-byte form and a lead byte without its continuation.
        // The letter b follows directly, so the last case is a broken sequence in the middle of a
        // value.
        ToolResult r = RunTool(std::string("change 1 'CITY=a") + bytes + "b'");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("CITY: not valid UTF-8"), std::string::npos) << r.err;
        // The same bytes go through the import as well, where the message must name the line of
        // the file in place of the field.
        WriteText("bad.csv", std::string("PRODUCT\nx") + bytes + "\n");
        r = RunTool("import bad.csv");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("bad.csv:2: not valid UTF-8"), std::string::npos) << r.err;
    }
    // The largest code point and the last before the surrogates are.
    ToolResult r = RunTool("change 1 'CITY=\xED\x9F\xBF'");
    // These bytes are well-formed UTF-8, so the check must let them by. A message that names the
    // code point shows that they were decoded.
    EXPECT_NE(r.err.find("U+D7FF"), std::string::npos) << r.err;
    r = RunTool("change 1 'CITY=\xF4\x8F\xBF\xBF'");
    EXPECT_NE(r.err.find("U+10FFFF"), std::string::npos) << r.err;
}

// Random records as the form can store them: every code-page character but NUL
// in the text fields, any digits in the numbers (any six date digits, zeros),
// blank fields, and notes with blank lines.
void StoreRandomRecords(std::mt19937& rng, int count) {
    using namespace datafile;
    const FileDeclaration& decl = app::VendorFile();
    // The file object works on these two buffers: AddRecord stores what they hold at that moment.
    // They are declared before it and so outlive it.
    std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
    DataFile f(decl, record, memo);
    // An assertion in a helper leaves the helper alone and not the test, so the caller counts the
    // records before it goes on.
    ASSERT_EQ(CreateFile(f), 0) << ErrorText();
    // Fills a field with blanks, then puts random characters at its front. A third of the calls,
    // and a few more by chance, leave it blank. The term 1 + rng() % 255 runs from 1 to 255, which
    // leaves out NUL.
    const auto text = [&](std::uint8_t* at, std::size_t length) {
        std::fill_n(at, length, std::uint8_t{' '});
        const std::size_t used = rng() % 3 == 0 ? 0 : rng() % (length + 1);
        for (std::size_t i = 0; i < used; ++i) at[i] = static_cast<std::uint8_t>(1 + rng() % 255);
    };
    // One past the largest number a field may get: ten digits for the first two, then seven, nine
    // and six. The order must match the index chosen from the offset below.
    const std::uint64_t limits[] = {10000000000ull, 10000000000ull, 10000000ull, 1000000000ull,
                                    1000000ull};
    for (int n = 0; n < count; ++n) {
        for (const FieldDeclaration& fd : decl.fields) {
            if (fd.digits == 0) {
                text(record.data() + fd.offset, fd.length);
                continue;
            }
            // Picks the limit by the place of the field in the record. A numeric field at another
            // offset falls to the six-digit limit, so these offsets have to follow the record
            // layout if it changes.
            const int which = fd.offset == 71    ? 0
                              : fd.offset == 77  ? 1
                              : fd.offset == 83  ? 2
                              : fd.offset == 160 ? 3
                                                 : 4;
            // A quarter of the numbers are made zero on purpose, since chance alone would hardly
            // give one.
            const std::uint64_t v = rng() % 4 == 0 ? 0 : rng() % limits[which];
            PackWhole(v, fd.digits, record.data() + fd.offset);
        }
        // This must come after the loop over the fields, which may have left the product blank.
        // The import refuses a row without a product, and the round trip would then fall short of
        // its count.
        record[0] = static_cast<std::uint8_t>('A' + rng() % 26);  // PRODUCT is never blank
        // The buffer still holds the notes of the record before, so it is blanked even when this
        // record gets none.
        std::fill(memo.begin(), memo.end(), std::uint8_t{' '});
        // About half of the records have no notes. In the others about a third of the lines are
        // filled, so blank lines turn up before, between and after the text.
        if (rng() % 2)
            for (int line = 0; line < app::kVendorMemoLines; ++line)
                if (rng() % 3 == 0) text(memo.data() + line * app::kVendorMemoLineWidth, 60);
        AddRecord(f);
        ASSERT_EQ(ErrorCode(), 0) << ErrorText();
    }
    CloseFile(f);
}

// Every live record's bytes and notes, in file order.
std::vector<std::vector<std::uint8_t>> StoredRecords() {
    using namespace datafile;
    std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
    DataFile f(app::VendorFile(), record, memo);
    std::vector<std::vector<std::uint8_t>> out;
    // A set that cannot be opened gives an empty list, which the callers notice because they check
    // the number of records.
    if (OpenFile(f) != 0) return out;
    // Without a record number this starts before the first record, for reading in file order.
    SetPosition(f);
    for (;;) {
        NextRecord(f);
        // The end of the file is reported as an error code like others are, so the loop ends on
        // any of them. A read that fails early shows as a short list.
        if (ErrorCode() != 0) break;
        // Copied, because the next read fills the same buffer again. The notes go behind the
        // record, so that one comparison covers both.
        std::vector<std::uint8_t> both = record;
        both.insert(both.end(), memo.begin(), memo.end());
        out.push_back(both);
    }
    CloseFile(f);
    return out;
}

// Each format is exported from one file set, imported into an empty directory and compared byte
// for byte in the stored form. Comparing exports alone would miss a loss that the export itself
// hides.
TEST_F(DataToolFormats, EveryRecordTheFormCanStoreRoundTripsThroughCsvJsonLinesAndSqlite) {
    // The seed is fixed, so the same records come in each run and a failure can be repeated.
    std::mt19937 rng(2027);
    StoreRandomRecords(rng, 300);
    const std::vector<std::vector<std::uint8_t>> records = StoredRecords();
    ASSERT_EQ(records.size(), 300u);
    // Values that a reader could take for something else.
    ASSERT_EQ(RunTool("change 1 PRODUCT=NULL CITY=\" lead\" 'NOTES=\n\nthird'").status, 0);
    // Read again after the change, since this and not the first reading is what the imports must
    // give back. The supplier import reads NULL as empty, so a product of that very name is a hard
    // case here.
    const std::vector<std::vector<std::uint8_t>> changed = StoredRecords();
    const std::string csv = RunTool("export").out;
    // The path is kept because the loop below works in directories of its own and has to point the
    // tool back here with -C.
    const std::string here = dir_.Path();
    struct Case {
        const char* format;
        const char* command;  // the export, from the set in `here`
        bool to_stdout;       // else to the file named after it
    } cases[] = {
        {"csv", "export", true},
        {"jsonl", "export --format jsonl", true},
        {"sqlite", "export --format sqlite", false},
        {"csv --zip5", "export --zip5", true},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        const std::string out = dir.Path() + "/out.file";
        // The text formats are redirected by the shell, while the SQLite export takes the name of
        // a file to make.
        ToolResult r = c.to_stdout ? RunTool("-C " + here + " " + c.command, ">" + out)
                                   : RunTool("-C " + here + " " + c.command + " " + out);
        ASSERT_EQ(r.status, 0) << c.format << "\n" << r.err;
        // The file has the same name in each case, so the tool has to tell the format from the
        // content and not from the extension.
        r = RunTool("import out.file");
        ASSERT_EQ(r.status, 0) << c.format << "\n" << r.err.substr(0, 2000);
        // Just the 38 characters of the counts are compared, because a line about restored zeros
        // may follow them.
        EXPECT_EQ(r.out.substr(0, 38), "300 added, 0 already stored, 0 refused") << c.format;
        const std::vector<std::vector<std::uint8_t>> back = StoredRecords();
        // The sizes must agree before the loop uses one index for both lists.
        ASSERT_EQ(back.size(), changed.size()) << c.format;
        for (std::size_t i = 0; i < back.size(); ++i)
            ASSERT_EQ(back[i], changed[i]) << c.format << ": record " << i + 1;
        // The --zip5 case is compared with the plain export too: a shortened ZIP has to come back
        // with the same nine digits.
        EXPECT_EQ(RunTool("export").out, csv) << c.format;
        // Imported again, every row is stored already.
        EXPECT_EQ(RunTool("import out.file").out.substr(0, 38),
                  "0 added, 300 already stored, 0 refused")
            << c.format;
    }
}

// The first half fixes the exact form of the export, the second what the import accepts beyond it.
TEST_F(DataToolFormats, JsonLinesAreObjectsWithTheCsvNames) {
    WriteText(
        "in.csv",
        "PRODUCT,COMPANY,ZIP,NOTES\n\"Nuts, hex\",\"Bolt \"\"Best\"\"\",02134,\"one\n\ntwo\"\n");
    ASSERT_EQ(RunTool("import in.csv").status, 0);
    // The record number is written as a JSON number, while the ZIP stays a string and so keeps its
    // leading zero.
    ToolResult r = RunTool("export --format jsonl --numbers");
    EXPECT_EQ(
        r.out,
        "{\"RECNO\":1,\"PRODUCT\":\"Nuts, hex\",\"CLASS\":\"\",\"COMPANY\":\"Bolt "
        "\\\"Best\\\"\",\"CONTACT\":\"\",\"PHONE\":\"\",\"FAX\":\"\",\"TOLL\":\"\","
        "\"ADDRESS\":\"\",\"ADDRESS2\":\"\",\"CITY\":\"\",\"STATE\":\"\",\"ZIP\":\"02134-0000\","
        "\"CAT\":\"\",\"DATE\":\"\",\"COMMENTS1\":\"\",\"COMMENTS2\":\"\",\"COMMENTS3\":\"\","
        "\"NOTES\":\"one\\n\\ntwo\"}\n");
    // What scripts write: members in any order, some left out, numbers, true and null.
    ScratchDirectory dir;
    // The numeric ZIP 2134 has lost its zero and gets it back, true becomes Y, null leaves the
    // field blank, and the empty line between the objects is skipped.
    WriteText("in.jsonl",
              "{\"company\": \"Acme\", \"product\": \"Bolts\", \"zip\": 2134, \"cat\": true}\n"
              "\n"
              "{\"product\": \"Nuts\", \"Phone\": null}\n");
    r = RunTool("import in.jsonl");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = CrlfLines(RunTool("export").out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Bolts,,Acme,,,,,,,,,02134-0000,Y,,,,,");
    EXPECT_EQ(lines[2], "Nuts,,,,,,,,,,,,,,,,,");
    // The second line is valid JSON but an array, so it is the kind of value that is refused and
    // not its syntax.
    WriteText("bad.jsonl", "{\"PRODUCT\": \"Bolts\"}\n[1, 2]\n");
    r = RunTool("import bad.jsonl");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.jsonl:2: a line of JSON Lines holds one object, not array"),
              std::string::npos)
        << r.err;
}

// The first row has characters that a vCard must escape and a blank COMMENTS2 between two filled
// ones. The second has a company but no contact, and a ZIP with four further digits.
const char kCardRows[] =
    "PRODUCT,CLASS,COMPANY,CONTACT,PHONE,FAX,TOLL,ADDRESS,ADDRESS2,CITY,STATE,ZIP,CAT,DATE,"
    "COMMENTS1,COMMENTS2,COMMENTS3,NOTES\n"
    "\"Bolts, hex\",A1,Acme; Sons,Mary Ann Smith,212-555-1234,212-555-9876,800-555-0012,"
    "1 Main St.,Suite 5,New York,NY,10001-0000,Y,09/16/90,Ask for Mary,,Net 30,\"Line one\n\n"
    "Line three; a comma, a \\\\.\"\n"
    "Nuts,,Zenith,,,,,,,Omaha,NE,68102-1234,,,,,,\n";

TEST_F(DataToolFormats, VCardsAreReadBackByTheToolAndByAvCardParser) {
    WriteText("in.csv", kCardRows);
    ToolResult r = RunTool("import in.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunTool("export --format vcard");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string cards = r.out;
    // The last word of the contact becomes the family name and the rest the given name. Both
    // address lines share the street part, the ZIP drops its -0000, and the comments stand before
    // the notes with an empty line between. The two backslashes of the notes become four.
    EXPECT_NE(
        cards.find("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mary Ann Smith\r\nN:Smith;Mary Ann;;;\r\n"
                   "ORG:Acme\\; Sons\r\nTEL;TYPE=WORK,VOICE:+1-212-555-1234\r\n"
                   "TEL;TYPE=WORK,FAX:+1-212-555-9876\r\n"
                   "TEL;TYPE=WORK,VOICE,X-TOLL-FREE:+1-800-555-0012\r\n"
                   "ADR;TYPE=WORK:;;1 Main St.\\nSuite 5;New York;NY;10001;\r\n"
                   "NOTE:Ask for Mary\\nNet 30\\n\\nLine one\\n\\nLine three\\; a comma\\, "
                   "a \\\\\\\\.\r\n"),
        std::string::npos)
        << cards;
    // A card without a person is the company's.
    EXPECT_NE(cards.find("FN:Zenith\r\nN:;;;;\r\nORG:Zenith\r\n"), std::string::npos) << cards;
    // Long lines must be folded, and the limit of 75 is counted in bytes without the line end.
    for (const std::string& line : CrlfLines(cards)) EXPECT_LE(line.size(), 75u) << line;

    // Read back by the tool: what a card carries comes back; the catalogue flag,
    // the date and the place of a blank comment line do not.
    WriteText("cards.vcf", cards);
    // The cards go into an empty set, so the export below shows what they alone carry.
    ScratchDirectory back;
    r = RunTool("import " + dir_.Path() + "/cards.vcf");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = CrlfLines(RunTool("export").out);
    ASSERT_EQ(lines.size(), 3u);
    // "Net 30" moves from COMMENTS3 to COMMENTS2, because the card keeps the order of the comments
    // but not the gap. The notes keep their own empty line.
    EXPECT_EQ(lines[1],
              "\"Bolts, hex\",A1,Acme; Sons,Mary Ann Smith,212-555-1234,212-555-9876,"
              "800-555-0012,1 Main St.,Suite 5,New York,NY,10001-0000,,,Ask for Mary,Net 30,,"
              "\"Line one\n\nLine three; a comma, a \\\\.\"");
    EXPECT_EQ(lines[2], "Nuts,,Zenith,,,,,,,Omaha,NE,68102-1234,,,,,,");

    // Read by Debian's vobject, when it is there.
    if (std::system("/usr/bin/python3 -c 'import vobject' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-vobject is not installed (scripts/install-deps installs it)";
    // The checks above have run whether or not the parser is installed. The script sorts the
    // telephone entries, so their order in the card does not matter, and prints an empty text for
    // a part that is missing.
    WriteText(
        "read.py",
        "import sys, vobject\n"
        "for card in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):\n"
        "    tels = sorted('%s=%s' % (','.join(t.params.get('TYPE', [])), t.value)\n"
        "                  for t in card.contents.get('tel', []))\n"
        "    adr = card.contents['adr'][0].value if 'adr' in card.contents else None\n"
        "    print(card.fn.value, '|', card.n.value.family, '|', card.n.value.given, '|',\n"
        "          card.org.value[0] if 'org' in card.contents else '', '|', ' '.join(tels),\n"
        "          '|', adr.street if adr else '', '|', adr.city if adr else '', '|',\n"
        "          adr.region if adr else '', '|', adr.code if adr else '', '|',\n"
        "          card.categories.value, '|', card.note.value if 'note' in card.contents "
        "else '')\n");
    const std::string out = CommandOutput("/usr/bin/python3 read.py " + dir_.Path() + "/cards.vcf");
    // An independent reader must undo the escapes to the same values: the semicolon in "Acme;
    // Sons" stays within one name, and the comma in "Bolts, hex" does not split the category.
    EXPECT_EQ(out,
              "Mary Ann Smith | Smith | Mary Ann | Acme; Sons | "
              "WORK,FAX=+1-212-555-9876 WORK,VOICE,X-TOLL-FREE=+1-800-555-0012 "
              "WORK,VOICE=+1-212-555-1234 | 1 Main St.\nSuite 5 | New York | NY | 10001 | "
              "['Bolts, hex', 'A1'] | Ask for Mary\nNet 30\n\nLine one\n\nLine three; a comma, a "
              "\\\\.\n"
              "Zenith |  |  | Zenith |  |  | Omaha | NE | 68102-1234 | ['Nuts'] | \n");
}

TEST_F(DataToolFormats, TheSqliteExportIsQueriedWithTheSqliteShell) {
    WriteText("in.csv", kCardRows);
    ASSERT_EQ(RunTool("import in.csv").status, 0);
    ToolResult r = RunTool("export --format sqlite --numbers dir.db");
    ASSERT_EQ(r.status, 0) << r.err;
    // The query stands in double quotes on the shell's command line, so it has to use single
    // quotes for its own strings.
    const auto sql = [](const std::string& query) {
        return CommandOutput("sqlite3 dir.db \"" + query + "\"");
    };
    // A blank phone is stored as SQL NULL and not as empty text, which is why the second record
    // gives 1.
    EXPECT_EQ(sql("SELECT RECNO, PRODUCT, ZIP, PHONE IS NULL FROM vendors ORDER BY ZIP DESC"),
              "2|Nuts|68102-1234|1\n1|Bolts, hex|10001-0000|0\n");
    EXPECT_EQ(sql("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
              "by_city\nby_class\nby_company\nby_contact\nby_product\nby_state\nby_zip\n");
    // SQLite uses an index for a comparison just when their collations agree, so finding by_city
    // in the plan proves that the index ignores case too.
    EXPECT_NE(sql("EXPLAIN QUERY PLAN SELECT * FROM vendors WHERE CITY = 'omaha' COLLATE NOCASE")
                  .find("by_city"),
              std::string::npos);
    EXPECT_EQ(sql("SELECT NOTES FROM vendors WHERE RECNO = 1"),
              "Line one\n\nLine three; a comma, a \\\\.\n");
    // A database is made new: an existing file is never written over.
    r = RunTool("export --format sqlite dir.db");
    // The refusal counts as status 2, apart from the 1 that is given for rows that cannot be
    // stored.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot make dir.db: it exists already"), std::string::npos) << r.err;
    // Read back: another database's only table, its columns by their names.
    ScratchDirectory other;
    // The integer column loses leading zeros by nature, so 2134 must be filled up again on import.
    // The table has a name the tool cannot expect.
    ASSERT_EQ(std::system("sqlite3 crm.db \"CREATE TABLE accounts (Company TEXT, Product TEXT, "
                          "\\\"Postal Code\\\" INTEGER); INSERT INTO accounts VALUES ('Acme', "
                          "'Bolts', 2134)\""),
              0);
    r = RunTool("import crm.db");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(CrlfLines(RunTool("export").out)[1], "Bolts,,Acme,,,,,,,,,02134-0000,,,,,,");
}

}  // namespace
}  // namespace vdr
