// The data tool end to end: its built program run on scratch directories.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/datafile_fixture.h"

namespace vdr {
namespace {

using testing::ReadBytes;
using testing::ScratchDirectory;

// What one run of the tool left behind. A status of -1 means that the command did not end by a
// normal exit, so it can't be mistaken for one of the tool's own exit codes.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool with `args` in the current directory.
Result Tool(const std::string& args) {
    // The line goes through the shell, so an argument with spaces or line breaks needs quotes
    // inside `args`. The shell opens the two output files before the tool starts, so they land in
    // the caller's directory even when the arguments hold -C.
    const std::string bin = std::string(VDR_BUILD_DIR) + "/vdr1-tool";
    const std::string cmd = bin + " " + args + " >tool.out 2>tool.err";
    int raw = std::system(cmd.c_str());
    Result r;
    // system() returns a wait status, not the exit code, so the code has to be unpacked before it
    // is compared.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    auto out = ReadBytes("tool.out");
    auto err = ReadBytes("tool.err");
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    std::remove("tool.out");
    std::remove("tool.err");
    return r;
}

void Write(const std::string& path, const std::string& text) {
    testing::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Splits at CR LF only. A note's inner line breaks are bare LF, so a record with a note of several
// lines stays one element: "a\r\nb\nc\r\n" gives "a" and "b\nc". The end of the last row adds no
// empty element, and a last line without CR LF is kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find("\r\n", i);
        if (j == std::string::npos) j = text.size();
        out.push_back(text.substr(i, j - i));
        i = j + 2;
    }
    return out;
}

// Each test gets a new fixture object and with it a new scratch directory, so no test sees
// another's file set. Relative paths in the tests and the tool's runs go to the scratch directory
// made last.
class DataTool : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = std::string(VDR_BUILD_DIR) + "/vdr1-tool";
        // A fatal failure in SetUp keeps the test body from running, so an unbuilt tool gives this
        // one message instead of a row of failed runs.
        if (!testing::FileExists(bin)) FAIL() << "build the vdr1-tool target first: " << bin;
    }
    ScratchDirectory dir_;
};

// The columns stand in the order in which GeneratedRow fills its fields. The round trip compares
// this text with the first line of the export, so names, order and the closing CR LF all have to
// match.
const char* kHeader =
    "PRODUCT,CLASS,COMPANY,CONTACT,PHONE,FAX,TOLL,ADDRESS,ADDRESS2,CITY,STATE,ZIP,CAT,DATE,"
    "COMMENTS1,COMMENTS2,COMMENTS3,NOTES\r\n";

// A row of generated values in the export's own forms.
std::string GeneratedRow(std::mt19937& rng, int n) {
    auto pick = [&](std::initializer_list<const char*> options) {
        std::vector<const char*> v(options);
        return std::string(v[rng() % v.size()]);
    };
    // `count` random digits, the first never 0: a 0 drawn there becomes 1.
    auto digits = [&](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>('0' + rng() % 10);
        if (s[0] == '0') s[0] = '1';
        return s;
    };
    std::string phone = digits(10);
    std::string zip = digits(9);
    std::string date = digits(6);
    // A braced list is evaluated from left to right, so a given seed yields the same rows on every
    // run; one draw more or less changes all that follows. The number `n` in the product makes
    // each row differ from the others.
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
        date.substr(0, 2) + "/" + date.substr(2, 2) + "/" + date.substr(4),
        "comment " + std::to_string(n),
        "",
        rng() % 5 ? "" : "line with, comma",
        pick({"", "one line", "first\nsecond", "\n\nthird line after two empty ones",
              "Größe: ½ dozen\n\"quoted\""}),
    };
    std::string row;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (i) row += ',';
        // The row is later compared with the export as text, so it has to be quoted just as the
        // export does it: only fields with a comma, a quote or a line break, with inner quotes
        // doubled. Bolt "Best" Co becomes "Bolt ""Best"" Co".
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
    EXPECT_EQ(r.out, "3000 added, 0 refused\n");

    // Delete every 50th record, then import as many again: they take those places.
    std::vector<std::string> kept;
    // In a new set row n becomes record n, so the row at index n - 1 is the one that `delete n`
    // removes. This frees 60 places, as many as the second import fills.
    for (int n = 1; n <= 3000; ++n) {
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
        // These rows end in LF alone, after a header that ends in CR LF: the import has to take
        // both, even in one file.
        more += kept.back() + "\n";
    }
    Write("more.csv", more);
    r = Tool("import more.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes("VDR1.DAT").size(), 803u + 3000u * 370u);  // nothing appended

    r = Tool("export");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), kept.size() + 1);
    EXPECT_EQ(lines[0] + "\r\n", kHeader);
    std::vector<std::string> got(lines.begin() + 1, lines.end());
    std::vector<std::string> want = kept;
    // The new rows stand in the freed places among the old ones, so the export's order is not that
    // of `kept`. Both sides are sorted to compare the contents only.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    // The export imported into an empty directory gives the same records back.
    const std::string exported = r.out;
    // Taken now, while the first set is still the current one; once `other` exists, the tool works
    // in that directory.
    const std::string by_product = Tool("export --key BY_PRODUCT").out;
    Write("all.csv", exported);
    ScratchDirectory other;
    Write("all.csv", exported);
    r = Tool("import all.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    // Unsorted this time: an import into an empty set keeps the order of the file, so the two
    // exports must agree byte for byte.
    EXPECT_EQ(Tool("export").out, exported);
    EXPECT_EQ(Tool("export --key by_product").out, by_product);
}

TEST_F(DataTool, RefusedRowsAreReportedAndNothingOfThemIsWritten) {
    Write("in.csv",
          "product,ZIP,date,PHONE,TOLL,STATE\n"
          "Good,12345,122026,(none),,\n"               // line 2: phone not a number
          "Good,12345,12/20/26,555-1234,5551234,NE\n"  // line 3: added
          ",12345,,,,\n"                               // line 4: blank product
          "Good,1234,,,,\n"                            // line 5: ZIP digits
          "Good,,1/2/3,,,\n"                           // line 6: date digits
          "\"Multi\nline\",,,,,\n"                     // line 7: line break has no CP437 form
          "Good,,,,,NEB\n"                             // line 9: too long
          "Good,,,,\n"                                 // line 10: field count
          "Good,,,,800-555-12345,\n"                   // line 11: toll digits
          "ÇaVa ☺,,,,,\n");                            // line 12: added (CP437 has both)
    Result r = Tool("import in.csv");
    // One refused row is enough for status 1, though the good rows are stored.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "2 added, 8 refused\n");
    for (const char* line :
         {"in.csv:2: PHONE", "in.csv:4: PRODUCT is blank", "in.csv:5: ZIP", "in.csv:6: DATE",
          "in.csv:7: PRODUCT: character U+000A", "in.csv:9: STATE: too long",
          "in.csv:10: has 5 fields", "in.csv:11: TOLL"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    r = Tool("export");
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    // The export shows the filled-out forms: phone 555-1234 gets area code 000, toll 5551234 gets
    // 800, and ZIP 12345 gets -0000.
    EXPECT_EQ(lines[1], "Good,,,,000-555-1234,,800-555-1234,,,,NE,12345-0000,,12/20/26,,,,");
    // The length is in bytes of UTF-8: Ç takes 2, "aVa " 4, ☺ 3 and the comma 1, which makes 10.
    EXPECT_EQ(lines[2].substr(0, 10), "ÇaVa ☺,");
}

TEST_F(DataTool, ChangeInfoAndTheClearFailures) {
    Write("in.csv", "PRODUCT,CITY\nOne,Omaha\nTwo,Paris\n");
    ASSERT_EQ(Tool("import in.csv").status, 0);
    Result r = Tool("change 2 city=Lyon CLASS=A");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Tool("export").out.find("Two,A,,,,,,,,Lyon,"), std::string::npos);
    // The single quotes are for the shell, which would otherwise end the command at the line
    // break. The check after it also shows that a change leaves the fields it doesn't name, such
    // as Lyon, as they were.
    ASSERT_EQ(Tool("change 2 'NOTES=first\nsecond'").status, 0);
    EXPECT_NE(Tool("export").out.find(",Lyon,,,,,,,,\"first\nsecond\"\r\n"), std::string::npos);
    ASSERT_EQ(Tool("delete 1").status, 0);
    r = Tool("info");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("1 live, 1 deleted, 2 in all"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("starts at 1"), std::string::npos) << r.out;

    // The cases run on the set as it now stands: record 1 deleted, record 2 live and no record 9.
    // The note in the third case has 61 characters on one line.
    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"change 1 CITY=X", 1, "RECORD NOT FOUND"},
        {"change 2 PRODUCT=", 1, "PRODUCT may not be blank"},
        {"change 2 NOTES=1234567890123456789012345678901234567890123456789012345678901", 1,
         "NOTES: line 1 too long"},
        {"change 2 COLOUR=red", 1, "known column"},
        {"change x CITY=X", 1, "not a record number"},
        {"delete 0", 1, "not a record number"},
        {"delete 9", 1, "RECORD NOT FOUND"},
        {"export --key BY_COLOUR", 1, "no key"},
        {"frobnicate", 1, "usage"},
        {"-C /nonexistent/dir info", 1, "cannot change to"},
        {"import missing.csv", 1, "cannot read"},
    };
    for (const Case& c : cases) {
        r = Tool(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    Write("notes.csv",
          "PRODUCT,NOTES\nX,\"hello\nworld\"\nY,"
          "\"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20\n21\"\n");
    r = Tool("import notes.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "1 added, 1 refused\n");
    EXPECT_NE(r.err.find("notes.csv:4: NOTES: more than 20 lines"), std::string::npos) << r.err;
    EXPECT_NE(Tool("export").out.find(",\"hello\nworld\"\r\n"), std::string::npos);

    ScratchDirectory empty;
    r = Tool("info");
    // A missing set gives status 2, where the refused commands above give 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no VDR1.DAT"), std::string::npos);
    EXPECT_FALSE(testing::FileExists("VDR1.DAT"));  // only import creates the file set
}

}  // namespace
}  // namespace vdr
