// The help viewer on the headless display, with small help files of its own:
// placement, the window over the screen and the screen given back, topic names,
// links (one target, the history, colours, keys), the three messages, both
// formats' corners from hand-made bytes, finding the file, the history's memory
// rule, and the current topic's order of precedence through the accept loop.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "accept_fixture.h"
#include "platform/program_path.h"
#include "platform/video.h"
#include "screen/help_file.h"
#include "screen/help_topic.h"
#include "screen/help_viewer.h"
#include "screen/message_box.h"

namespace vdr::screen::testing {
namespace {

namespace hf = help;

// A window drawn from rows of ASCII text, all one colour.
hf::TopicSource Topic(const std::string& name, const std::vector<std::string>& rows,
                      std::uint8_t colour = 0x1F) {
    hf::TopicSource t;
    t.name = name;
    // A fixed window ignores the field's position, so tests can read its first cell at row 3,
    // column 10 without working out a placement.
    t.fixed = true;
    t.top = 3;
    t.left = 10;
    t.height = static_cast<int>(rows.size());
    // The width comes from the first row, so there must be at least one row and all rows must be
    // equally long; otherwise the cell lists would not match height times width.
    t.width = static_cast<int>(rows[0].size());
    for (const std::string& r : rows) {
        for (char ch : r) {
            t.chars.push_back(static_cast<std::uint8_t>(ch));
            t.colours.push_back(colour);
            // The three lists run in parallel, with one entry per cell.
            t.flags.push_back(0);
        }
    }
    return t;
}

// Builds a link from its place inside the window, counted from 1: Link(1, 3, 1, ...) in a window
// at column 10 covers screen column 12. The parameters take the rule before the highlight colour,
// while the link itself holds the highlight first.
hf::Link Link(int row, int column, int width, const std::string& target, std::uint8_t rule = 0,
              std::uint8_t highlight = 0, char hot = ' ') {
    return {static_cast<std::uint8_t>(row),
            static_cast<std::uint8_t>(column),
            static_cast<std::uint8_t>(width),
            highlight,
            rule,
            static_cast<std::uint8_t>(hot),
            hf::IndexName(target)};
}

// Adds to the accept fixture a temporary directory for help files and a runner that feeds keys
// between looks at the screen.
class HelpTest : public AcceptTest {
  protected:
    // The screen starts as blanks in 0x07, so a cell with another character or colour must have
    // come from the test or the viewer.
    void SetUp() override {
        AcceptTest::SetUp();
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/vdr-help-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        Fill(' ', 0x07);
    }
    // The files go first because rmdir removes only an empty directory. A file that a test renames
    // must therefore have its recorded name back by now.
    void TearDown() override {
        for (const std::string& f : files_) std::remove(f.c_str());
        ::rmdir(dir_.c_str());
        AcceptTest::TearDown();
    }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = dir_ + "/" + name;
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete on disk before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // Remembered for TearDown.
        files_.push_back(path);
        return path;
    }
    // Writes the topics as this test's help file and names it.
    void UseTopics(const std::vector<hf::TopicSource>& topics, hf::Format f = hf::Format::kB) {
        // The second argument is the default topic; these tests name their topic directly and
        // leave it out.
        SetHelpFile(Write("TEST.HLP", hf::WriteHelpFile(f, topics)), std::nullopt);
    }

    // Runs ShowHelp with the key groups fed one at a time: each time the viewer
    // waits with no key left, `at_wait(i)` looks at the screen and group i + 1 is
    // fed. Returns how many waits there were.
    int Run(int row, int column, int width, const std::string& topic,
            const std::vector<std::string>& groups, const std::function<void(int)>& at_wait = {}) {
        // `next` is the group fed last and `waits` counts the looks taken. With {"", "Esc"}
        // nothing is fed at first, so the viewer draws and waits, at_wait(0) sees the window, Esc
        // is fed, and the run returns 1.
        std::size_t next = 0;
        int waits = 0;
        headless_->SetOnStarved([&] {
            if (at_wait) at_wait(waits);
            ++waits;
            // A wait after the last group means that the viewer did not close, so it throws
            // instead of looping for ever.
            if (++next >= groups.size()) throw NoKeysLeft();
            Keys(groups[next]);
        });
        // With no groups at all nothing is fed and the first wait throws, so a run that returns 0
        // proves that no key was asked for.
        Keys(groups.empty() ? "" : groups[0]);
        EXPECT_EQ(ShowHelp(row, column, width, topic), 0);
        // The hook above refers to this function's local variables, so it has to be replaced
        // before they go out of scope.
        headless_->SetOnStarved([] { throw NoKeysLeft(); });
        return waits;
    }
    // For tests where the field's place does not matter, such as those with fixed windows.
    int Run(const std::string& topic, const std::vector<std::string>& groups,
            const std::function<void(int)>& at_wait = {}) {
        return Run(5, 5, 5, topic, groups, at_wait);
    }

    static std::string Row(int row) { return ReadChars(row, 1, 80); }

    std::string dir_;
    std::vector<std::string> files_;
};

// --- placement ---------------------------------------------------------------

struct PlaceCase {
    // One placement: the window's size, the field it is opened for, and the expected top-left
    // corner. Rows and columns count from 1.
    const char* name;
    int height, width;
    int row, column, field_width;
    int top, left;
};
// GoogleTest finds this by the argument's type and prints the case's name instead of its raw
// bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class HelpPlacementTest : public HelpTest, public ::testing::WithParamInterface<PlaceCase> {};

// The window is filled with '#' on a blank screen, so its edges can be found by looking at single
// cells.
TEST_P(HelpPlacementTest, OpensBesideTheFieldOrCentred) {
    const PlaceCase& c = GetParam();
    hf::TopicSource t =
        Topic("T", std::vector<std::string>(static_cast<std::size_t>(c.height),
                                            std::string(static_cast<std::size_t>(c.width), '#')));
    // Topic builds fixed windows; clearing the flag leaves the choice of place to the viewer.
    t.fixed = false;
    UseTopics({t});
    Run(c.row, c.column, c.field_width, "T", {"", "Esc"}, [&](int) {
        const auto& s = video::Screen();
        // The window's corners, and nothing left or above it.
        EXPECT_EQ(s.At(c.top - 1, c.left - 1).ch, '#');
        // At counts from 0, hence the 2: a window 5 high at row 6 ends on row 10, which is index
        // 9.
        EXPECT_EQ(s.At(c.top + c.height - 2, c.left + c.width - 2).ch, '#');
        // A window at column 1 has no cell to its left, and the index would be -1.
        if (c.left > 1) {
            EXPECT_EQ(s.At(c.top - 1, c.left - 2).ch, ' ');
        }
        // The same guard for a window on the top row.
        if (c.top > 1) {
            EXPECT_EQ(s.At(c.top - 2, c.left - 1).ch, ' ');
        }
        // The cursor at the window's top-left, in the help window's shape.
        EXPECT_EQ(s.CursorRow(), c.top - 1);
        EXPECT_EQ(s.CursorCol(), c.left - 1);
        EXPECT_EQ(s.CursorShape(), 0x0F00);
    });
}

// A field at column 10, 5 wide, puts a window at column 15, and below row 5 is row 6. A field at
// 61 ending at 70 leaves no room for 30 columns on its right, so the window goes to 61 - 30 = 31.
// When neither side fits, it is centred at (80 - 30) / 2 + 1 = 26. Five rows do not fit below row
// 22, so the window opens above at 22 - 5 = 17. Row 0 and column 99 both count as 1, which gives
// row 2, column 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpPlacementTest,
    ::testing::Values(PlaceCase{"RightOfTheFieldAndBelowIt", 5, 30, 5, 10, 5, 6, 15},
                      PlaceCase{"LeftOfAFieldEndingAtColumn70", 5, 30, 5, 61, 10, 6, 31},
                      PlaceCase{"CentredWhenItFitsNeitherSide", 5, 30, 5, 20, 40, 6, 26},
                      PlaceCase{"AboveWhenNoRoomBelow", 5, 30, 22, 10, 5, 17, 15},
                      PlaceCase{"CentredWhenNeitherAboveNorBelow", 20, 30, 10, 10, 5, 3, 15},
                      PlaceCase{"RowAndColumnOffTheDisplayCountAsOne", 5, 30, 0, 99, 0, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelpTest, AFixedWindowOpensAtItsPlace) {
    UseTopics({Topic("T", {"abc", "def"})});
    // The field is far from the window on purpose: its place must have no effect on a fixed topic.
    Run(20, 70, 5, "T", {"", "Esc"}, [&](int) {
        EXPECT_EQ(ReadChars(3, 10, 3), "abc");
        EXPECT_EQ(ReadChars(4, 10, 3), "def");
        EXPECT_EQ(ReadColour(4, 12), 0x1F);
    });
}

// --- the window over the screen ------------------------------------------------

TEST_F(HelpTest, EscGivesBackExactlyTheScreenThatWasThere) {
    UseTopics({Topic("T", {"+--+", "|ab|", "+--+"}, 0x2E)});
    // Neighbouring cells differ, so a cell restored one place off would be noticed.
    Pattern();
    // The cursor's place and shape are part of the picture and differ from those the help window
    // uses.
    SetCursor(20, 33);
    video::Screen().SetCursorShape(0x0607);
    const Picture before = Take();
    // All three keys are compared with the same first picture, so damage left by one round would
    // also fail the next.
    for (const char* leave : {"Esc", "Ctrl+Esc", "Ctrl+Q"}) {
        SCOPED_TRACE(leave);
        EXPECT_EQ(Run("T", {"", leave},
                      [&](int) {
                          EXPECT_EQ(ReadChars(4, 10, 4), "|ab|");
                          EXPECT_EQ(ReadColour(4, 11), 0x2E);
                      }),
                  1);
        EXPECT_TRUE(Take() == before);
    }
}

// The topics are stored under upper-case names, so "Help1" has to be folded before it can match
// HELP1.
TEST_F(HelpTest, TopicNamesAreCutPaddedAndUpperCased) {
    UseTopics({Topic("HELP1", {"one"}), Topic("VDR1.HLP", {"two"})});
    Run("Help1", {"", "Esc"}, [&](int) { EXPECT_EQ(ReadChars(3, 10, 3), "one"); });
    // "Vdr1.hlp" as a field's topic; a longer name is cut at 8 characters.
    Run("Vdr1.hlpXYZ", {"", "Esc"}, [&](int) { EXPECT_EQ(ReadChars(3, 10, 3), "two"); });
    // RETURN shows nothing and reads no key.
    EXPECT_EQ(Run("return", {}), 0);
}

// --- links -------------------------------------------------------------------

TEST_F(HelpTest, OneLinkEntryShowsNoHighlightAndEnterFollowsIt) {
    hf::TopicSource a = Topic("A", {"first topic"});
    // The target belongs to the topic as a whole and has no place in the window, so there are no
    // cells to light.
    a.single_target = "B";
    UseTopics({a, Topic("B", {"second"})});
    Run("A", {"", "Enter", "Esc"}, [&](int wait) {
        if (wait == 0) {
            EXPECT_EQ(ReadChars(3, 10, 11), "first topic");
            // The text is eleven characters long, from column 10 to column 20, and all of it must
            // keep the plain colour.
            for (int c = 10; c <= 20; ++c) EXPECT_EQ(ReadColour(3, c), 0x1F) << c;
        } else {
            // "second" is shorter than "first topic". The five blanks show that the first window
            // was taken away before the next one was drawn.
            EXPECT_EQ(ReadChars(3, 10, 11), "second     ");
        }
    });
}

TEST_F(HelpTest, PgUpComesBackThroughTheHistoryWithTheFollowedLinkLitAgain) {
    // A: "x" at column 1 and "b" at column 3 (to B); B: "c" (to C); C: "a" (to A).
    hf::TopicSource a = Topic("A", {"x b"});
    // The first link is there so that the followed one is not the link lit by default; its target
    // does not exist and it is never followed. Only the second uses 0x4E, which makes it
    // recognisable by colour.
    a.links = {Link(1, 1, 1, "X"), Link(1, 3, 1, "B", hf::kRuleUseColour, 0x4E)};
    hf::TopicSource b = Topic("B", {"c"});
    b.links = {Link(1, 1, 1, "C", hf::kRuleUseColour, 0x4E)};
    hf::TopicSource c = Topic("C", {"a"});
    c.links = {Link(1, 1, 1, "A")};
    UseTopics({a, b, c});
    std::vector<std::string> seen;
    // The third PgUp finds the history empty, so the last two looks are the same.
    Run("A", {"", "Tab", "Enter", "Enter", "PgUp", "PgUp", "PgUp", "Esc"}, [&](int) {
        // Column 12 holds the "b" of topic A; in the narrower topics it lies outside the window.
        seen.push_back(ReadChars(3, 10, 3) + (ReadColour(3, 12) == 0x4E ? " lit b" : ""));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"x b", "x b lit b", "c  ", "a  ", "c  ", "x b lit b",
                                              "x b lit b"}));
}

// `byte3` is the highlight colour stored with the link, and `lit` is the colour the lit link
// should show.
struct ColourCase {
    const char* name;
    std::uint8_t rule, byte3;
    bool black_white;
    std::uint8_t lit;
};
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.name;
}

class HelpLinkColourTest : public HelpTest, public ::testing::WithParamInterface<ColourCase> {};

// The first link is lit when the topic opens. The second stays unlit, which shows that the
// highlight covers just its own cell.
TEST_P(HelpLinkColourTest, TheHighlightFollowsTheLinksRule) {
    const ColourCase& c = GetParam();
    if (c.black_white) video::Screen().SetMode(video::kModeBlackWhite);
    hf::TopicSource t = Topic("T", {"ab"}, 0x1A);
    t.links = {Link(1, 1, 1, "T", c.rule, c.byte3), Link(1, 2, 1, "T")};
    UseTopics({t});
    // In black and white the unlit cells are mapped as well, so the expected plain colour changes
    // too.
    const std::uint8_t normal = c.black_white ? BlackWhiteRule(0x1A) : 0x1A;
    Run("T", {"", "Esc"}, [&](int) {
        EXPECT_EQ(ReadColour(3, 10), c.lit);
        EXPECT_EQ(ReadColour(3, 11), normal);
    });
    EXPECT_EQ(ReadColour(3, 10), 0x07);  // given back
}

// 0x1A already has the intensity bit, so adding intensity and blink gives 0x9A. A rule that
// changes nothing would leave the lit link invisible, so the reverse is used. In black and white
// the stored 0x4E is passed over in favour of the reverse of the mapped colour.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpLinkColourTest,
    ::testing::Values(
        ColourCase{"ByteThree", hf::kRuleUseColour, 0x4E, false, 0x4E},
        ColourCase{"Reversed", hf::kRuleReverse, 0, false, Reverse(0x1A)},
        ColourCase{"IntensityAndBlink", hf::kRuleIntensity | hf::kRuleBlink, 0, false, 0x9A},
        ColourCase{"NoChangeBecomesTheReverse", 0, 0, false, Reverse(0x1A)},
        ColourCase{"BlackAndWhite", hf::kRuleUseColour, 0x4E, true, Reverse(BlackWhiteRule(0x1A))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelpTest, KeysMoveBetweenLinksAndFollowThem) {
    // Four links in two rows and two columns; their hot letters P, Q, r (typed in
    // lower case) and S.
    hf::TopicSource t = Topic("T", {"P1 Q1", "r1 S1"});
    // Numbered 1 to 4 from left to right and top to bottom, which is how `lit` records them. No
    // hot letter is given, so the letter keys go by the first character of each link's text.
    t.links = {Link(1, 1, 2, "U"), Link(1, 4, 2, "U"), Link(2, 1, 2, "U"), Link(2, 4, 2, "U")};
    hf::TopicSource u = Topic("U", {"u"});
    UseTopics({t, u});
    std::vector<int> lit;
    const int waits =
        Run("T", {"",     "Right", "Down", "Left", "Up", "Up", "Tab", "End",   "Tab", "Shift+Tab",
                  "Home", "s",     "q",    "R",    "z",  "F2", "F1",  "Enter", "F1",  "Esc"},
            [&](int) {
                // 0 stands for topic U, which has no links to look at.
                if (ReadChars(3, 10, 1) == "u") {
                    lit.push_back(0);
                    return;
                }
                // The first screen cell of each link.
                const std::vector<std::pair<int, int>> at = {{3, 10}, {3, 13}, {4, 10}, {4, 13}};
                // The scan does not stop at a match, so two links lit at once would add an extra
                // entry and fail the comparison.
                for (std::size_t n = 0; n < at.size(); ++n) {
                    if (ReadColour(at[n].first, at[n].second) != 0x1F)
                        lit.push_back(static_cast<int>(n + 1));
                }
            });
    // Twenty groups have nineteen waits between them.
    EXPECT_EQ(waits, 19);
    // Up from the top row wraps to the bottom; a letter with no link, F2 and F1
    // without history beep and stay; F1 after a followed link shows T again.
    EXPECT_EQ(lit, (std::vector<int>{1, 2, 4, 3, 1, 3, 4, 4, 1, 4, 1, 4, 2, 3, 3, 3, 3, 0, 3}));
    EXPECT_EQ(Beeps(), 3);
}

TEST_F(HelpTest, TheHistoryDropsItsOldestNamesWhenItsMemoryRunsShort) {
    // A -> B -> C -> D -> E, each by its one placed link.
    std::vector<hf::TopicSource> topics;
    for (char n = 'A'; n <= 'E'; ++n) {
        hf::TopicSource t = Topic(std::string(1, n), {std::string(1, n)});
        // Each topic is a single cell that links to the next letter.
        t.links = {Link(1, 1, 1, std::string(1, static_cast<char>(n + 1)))};
        topics.push_back(t);
    }
    // The loop gave E a link to F, which does not exist.
    topics.back().links.clear();
    UseTopics(topics);
    // Room for three names: pushing the fourth drops the first.
    SetHelpHistoryBytes(123);
    std::string seen;
    // Going down pushes A, B, C and D, and the push of D drops A. PgUp then returns through D, C
    // and B, and the fourth PgUp has nothing left and stays on B.
    Run("A", {"", "Enter", "Enter", "Enter", "Enter", "PgUp", "PgUp", "PgUp", "PgUp", "Esc"},
        [&](int) { seen += ReadChars(3, 10, 1); });
    EXPECT_EQ(seen, "ABCDEDCBB");
}

// --- messages --------------------------------------------------------------------

TEST_F(HelpTest, EachMessageShowsInItsBoxUntilOneOfItsKeys) {
    const std::string path =
        Write("ONE.HLP", hf::WriteHelpFile(hf::Format::kA, {Topic("T", {"t"})}));
    // `arrange` brings about one failure just before the topic is asked for.
    struct Case {
        const char* why;
        std::function<void()> arrange;
        std::string topic;
        std::string text;
    };
    // The third case shows the topic once so that the viewer reads the index, then moves the file
    // away. The topic is still known from the index, so the message is about the file and not
    // about the topic.
    const std::vector<Case> cases = {
        {"NoFile", [&] { SetHelpFile(dir_ + "/NONE.HLP", std::nullopt); }, "T",
         "No help is available"},
        {"NoTopic", [&] { SetHelpFile(path, std::nullopt); }, "OTHER",
         "No help for this topic can be found"},
        {"FileGoneAfterTheIndex",
         [&] {
             SetHelpFile(path, std::nullopt);
             Run("T", {"", "Esc"});
             std::rename(path.c_str(), (path + ".gone").c_str());
         },
         "T", "Help file cannot be found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Forgets the index read for the previous case, which could otherwise hide the failure
        // this one arranges.
        ResetHelpViewer();
        Pattern();
        c.arrange();
        // Taken after `arrange`, as one of the cases already runs the viewer there; the beep count
        // is taken here for the same reason.
        const Picture before = Take();
        const int beeps = Beeps();
        // The three keys of the second group leave the message open, so there is a second wait
        // before Enter closes it. Of the three, "a" and Up are ignored in silence.
        const int waits = Run(c.topic, {"", "a F1 Up", "Enter"}, [&](int wait) {
            if (wait > 0) return;
            // The top-left and bottom-right corners of a double-line frame in the PC character
            // set, which put the box at rows 9 to 11 and columns 20 to 59.
            EXPECT_EQ(ReadChars(9, 20, 1), "\xC9");
            EXPECT_EQ(ReadChars(11, 59, 1), "\xBC");
            const int at = CentredColumn(20, 40, static_cast<int>(c.text.size()));
            EXPECT_EQ(ReadChars(10, at, static_cast<int>(c.text.size())), c.text);
            EXPECT_TRUE(video::Screen().CursorHidden());
        });
        EXPECT_EQ(waits, 2);
        EXPECT_EQ(Beeps() - beeps, 2);  // the message's own, and F1's
        EXPECT_TRUE(Take() == before);
    }
    // Gives the file its recorded name back; otherwise TearDown would miss it and could not remove
    // the directory.
    std::rename((path + ".gone").c_str(), path.c_str());

    // Each of the keys that close it.
    SetHelpFile(dir_ + "/NONE.HLP", std::nullopt);
    for (const char* key : {"Esc", "Enter", "Ctrl+Esc", "Ctrl+Q", "Ctrl+Enter", "PgDn"}) {
        SCOPED_TRACE(key);
        // One wait means that the key closed the message at once.
        EXPECT_EQ(Run("T", {"", key}), 1);
    }
}

// --- the two formats, from hand-made bytes ---------------------------------------

// A file of one topic "T" (fixed at row 3, column 10) from its record bytes.
std::vector<std::uint8_t> OneTopicFile(std::uint16_t magic,
                                       const std::vector<std::uint8_t>& record) {
    // The magic number is stored low byte first, followed by the offset of the index in four
    // bytes.
    std::vector<std::uint8_t> f = {static_cast<std::uint8_t>(magic),
                                   static_cast<std::uint8_t>(magic >> 8)};
    // The index follows the record, which itself starts after the 6 header bytes. A record of 23
    // bytes puts the index at 29.
    const auto index = static_cast<std::uint32_t>(6 + record.size());
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(index >> (8 * i)));
    f.insert(f.end(), record.begin(), record.end());
    // Index names are padded with blanks to eight characters.
    for (char ch : std::string("T       ")) f.push_back(static_cast<std::uint8_t>(ch));
    // The offset of the record, again low byte first: right after the header.
    f.insert(f.end(), {6, 0, 0, 0});
    return f;
}

// Builds the record of a topic one row high, so the width is also the number of cells. The block
// sizes are written as a low byte and a zero high byte, so a block must stay below 256 bytes.
std::vector<std::uint8_t> Record(int width, const std::vector<std::uint8_t>& block1,
                                 const std::vector<std::uint8_t>& block2) {
    std::vector<std::uint8_t> r = {static_cast<std::uint8_t>(block1.size()),
                                   0,
                                   static_cast<std::uint8_t>(block2.size()),
                                   0,
                                   0,
                                   0,
                                   1,
                                   static_cast<std::uint8_t>(width),
                                   0x83,
                                   10,
                                   0};
    r.insert(r.end(), block1.begin(), block1.end());
    r.insert(r.end(), block2.begin(), block2.end());
    return r;
}

// The raw blocks of one record and the cells they should produce. `colours` needs an entry for
// each of the `width` cells, because the test indexes it that far.
struct CellCase {
    const char* name;
    std::uint16_t magic;
    int width;
    std::vector<std::uint8_t> block1, block2;
    bool black_white;
    std::string chars;
    std::vector<std::uint8_t> colours;
};
void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.name;
}

class HelpFormatTest : public HelpTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(HelpFormatTest, DrawsTheCellsItsBlocksHold) {
    const CellCase& c = GetParam();
    if (c.black_white) video::Screen().SetMode(video::kModeBlackWhite);
    // Under the window: "UVW" in 0x52.
    WriteCells(std::string_view("UVW"), 3, 10, 3, 0x52, kUseColour);
    // The file is put together byte by byte instead of by WriteHelpFile, so reading is tested
    // independently of the writer.
    SetHelpFile(Write("F.HLP", OneTopicFile(c.magic, Record(c.width, c.block1, c.block2))),
                std::nullopt);
    Run("T", {"", "Esc"}, [&](int) {
        EXPECT_EQ(ReadChars(3, 10, c.width), c.chars);
        for (int i = 0; i < c.width; ++i)
            EXPECT_EQ(ReadColour(3, 10 + i), c.colours[static_cast<std::size_t>(i)]) << i;
    });
}

// Worked from the inside out: reverse, map to black and white, then reverse and map once more.
const std::uint8_t kBwRev = BlackWhiteRule(Reverse(BlackWhiteRule(Reverse(0x1F))));

// The first two cases have the same blocks and differ in the mode alone, so the second cell's flag
// can be seen to act in one and not in the other. The plain case gives its string a length of 3
// because the text contains a zero byte. In the transparent case the third cell starts from the
// 0x52 under it: reversed that is 0x25, and the intensity bit makes it 0x2D.
INSTANTIATE_TEST_SUITE_P(Cases, HelpFormatTest,
                         ::testing::Values(
                             // Format A: a run of two units, then a unit beginning with 0xFF as a
                             // run of one; three flag bytes in two units, the last byte ignored.
                             CellCase{"AWithAnEscapeByteUnitAndOddFlags",
                                      0x49DE,
                                      3,
                                      {0xFF, 'A', 0x1F, 2, 0xFF, 0xFF, 0x1E, 1},
                                      {0, 0x40, 0, 0x40},
                                      false,
                                      "AA\xFF",
                                      {0x1F, 0x1F, 0x1E}},
                             // The reverse flag counts only in video mode 2.
                             CellCase{"AReverseFlagInBlackAndWhite",
                                      0x49DE,
                                      3,
                                      {0xFF, 'A', 0x1F, 2, 0xFF, 0xFF, 0x1E, 1},
                                      {0, 0x40, 0, 0x40},
                                      true,
                                      "AA\xFF",
                                      {BlackWhiteRule(0x1F), kBwRev, BlackWhiteRule(0x1E)}},
                             CellCase{"BStoredPlainly",
                                      0x49E0,
                                      3,
                                      {0, 'a', 0, 'c', 0x1F, 0x2F, 0x3F},
                                      {0, 0, 0, 0},
                                      false,
                                      std::string("a\0c", 3),
                                      {0x1F, 0x2F, 0x3F}},
                             CellCase{"BCoded",
                                      0x49E0,
                                      3,
                                      {1, 0, 'x', 3, 0, 0x1E, 2, 0x4E},
                                      {1, 0, 0, 3},
                                      false,
                                      "xxx",
                                      {0x1E, 0x1E, 0x4E}},
                             // Transparent cells: a blank shows the character under it; without bit
                             // 6 the colour under it with the cell's reverse and intensity bits;
                             // with bit 6 the stored colour; a non-blank character is its own.
                             CellCase{"BTransparentCells",
                                      0x49E0,
                                      3,
                                      {0, ' ', ' ', 'Z', 0x1F, 0x1F, 0x1F},
                                      {0, 0x20, 0x60, 0x26},
                                      false,
                                      "UVZ",
                                      {0x52, 0x1F, 0x2D}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the file and its settings ---------------------------------------------------

TEST_F(HelpTest, TheFileIsFoundAsNamedAlongPathAndBesideTheProgram) {
    const std::string in_dir =
        Write("PATHED.HLP", hf::WriteHelpFile(hf::Format::kB, {Topic("T", {"t"})}));
    // PATH belongs to the whole process, so it is saved here and put back before the test ends.
    const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    // The first directory does not exist, so the search has to go on to the second. The list is
    // separated by semicolons.
    setenv("PATH", ("/nonexistent;" + dir_).c_str(), 1);
    EXPECT_EQ(FindHelpFile(in_dir), in_dir);
    EXPECT_EQ(FindHelpFile("PATHED.HLP"), dir_ + "/PATHED.HLP");
    // A name with a directory is looked for there only.
    EXPECT_EQ(FindHelpFile("sub/PATHED.HLP"), std::nullopt);
    // Beside the running program.
    const std::string beside =
        platform::ExecutableDirectory() + "HELPTEST-" + std::to_string(::getpid()) + ".HLP";
    std::ofstream(beside) << "x";
    // The bare name is in none of the PATH directories, so it can only be found beside the
    // program.
    EXPECT_EQ(FindHelpFile(beside.substr(beside.rfind('/') + 1)), beside);
    std::remove(beside.c_str());
    setenv("PATH", old_path.c_str(), 1);

    // A name without an extension gets .HLP; once found, the full path replaces it.
    SetHelpFile("PATHED", "t");
    // Naming the file adds the extension but does not search yet, so the name has no directory at
    // this point.
    EXPECT_EQ(HelpFileName(), "PATHED.HLP");
    setenv("PATH", dir_.c_str(), 1);
    // The first showing does the search, and afterwards the name holds the path where the file was
    // found.
    Run("T", {"", "Esc"}, [&](int) { EXPECT_EQ(ReadChars(3, 10, 1), "t"); });
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(HelpFileName(), dir_ + "/PATHED.HLP");
    // The dot in the directory must not be taken for the start of an extension.
    SetHelpFile("sub.d/NAME", std::nullopt);
    EXPECT_EQ(HelpFileName(), "sub.d/NAME.HLP");
}

// Both files have a topic T but differ in format and text. An index kept from the first would lead
// to the wrong place in the second.
TEST_F(HelpTest, NamingAFileDropsTheIndexOfTheOldOne) {
    const std::string one =
        Write("ONE.HLP", hf::WriteHelpFile(hf::Format::kA, {Topic("T", {"1"})}));
    const std::string two =
        Write("TWO.HLP", hf::WriteHelpFile(hf::Format::kB, {Topic("T", {"2"})}));
    SetHelpFile(one, std::nullopt);
    Run("T", {"", "Esc"}, [&](int) { EXPECT_EQ(ReadChars(3, 10, 1), "1"); });
    SetHelpFile(two, std::nullopt);
    Run("T", {"", "Esc"}, [&](int) { EXPECT_EQ(ReadChars(3, 10, 1), "2"); });
}

// --- the current topic through the accept loop ------------------------------------

class HelpTopicTest : public HelpTest {
  protected:
    // Builds a screen with two string fields. The entries are made in the first callback and their
    // addresses are used in the second, so the order of the callbacks matters. Only the first
    // field can have a topic of its own.
    void Make(bool screen_topic, bool field_topic) {
        Build(
            {.colour = 0x07},
            [&](ImageBuilder& b) {
                first_ = b.Entry(
                    {.item = {.row = 2, .column = 10, .colour = 0x07}, .select_colour = 0x70});
                second_ = b.Entry(
                    {.item = {.row = 3, .column = 10, .colour = 0x07}, .select_colour = 0x70});
            },
            [&](SymbolBuilder& s) {
                const std::uint16_t picture = s.Picture(CompilePicture("@S5").Bytes());
                for (const std::uint16_t f : {first_, second_}) {
                    // The fields share one picture, but each gets its own five-character variable.
                    s.SetWord(f, item::kPicture, picture);
                    s.SetWord(f, item::kUseVariable, s.StringVar(5));
                }
                // The trailing blanks are part of the constant and must not appear in the current
                // topic.
                if (field_topic) s.SetWord(first_, item::kHelpTopic, s.StringConst("Field   "));
                if (screen_topic) s.SetWord(7, 11, s.StringConst("Screen"));
            });
    }
    // Set by Make; 0 until then.
    std::uint16_t first_ = 0, second_ = 0;
};

TEST_F(HelpTopicTest, FieldThenScreenThenDefaultThenBlank) {
    EXPECT_EQ(CurrentHelpTopic(), "");
    SetHelpFile(std::nullopt, "deflt");
    // The default topic is put in upper case, while the screen's and field's topics are returned
    // in the case they were written in.
    EXPECT_EQ(CurrentHelpTopic(), "DEFLT");
    Make(true, true);
    Open();
    // The screen is open but no field is being edited yet, so the screen's topic counts.
    EXPECT_EQ(CurrentHelpTopic(), "Screen");
    std::vector<std::string> seen;
    // Runs while a field waits for a key, which is when a field's own topic can be current. Enter
    // then completes the field.
    headless_->SetOnStarved([&] {
        seen.push_back(CurrentHelpTopic());
        Keys("Enter");
    });
    EXPECT_EQ(Accept(), 1);
    EXPECT_EQ(Accept(), 2);
    // The second field has no topic, so the screen's shows through.
    EXPECT_EQ(seen, (std::vector<std::string>{"Field", "Screen"}));
    CloseScreen();
    // Closing the screen takes its topic away again.
    EXPECT_EQ(CurrentHelpTopic(), "DEFLT");
}

// Neither the fields, the screen nor a default names a topic, so no help opens. After the one
// refusal Enter still completes the field.
TEST_F(HelpTopicTest, F1WithNoTopicReachesTheFieldAsAnOrdinaryKey) {
    Make(false, false);
    Open();
    Keys("F1 Enter");
    EXPECT_EQ(Accept(), 1);
    EXPECT_EQ(Beeps(), 1);  // the string field refuses it
}

TEST_F(HelpTopicTest, F1InAFieldShowsItsTopicAndTheFieldGoesOn) {
    Make(true, true);
    UseTopics({Topic("FIELD", {"field help"}), Topic("SCREEN", {"screen help"})});
    Open();
    std::vector<std::string> seen;
    // Answers to the successive waits: Esc closes the help over the first field, Enter completes
    // that field, and the same two follow for the second field.
    const std::vector<std::string> answers = {"Esc", "Enter", "Esc", "Enter"};
    headless_->SetOnStarved([&] {
        if (seen.size() >= answers.size()) throw NoKeysLeft();
        // Eleven characters is the length of "screen help"; "field help" is one shorter and is
        // read with a blank after it.
        seen.push_back(ReadChars(3, 10, 11));
        Keys(answers[seen.size() - 1]);
    });
    Keys("F1");
    EXPECT_EQ(Accept(), 1);
    Keys("F1");
    EXPECT_EQ(Accept(), 2);
    // Help over each field, the field back (its cells) after Esc.
    EXPECT_EQ(seen.size(), 4u);
    // The field's "Field" and the screen's "Screen" find the topics FIELD and SCREEN, so case does
    // not matter in the lookup.
    EXPECT_EQ(seen[0], "field help ");
    EXPECT_EQ(seen[2], "screen help");
    // F1 was taken as the help key both times and never reached a field, where it would have
    // beeped.
    EXPECT_EQ(Beeps(), 0);
}

}  // namespace
}  // namespace vdr::screen::testing
