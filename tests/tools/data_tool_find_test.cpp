// `vdr1-tool find` on the 300 records of the find set: the records a text is on,
// printed as list prints them, in file order or a key's; the exit status says
// whether any matched; wrong arguments are refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/datafile_fixture.h"
#include "support/find_set.h"
#include "support/tool_runner.h"

namespace vdr::testing {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The record number a list line starts with.
int RecordOf(const std::string& line) {
    return std::stoi(line);
}

class DataToolFind : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteText("rows.csv", FindSetCsv());
        ASSERT_EQ(RunTool("import rows.csv").status, 0);
    }
    // The lines of `list ARGS` that hold `text`.
    static std::vector<std::string> ListedWith(const std::string& args, const std::string& text) {
        std::vector<std::string> out;
        for (const std::string& line : Lines(RunTool("list " + args).out))
            if (line.find(text) != std::string::npos) out.push_back(line);
        return out;
    }
    ScratchDirectory dir_;
};

TEST_F(DataToolFind, PrintsTheMatchingRecordsAsListDoes) {
    struct Case {
        const char* text;
        int record;
    } const cases[] = {
        {"iso 9001", kNotesRecord},     // only in the notes, in another case
        {"555-1234", kPhoneRecord},     // the telephone number as it is shown
        {"5551234", kPhoneRecord},      // and as bare digits
        {"the VERY end", kLastRecord},  // a comment line
    };
    const std::vector<std::string> listed = Lines(RunTool("list").out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ToolResult r = RunTool(std::string("find '") + c.text + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, listed.at(static_cast<std::size_t>(c.record - 1)) + "\n");
    }
}

TEST_F(DataToolFind, WalksTheKeysOrderAndStopsAtTheLimit) {
    // Ten vendors, VENDOR 000 to 009, in vendor order and in file order.
    const std::vector<std::string> expected = ListedWith("--key BY_COMPANY", "VENDOR 00");
    ASSERT_EQ(expected.size(), 10u);
    EXPECT_EQ(Lines(RunTool("find 'vendor 00' --key by_company").out), expected);
    EXPECT_EQ(Lines(RunTool("find 'vendor 00' --key BY_COMPANY --limit 3").out),
              std::vector<std::string>(expected.begin(), expected.begin() + 3));
    // In file order: ascending record numbers.
    const std::vector<std::string> in_file = Lines(RunTool("find 'vendor 00'").out);
    ASSERT_EQ(in_file.size(), 10u);
    for (std::size_t i = 1; i < in_file.size(); ++i)
        EXPECT_LT(RecordOf(in_file[i - 1]), RecordOf(in_file[i]));
}

TEST_F(DataToolFind, NoMatchIsStatusOneAndWrongArgumentsAreRefused) {
    const ToolResult none = RunTool("find 'qqq nowhere'");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "");
    // A wrong command line is status 2, a text that can be on no record 1.
    struct Case {
        std::string args;
        int status;
        const char* message;
    } const cases[] = {
        {"find", 2, "find needs one text"},
        {"find a b", 2, "find needs one text"},
        {"find '  '", 1, "find needs a text that is not blank"},
        {"find a --limit 0", 2, "find: --limit needs a count"},
        {"find a --key BY_COLOUR", 2, "no key BY_COLOUR"},
        {"find a --bogus", 2, "find: unknown option '--bogus'"},
        {"find " + std::string(66, 'x'), 1, "find: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolResult r = RunTool(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace vdr::testing
