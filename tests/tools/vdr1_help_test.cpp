// The help compiler: source errors name their line; the program's help source
// compiles in both formats and every topic is drawn by the viewer cell for cell
// and colour for colour as the source draws it; --list names every topic and
// --show writes a topic back as source that compiles to the same topic.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "screen/display_fixture.h"
#include "screen/help_topic.h"
#include "screen/help_viewer.h"
#include "support/tmux_session.h"
#include "tools/vdr1-help/help_source.cpp"

namespace vdr::tools::help {
namespace {

using vdr::testing::BuildDir;
using vdr::testing::Shell;

// Binary mode keeps each byte as stored, which the file-for-file comparisons below rely on. A path
// that cannot be opened gives an empty string and no error, so those tests assert the compiler's
// exit status before they compare two files.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string HelpSourceText() {
    return ReadText(std::string(VDR_SOURCE_DIR) + "/help/vdr1.help");
}

// One faulty source and the complaint it must raise: `line` counts from 1 through `text`, and
// `says` need only occur somewhere in the message. `name` becomes part of the test's name, so it
// must be unique and hold only letters, digits or underscores.
struct BadSource {
    const char* name;
    const char* text;
    int line;
    const char* says;
};
// GoogleTest finds this through the type's namespace and prints the case's name in its reports;
// without it the struct would be shown as raw bytes.
void PrintTo(const BadSource& c, std::ostream* os) {
    *os << c.name;
}

class HelpSourceErrorTest : public ::testing::TestWithParam<BadSource> {};

// ParseHelpSource reports a source error by throwing. FAIL() records the failure and returns from
// the test without throwing, so the handler sees only the parser's own SourceError; another type
// of exception leaves the body and GoogleTest reports it.
TEST_P(HelpSourceErrorTest, NamesTheLineAndWhatIsWrong) {
    const BadSource& c = GetParam();
    try {
        ParseHelpSource(c.text);
        FAIL() << "no error";
    } catch (const SourceError& e) {
        EXPECT_EQ(e.line, c.line);
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpSourceErrorTest,
    ::testing::Values(
        BadSource{"Empty", "# nothing\n", 1, "no topic"},
        BadSource{"NotATopic", "size 1 x 1\n", 1, "expected \"topic NAME\""},
        BadSource{"LongName", "topic ABCDEFGHI\n", 1, "longer than 8"},
        BadSource{"SizeOffTheDisplay", "topic A\nsize 81 x 1\n", 2, "from 1 to 80"},
        BadSource{"UnknownWord", "topic A\nsize 1 x 1\ncolor 1F\n", 3, "\"color\" is not a word"},
        BadSource{"ShortWindowLine", "topic A\nsize 3 x 2\nplace field\nwindow\n|abc|\n|ab|\nend\n",
                  6, "2 characters between the bars, the size asks for 3"},
        BadSource{"WindowCutShort", "topic A\nsize 3 x 2\nplace field\nwindow\n|abc|\n", 5,
                  "the window has 1 lines"},
        BadSource{"NoGlyph", "topic A\nsize 1 x 2\nplace field\nwindow\n|a|\n|\xE2\x98\x83|\nend\n",
                  6, "no character of the PC's character set"},
        BadSource{"UndefinedMark",
                  "topic A\nsize 2 x 2\nplace field\nwindow\n|ab|\n|cd|\nmarks\n|  |\n| q|\nend\n",
                  9, "the mark \"q\" is not defined"},
        BadSource{"LinkOutsideTheWindow",
                  "topic A\nsize 2 x 1\nplace field\nwindow\n|ab|\nlink 1 2 2 A\nend\n", 6,
                  "outside the 2 x 1 window"},
        BadSource{"FixedOffTheDisplay",
                  "topic A\nsize 2 x 1\nplace fixed 25 80\nwindow\n|ab|\nend\n", 6, "runs off"},
        BadSource{"NoEnd", "topic A\nsize 1 x 1\nplace field\n", 3, "has no \"end\""},
        BadSource{"TwoTopicsOneName",
                  "topic a\nsize 1 x 1\nplace field\nwindow\n|a|\nend\ntopic A\n", 7,
                  "a second topic"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the built compiler through the shell and returns its exit status, or -1 if it did not exit
// normally. `args` goes into the command unquoted, so a caller may put a ">" redirection in it.
// The standard error goes through a file named for this process, so test processes running side by
// side do not share it; its text reaches the caller only if `err` is given.
int RunCompiler(const std::string& args, std::string* err = nullptr) {
    const std::string log = ::testing::TempDir() + std::to_string(getpid()) + "-vdr1-help-stderr";
    const int status = std::system((BuildDir() + "/vdr1-help " + args + " 2>" + log).c_str());
    if (err) *err = ReadText(log);
    std::remove(log.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HelpCompilerTest, TheProgramNamesTheFileAndLineOfASourceError) {
    const std::string source = ::testing::TempDir() + std::to_string(getpid()) + "-bad.help";
    // The unnamed stream closes at the end of the statement, so the source is complete on disk
    // before the compiler opens it.
    std::ofstream(source) << "topic A\nsize 1 x 1\nplace nowhere\n";
    std::string err;
    EXPECT_EQ(
        RunCompiler(source + " " + ::testing::TempDir() + std::to_string(getpid()) + "-bad.hlp",
                    &err),
        1);
    EXPECT_NE(err.find(source + ":3: \"place\" is"), std::string::npos) << err;
    // A wrong command line ends with 2, which tells it apart from the 1 of a faulty source.
    EXPECT_EQ(RunCompiler("--nonsense"), 2);
    std::remove(source.c_str());
}

// A link or an "enter" to a topic the source lacks (the viewer says "No help
// for this topic can be found" there) compiles with a warning naming its line,
// so a file holding one can go round through --show-all; --list ends its lines
// with the target's name, not its padding.
TEST(HelpCompilerTest, ALinkToATopicTheSourceLacksIsOnlyWarnedAbout) {
    const std::string base = ::testing::TempDir() + std::to_string(getpid()) + "-nosuch";
    std::ofstream(base + ".help") << "topic A\nsize 2 x 1\nplace field\nwindow\n|ab|\n"
                                     "link 1 1 1 NOSUCH\nend\n"
                                     "topic B\nsize 1 x 1\nplace field\nwindow\n|b|\n"
                                     "enter GONE\nend\n";
    std::string err;
    ASSERT_EQ(RunCompiler(base + ".help " + base + ".hlp", &err), 0) << err;
    EXPECT_NE(err.find(base + ".help:6: the link goes to \"NOSUCH\", which is no topic"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(base + ".help:13: the link goes to \"GONE\""), std::string::npos) << err;
    const std::string listed = Shell(BuildDir() + "/vdr1-help --list " + base + ".hlp");
    EXPECT_NE(listed.find("  enter GONE\n"), std::string::npos) << listed;
    EXPECT_EQ(listed.find(" \n"), std::string::npos) << listed;

    // The dangling targets must survive the way back to source: compiling that source again has to
    // give the same bytes, NOSUCH and GONE included.
    ASSERT_EQ(RunCompiler("--show-all " + base + ".hlp >" + base + "-again.help"), 0);
    ASSERT_EQ(RunCompiler(base + "-again.help " + base + "-again.hlp"), 0);
    EXPECT_EQ(ReadText(base + "-again.hlp"), ReadText(base + ".hlp"));
    for (const char* suffix : {".help", ".hlp", "-again.help", "-again.hlp"})
        std::remove((base + suffix).c_str());
}

// The program's help in each format, written back whole by --show-all (and by
// --show without a topic), compiles to the same file byte for byte.
TEST(HelpCompilerTest, ShowAllWritesTheWholeFileBackAsOneSourceThatCompilesToTheSameFile) {
    // The four rounds, two formats by two options, share these file names and each overwrites the
    // last one's files, so they are removed only once, after the loops.
    const std::string base = ::testing::TempDir() + std::to_string(getpid()) + "-all";
    for (const char* format : {"A", "B"}) {
        for (const char* show : {"--show-all", "--show"}) {
            SCOPED_TRACE(std::string(format) + " " + show);
            ASSERT_EQ(RunCompiler("--format " + std::string(format) + " " +
                                  std::string(VDR_SOURCE_DIR) + "/help/vdr1.help " + base + ".hlp"),
                      0);
            ASSERT_EQ(RunCompiler(std::string(show) + " " + base + ".hlp >" + base + ".help"), 0);
            // "format A" and its newline are 9 characters. The line must come first in the source
            // written back, because the next compile is given no --format and still has to produce
            // the same format.
            EXPECT_EQ(ReadText(base + ".help").substr(0, 9),
                      "format " + std::string(format) + "\n");
            std::string err;
            ASSERT_EQ(RunCompiler(base + ".help " + base + "-again.hlp", &err), 0);
            // Exit status 0 alone would let warnings through, so the standard error must be empty
            // too.
            EXPECT_EQ(err, "");
            EXPECT_EQ(ReadText(base + "-again.hlp"), ReadText(base + ".hlp"));
        }
    }
    for (const char* suffix : {".help", ".hlp", "-again.hlp"}) std::remove((base + suffix).c_str());
}

TEST(HelpCompilerTest, ListsEveryTopicAndShowsOneAsSourceThatCompilesToTheSameTopic) {
    // The source parsed here in the test is the yardstick; each topic that --show writes back is
    // parsed the same way and compared with it field by field.
    const HelpSource source = ParseHelpSource(HelpSourceText());
    const std::string file = ::testing::TempDir() + std::to_string(getpid()) + "-list.hlp";
    ASSERT_EQ(RunCompiler("--format A " + std::string(VDR_SOURCE_DIR) + "/help/vdr1.help " + file),
              0);
    const std::string listed = Shell(BuildDir() + "/vdr1-help --list " + file);
    EXPECT_NE(listed.find("format A, " + std::to_string(source.topics.size()) + " topics"),
              std::string::npos);
    for (const hf::TopicSource& t : source.topics) {
        SCOPED_TRACE(t.name);
        EXPECT_NE(listed.find(hf::IndexName(t.name)), std::string::npos);
        const HelpSource again =
            ParseHelpSource(Shell(BuildDir() + "/vdr1-help --show " + file + " " + t.name));
        // Asserted, not just expected, because the next line reads the first topic; the count of
        // links below is asserted for the same reason.
        ASSERT_EQ(again.topics.size(), 1u);
        const hf::TopicSource& u = again.topics[0];
        EXPECT_EQ(u.chars, t.chars);
        EXPECT_EQ(u.colours, t.colours);
        EXPECT_EQ(u.flags, t.flags);
        EXPECT_EQ(u.fixed, t.fixed);
        ASSERT_EQ(u.links.size(), t.links.size());
        for (std::size_t i = 0; i < t.links.size(); ++i) {
            // Both targets are brought to their index form first, so a difference in spelling that
            // IndexName removes does not count.
            EXPECT_EQ(hf::IndexName(u.links[i].target), hf::IndexName(t.links[i].target));
            EXPECT_EQ(u.links[i].column, t.links[i].column);
            EXPECT_EQ(u.links[i].rule, t.links[i].rule);
        }
    }
    std::remove(file.c_str());
}

// Every topic of the program's help, compiled in each format, shown by the
// viewer over a screen full of other cells.
class HelpRoundTripTest : public screen::testing::DisplayTest,
                          public ::testing::WithParamInterface<hf::Format> {};

// A link lights up its cells and, when left, paints them in the colour under its
// first cell: a link that starts on the blank before its text lights the wrong
// cells and leaves its text in the window's colour instead of the link colour.
TEST(HelpSourceTest, EveryLinkOfTheProgramsHelpCoversExactlyItsTextInOneColour) {
    const HelpSource source = ParseHelpSource(HelpSourceText());
    for (const hf::TopicSource& t : source.topics) {
        for (const hf::Link& l : t.links) {
            SCOPED_TRACE(t.name + " -> " + l.target);
            // These bounds leave a cell on the link's own row both before and after it, so the
            // checks below can read its neighbours. A link at column 2, 3 wide, covers columns 2
            // to 4 and has columns 1 and 5 beside it.
            ASSERT_GE(l.column, 2);
            ASSERT_LT(l.column + l.width, t.width);
            // Turns a column counted from 1 on the link's row into an index into the cells, which
            // are stored row by row: row 2, column 3 of a window 10 wide is cell 12.
            const auto at = [&](int column) {
                return static_cast<std::size_t>((l.row - 1) * t.width + column - 1);
            };
            EXPECT_NE(t.chars[at(l.column)], ' ') << "column " << int{l.column};
            EXPECT_NE(t.chars[at(l.column + l.width - 1)], ' ');
            EXPECT_EQ(t.chars[at(l.column + l.width)], ' ');
            const std::uint8_t before = t.chars[at(l.column - 1)];
            // The cell before may be blank or a character above ASCII. A letter or digit there
            // would mean that the link starts in the middle of a word.
            EXPECT_TRUE(before == ' ' || before >= 0x80) << "column " << int{l.column} - 1;
            for (int c = l.column; c < l.column + l.width; ++c)
                EXPECT_EQ(t.colours[at(c)], t.colours[at(l.column)]) << "column " << c;
        }
    }
}

// ShowHelp returns only when the help is closed, so the drawn window is examined from inside it:
// when the viewer wants a key and none is waiting, the starved callback compares the screen with
// the source and then pushes Esc.
TEST_P(HelpRoundTripTest, TheViewerDrawsEveryTopicAsItsSourceDrawsIt) {
    const hf::Format format = GetParam();
    const HelpSource source = ParseHelpSource(HelpSourceText());
    const std::string file = ::testing::TempDir() + std::to_string(getpid()) + "-roundtrip.hlp";
    {
        const auto bytes = hf::WriteHelpFile(format, source.topics);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // The viewer's state is held outside the test object and outlasts a test, so it is reset
    // before this round's file is set, and the settings are reset again at the end.
    screen::ResetHelpViewer();
    screen::SetHelpFile(file, std::nullopt);
    std::vector<std::string> names;
    for (const hf::TopicSource& t : source.topics) names.push_back(hf::IndexName(t.name));
    for (const hf::TopicSource& t : source.topics) {
        SCOPED_TRACE(t.name);
        Pattern();
        // This copy of the screen serves twice: it supplies what transparent cells let through,
        // and the screen must equal it again once the help has closed.
        const Picture under = Take();
        // A topic placed beside the field opens below and right of a field at
        // (1, 1) of width 1.
        const int top = t.fixed ? t.top : 2;
        const int left = t.fixed ? t.left : 2;
        // Exactly one request for a key is expected for each topic. A second would mean that Esc
        // did not close the help, and the exception then breaks out of ShowHelp where the test
        // might otherwise never end.
        bool looked = false;
        headless_->SetOnStarved([&] {
            if (looked) throw std::runtime_error("asked for a second key");
            looked = true;
            for (int y = 0; y < t.height; ++y) {
                for (int x = 0; x < t.width; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y * t.width + x);
                    // `top` and `left` count from 1 and the display is 80 cells wide, so the first
                    // cell of a window at row 2, column 2 lies over cell 81.
                    const auto& below =
                        under.cells[static_cast<std::size_t>((top - 1 + y) * 80 + left - 1 + x)];
                    std::uint8_t ch = t.chars[i], colour = t.colours[i];
                    const std::uint8_t flags = t.flags[i];
                    // Only format B is expected to honour transparency; in format A the stored
                    // character and colour appear as they are. A transparent blank shows the
                    // character below, and unless the colour is kept, the colour below is taken,
                    // reversed if asked, and only then given its extra bits. Over a cell of 0x17,
                    // flag 0x04 alone gives 0x1F and flag 0x08 alone gives 0x97.
                    if (format == hf::Format::kB && (flags & hf::kFlagTransparent)) {
                        if (ch == ' ') ch = below.ch;
                        if (!(flags & hf::kFlagKeepColour)) {
                            colour = below.attr;
                            if (flags & 0x02) colour = screen::Reverse(colour);
                            if (flags & 0x04) colour |= 0x08;
                            if (flags & 0x08) colour |= 0x80;
                        }
                    }
                    const auto& shown = video::Screen().At(top - 1 + y, left - 1 + x);
                    EXPECT_EQ(shown.ch, ch) << "row " << y + 1 << " column " << x + 1;
                    // The first link is lit; the others show their stored colour.
                    const bool lit = !t.links.empty() && y + 1 == t.links[0].row &&
                                     x + 1 >= t.links[0].column &&
                                     x + 1 < t.links[0].column + t.links[0].width;
                    // Characters are compared in every cell, but colours only outside the lit
                    // link. A topic without links has no lit cell, so all its colours are
                    // compared.
                    if (!lit) {
                        EXPECT_EQ(shown.attr, colour) << "row " << y + 1 << " column " << x + 1;
                    }
                }
            }
            for (const hf::Link& l : t.links) {
                const std::string target = hf::IndexName(l.target);
                // Index names are padded to eight characters, hence the two blanks. RETURN is
                // accepted as a target without a topic of that name; other targets must be among
                // the source's topics.
                EXPECT_TRUE(target == "RETURN  " ||
                            std::find(names.begin(), names.end(), target) != names.end())
                    << target;
            }
            // Pushed after the checks, since this key closes the window they look at.
            kbd::Keys().Push(platform::KeystrokeForName("Esc")->key);
        });
        screen::ShowHelp(1, 1, 1, t.name);
        // Without this, a ShowHelp that returned before asking for a key would pass with nothing
        // compared.
        EXPECT_TRUE(looked);
        EXPECT_TRUE(Take() == under);
    }
    // The callback refers to local variables of the last round, which are gone by now, so it must
    // not stay installed for a later wait for a key.
    headless_->SetOnStarved(nullptr);
    screen::ResetHelpSettings();
    std::remove(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, HelpRoundTripTest,
                         ::testing::Values(hf::Format::kA, hf::Format::kB), [](const auto& info) {
                             // Ends the test's name with the format's letter, so that a failure
                             // tells which format broke.
                             return std::string(info.param == hf::Format::kA ? "A" : "B");
                         });

}  // namespace
}  // namespace vdr::tools::help
