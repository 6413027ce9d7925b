// The window stack: placement, windows over windows closing back to exactly what
// was there, full screens discarding the stack, the screen colour and border, the
// closing of a procedure's screens, and the failures.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/operand.h"
#include "core/runtime_error.h"
#include "core/symbol_builder.h"
#include "display_fixture.h"
#include "screen/accept_fields.h"
#include "screen/field_position.h"
#include "screen/help_topic.h"
#include "screen/key_wait.h"
#include "screen/window_stack.h"

namespace vdr::screen::testing {
namespace {

// Screens are opened from hand-made headers or stored images, and the display, the window stack
// and the Video() state are compared before, during and after. Window and Full make a header, Open
// puts it on the stack without an image, and CloseScreen takes the top one off; PlacedImage takes
// the other way in, through a symbol table. That state is reached through global functions, so a
// test sets a colour, border or store before the open or close that should see it. Failures are
// read as numbers through ErrorOf.
ScreenHeader Window(int height, int width, std::uint8_t colour = 0x1F, std::uint16_t flags = 0) {
    ScreenHeader h;
    h.height = static_cast<std::uint8_t>(height);
    h.width = static_cast<std::uint8_t>(width);
    h.colour = colour;
    h.flags = flags;
    return h;
}

// Height and width 0 are what make a header a full screen: opened, it starts at row 1, column 1
// and becomes the only screen on the stack.
ScreenHeader Full(std::uint8_t colour = 0x07, std::uint16_t flags = 0) {
    return Window(0, 0, colour, flags);
}

// The null table and symbol 0 mean there is no image, so the field list stays empty. The context
// matters only for ownership: its local table is what CloseProcedureScreens is later given.
ScreenControlBlock& Open(const ScreenHeader& h, OperandContext* context = nullptr) {
    return OpenScreen(context, h, nullptr, 0);
}

// A call that throws nothing gives 0, so a check for an error number also fails when the error is
// missing. Exceptions of other types pass through and fail the test themselves.
int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

// The row value is the row above the window's first one, so row value 10 opens at row 11. The
// offset is added to the column value alone: 5 + 10 gives column 15.
struct PlaceCase {
    const char* name;
    int height, width, row_value, column_value, offset;
    int top, left;
};

class PlaceWindowTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceWindowTest, OpensWhereTheRuleSays) {
    const PlaceCase& c = GetParam();
    const Placement p = PlaceWindow(c.height, c.width, c.row_value, c.column_value, c.offset);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.left, c.left);
}

// When the right side has no room, the window ends on the column value: 70 + 5 = 75 would run 20
// columns to 94, so it takes columns 51 to 70. Values are held to the display before the rule is
// applied: row value 90 becomes 25, and 5 rows above that start at 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceWindowTest,
    ::testing::Values(
        // Below and to the right of the field.
        PlaceCase{"BelowAndRight", 5, 20, 10, 5, 10, 11, 15},
        // A field on row 20 leaves no room below for 8 rows: above it, rows 12-19.
        PlaceCase{"AboveWhenNoRoomBelow", 8, 20, 20, 5, 10, 12, 15},
        // Explicit row 3 and column 10 (row value 2, no offset).
        PlaceCase{"ExplicitRowAndColumn", 5, 20, 2, 10, 0, 3, 10},
        PlaceCase{"WideWindowCentred", 5, 75, 2, 10, 0, 3, 3},
        // Too tall for either side of row 12: centred at (25 - 15) / 2 + 1.
        PlaceCase{"TallWindowCentred", 15, 20, 12, 5, 0, 6, 5},
        PlaceCase{"LeftOfTheFieldWhenNoRoomRight", 5, 20, 3, 70, 5, 4, 51},
        PlaceCase{"FitsExactlyToRow25", 5, 20, 20, 1, 0, 21, 1},
        PlaceCase{"FitsExactlyToColumn80", 5, 20, 0, 61, 0, 1, 61},
        PlaceCase{"ColumnValueHeldTo1", 5, 20, 0, -7, 0, 1, 1},
        PlaceCase{"ColumnValueHeldTo80", 5, 20, 0, 200, 0, 1, 61},
        PlaceCase{"NothingRecordedYet", 5, 20, 0, 0, 0, 1, 1},
        // A row value above the display would open the window off it.
        PlaceCase{"RowValueHeldToTheDisplay", 5, 20, -9, 1, 0, 1, 1},
        PlaceCase{"RowValuePastTheDisplay", 5, 20, 90, 1, 0, 20, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, WindowPlacedFromTheFieldPositionMemory) {
    SetFieldPosition(20, 5, 1, 10);
    ScreenControlBlock& w = Open(Window(8, 20));
    EXPECT_EQ(w.top, 12);
    EXPECT_EQ(w.left, 15);
    // The window's rectangle is cleared in its colour, nothing around it.
    EXPECT_EQ(ReadColour(12, 15), 0x1F);
    EXPECT_EQ(ReadColour(19, 34), 0x1F);
    // Row 20, row 11 and column 35 lie one cell outside the window's rows 12 to 19 and columns 15
    // to 34, so clearing one row or column too many shows here.
    EXPECT_EQ(ReadColour(20, 34), 0x07);
    EXPECT_EQ(ReadColour(11, 15), 0x07);
    EXPECT_EQ(ReadColour(12, 35), 0x07);
}

// A procedure's table holding the image and two short constants for its placement.
struct PlacedImage {
    // The context points at this object's own space, so a PlacedImage has to stay where it was
    // built; a copy would still point into the first one.
    SymbolSpace space;
    OperandContext context;
    std::uint16_t screen = 0;

    PlacedImage(int row, int column, int height, int width) {
        SymbolBuilder b;
        const std::uint16_t row_symbol = b.ShortConst(static_cast<std::int16_t>(row));
        const std::uint16_t column_symbol = b.ShortConst(static_cast<std::int16_t>(column));
        // The two constants are made before the header because their symbol numbers are written
        // into it, low byte first. The leading 49 is the value ScreenHeader::Decode asks for, and
        // height and width sit in bytes 5 and 6.
        const std::uint8_t header[16] = {49,
                                         0x40,
                                         0,
                                         0x30,
                                         0,
                                         static_cast<std::uint8_t>(height),
                                         static_cast<std::uint8_t>(width),
                                         static_cast<std::uint8_t>(row_symbol),
                                         static_cast<std::uint8_t>(row_symbol >> 8),
                                         static_cast<std::uint8_t>(column_symbol),
                                         static_cast<std::uint8_t>(column_symbol >> 8),
                                         0xFF,
                                         0xFF,
                                         0x02,
                                         0,
                                         0};
        screen = b.Raw(header);
        space = b.Finish();
        // Local and global are the same table, so a lookup through either one reaches the image
        // and its constants.
        context.local = &space;
        context.global = &space;
    }
};

TEST_F(DisplayTest, WindowPlacedByItsRowAndColumnSymbols) {
    SetFieldPosition(20, 30, 1, 10);  // not used: the image names its place
    {
        PlacedImage image(3, 10, 5, 20);
        ScreenControlBlock& w = OpenScreen(image.context, image.screen);
        // The field position memory would have given row 21 and column 40 (30 + 10). The constants
        // 3 and 10 are the window's corner itself, with no step down and no offset.
        EXPECT_EQ(w.top, 3);
        EXPECT_EQ(w.left, 10);
        EXPECT_EQ(w.colour, 0x30);
        EXPECT_EQ(w.border, 0x02);
        EXPECT_EQ(video::Screen().Border(), 0x02);
        EXPECT_EQ(w.owner, &image.space);
        EXPECT_EQ(w.Image(), image.space.table.Entry(image.screen));
        // The screen is closed while image is still alive, since its owner and image pointers lead
        // into image.space.
        CloseScreen();
    }
    // From column 10 a width of 75 would run to column 84, and ending on column 10 would start
    // left of column 1. The window is centred instead, at (80 - 75) / 2 + 1 = 3, while the row
    // stays 3.
    PlacedImage wide(3, 10, 5, 75);
    ScreenControlBlock& w = OpenScreen(wide.context, wide.screen);
    EXPECT_EQ(w.top, 3);
    EXPECT_EQ(w.left, 3);
}

// Three ways to miss give the same error 1000: an entry of another kind, a number the table does
// not have, and a context that was given no table. The stack must stay empty after them.
TEST_F(DisplayTest, OpenRefusesASymbolThatIsNoScreen) {
    PlacedImage image(3, 10, 5, 20);
    EXPECT_EQ(ErrorOf([&] { OpenScreen(image.context, 0); }), 1000);  // the row constant
    EXPECT_EQ(ErrorOf([&] { OpenScreen(image.context, 999); }), 1000);
    OperandContext nothing;
    EXPECT_EQ(ErrorOf([&] { OpenScreen(nothing, image.screen); }), 1000);
    EXPECT_TRUE(Windows().Empty());
}

TEST_F(DisplayTest, WindowsOverWindowsCloseBackToExactlyWhatWasThere) {
    Pattern();
    video::Screen().SetCursorPosition(7, 33);
    video::Screen().SetCursorShape(0x0407);
    const Picture original = Take();

    SetFieldPosition(4, 10, 1, 5);
    Open(Window(6, 30, 0x1F));
    WriteCells("inside the first", 6, 16, 0, 0x1E, kUseColour);
    SetCursor(6, 20);
    SetCursorShape(CursorKind::kOverwrite);
    const Picture first = Take();

    // The first window covers rows 5 to 10 and columns 15 to 44, this one rows 9 to 18 and columns
    // 32 to 71. They share rows 9 and 10, columns 32 to 44, so the area saved for the second has
    // to hold cells of the first.
    SetFieldPosition(8, 30, 1, 2);  // overlaps the first window
    Open(Window(10, 40, 0x4E));
    WriteCells("inside the second", 12, 33, 0, 0x4F, kUseColour);
    SetCursorShape(CursorKind::kHidden);
    Open(Window(3, 3, 0x70));  // a third, on top of both
    EXPECT_EQ(Windows().Size(), 3u);

    // These two take off the third and the second window. The picture must then match the one
    // taken after the first window was written to, not the state at its opening.
    CloseScreen();
    CloseScreen();
    EXPECT_EQ(Take(), first);
    EXPECT_EQ(Video().current_colour, 0x1F);
    CloseScreen();
    EXPECT_EQ(Take(), original);
    EXPECT_TRUE(Windows().Empty());
}

TEST_F(DisplayTest, FullScreenDiscardsEveryOpenScreen) {
    auto store = std::make_unique<MemoryAreaStore>();
    // SetAreaStore takes over the store, so a plain pointer is kept to count its areas afterwards.
    MemoryAreaStore* areas = store.get();
    SetAreaStore(std::move(store));
    Open(Window(5, 10));
    Open(Window(5, 10));
    EXPECT_EQ(areas->Count(), 2u);
    // The display is filled first, so that the blank check further down proves the opening cleared
    // it.
    Fill('x', 0x07);
    ScreenControlBlock& full = Open(Full(0x17));
    EXPECT_EQ(Windows().Size(), 1u);
    // The discarded windows' saved areas are freed along with them, though they are never put back
    // on the display.
    EXPECT_EQ(areas->Count(), 0u);
    EXPECT_TRUE(full.saved.None());
    EXPECT_EQ(full.top, 1);
    EXPECT_EQ(full.left, 1);
    EXPECT_TRUE(IsBlankRect(1, 1, 0, 0));
    EXPECT_EQ(ReadColour(25, 80), 0x17);
    // Closing the last screen, with nothing to restore, clears in the current colour.
    Fill('x', 0x07);
    CloseScreen();
    EXPECT_TRUE(IsBlankRect(1, 1, 0, 0));
    EXPECT_EQ(ReadColour(1, 1), 0x17);
}

TEST_F(DisplayTest, NoClearFlagLeavesWhatLiesBeneathAndKeepsACopy) {
    // The characters beneath stay; the image's drawing paints the screen's colour
    // over its area unless the screen inherits the colours beneath.
    const auto characters = [] {
        // Only characters are collected, because the colours are expected to change.
        std::string text;
        for (int row = 1; row <= kRows; ++row) text += ReadChars(row, 1, kColumns);
        return text;
    };
    Pattern();
    const std::string before = characters();
    ScreenControlBlock& w = Open(Window(5, 10, 0x1F, kScreenNoClear));
    EXPECT_EQ(characters(), before);
    ASSERT_TRUE(w.work_copy);
    // Two bytes for each of 2000 cells and 9 more make 4009: the copy is of the whole display,
    // although the window is only 5 by 10.
    EXPECT_EQ(w.work_copy->bytes.size(), 25u * 80 * 2 + 9);
    // The full screen discards the window that w refers to, so w is not read after this.
    ScreenControlBlock& full = Open(Full(0x1F, kScreenKeepCopy | kScreenNoClear));
    EXPECT_TRUE(full.work_copy);
    EXPECT_EQ(characters(), before);
    ScreenControlBlock& plain = Open(Window(2, 2));
    EXPECT_FALSE(plain.work_copy);
}

// Blink sets 0x80, intensity sets 0x08, and reverse swaps the two three-bit colours while leaving
// those bits alone. So 0x17 with all three goes to 0x71, 0x79 and then 0xF9, and an inherited 0x4E
// reversed is 0x6C: 4 and 6 change places and 0x08 stays.
TEST_F(DisplayTest, ScreenColourFromFlagsOverrideAndBlackWhiteRule) {
    struct {
        std::uint8_t colour;
        std::uint16_t flags;
        std::uint8_t current;
        std::uint8_t expect;
    } const cases[] = {
        {0x17, 0, 0x07, 0x17},
        {0x17, kScreenBlink, 0x07, 0x97},
        {0x17, kScreenIntensity, 0x07, 0x1F},
        {0x17, kScreenReverse, 0x07, 0x71},
        {0x17, kScreenBlink | kScreenIntensity | kScreenReverse, 0x07, 0xF9},
        {0x17, kScreenInheritColour, 0x4E, 0x4E},
        {0x17, kScreenInheritColour | kScreenReverse, 0x4E, 0x6C},
    };
    for (const auto& c : cases) {
        ScreenHeader h = Window(2, 2, c.colour, c.flags);
        EXPECT_EQ(HeaderColour(h, c.current), c.expect);
        // The current colour has to be set before the open, which reads it for an inheriting
        // screen and then replaces it with the new screen's colour.
        Video().current_colour = c.current;
        ScreenControlBlock& w = Open(h);
        EXPECT_EQ(w.colour, c.expect);
        EXPECT_EQ(Video().current_colour, c.expect);
        EXPECT_EQ(ReadColour(w.top, w.left), c.expect);
        CloseAllScreens();
    }

    Video().colour_override = 0x2E;
    // The override is taken as it stands: neither the header's 0x17 nor its reverse flag has a
    // part in the result.
    EXPECT_EQ(Open(Window(2, 2, 0x17, kScreenReverse)).colour, 0x2E);
    CloseAllScreens();
    Video().colour_override.reset();

    video::Screen().SetMode(video::kModeBlackWhite);
    // In the black and white mode the background 1 becomes 0 and the foreground 6 becomes 7, while
    // the intensity bit stays: 0x1E turns into 0x0F.
    EXPECT_EQ(Open(Window(2, 2, 0x1E)).colour, 0x0F);
}

TEST_F(DisplayTest, BorderFollowsTheTopScreen) {
    ScreenHeader lower = Window(5, 10);
    lower.border = 4;
    ScreenHeader upper = Window(3, 3);
    upper.border = 9;
    ScreenHeader none = Window(2, 2);
    Open(lower);
    EXPECT_EQ(video::Screen().Border(), 4);
    Open(upper);
    EXPECT_EQ(video::Screen().Border(), 9);
    Open(none);  // 255 leaves the border as it is
    EXPECT_EQ(video::Screen().Border(), 9);
    // The first close uncovers upper and the second uncovers lower, whose border 4 has to be set
    // again although the screen without a border never changed it.
    CloseScreen();
    CloseScreen();
    EXPECT_EQ(video::Screen().Border(), 4);

    Video().translation[9] = 12;  // the border goes through the table
    Open(upper);
    EXPECT_EQ(video::Screen().Border(), 12);
    CloseScreen();

    Video().border_override = 1;
    video::Screen().SetBorder(1);
    // With a border override the header's 9 is dropped and the block records 0xFF, the value for
    // leaving the border alone. Closing respects the override too: lower asks for 4, but the
    // display keeps 1.
    ScreenControlBlock& w = Open(upper);
    EXPECT_EQ(w.border, 0xFF);
    EXPECT_EQ(video::Screen().Border(), 1);
    CloseScreen();
    EXPECT_EQ(video::Screen().Border(), 1);
}

TEST_F(DisplayTest, CloseMakesTheLowerScreenCurrentWithTheOverrideApplied) {
    // The lower screen's help topic is a constant of the table its image is in.
    SymbolBuilder b;
    const std::uint16_t topic = b.StringConst("Lower   ");
    SymbolSpace space = b.Finish();
    ScreenHeader lower = Window(5, 10, 0x1F);
    lower.help_topic = topic;
    // The table is passed along because the header holds only the topic's symbol number. The
    // constant's trailing blanks are gone when CurrentHelpTopic returns it.
    OpenScreen(nullptr, lower, &space, 0);
    EXPECT_EQ(CurrentHelpTopic(), "Lower");
    Open(Window(3, 3, 0x4E));
    EXPECT_EQ(CurrentHelpTopic(), "");
    EXPECT_EQ(Video().current_colour, 0x4E);
    // The override is set while the upper window is open, so the close has to choose between it
    // and the lower screen's own 0x1F.
    Video().colour_override = 0x2A;
    CloseScreen();
    EXPECT_EQ(Video().current_colour, 0x2A);
    EXPECT_EQ(CurrentHelpTopic(), "Lower");
    CloseAllScreens();
    EXPECT_EQ(CurrentHelpTopic(), "");
}

TEST_F(DisplayTest, OpenStartsTheNewScreenWithItsFieldListAndNoLastKeyOrCompletedField) {
    // Both values are set to something first, so that the checks below show the open resetting
    // them.
    SetLastKey('x');
    SetCompletedField(4);
    ScreenHeader h = Window(4, 4);
    // A count in the header alone makes no fields: without an image the list is empty and the
    // first and last item stay 0.
    h.item_count = 6;
    ScreenControlBlock& w = Open(h);
    EXPECT_EQ(LastKeyCode(), kNoKey);
    EXPECT_EQ(CompletedField(), 0);
    // A screen opened without an image has an empty field list and no current field.
    ASSERT_NE(w.fields, nullptr);
    EXPECT_TRUE(w.fields->fields.empty());
    EXPECT_EQ(w.first_item, 0);
    EXPECT_EQ(w.last_item, 0);
    EXPECT_FALSE(w.pass_fields);
    EXPECT_EQ(w.current_field, 0);
}

TEST_F(DisplayTest, ProcedureReturnClosesOnlyItsOwnScreensOnTop) {
    // The tables stay empty because only their addresses count: they tell which procedure a screen
    // belongs to.
    SymbolSpace caller_space, callee_space;
    OperandContext caller, callee;
    caller.local = &caller_space;
    callee.local = &callee_space;
    Pattern();
    const Picture original = Take();
    Open(Window(5, 10), &caller);
    const Picture with_caller = Take();
    Open(Window(4, 8), &callee);
    Open(Window(3, 6), &callee);
    CloseProcedureScreens(&caller_space);  // the callee's are on top: nothing closes
    EXPECT_EQ(Windows().Size(), 3u);
    // Closing goes down from the top while the owner matches: the callee's two windows go, and it
    // stops at the caller's.
    CloseProcedureScreens(&callee_space);
    EXPECT_EQ(Windows().Size(), 1u);
    EXPECT_EQ(Take(), with_caller);
    EXPECT_EQ(CurrentScreenId(), CurrentScreen()->id);
    CloseProcedureScreens(&caller_space);
    EXPECT_EQ(Take(), original);
    EXPECT_EQ(CurrentScreenId(), 0u);
    CloseProcedureScreens(&caller_space);  // nothing open: nothing to do
}

// A store that refuses to keep areas, or loses them.
class FailingStore : public MemoryAreaStore {
  public:
    // Both flags can be switched while areas are held. A lost area is still kept underneath until
    // it is freed, so Count shows whether a failed close let go of it.
    bool refuse = false;
    bool lose = false;
    std::optional<AreaHandle> Store(std::span<const std::uint8_t> bytes) override {
        if (refuse) return std::nullopt;
        return MemoryAreaStore::Store(bytes);
    }
    std::optional<std::vector<std::uint8_t>> Load(AreaHandle h) override {
        if (lose) return std::nullopt;
        return MemoryAreaStore::Load(h);
    }
};

TEST_F(DisplayTest, FailuresOfTheStackAndTheStore) {
    EXPECT_EQ(ErrorOf([] { CloseScreen(); }), 1008);

    auto store = std::make_unique<FailingStore>();
    FailingStore* failing = store.get();
    SetAreaStore(std::move(store));
    Open(Window(5, 10));
    Pattern();
    const Picture before = Take();
    failing->refuse = true;
    // The area must be stored before the window is pushed or the display cleared. Otherwise the
    // refusal would leave a window on the stack or a hole in the picture.
    EXPECT_EQ(ErrorOf([] { Open(Window(3, 3)); }), 8);
    EXPECT_EQ(Windows().Size(), 1u);  // nothing half-opened
    EXPECT_EQ(Take(), before);        // and nothing cleared

    failing->refuse = false;
    // The area cannot be read back now, so the close reports error 8, yet it still has to take the
    // window off the stack and free the handle.
    failing->lose = true;
    EXPECT_EQ(ErrorOf([] { CloseScreen(); }), 8);
    EXPECT_TRUE(Windows().Empty());
    EXPECT_EQ(failing->Count(), 0u);  // freed all the same
}

TEST(ScreenHeaderTest, DecodesTheStoredLayout) {
    const std::uint8_t bytes[16] = {49,   0x11, 0x80, 0x1E, 0,    8,    40,   0x34,
                                    0x12, 0xFF, 0xFF, 0x07, 0x80, 0x0C, 0x05, 0x01};
    // Two-byte values are stored low byte first: 0x11, 0x80 is read as flags 0x8011, and 0x34,
    // 0x12 as row symbol 0x1234. A stored 0xFFFF is kNoSymbol.
    const auto h = ScreenHeader::Decode(bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->flags, 0x8011);
    EXPECT_EQ(h->colour, 0x1E);
    EXPECT_EQ(h->height, 8);
    EXPECT_EQ(h->width, 40);
    EXPECT_EQ(h->row_symbol, 0x1234);
    EXPECT_EQ(h->column_symbol, kNoSymbol);
    EXPECT_EQ(h->help_topic, 0x8007);
    EXPECT_EQ(h->border, 0x0C);
    EXPECT_EQ(h->item_count, 0x0105);
    EXPECT_FALSE(h->FullScreen());
    // Decode gives no header for fewer than 16 bytes, nor for a first byte other than 49; the copy
    // below differs in that byte alone.
    EXPECT_FALSE(ScreenHeader::Decode(std::span(bytes, 15)));
    std::uint8_t other[16];
    std::copy(std::begin(bytes), std::end(bytes), other);
    other[0] = 50;
    EXPECT_FALSE(ScreenHeader::Decode(other));
}

}  // namespace
}  // namespace vdr::screen::testing
