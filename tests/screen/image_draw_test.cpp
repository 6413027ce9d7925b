// Drawing opened images, headless: a window with an item of every kind against a
// text snapshot of its characters and colours, the field list and menu choices it
// registers, full screens, run-coded texts that draw nothing, inherited colours,
// screens that keep what lies beneath them, and the effective and select colours.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/operand.h"
#include "core/picture_compiler.h"
#include "core/symbol_builder.h"
#include "display_fixture.h"
#include "image_fixture.h"
#include "platform/headless.h"
#include "screen/image_builder.h"
#include "screen/image_draw.h"
#include "screen/image_fields.h"

namespace vdr::screen::testing {
namespace {

// Rows `top`.. of the snapshot, `width` cells from `left`: the characters (ASCII
// screens only) and the colours as two hex digits a cell.
struct Region {
    std::vector<std::string> text;
    std::vector<std::string> colours;
};
// Gathers height by width cells from the snapshot text, with top and left as one-based display
// positions. A request must lie inside the display: the line index is not checked, and substr
// throws when the start column is past the end of its line.
Region Snapshot(int top, int left, int height, int width) {
    std::istringstream in(platform::SnapshotText(true));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    Region r;
    for (int row = top; row < top + height; ++row) {
        r.text.push_back(lines[static_cast<std::size_t>(row - 1)].substr(
            static_cast<std::size_t>(left - 1), static_cast<std::size_t>(width)));
        // The colour lines follow the kRows character lines with one line between them, which is
        // skipped: row 1's colours are at index kRows + 1. A colour takes two digits, so column 10
        // starts at offset 18.
        r.colours.push_back(lines[static_cast<std::size_t>(kRows + row)].substr(
            static_cast<std::size_t>(2 * (left - 1)), static_cast<std::size_t>(2 * width)));
    }
    return r;
}

// The first callback lays out the items and keeps the symbol numbers the builder returns; the
// second runs once the image is in the symbol table and uses those numbers to patch words of the
// items. The captured variables therefore have to be filled in that order. The text is compared
// first, then the colours, which show the extent of fields that have no characters yet.
TEST_F(ImageTest, EveryKindOfItemDrawsAsItsKindSays) {
    std::uint16_t repeat = 0, menu = 0, yes = 0, no = 0, entry = 0, display = 0, picsel = 0,
                  menu_var = 0, entry_var = 0, index = 0, prompt = 0, text_field = 0;
    Build(
        {.colour = 0x1F, .height = 6, .width = 30},
        [&](ImageBuilder& b) {
            b.Paint({.row = 1, .column = 1, .colour = 0x4E}, 1, 30);
            b.String({.row = 1, .column = 13, .display = kDisplayInherit}, "TITLE");
            // Two down by two across puts the string based at row 2, column 2 on rows 2 and 3 at
            // columns 2 and 14.
            repeat = b.Repeat({.down = 2, .across = 2, .row_step = 1, .column_step = 12});
            b.String({.row = 2, .column = 2, .colour = 0x1E, .repeat = repeat}, "Item");
            display = b.Display({.row = 4, .column = 2, .colour = 0x1A}, kNoSymbol);
            b.StringVariable({.row = 4, .column = 8, .colour = 0x17}, 5);
            // This entry never gets a picture, so it paints no cell: column 2 of row 5 stays 1F in
            // the expected colours. It still counts as a field and is the one current after
            // opening.
            b.Entry({.item = {.row = 5, .column = 2, .colour = 0x70}});
            entry = b.Entry({.item = {.row = 5, .column = 4, .colour = 0x70}});
            // The count of 2 takes the next two selectors, yes and no. The picture selector
            // further down comes after the count is used up and is not a choice of this menu.
            menu = b.Menu(
                {.item = {.row = 5, .column = 10, .colour = 0x30, .behaviour = kMenuWrap}}, 2);
            b.Paint({.row = 6, .column = 27, .colour = 0x20}, 1, 4);  // does not count
            yes = b.Selector({.item = {.row = 6, .column = 2, .colour = 0x1F},
                              .select_colour = 0x4E,
                              .text = "Yes"});
            no = b.Selector(
                {.item = {.row = 6, .column = 8, .colour = 0x1F, .display = kDisplaySelectReverse},
                 .text = "No"});
            // The prompt patched in below, OK, does not appear in the expected text of row 6, so
            // opening the screen registers the pause without showing its prompt.
            prompt = b.Pause({.item = {.row = 6, .column = 20}});
            b.Point({.item = {.row = 2, .column = 7, .colour = 0x1F, .repeat = repeat}}, 1, 3);
            text_field = b.Text({.item = {.row = 4, .column = 16, .colour = 0x3F}}, 2, 4);
            picsel = b.PictureSelector({.item = {.row = 4, .column = 22, .colour = 0x1C}});
            b.String({.row = 3, .column = 20, .colour = 0x1F, .display = kDisplayRuns},
                     RunCode('-', 5));
        },
        [&](SymbolBuilder& s) {
            // The image itself is symbol 7, so the first argument names the screen and the second
            // is a byte offset within it. The row and column are given as constant symbols, not as
            // plain numbers.
            s.SetWord(7, 7, s.ShortConst(4));   // window row
            s.SetWord(7, 9, s.ShortConst(10));  // window column
            s.SetWord(display, item::kDisplayPicture, s.Picture(CompilePicture("@N###").Bytes()));
            s.SetWord(entry, item::kPicture, s.Picture(CompilePicture("@S6").Bytes()));
            // The variable holds four characters while the picture is @S6, and four cells are
            // painted, columns 4 to 7. The menu below is the opposite case: picture @S3 over a
            // variable of 32 paints three cells.
            entry_var = s.StringVar(4);
            s.SetWord(entry, item::kUseVariable, entry_var);
            s.SetWord(menu, item::kPicture, s.Picture(CompilePicture("@S3").Bytes()));
            menu_var = s.StringVar(32);
            s.SetWord(menu, item::kUseVariable, menu_var);
            s.SetWord(picsel, item::kPicture, s.Picture(CompilePicture("@N##").Bytes()));
            index = s.ShortVar();
            s.SetWord(repeat, item::kIndexVariable, index);
            s.SetWord(prompt, item::kPrompt, s.StringConst("OK"));
        });
    ScreenControlBlock& screen = Open();
    // The snapshot region and the selector positions checked below are display coordinates based
    // on this corner, so a wrong placement stops the test here.
    ASSERT_EQ(screen.top, 4);
    ASSERT_EQ(screen.left, 10);

    const Region r = Snapshot(4, 10, 6, 30);
    EXPECT_EQ(r.text, (std::vector<std::string>{
                          "            TITLE             ",
                          " Item        Item             ",
                          " Item        Item  -----      ",
                          "                              ",
                          "                              ",
                          " Yes   No                     ",
                      }));
    EXPECT_EQ(r.colours, (std::vector<std::string>{
                             "4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E",
                             "1F1E1E1E1E1F1F1F1F1F1F1F1F1E1E1E1E1F1F1F1F1F1F1F1F1F1F1F1F1F",
                             "1F1E1E1E1E1F1F1F1F1F1F1F1F1E1E1E1E1F1F1F1F1F1F1F1F1F1F1F1F1F",
                             "1F1A1A1A1F1F1F17171717171F1F1F3F3F3F3F1F1F1C1C1F1F1F1F1F1F1F",
                             "1F1F1F707070701F1F3030301F1F1F3F3F3F3F1F1F1F1F1F1F1F1F1F1F1F",
                             "1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F20202020",
                         }));

    // Fields in image order, field 1 current; the menu's choices are the two
    // selectors after it, the paint between them not counted.
    ASSERT_NE(screen.fields, nullptr);
    const FieldList& list = *screen.fields;
    // Selectors and the picture selector are missing from the expected kinds: a choice is reached
    // through its menu's record and is not a field of its own.
    std::vector<int> kinds;
    for (const FieldRecord& f : list.fields) kinds.push_back(f.kind);
    EXPECT_EQ(kinds, (std::vector<int>{kItemEntry, kItemEntry, kItemMenu, kItemPause, kItemPoint,
                                       kItemText}));
    EXPECT_EQ(screen.current_field, 1);
    EXPECT_EQ(screen.current_field_number, 1);
    EXPECT_EQ(screen.first_item, 0);
    // Equal to the number of items, 17, whereas first_item starts at 0.
    EXPECT_EQ(screen.last_item, 17);
    EXPECT_EQ(list.items.size(), 17u);

    const FieldRecord& m = list.fields[2];
    EXPECT_EQ(m.item, menu);
    ASSERT_EQ(m.selectors.size(), 2u);
    EXPECT_EQ(m.selectors[0].item, yes);
    EXPECT_EQ(m.selectors[1].item, no);
    // Selector positions are display coordinates, not window ones: row 4 + 6 - 1 = 9 and column 10
    // + 2 - 1 = 11. The widths are the lengths of the texts.
    EXPECT_EQ(m.selectors[0].row, 9);
    EXPECT_EQ(m.selectors[0].column, 11);
    EXPECT_EQ(m.selectors[0].width, 3);
    EXPECT_EQ(m.selectors[1].column, 17);
    EXPECT_EQ(m.selectors[1].width, 2);
    // Neighbours are indexes into this menu's selectors, not item or symbol numbers.
    EXPECT_EQ(m.selectors[0].right, 1);
    EXPECT_EQ(m.selectors[1].right, 0);  // the row wraps

    // The bytes filled at open: effective colours and select colours.
    EXPECT_EQ(ItemByte(yes, item::kEffectiveSelect), 0x4E);
    // Worked through, 0x1F with its two halves exchanged is 0xF1, and clearing the top bit leaves
    // 0x71.
    EXPECT_EQ(ItemByte(no, item::kEffectiveSelect), 0x71);  // reverse, intensity cleared

    // Value copies: one slot per occurrence, the field's length each.
    EXPECT_EQ(list.fields[1].value_copy, std::vector<std::uint8_t>(4, ' '));
    // The point shares the two by two repeat, which gives four occurrences.
    EXPECT_EQ(list.fields[4].occurrences, 4);
    EXPECT_EQ(list.fields[5].item, text_field);
    // Two rows of four characters are kept as one run of eight.
    EXPECT_EQ(list.fields[5].value_copy.size(), 8u);
}

TEST_F(ImageTest, AFullScreenImageDrawsFromRowOneColumnOne) {
    // Filling the display first makes the later blanks meaningful: a cell that was not cleared
    // would still read as a hash sign.
    Fill('#', 0x07);
    // With neither height nor width given, the image takes the whole display.
    Build({.colour = 0x1F}, [](ImageBuilder& b) {
        b.String({.row = 1, .column = 1, .colour = 0x1F}, "Corner");
        b.String({.row = 25, .column = 77, .colour = 0x1F}, "Bottom");  // cut at column 80
    });
    ScreenControlBlock& screen = Open();
    EXPECT_EQ(screen.top, 1);
    EXPECT_EQ(screen.left, 1);
    // A full screen keeps no copy of the cells it covers.
    EXPECT_TRUE(screen.saved.None());
    EXPECT_EQ(ReadChars(1, 1, 8), "Corner  ");
    EXPECT_EQ(ReadChars(25, 75, 6), "  Bott");  // cleared first
    EXPECT_EQ(ReadColour(1, 1), 0x1F);
}

// The top of the main menu: a frame drawn from run-coded box lines, its side
// lines a repeat over rows 2 and 3 whose transparent middle leaves the title
// written before it, and a hot letter with its text.
TEST_F(ImageTest, MainMenuFrameAndChoiceDraw) {
    Build({.colour = 0x1F}, [](ImageBuilder& b) {
        const ItemSpec frame{.row = 1, .column = 1, .colour = 0x1F, .display = kDisplayRuns};
        // One corner, 78 line characters and the other corner make exactly 80 cells. The bytes are
        // code page 437 box characters, which the snapshot gives back as Unicode.
        b.String(frame, "\xC9" + RunCode(0xCD, 78) + "\xBB");
        b.String({.row = 2, .column = 37, .colour = 0x1F}, "MAIN MENU");
        const auto sides = b.Repeat({.row = 2,
                                     .column = 1,
                                     .display = 0x41,
                                     .down = 2,
                                     .across = 1,
                                     .row_step = 1,
                                     .column_step = 1});
        // Copying the frame keeps its column, colour and run-coded display, so just the row and
        // the repeat need setting.
        ItemSpec side = frame;
        side.row = 2;
        side.repeat = sides;
        b.String(side, "\xBA" + RunCode(0, 78) + "\xBA");
        ItemSpec separator = frame;
        separator.row = 4;
        b.String(separator, "\xCC" + RunCode(0xCD, 78) + "\xB9");
        // No menu precedes these two selectors; they are drawn at their own positions all the
        // same.
        b.Selector(
            {.item = {.row = 8, .column = 30, .colour = 0x1F}, .select_colour = 0x4E, .text = "A"});
        b.Selector({.item = {.row = 8, .column = 34, .colour = 0x1F},
                    .select_colour = 0x4E,
                    .text = "Show Database By Product"});
    });
    Open();
    // Snapshot cannot be used here, because a box character takes three bytes in UTF-8 and byte
    // offsets would no longer match columns. Whole lines are compared instead.
    std::istringstream in(platform::SnapshotText());
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    // The fill constructor of std::string repeats a single char, so a multi-byte character needs
    // this loop.
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    EXPECT_EQ(rows[0], "\u2554" + times("\u2550", 78) + "\u2557");
    EXPECT_EQ(rows[1],
              "\u2551" + std::string(35, ' ') + "MAIN MENU" + std::string(34, ' ') + "\u2551");
    EXPECT_EQ(rows[2], "\u2551" + std::string(78, ' ') + "\u2551");
    EXPECT_EQ(rows[3], "\u2560" + times("\u2550", 78) + "\u2563");
    EXPECT_EQ(rows[4], std::string(80, ' '));
    // The letter stands at column 30 after 29 blanks; the text runs from column 34 to 57, which
    // leaves 23 blanks up to column 80.
    EXPECT_EQ(rows[7],
              std::string(29, ' ') + "A   Show Database By Product" + std::string(23, ' '));
}

TEST_F(ImageTest, RunsThatExpandToNothingChangeNothing) {
    Build({.colour = 0x1F, .height = 3, .width = 20}, [](ImageBuilder& b) {
        b.String({.row = 1, .column = 1, .colour = 0x1F}, "ABCDE");
        // Only transparent cells: neither characters nor colours change.
        b.String({.row = 1, .column = 1, .colour = 0x4E, .display = kDisplayRuns}, RunCode(0, 5));
        // A run of no characters between two letters.
        b.String({.row = 2, .column = 3, .colour = 0x4E, .display = kDisplayRuns},
                 "X" + RunCode(0xCD, 0) + "Y");
    });
    ScreenControlBlock& screen = Open();
    // The image sets no position, so the cells are read relative to wherever the window was
    // placed.
    const int row = screen.top, col = screen.left;
    EXPECT_EQ(ReadChars(row, col, 6), "ABCDE ");
    for (int c = 0; c < 5; ++c) EXPECT_EQ(ReadColour(row, col + c), 0x1F);
    // The empty run takes up no column, so Y directly follows X in columns 3 and 4; the colour
    // check that follows shows that column 5 was not painted either.
    EXPECT_EQ(ReadChars(row + 1, col, 6), "  XY  ");
    EXPECT_EQ(ReadColour(row + 1, col + 4), 0x1F);
}

// Item order decides what is inherited: AB takes 0x4E from the paint before it, not 0x2F from the
// one after. The later paint covers the same rectangle, yet it neither erases nor recolours the
// two letters.
TEST_F(ImageTest, InheritedColourComesFromEarlierPaintsOnly) {
    std::uint16_t inherits = 0, plain = 0;
    Build({.colour = 0x1F, .height = 3, .width = 20}, [&](ImageBuilder& b) {
        b.Paint({.row = 1, .column = 1, .colour = 0x4E}, 1, 10);
        inherits = b.String({.row = 1, .column = 1, .display = kDisplayInherit}, "AB");
        b.Paint({.row = 1, .column = 1, .colour = 0x2F}, 1, 10);
        plain = b.String({.row = 2, .column = 1, .display = kDisplayInherit}, "CD");
    });
    ScreenControlBlock& screen = Open();
    EXPECT_EQ(ItemByte(inherits, item::kEffectiveColour), 0x4E);
    EXPECT_EQ(ReadColour(screen.top, screen.left), 0x4E);
    EXPECT_EQ(ReadColour(screen.top, screen.left + 2), 0x2F);  // the later paint's cells
    EXPECT_EQ(ReadChars(screen.top, screen.left, 3), "AB ");
    EXPECT_EQ(ItemByte(plain, item::kEffectiveColour), 0x1F);  // no paint there: the screen's
}

TEST_F(ImageTest, AScreenThatKeepsWhatLiesBeneath) {
    Pattern();
    // Both values have to be read before the screen opens, since opening it changes the cells they
    // describe.
    const std::uint8_t under_colour = ReadColour(1, 1);
    const std::string under_chars = ReadChars(2, 1, 10);
    std::uint16_t inherits = 0;
    // Not cleared, colours taken from the cells beneath.
    Build({.flags = kScreenStandard | kScreenNoClear | kScreenInheritColour}, [&](ImageBuilder& b) {
        inherits = b.String({.row = 1, .column = 1, .display = kDisplayInherit}, "X");
        // Kept characters over a rectangle, in the paint's colour.
        b.Paint({.row = 2, .column = 1, .colour = 0x4E, .display = kDisplayKeepChars}, 1, 10);
    });
    Open();
    // The inherited colour is also stored in the item's byte in the symbol table, not just applied
    // to the cell.
    EXPECT_EQ(ItemByte(inherits, item::kEffectiveColour), under_colour);
    EXPECT_EQ(ReadColour(1, 1), under_colour);
    EXPECT_EQ(ReadChars(2, 1, 10), under_chars);
    EXPECT_EQ(ReadColour(2, 5), 0x4E);

    // Not cleared, repainted in the screen's colour with the characters kept.
    Pattern();
    const std::string row5 = ReadChars(5, 1, 80);
    // Without the inherit flag the window's own colour goes over all that lies beneath; an image
    // with no items shows that opening alone does this.
    Build({.flags = kScreenStandard | kScreenNoClear, .colour = 0x30}, [](ImageBuilder&) {});
    Open();
    EXPECT_EQ(ReadChars(5, 1, 80), row5);
    EXPECT_EQ(ReadColour(5, 40), 0x30);
}

// The menu asks for three choices. The entry and the string after it are passed over, while the
// repeat, the selector and the picture selector are taken in image order; the last selector is a
// fourth candidate and is left out.
TEST_F(ImageTest, ItemsBetweenAMenuAndItsSelectorsDoNotCount) {
    std::uint16_t repeat = 0, first = 0, picsel = 0, after = 0;
    Build({.colour = 0x1F, .height = 8, .width = 40}, [&](ImageBuilder& b) {
        // This entry takes field 1, which makes the menu field 2, found at index 1 of the list.
        b.Entry({});
        b.Menu({.item = {.row = 1, .column = 1}}, 3);
        b.Entry({.item = {.row = 1, .column = 5}});  // a field in between: field 3
        b.String({.row = 2, .column = 1}, "Choose:");
        repeat = b.Repeat({.row = 3, .column = 2, .down = 2});
        first = b.Selector({.item = {.row = 4, .column = 2}, .text = "One"});
        picsel = b.PictureSelector({.item = {.row = 5, .column = 2}});
        after = b.Selector({.item = {.row = 6, .column = 2}, .text = "Past the count"});
    });
    ScreenControlBlock& screen = Open();
    const FieldList& list = *screen.fields;
    ASSERT_EQ(list.fields.size(), 3u);
    EXPECT_EQ(list.fields[2].kind, kItemEntry);
    std::vector<std::uint16_t> choices;
    for (const SelectorRecord& s : list.fields[1].selectors) choices.push_back(s.item);
    EXPECT_EQ(choices, (std::vector<std::uint16_t>{repeat, first, picsel}));
    // The repeat enters the choices with its own position, row 3 of the window, which is two below
    // the top row.
    EXPECT_EQ(list.fields[1].selectors[0].row, screen.top + 2);
    EXPECT_EQ(list.fields[1].selectors[1].up, 0);  // the repeat stands above "One"
    (void)after;
}

TEST_F(ImageTest, AMenuWhoseCountRunsPastTheImageKeepsWhatItHas) {
    Build({.colour = 0x1F, .height = 4, .width = 20}, [](ImageBuilder& b) {
        b.Menu({}, 5);
        b.Selector({.item = {.row = 1, .column = 1}, .text = "A"});
        b.Selector({.item = {.row = 1, .column = 5}, .text = "B"});
    });
    ScreenControlBlock& screen = Open();
    const auto& selectors = screen.fields->fields[0].selectors;
    // The list ends at the two selectors found; no empty records are added to reach the count of
    // 5.
    ASSERT_EQ(selectors.size(), 2u);
    EXPECT_EQ(selectors[0].right, 1);  // neighbours computed all the same
}

// One case: the stored display bits, colour and select colour, the display-wide override if there
// is one, and the two bytes expected in the item after opening.
struct ColourCase {
    const char* name;
    std::uint8_t display, colour, select;
    std::optional<std::uint8_t> override_colour;
    std::uint8_t effective, effective_select;
};

class ItemColourTest : public ImageTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ItemColourTest, FilledAtOpen) {
    const ColourCase& c = GetParam();
    // Has to be set before the screen opens, because that is when the effective bytes are worked
    // out.
    Video().colour_override = c.override_colour;
    std::uint16_t selector = 0;
    // The screen's 0x07 is not an expected effective colour in any case, so a result taken from
    // the screen by mistake would fail.
    Build({.colour = 0x07, .height = 2, .width = 10}, [&](ImageBuilder& b) {
        selector =
            b.Selector({.item = {.row = 1, .column = 1, .colour = c.colour, .display = c.display},
                        .select_colour = c.select,
                        .text = "Go"});
    });
    Open();
    EXPECT_EQ(ItemByte(selector, item::kEffectiveColour), c.effective);
    EXPECT_EQ(ItemByte(selector, item::kEffectiveSelect), c.effective_select);
}

// In ReversedLast, 0x17 with blink is 0x97, and exchanging its halves gives 0x79. An override
// replaces the stored colour and the stored select colour too: in Override the select colour is
// 0x07, the reverse of 0x70, although 0x4E was given. With 0x1E the reverse is 0xE1, less the top
// bit 0x61.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemColourTest,
    ::testing::Values(ColourCase{"AsStored", 0x00, 0x1F, 0x4E, std::nullopt, 0x1F, 0x4E},
                      ColourCase{"SelectIsReverse", 0x40, 0x1F, 0x4E, std::nullopt, 0x1F, 0x71},
                      // A select colour equal to the item's own would not show: its reverse.
                      ColourCase{"SelectEqualToColour", 0x00, 0x1F, 0x1F, std::nullopt, 0x1F, 0x71},
                      ColourCase{"BlinkAndIntensity", 0x0A, 0x10, 0x4E, std::nullopt, 0x98, 0x4E},
                      // Blink and intensity are added before the colour is reversed.
                      ColourCase{"ReversedLast", 0x0C, 0x17, 0x4E, std::nullopt, 0x79, 0x4E},
                      ColourCase{"Override", 0x00, 0x1F, 0x4E, 0x70, 0x70, 0x07},
                      ColourCase{"OverrideWithSelectReverse", 0x40, 0x1F, 0x4E, 0x1E, 0x1E, 0x61}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vdr::screen::testing
