// The cell writer's modes, the colour pipeline, saved rectangles, the rectangle
// operations, the cursor shapes, the border and the beep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "display_fixture.h"
#include "screen/display.h"

namespace vdr::screen::testing {
namespace {

using std::string_literals::operator""s;

// No expected colour in the write table equals this value, so a cell that was wrongly left alone
// or wrongly painted shows up in the comparison.
constexpr std::uint8_t kBack = 0x1E;  // yellow on blue, everywhere before a write

struct WriteCase {
    // Also becomes the suffix of the generated test's name, so it has to be unique and made of
    // letters and digits only.
    const char* name;
    // Held as a std::string because zero bytes are meaningful here. Cases containing one need the
    // s suffix on the literal, since a plain literal would be cut at its first zero.
    std::string source;  // text bytes, or (character, colour) pairs with kCellSource
    int row, column, count;
    std::uint8_t colour;
    unsigned mode;
    // What row `row` then holds from column `at`: characters ('.' is untouched) and
    // colours (-1 untouched).
    int at;
    // Empty means the whole display must stay as it was, and then the expected colours are not
    // looked at. A case that changes only colours therefore has to spell out its dots.
    std::string chars;
    // May be shorter than the row: columns past the end are expected to keep the starting colour.
    std::vector<int> attrs;
};

class WriteCellsTest : public DisplayTest, public ::testing::WithParamInterface<WriteCase> {};

// Builds the expected row from an untouched one, then compares all 25 rows, so a write that spills
// onto a neighbouring row fails as well as one that gets its own row wrong.
TEST_P(WriteCellsTest, WritesExactlyTheCellsTheModeAsksFor) {
    const WriteCase& c = GetParam();
    Fill('.', kBack);
    WriteCells(c.source, c.row, c.column, c.count, c.colour, c.mode);
    std::string expect_chars(80, '.');
    std::vector<int> expect_attrs(80, kBack);
    // Columns count from 1 and string positions from 0: with a start column of 78, three
    // characters land on indexes 77 to 79, the last of the row. A longer expectation would run
    // past the 80 entries.
    for (std::size_t i = 0; i < c.chars.size(); ++i) expect_chars[c.at - 1 + i] = c.chars[i];
    for (std::size_t i = 0; i < c.attrs.size(); ++i)
        if (c.attrs[i] >= 0) expect_attrs[c.at - 1 + i] = c.attrs[i];
    for (int row = 1; row <= 25; ++row) {
        std::string chars = ReadChars(row, 1, 80);
        std::vector<int> attrs;
        for (int col = 1; col <= 80; ++col) attrs.push_back(ReadColour(row, col));
        // Rows 0 and 26 match no pass of this loop, so those cases check that the complete display
        // is untouched.
        if (row == c.row && !c.chars.empty()) {
            EXPECT_EQ(chars, expect_chars) << "row " << row;
            EXPECT_EQ(attrs, expect_attrs) << "row " << row;
        } else {
            EXPECT_EQ(chars, std::string(80, '.')) << "row " << row;
            EXPECT_EQ(attrs, std::vector<int>(80, kBack)) << "row " << row;
        }
    }
}

const int U = -1;  // colour untouched

// Modifiers act on the given colour with kUseColour and on the screen's colour without it:
// ReverseKept turns 0x1E into 0x69. AllModifiersAfterColour goes from 0x42 to 0x24 reversed, 0x2C
// with intensity and 0xAC with blink. kForeground takes the background from the screen but the
// blink bit from the given colour, so 0xF2 over 0x1E gives 0x92; together with kUseColour the
// background becomes 0, giving 0x82. A count of zero means the text's length, but for cell pairs
// it writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Modes, WriteCellsTest,
    ::testing::Values(
        WriteCase{"GivenColour", "abc", 3, 5, 3, 0x42, kUseColour, 5, "abc", {0x42, 0x42, 0x42}},
        WriteCase{"KeepsScreenColour", "abc", 3, 5, 3, 0x42, 0, 5, "abc", {U, U, U}},
        WriteCase{"CountZeroIsTextLength",
                  "abc",
                  3,
                  5,
                  0,
                  0x42,
                  kUseColour,
                  5,
                  "abc.",
                  {0x42, 0x42, 0x42, U}},
        WriteCase{"ZeroEndsTextKeepsCharacters",
                  "ab\0cd"s,
                  3,
                  5,
                  5,
                  0x42,
                  kUseColour,
                  5,
                  "ab....",
                  {0x42, 0x42, 0x42, 0x42, 0x42, U}},
        WriteCase{"ShortSourceEndsLikeZero",
                  "ab",
                  3,
                  5,
                  4,
                  0x42,
                  kUseColour,
                  5,
                  "ab..",
                  {0x42, 0x42, 0x42, 0x42}},
        WriteCase{"ZeroTransparent",
                  "ab\0cd"s,
                  3,
                  5,
                  5,
                  0x42,
                  kUseColour | kTransparent,
                  5,
                  "ab.cd.",
                  {0x42, 0x42, U, 0x42, 0x42, U}},
        WriteCase{"ZeroWritesBlanks",
                  "ab\0cd"s,
                  3,
                  5,
                  5,
                  0x42,
                  kUseColour | kZeroBlank,
                  5,
                  "ab   .",
                  {0x42, 0x42, 0x42, 0x42, 0x42, U}},
        WriteCase{"ZeroRepeatsPrevious",
                  "ab\0cd"s,
                  3,
                  5,
                  5,
                  0x42,
                  kUseColour | kZeroRepeat,
                  5,
                  "abbbb.",
                  {0x42, 0x42, 0x42, 0x42, 0x42, U}},
        WriteCase{"RepeatWithNothingBeforeKeeps",
                  "\0ab"s,
                  3,
                  5,
                  3,
                  0x42,
                  kUseColour | kZeroRepeat,
                  5,
                  "...",
                  {0x42, 0x42, 0x42}},
        WriteCase{"TransparentBeatsBlank",
                  "a\0b"s,
                  3,
                  5,
                  3,
                  0x42,
                  kUseColour | kTransparent | kZeroBlank,
                  5,
                  "a.b",
                  {0x42, U, 0x42}},
        WriteCase{"EmptyTextPaintsColour",
                  "",
                  3,
                  5,
                  4,
                  0x42,
                  kUseColour,
                  5,
                  "....",
                  {0x42, 0x42, 0x42, 0x42}},
        WriteCase{"ReverseGiven", "a", 3, 5, 1, 0x42, kUseColour | kReverse, 5, "a", {0x24}},
        WriteCase{"IntensityGiven", "a", 3, 5, 1, 0x42, kUseColour | kIntensity, 5, "a", {0x4A}},
        WriteCase{"BlinkGiven", "a", 3, 5, 1, 0x42, kUseColour | kBlink, 5, "a", {0xC2}},
        WriteCase{"ReverseKept", "a", 3, 5, 1, 0x42, kReverse, 5, "a", {0x69}},
        WriteCase{"AllModifiersAfterColour",
                  "a",
                  3,
                  5,
                  1,
                  0x42,
                  kUseColour | kReverse | kIntensity | kBlink,
                  5,
                  "a",
                  {0xAC}},
        WriteCase{"ForegroundKeepsBackground", "a", 3, 5, 1, 0xF2, kForeground, 5, "a", {0x92}},
        WriteCase{"ForegroundMaskWithColour",
                  "a",
                  3,
                  5,
                  1,
                  0xF2,
                  kForeground | kUseColour,
                  5,
                  "a",
                  {0x82}},
        WriteCase{"Cells",
                  "A\x42\0\x24"
                  "C\x17"s,
                  3,
                  5,
                  3,
                  0,
                  kCellSource,
                  5,
                  "A.C",
                  {0x42, 0x24, 0x17}},
        WriteCase{"CellsTransparent",
                  "A\x42\0\x24"
                  "C\x17"s,
                  3,
                  5,
                  3,
                  0,
                  kCellSource | kTransparent,
                  5,
                  "A.C",
                  {0x42, U, 0x17}},
        WriteCase{"CellsReversed", "A\x42"s, 3, 5, 1, 0, kCellSource | kReverse, 5, "A", {0x24}},
        WriteCase{"CellsCountZeroWritesNothing", "A\x42"s, 3, 5, 0, 0, kCellSource, 5, "", {}},
        WriteCase{
            "CellsNoFurtherThanSource", "A\x42"s, 3, 5, 3, 0, kCellSource, 5, "A.", {0x42, U}},
        WriteCase{
            "CutAtColumn80", "abcdef", 3, 78, 6, 0x42, kUseColour, 78, "abc", {0x42, 0x42, 0x42}},
        WriteCase{"Column80", "ab", 25, 80, 0, 0x42, kUseColour, 80, "a", {0x42}},
        WriteCase{"RowZero", "abc", 0, 5, 3, 0x42, kUseColour, 5, "", {}},
        WriteCase{"Row26", "abc", 26, 5, 3, 0x42, kUseColour, 5, "", {}},
        WriteCase{"ColumnZero", "abc", 3, 0, 3, 0x42, kUseColour, 1, "", {}},
        WriteCase{"Column81", "abc", 3, 81, 3, 0x42, kUseColour, 1, "", {}},
        WriteCase{"NegativeCount", "abc", 3, 5, -2, 0x42, kUseColour, 1, "", {}},
        WriteCase{"EmptyCountZero", "", 3, 5, 0, 0x42, kUseColour, 1, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, ReverseSwapsForegroundAndBackgroundKeepingIntensityAndBlink) {
    EXPECT_EQ(Reverse(0x1E), 0x69);
    EXPECT_EQ(Reverse(0x70), 0x07);
    // Blink (0x80) and intensity (0x08) stay in place while the two three-bit colours change
    // sides: 0 behind 7 becomes 7 behind 0.
    EXPECT_EQ(Reverse(0x8F), 0xF8);
    // A swap undoes itself, so reversing twice must return each of the 256 values.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(Reverse(Reverse(c)), c) << c;
}

// The black-and-white rule spelt out case by case, independently of the code.
int ExpectedBlackWhite(int c) {
    // Only the three-bit colours take part in the comparisons below. Intensity and blink are kept
    // apart and put back in the last line.
    const int fg = c & 7, bg = (c >> 4) & 7;
    const bool intense = (c & 8) != 0;
    // Has to come before the other cases, which would turn 0x01 into 0x07. Intensity and blink are
    // not looked at, so 0x09 and 0x81 stay unchanged too.
    if (fg == 1 && bg == 0) return c;  // blue on black: the underline colour stays
    int base;
    if (intense) {
        // Intense text stays visible even when its base colour equals the background: 0x19 becomes
        // 0x0F, not a hidden pair.
        base = bg == 7 ? 0x70 : 0x07;
    } else if (fg == bg) {
        // Text in its background's colour stays hidden, as 0x44 becoming 0x00. Tested before the
        // next branch, which would otherwise make 0x00 and 0x77 visible as 0x70.
        base = 0x00;
    } else if (bg == 7 || fg == 0) {
        // Black text on any other background becomes reverse video, for example 0x40 to 0x70.
        base = 0x70;
    } else {
        base = 0x07;
    }
    // For 0x9F the base is 0x07 and both bits are set, so the result is 0x8F.
    return base | (c & 0x88);
}

TEST_F(DisplayTest, BlackWhiteRuleOverEveryColour) {
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(BlackWhiteRule(static_cast<std::uint8_t>(c)), ExpectedBlackWhite(c)) << c;
    }
    // Literal results, worked out apart from the helper, so that a mistake shared by the helper
    // and the tested rule still fails here.
    const std::pair<int, int> samples[] = {{0x1E, 0x0F}, {0x70, 0x70}, {0x44, 0x00}, {0x47, 0x07},
                                           {0x01, 0x01}, {0x81, 0x81}, {0x11, 0x00}, {0x7F, 0x78},
                                           {0x9F, 0x8F}, {0x40, 0x70}, {0x4C, 0x0F}};
    for (auto [in, out] : samples) EXPECT_EQ(BlackWhiteRule(in), out) << in;
}

TEST_F(DisplayTest, BlackWhiteRuleOnlyInMode2) {
    EXPECT_EQ(MapBlackWhite(0x1E), 0x1E);
    video::Screen().SetMode(video::kModeMono);
    EXPECT_EQ(MapBlackWhite(0x1E), 0x1E);
    video::Screen().SetMode(video::kModeBlackWhite);
    // Foreground 6 on background 1 is intense, so the base 0x07 gains the intensity bit and gives
    // 0x0F.
    EXPECT_EQ(MapBlackWhite(0x1E), 0x0F);
    // Cell sources are mapped on their way to the screen.
    WriteCells("A\x1E"s, 1, 1, 1, 0, kCellSource);
    EXPECT_EQ(ReadColour(1, 1), 0x0F);
}

TEST_F(DisplayTest, OverrideReplacesNormalAndSelectColours) {
    // With the video state as the fixture resets it there is no override, and both kinds of colour
    // pass through.
    EXPECT_EQ(ApplyOverride(0x42), 0x42);
    EXPECT_EQ(ApplyOverride(0x42, true), 0x42);
    Video().colour_override = 0x1F;
    for (int c : {0x00, 0x42, 0x70, 0xFF}) {
        EXPECT_EQ(ApplyOverride(c), 0x1F);
        // A select colour gets the override reversed, 0x1F to 0x79, so the selected item still
        // stands out when a single colour replaces all others.
        EXPECT_EQ(ApplyOverride(c, true), 0x79);
    }
    video::Screen().SetMode(video::kModeBlackWhite);
    // The override is applied before the black-and-white rule: 0x1F maps to 0x0F, while 0x42
    // mapped directly would give 0x07.
    EXPECT_EQ(EffectiveColour(0x42), BlackWhiteRule(0x1F));
    EXPECT_EQ(EffectiveColour(0x42, true), BlackWhiteRule(0x79));
}

TEST_F(DisplayTest, TranslationTableAppliedToWrittenColours) {
    EXPECT_EQ(Translate(0x9E), 0x9E);  // identity at start
    // Foregrounds are looked up by their low four bits, plus 16 when blinking, and backgrounds by
    // their three bits in the same table. In an entry, 0x10 stands for blink.
    auto& t = Video().translation;
    t[2] = 4;          // green foreground shows red
    t[1] = 3;          // blue background shows cyan
    t[16 + 2] = 0x05;  // a blinking green shows magenta without blink
    t[7] = 0x1A;       // white foreground shows blinking light green
    // Background 1 becomes 3 and foreground 2 becomes 4.
    EXPECT_EQ(Translate(0x12), 0x34);
    // The blink bit selects entry 18, whose value has no 0x10, so blink disappears while the
    // background is still translated to 3.
    EXPECT_EQ(Translate(0x92), 0x35);
    EXPECT_EQ(Translate(0x07), 0x8A);
    // Fill stores cells directly, past the translation, so 0x07 is really on the screen although
    // entry 7 now maps it elsewhere.
    Fill('.', 0x07);
    WriteCells("a", 1, 1, 1, 0x12, kUseColour);
    EXPECT_EQ(ReadColour(1, 1), 0x34);
    // Colours kept from the screen are not translated again.
    WriteCells("b", 1, 2, 1, 0, 0);
    // A second translation would have made this 0x8A.
    EXPECT_EQ(ReadColour(1, 2), 0x07);
}

TEST_F(DisplayTest, ReadCharsAndColourOffTheDisplay) {
    Fill('x', 0x07);
    // Columns 79 and 80 are on the display; the two positions beyond it read as blanks, so the
    // result keeps the requested length.
    EXPECT_EQ(ReadChars(1, 79, 4), "xx  ");
    EXPECT_EQ(ReadChars(26, 1, 2), "  ");
    EXPECT_EQ(ReadChars(1, 1, 0), "");
    // Off the display the answer is 0, which is also a possible colour, so callers cannot tell the
    // two apart by the value.
    EXPECT_EQ(ReadColour(0, 1), 0);
    EXPECT_EQ(ReadColour(1, 81), 0);
}

TEST_F(DisplayTest, SavedAreaLayout) {
    Pattern();
    auto& s = video::Screen();
    s.SetCursorPosition(3, 9);
    s.SetCursorShape(0x0607);
    const SavedArea a = SaveRect(2, 3, 2, 4);
    // An assertion that stops the test, because the lines below index into the bytes. Four columns
    // by two rows at two bytes each, plus the nine-byte header, make 25.
    ASSERT_EQ(a.bytes.size(), 4u * 2 * 2 + 9);
    const std::vector<std::uint8_t> head(a.bytes.begin(), a.bytes.begin() + 9);
    // After the leading byte come row, column, width and height, then the cursor's column and row,
    // and last its shape with the low byte first. The rectangle counts from 1 but the cursor from
    // 0.
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0, 2, 3, 4, 2, 9, 3, 0x07, 0x06}));
    // Cells row by row, character then colour.
    EXPECT_EQ(a.bytes[9], s.At(1, 2).ch);
    EXPECT_EQ(a.bytes[10], s.At(1, 2).attr);
    // The second row starts after four cells of two bytes, at byte 17.
    EXPECT_EQ(a.bytes[9 + 4 * 2], s.At(2, 2).ch);
    EXPECT_EQ(a.bytes.back(), s.At(2, 5).attr);
    EXPECT_TRUE(a.Valid());
}

TEST_F(DisplayTest, SaveRectZeroMeansToTheEdgeAndIsClipped) {
    const SavedArea a = SaveRect(24, 79, 0, 0);
    // From column 79 to the edge are columns 79 and 80; the height follows the same way from row
    // 24.
    EXPECT_EQ(a.Width(), 2);
    EXPECT_EQ(a.Height(), 2);
    const SavedArea b = SaveRect(20, 70, 10, 20);
    // Twenty columns from 70 would end at 89, so only 70 to 80 are kept; ten rows from 20 are cut
    // to 20 to 25.
    EXPECT_EQ(b.Width(), 11);
    EXPECT_EQ(b.Height(), 6);
    const SavedArea whole = SaveRect(1, 1, 0, 0);
    EXPECT_EQ(whole.bytes.size(), 25u * 80 * 2 + 9);
}

TEST_F(DisplayTest, RestoreRectPutsBackCellsCursorAndShape) {
    Pattern();
    auto& s = video::Screen();
    // Zero-based row 10 is the display's row 11, just below the saved rows 5 to 10, so this also
    // shows that the cursor is saved when it lies outside the rectangle.
    s.SetCursorPosition(10, 20);
    s.SetCursorShape(0x0407);
    const Picture before = Take();
    const SavedArea a = SaveRect(5, 10, 6, 30);
    // ClearRect takes colour, width, height, column, row, the reverse of SaveRect's order, so this
    // clears exactly the saved rectangle.
    ClearRect(0x70, 30, 6, 10, 5);
    s.SetCursorPosition(0, 0);
    s.SetCursorShape(kCursorHidden);
    RestoreRect(a);
    // Compares the complete display, so cells outside the rectangle must have been left alone as
    // well.
    EXPECT_EQ(Take(), before);
}

TEST_F(DisplayTest, RestoreInMode2MapsAreasSavedInColour) {
    Fill('a', 0x1E);
    // Must be saved before the mode changes: the area records the mode it was taken in, and that
    // decides whether restoring maps its colours.
    const SavedArea colour = SaveRect(1, 1, 1, 2);
    video::Screen().SetMode(video::kModeBlackWhite);
    Fill('b', 0x1E);
    const SavedArea mono = SaveRect(2, 1, 1, 2);
    EXPECT_EQ(mono.AdapterFlags(), kAdapterBlackWhite);
    RestoreRect(colour);
    RestoreRect(mono);
    EXPECT_EQ(ReadColour(1, 1), 0x0F);
    EXPECT_EQ(ReadColour(2, 1), 0x1E);  // saved in mode 2: already as it should be
}

TEST_F(DisplayTest, RestoreRefusesDamagedArea) {
    SavedArea a = SaveRect(1, 1, 2, 2);
    const Picture before = Take();
    std::vector<SavedArea> bad(4, a);
    bad[0].bytes.pop_back();  // a cell short
    bad[1].bytes[3] = 40;     // width no longer matches the cells
    bad[2].bytes.resize(5);   // not even a header
    bad[3].bytes[1] = 25;     // two rows from row 25 run off the display
    for (const SavedArea& b : bad) {
        try {
            RestoreRect(b);
            // Records the failure without leaving the test, so the remaining damaged copies are
            // still tried.
            ADD_FAILURE() << "restored a damaged area";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), 8);
        }
    }
    // A refused area must leave no partial result: the cells, the cursor and its shape are all as
    // before.
    EXPECT_EQ(Take(), before);
}

TEST_F(DisplayTest, RectangleOperations) {
    Fill('x', 0x07);
    ClearRect(0x70, 0, 0, 70, 24);  // to the bottom-right corner
    // Column 69 is just outside the cleared part, so one x is followed by the eleven blanks of
    // columns 70 to 80.
    EXPECT_EQ(ReadChars(24, 69, 12), "x           ");
    EXPECT_EQ(ReadColour(25, 80), 0x70);
    EXPECT_EQ(ReadColour(23, 75), 0x07);
    EXPECT_TRUE(IsBlankRect(24, 70, 2, 11));
    EXPECT_TRUE(IsBlankRect(24, 70, 0, 0));
    // One column further left takes in the x cells of column 69, which is enough to make the
    // answer false.
    EXPECT_FALSE(IsBlankRect(24, 69, 2, 2));
    ClearRect(0x1F, 200, 200, 79, 25);  // limited to row 25 and column 80
    EXPECT_EQ(ReadColour(25, 79), 0x1F);
    EXPECT_EQ(ReadColour(24, 79), 0x70);

    // Row, column, height, width, colour: rows 2 to 3 and columns 2 to 4 change colour and keep
    // their characters. The checks below probe just inside and just outside the corner.
    PaintRect(2, 2, 2, 3, 0x4E);
    EXPECT_EQ(ReadChars(2, 1, 5), "xxxxx");
    EXPECT_EQ(ReadColour(2, 2), 0x4E);
    EXPECT_EQ(ReadColour(3, 4), 0x4E);
    EXPECT_EQ(ReadColour(3, 5), 0x07);
    EXPECT_EQ(ReadColour(4, 2), 0x07);
}

TEST_F(DisplayTest, CursorShapesOfBothAdapters) {
    struct {
        CursorKind kind;
        std::uint16_t colour, mono;
    } const cases[] = {{CursorKind::kOverwrite, 0x0607, 0x0B0D},
                       {CursorKind::kInsert, 0x0407, 0x050D},
                       {CursorKind::kNumeric, 0x0107, 0x020B},
                       {CursorKind::kHidden, 0x2F00, 0x2F00}};
    for (const auto& c : cases) EXPECT_EQ(CursorShapeOf(c.kind), c.colour);
    video::Screen().SetMode(video::kModeMono);
    for (const auto& c : cases) {
        SetCursorShape(c.kind);
        EXPECT_EQ(video::Screen().CursorShape(), c.mono);
    }
    EXPECT_TRUE(video::Screen().CursorHidden());
    // Takes row and column from 1, while the screen reports them from 0.
    SetCursor(25, 80);
    EXPECT_EQ(video::Screen().CursorRow(), 24);
    EXPECT_EQ(video::Screen().CursorCol(), 79);
}

TEST_F(DisplayTest, BorderTakesLowBitsExceptIn255AndMode2) {
    SetBorder(0x1C);
    EXPECT_EQ(video::Screen().Border(), 0x0C);
    SetBorder(255);
    // Had 255 been masked like other values, the border would now be 0x0F.
    EXPECT_EQ(video::Screen().Border(), 0x0C);
    video::Screen().SetMode(video::kModeBlackWhite);
    SetBorder(3);
    EXPECT_EQ(video::Screen().Border(), 0x0C);
}

TEST_F(DisplayTest, BeepSoundsWaitsAndObeysTheSwitch) {
    SoundBeep();
    EXPECT_EQ(headless_->Beeps(), 1);
    EXPECT_EQ(waits_, std::vector<int>{2});  // 16 hundredths are 2 ticks of 55 ms
    // 110 hundredths are 1100 ms, exactly 20 ticks of 55 ms.
    SoundBeep(99, 110);                      // below 100 Hz: only the wait
    EXPECT_EQ(headless_->Beeps(), 1);
    EXPECT_EQ(waits_, (std::vector<int>{2, 20}));
    Video().beep_on = false;
    SoundBeep();
    EXPECT_EQ(headless_->Beeps(), 1);
    // With the switch off the wait is skipped along with the sound.
    EXPECT_EQ(waits_.size(), 2u);
    EXPECT_EQ(BeepTicks(0), 0);
    EXPECT_EQ(BeepTicks(-5), 0);
    // Ticks are rounded down: 50 ms is less than one tick and gives 0, while 60 ms gives 1.
    EXPECT_EQ(BeepTicks(5), 0);
    EXPECT_EQ(BeepTicks(6), 1);
}

}  // namespace
}  // namespace vdr::screen::testing
