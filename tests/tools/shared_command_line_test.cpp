// The command-line reader the tools share, and the usage and manual texts made
// from a program's description: options and operands in any order, values after
// the option or "=", "--" and "-", stopping at the first operand where a program
// asks for it, one line on the standard error for each kind of wrong command
// line; and roff that a line of text cannot break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/command_line.h"

namespace vdr::cli {
namespace {

constexpr Option kOptions[] = {
    {"pdf", 'o', "FILE", "the PDF"},
    {"dry-run", 0, "", "write nothing"},
    {"delimiter", 0, "D", "comma or tab"},
};

struct Outcome {
    bool ok = false;
    Parsed parsed;
    std::string err;
};

Outcome Read(const std::vector<std::string>& args, Stop stop = Stop::kNever) {
    Outcome o;
    ::testing::internal::CaptureStderr();
    o.ok = Parse("prog", "cmd", kOptions, args, stop, &o.parsed);
    o.err = ::testing::internal::GetCapturedStderr();
    return o;
}

TEST(SharedCommandLine, OptionsValuesAndOperands) {
    Outcome o = Read({"in.prn", "--pdf", "a.pdf", "--dry", "-", "--delimiter=tab", "--", "--x"});
    ASSERT_TRUE(o.ok) << o.err;
    EXPECT_EQ(o.parsed.Get("pdf"), "a.pdf");
    EXPECT_TRUE(o.parsed.Has("dry-run"));  // a shortening that stays unambiguous
    EXPECT_EQ(o.parsed.Get("delimiter"), "tab");
    EXPECT_EQ(o.parsed.positional, (std::vector<std::string>{"in.prn", "-", "--x"}));
    o = Read({"-oout.pdf"});
    EXPECT_EQ(o.parsed.Get("pdf"), "out.pdf");
    // A command's name and what follows it stay operands.
    o = Read({"-o", "x", "import", "--dry-run"}, Stop::kAtPositional);
    ASSERT_TRUE(o.ok) << o.err;
    EXPECT_FALSE(o.parsed.Has("dry-run"));
    EXPECT_EQ(o.parsed.positional, (std::vector<std::string>{"import", "--dry-run"}));
    // A second read starts afresh.
    o = Read({"--dry-run"});
    EXPECT_EQ(o.parsed.positional.size(), 0u);
}

TEST(SharedCommandLine, EachWrongCommandLineIsOneLineOnTheStandardError) {
    struct Case {
        std::vector<std::string> args;
        const char* line;
    } const cases[] = {
        {{"--bogus"}, "prog: cmd: unknown option '--bogus' (prog --help lists them)\n"},
        {{"--d"}, "prog: cmd: unknown option '--d' (prog --help lists them)\n"},  // ambiguous
        {{"-x"}, "prog: cmd: unknown option '-x' (prog --help lists them)\n"},
        {{"--pdf"}, "prog: cmd: --pdf needs a value\n"},
        {{"-o"}, "prog: cmd: -o needs a value\n"},
        {{"--dry-run=yes"}, "prog: cmd: --dry-run takes no value\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = Read(c.args);
        EXPECT_FALSE(o.ok) << c.args[0];
        EXPECT_EQ(o.err, c.line);
    }
}

TEST(SharedCommandLine, UsageAndManualPageFromOneDescription) {
    ProgramText t;
    t.name = "prog";
    t.purpose = "does a thing";
    t.synopsis = {"[OPTIONS] FILE", "--list"};
    t.description = ".starts with a dot\n'and a quote, a back\\slash and a-hyphen";
    t.options = kOptions;
    t.sections.push_back(
        {"Exit status", "", {{"0", "done"}, {"a-term-long-enough-to-wrap", "x\ny"}}});
    const std::string usage = UsageText(t);
    EXPECT_EQ(usage.rfind("usage: prog [OPTIONS] FILE\n       prog --list\n", 0), 0u) << usage;
    EXPECT_NE(usage.find("\n  -o, --pdf FILE            the PDF\n"), std::string::npos) << usage;
    EXPECT_NE(usage.find("\n      --dry-run             write nothing\n"), std::string::npos);
    EXPECT_NE(usage.find("\n  a-term-long-enough-to-wrap\n                            x\n"
                         "                            y\n"),
              std::string::npos)
        << usage;
    EXPECT_NE(usage.find("--version"), std::string::npos);

    const std::string man = ManPage(t);
    EXPECT_EQ(man.rfind(".TH PROG 1 ", 0), 0u) << man;
    EXPECT_NE(man.find("\n\\&.starts with a dot\n\\&'and a quote, a back\\eslash and a\\-hyphen\n"),
              std::string::npos)
        << man;
    EXPECT_NE(man.find(".SH EXIT STATUS\n"), std::string::npos) << man;
    EXPECT_NE(man.find("\\fB\\-o\\fR, \\fB\\-\\-pdf\\fR \\fIFILE\\fR\n"), std::string::npos) << man;
}

}  // namespace
}  // namespace vdr::cli
