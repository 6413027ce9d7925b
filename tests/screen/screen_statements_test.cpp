// The display statements: clamping, omitted arguments, the colour override, the
// field position memory they leave behind, and the idle blanking the key wait uses.
#include <gtest/gtest.h>

#include "display_fixture.h"
#include "screen/field_position.h"
#include "screen/idle_blanking.h"
#include "screen/screen_statements.h"

namespace vdr::screen::testing {
namespace {

// Stands for an argument left out of a statement, which is not the same as passing 0.
constexpr std::nullopt_t kOmit = std::nullopt;

// The first four numbers are passed to the statement, the last four are the result after clamping.
// The name becomes part of the test's name, so it must be unique and may hold only letters, digits
// and underscores.
struct AreaCase {
    const char* name;
    Arg row, column, height, width;
    int top, left, rows, columns;  // the rectangle blanked and remembered
};

class BlankAreaTest : public DisplayTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(BlankAreaTest, BlanksTheClampedRectangleAndRemembersIt) {
    const AreaCase& c = GetParam();
    Fill('x', 0x1E);
    BlankArea(c.row, c.column, c.height, c.width);
    for (int r = 1; r <= 25; ++r) {
        for (int col = 1; col <= 80; ++col) {
            // The far edges are exclusive: top 24 with 2 rows covers 24 and 25, and left 75 with 6
            // columns covers 75 to 80.
            const bool inside =
                r >= c.top && r < c.top + c.rows && col >= c.left && col < c.left + c.columns;
            // ASSERT stops at the first wrong cell, so one bad rectangle does not report up to
            // 2000 failures.
            ASSERT_EQ(ReadChars(r, col, 1), inside ? " " : "x") << r << "," << col;
            ASSERT_EQ(ReadColour(r, col), 0x1E) << r << "," << col;  // no override
        }
    }
    // The memory must hold the clamped rectangle, not the arguments as given, because later
    // statements with omitted places start from it.
    const FieldPosition& p = CurrentFieldPosition();
    EXPECT_EQ(p.row, c.top);
    EXPECT_EQ(p.column, c.left);
    EXPECT_EQ(p.height, c.rows);
    EXPECT_EQ(p.width, c.columns);
}

// A size of zero or less runs to the edge: from row 20, column 70 that is 25 - 20 + 1 = 6 rows and
// 80 - 70 + 1 = 11 columns. A place off the display is pulled to the nearest edge first and the
// size cut afterwards, so 40, 99 with 3 by 3 ends as the single cell 25, 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlankAreaTest,
    ::testing::Values(AreaCase{"Inside", 3, 5, 2, 10, 3, 5, 2, 10},
                      AreaCase{"AllOmitted", kOmit, kOmit, kOmit, kOmit, 1, 1, 25, 80},
                      AreaCase{"ZeroSizeToTheEdges", 20, 70, 0, 0, 20, 70, 6, 11},
                      AreaCase{"CutAtRow25AndColumn80", 24, 75, 10, 10, 24, 75, 2, 6},
                      AreaCase{"RowAndColumnBelow1", -4, 0, 1, 2, 1, 1, 1, 2},
                      AreaCase{"RowAndColumnPastTheDisplay", 40, 99, 3, 3, 25, 80, 1, 1},
                      AreaCase{"NegativeSizeToTheEdges", 25, 79, -3, -1, 25, 79, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, BlankAreaWithTheOverrideColours) {
    Fill('x', 0x1E);
    // Background 4 and foreground 15 make 4 * 16 + 15 = 0x4F.
    SetColour(15, 4, kOmit);
    BlankArea(2, 2, 1, 3);
    EXPECT_EQ(ReadChars(2, 1, 5), "x   x");
    EXPECT_EQ(ReadColour(2, 2), 0x4F);
    EXPECT_EQ(ReadColour(2, 4), 0x4F);
    EXPECT_EQ(ReadColour(2, 5), 0x1E);
}

TEST_F(DisplayTest, ShowValueAtItsPlaceOrTheRememberedOne) {
    Fill('.', 0x1E);
    ShowValue(3, 78, "abcdef");  // cut at column 80
    EXPECT_EQ(ReadChars(3, 77, 4), ".abc");
    EXPECT_EQ(ReadColour(3, 78), 0x1E);  // no override: colours stay
    // The remembered width is what was shown, columns 78 to 80, not the six characters passed.
    EXPECT_EQ(CurrentFieldPosition().width, 3);

    // The steps from here on depend on their order, since each statement replaces the remembered
    // place that the next one may use.
    BlankArea(10, 20, 2, 5);
    ShowValue(kOmit, kOmit, "hi");
    EXPECT_EQ(ReadChars(10, 20, 2), "hi");
    ShowValue(kOmit, 40, "yo");  // the row of the last rectangle, the column given
    EXPECT_EQ(ReadChars(10, 40, 2), "yo");
    ShowValue(0, kOmit, "zz");  // row 0 becomes 1; column from the memory (40)
    EXPECT_EQ(ReadChars(1, 40, 2), "zz");
    EXPECT_EQ(CurrentFieldPosition().row, 1);
    EXPECT_EQ(CurrentFieldPosition().height, 1);

    SetColour(kOmit, 1, kOmit);  // omitted foreground: 7 on blue
    // The explicit length keeps the zero byte inside the string; it reads back as a blank and does
    // not end the value.
    ShowValue(5, 5, std::string("a\0b", 3));
    EXPECT_EQ(ReadChars(5, 5, 3), "a b");
    EXPECT_EQ(ReadColour(5, 7), 0x17);
}

// Positive counts move the lines up, negative ones down. An omitted count, 0, and the out-of-range
// 26 and -26 all scroll up by one, so -26 does not keep its direction. A count of 5 or -9 reaches
// past the five rows and blanks the area.
TEST_F(DisplayTest, ScrollAreaCountsAndDirection) {
    struct {
        Arg count;
        const char* rows;  // column 1 of rows 1-5 afterwards
    } const cases[] = {
        {1, "BCDE "},     {2, "CDE  "},  {-1, " ABCD"},  {-2, "  ABC"}, {0, "BCDE "},
        {kOmit, "BCDE "}, {26, "BCDE "}, {-26, "BCDE "}, {5, "     "},  {-9, "     "},
    };
    for (const auto& c : cases) {
        Fill('.', 0x1E);
        // '@' + r gives A to E for rows 1 to 5.
        for (int r = 1; r <= 5; ++r) ShowValue(r, 1, std::string(1, static_cast<char>('@' + r)));
        ScrollArea(1, 1, 5, 1, c.count);
        std::string got;
        for (int r = 1; r <= 5; ++r) got += ReadChars(r, 1, 1);
        EXPECT_EQ(got, c.rows) << "count " << c.count.value_or(-999);
        // The neighbouring row and column keep their dots, so the scroll stays inside its
        // one-column area.
        EXPECT_EQ(ReadChars(6, 1, 2), "..");
        EXPECT_EQ(ReadChars(1, 2, 1), ".");
    }
    const FieldPosition& p = CurrentFieldPosition();
    EXPECT_EQ(p.row, 1);
    EXPECT_EQ(p.height, 5);
    EXPECT_EQ(p.width, 1);
}

TEST_F(DisplayTest, ScrolledInLinesTakeTheOverrideColour) {
    Fill('.', 0x1E);
    SetColour(14, 2, kOmit);
    ScrollArea(1, 1, 3, 4, 1);
    EXPECT_EQ(ReadChars(3, 1, 5), "    .");
    EXPECT_EQ(ReadColour(3, 1), 0x2E);
    // Row 2 now holds what was row 3; only the blank line brought in at the bottom takes 0x2E.
    EXPECT_EQ(ReadColour(2, 1), 0x1E);  // moved lines keep their colours
}

TEST_F(DisplayTest, PlaceCursorShowsOrHides) {
    PlaceCursor(30, -2);
    // The statement counts from 1 and the video layer from 0: row 30 is clamped to 25 and read as
    // 24, column -2 to 1 and read as 0.
    EXPECT_EQ(video::Screen().CursorRow(), 24);
    EXPECT_EQ(video::Screen().CursorCol(), 0);
    EXPECT_EQ(video::Screen().CursorShape(), CursorShapeOf(CursorKind::kOverwrite));
    for (auto [row, column] : {std::pair<Arg, Arg>{kOmit, kOmit}, {5, kOmit}, {kOmit, 5}}) {
        // The cursor is shown again first, so that the check proves the next call hid it. One
        // omitted argument is enough to hide it.
        PlaceCursor(3, 3);
        PlaceCursor(row, column);
        EXPECT_TRUE(video::Screen().CursorHidden());
    }
}

TEST_F(DisplayTest, SetColourOverridesAndBorder) {
    // The colour is the low three bits of the background times 16 plus the low four bits of the
    // foreground, and 16 in the foreground sets 0x80. So 20 on 0 gives 0x84, and 2 on 9 gives
    // 0x12. An omitted foreground counts as 7, an omitted background as 0.
    struct {
        Arg fg, bg;
        int expect;
    } const cases[] = {
        {14, 1, 0x1E},    {16 + 4, 0, 0x84},  {kOmit, 3, 0x37},
        {9, kOmit, 0x09}, {0x3F, 0x0F, 0xFF}, {2, 9, 0x12},
    };
    for (const auto& c : cases) {
        SetColour(c.fg, c.bg, kOmit);
        // ASSERT is needed because the next line dereferences the optional.
        ASSERT_TRUE(Video().colour_override);
        EXPECT_EQ(*Video().colour_override, c.expect);
        EXPECT_FALSE(Video().border_override);
    }
    // The border keeps only its low four bits, 0x1B becoming 0x0B. The override still expected is
    // 0x12, left by the last case of the table.
    SetColour(kOmit, kOmit, 0x1B);  // border alone: the colour override stays
    EXPECT_EQ(*Video().colour_override, 0x12);
    EXPECT_EQ(Video().border_override, 0x0B);
    EXPECT_EQ(video::Screen().Border(), 0x0B);
    SetColour(7, 0, 2);
    EXPECT_EQ(*Video().colour_override, 0x07);
    EXPECT_EQ(Video().border_override, 2);
    // Omitting all three arguments is what removes both overrides.
    SetColour(kOmit, kOmit, kOmit);
    EXPECT_FALSE(Video().colour_override);
    EXPECT_FALSE(Video().border_override);
}

TEST_F(DisplayTest, BeepStatementDefaultsAndSwitch) {
    Beep(kOmit, kOmit);
    EXPECT_EQ(headless_->Beeps(), 1);
    EXPECT_EQ(waits_, std::vector<int>{2});
    // With -1 as the first argument, the duration acts as the switch: 0 turns the sound off, and
    // the omitted one turns it on again.
    Beep(-1, 0);  // switch off
    Beep(440, 55);
    EXPECT_EQ(headless_->Beeps(), 1);
    Beep(-1, kOmit);  // an omitted duration is 16: switch on
    Beep(440, 55);
    EXPECT_EQ(headless_->Beeps(), 2);
    EXPECT_EQ(waits_.back(), 10);
    Beep(-5, 3);
    EXPECT_TRUE(Video().beep_on);
    Beep(50, kOmit);  // only the wait
    EXPECT_EQ(headless_->Beeps(), 2);
}

TEST_F(DisplayTest, IdleBlankingSwitchesOffAfterTheTimeOutAndWakesOnAKey) {
    auto& s = video::Screen();
    // A cursor shape and border are set here so that the wake-up can be checked against known
    // values.
    s.SetCursorShape(0x0607);
    s.SetBorder(5);
    Pattern();
    const auto cells = s.Cells();
    SetBlankTime(100);
    EXPECT_FALSE(IdleTicks(60));
    EXPECT_FALSE(KeyArrived());  // a key restarts the count
    // Without the restart, 60 + 60 would already have passed 100. Counting afresh, 60 + 39 = 99
    // stays on and one more tick reaches the limit.
    EXPECT_FALSE(IdleTicks(60));
    EXPECT_FALSE(IdleTicks(39));
    EXPECT_TRUE(IdleTicks(1));
    EXPECT_TRUE(Blanked());
    EXPECT_FALSE(s.DisplayOn());
    EXPECT_TRUE(s.CursorHidden());
    EXPECT_EQ(s.Border(), 0);
    EXPECT_TRUE(IdleTicks(500));  // stays off, nothing else happens
    EXPECT_TRUE(KeyArrived());    // the waking key is to be swallowed
    EXPECT_TRUE(s.DisplayOn());
    EXPECT_EQ(s.CursorShape(), 0x0607);
    EXPECT_EQ(s.Border(), 5);
    EXPECT_EQ(s.Cells(), cells);
    EXPECT_FALSE(KeyArrived());  // the next key is an ordinary key
    EXPECT_EQ(IdleCount(), 0u);
}

TEST_F(DisplayTest, IdleBlankingNeedsATimeOutAndRawMode) {
    SetBlankTime(0);
    // A time-out of 0 means never, however many ticks go by.
    EXPECT_FALSE(IdleTicks(70000));
    SetBlankTime(10);
    SetConsoleRaw(false);
    EXPECT_FALSE(IdleTicks(20));
    SetConsoleRaw(true);
    // One tick alone is short of 10, so the ticks that passed outside raw mode were counted; only
    // the blanking was held back.
    EXPECT_TRUE(IdleTicks(1));
    EXPECT_TRUE(WakeUp());
    EXPECT_FALSE(WakeUp());  // already on
    BlankNow();
    EXPECT_TRUE(Blanked());
    ResetIdleBlanking();
    EXPECT_FALSE(Blanked());
    EXPECT_TRUE(video::Screen().DisplayOn());
}

TEST_F(DisplayTest, FieldPositionMemoryClipsToTheDisplay) {
    SetFieldPosition(24, 79, 5, 5);
    // The reference stays bound to the memory, so the checks after the second call see its new
    // values.
    const FieldPosition& p = CurrentFieldPosition();
    EXPECT_EQ(p.row, 24);
    EXPECT_EQ(p.column, 79);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.width, 2);
    SetFieldPosition(0, 100, -1, 3);
    EXPECT_EQ(p.row, 1);
    EXPECT_EQ(p.column, 80);
    // A negative height becomes 0 here, unlike in BlankArea, where a negative size runs to the
    // edge.
    EXPECT_EQ(p.height, 0);
    EXPECT_EQ(p.width, 1);
}

}  // namespace
}  // namespace vdr::screen::testing
