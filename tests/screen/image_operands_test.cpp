// Screen items as operands: named screen variables and display fields written
// (padded, or formatted through the picture) and read back from the cells, the
// occurrence a repeat's index variable selects, multi-line text fields, and items
// that are not on the current screen (another screen on top, no screen, an entry
// outside the image, an occurrence below the display).
#include <gtest/gtest.h>

#include <string>

#include "core/conversion.h"
#include "core/operand.h"
#include "core/picture_compiler.h"
#include "image_fixture.h"
#include "screen/display.h"
#include "screen/image_layout.h"

namespace vdr::screen::testing {
namespace {

class ImageOperandsTest : public ImageTest {
  protected:
    // A window at row 5, column 10 with a display field, a named string and a
    // three-by-two repeat of another named string.
    void SetUp() override {
        ImageTest::SetUp();
        Build(
            {.colour = 0x1F, .height = 10, .width = 40},
            [&](ImageBuilder& b) {
                display_ = b.Display({.row = 1, .column = 2, .colour = 0x1E}, kNoSymbol);
                name_ = b.StringVariable(
                    {.row = 2, .column = 2, .colour = 0x17, .display = kDisplayIntensity}, 5);
                repeat_ = b.Repeat({.down = 3, .across = 2, .row_step = 1, .column_step = 10});
                cell_ =
                    b.StringVariable({.row = 4, .column = 2, .colour = 0x1F, .repeat = repeat_}, 2);
                text_ = b.Text({.item = {.row = 8, .column = 2, .colour = 0x30}}, 2, 4);
            },
            [&](SymbolBuilder& s) {
                s.SetWord(7, 7, s.ShortConst(5));
                s.SetWord(7, 9, s.ShortConst(10));
                s.SetWord(display_, item::kDisplayPicture,
                          s.Picture(CompilePicture("@N###").Bytes()));
                index_ = s.ShortVar();
                s.SetWord(repeat_, item::kIndexVariable, index_);
                long_ = s.LongVar();
                string_ = s.StringVar(12);
                // A string item in the table that is not one of the image's items.
                const std::uint8_t stray[] = {11, 0, 0, 0x1F, 0x1F, 1, 1, 0xFF, 0xFF, 3};
                stray_ = s.Raw(stray);
            });
        Open();
    }

    void Put(std::uint16_t destination, std::string_view text) {
        Operand src = Operand::StringTemp(text);
        Operand dst = ResolveOperand(context_, destination, false);
        Convert(context_, src, dst);
    }
    void PutNumber(std::uint16_t destination, std::int32_t v) {
        Operand src = Operand::LongTemp(v);
        Operand dst = ResolveOperand(context_, destination, false);
        Convert(context_, src, dst);
    }
    std::string Text(std::uint16_t source) {
        Operand op = ResolveOperand(context_, source, true);
        return TextOf(context_, op);
    }
    std::int32_t Number(std::uint16_t source) {
        Operand op = ResolveOperand(context_, source, true);
        return ReadLong(context_, op);
    }

    std::uint16_t display_ = 0, name_ = 0, repeat_ = 0, cell_ = 0, text_ = 0, index_ = 0, long_ = 0,
                  string_ = 0, stray_ = 0;
};

TEST_F(ImageOperandsTest, DisplayFieldShowsThroughItsPictureAndReadsBack) {
    PutNumber(display_, 42);
    EXPECT_EQ(ReadChars(5, 11, 3), " 42");
    EXPECT_EQ(ReadColour(5, 12), 0x1E);
    EXPECT_EQ(Number(display_), 42);
    // A string is shown as it stands, not formatted.
    Put(display_, "ab");
    EXPECT_EQ(ReadChars(5, 11, 4), "ab  ");
}

TEST_F(ImageOperandsTest, NamedStringIsPaddedOrCutAndReadFromTheCells) {
    Put(name_, "Hello world");
    EXPECT_EQ(ReadChars(6, 11, 6), "Hello ");
    Put(name_, "Hi");
    EXPECT_EQ(Text(name_), "Hi   ");
    EXPECT_EQ(ReadColour(6, 11), 0x1F);  // its effective colour: 0x17 with intensity
    // What the user typed over it is what the program reads.
    WriteCells("12", 6, 11, 2, 0x1F, kUseColour);
    EXPECT_EQ(Number(name_), 12);
}

struct OccurrenceCase {
    const char* name;
    int index;
    int row, column;
};

class RepeatOccurrenceTest : public ImageOperandsTest,
                             public ::testing::WithParamInterface<OccurrenceCase> {};

TEST_P(RepeatOccurrenceTest, IndexVariableChoosesTheOccurrence) {
    const OccurrenceCase& c = GetParam();
    PutNumber(index_, c.index);
    Put(cell_, "Hi");
    EXPECT_EQ(ReadChars(c.row, c.column, 2), "Hi");
    EXPECT_EQ(Text(cell_), "Hi");
    // No other occurrence was written.
    int written = 0;
    for (int r = 8; r <= 10; ++r)
        for (int col : {11, 21}) written += ReadChars(r, col, 2) == "Hi";
    EXPECT_EQ(written, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatOccurrenceTest,
                         ::testing::Values(OccurrenceCase{"First", 1, 8, 11},
                                           OccurrenceCase{"DownTheFirstColumn", 3, 10, 11},
                                           OccurrenceCase{"SecondColumn", 4, 8, 21},
                                           OccurrenceCase{"Last", 6, 10, 21},
                                           OccurrenceCase{"ZeroMeansFirst", 0, 8, 11},
                                           OccurrenceCase{"TooLargeMeansFirst", 7, 8, 11},
                                           OccurrenceCase{"NegativeMeansFirst", -2, 8, 11}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageOperandsTest, TextFieldTakesItsRowsFromSlicesOfTheValue) {
    FieldOperand field = ResolveField(context_, space_, text_);
    ASSERT_EQ(field.display.length, 8);
    WriteText(context_, field.display, "abcdefg");
    EXPECT_EQ(ReadChars(12, 11, 4), "abcd");
    EXPECT_EQ(ReadChars(13, 11, 5), "efg  ");
    EXPECT_EQ(TextOf(context_, field.display), "abcdefg ");
}

TEST_F(ImageOperandsTest, NothingOutsideTheOpenScreenIsReadOrWritten) {
    Put(name_, "Shown");
    const auto before = Take();

    // An entry of the table that is not one of the image's items.
    Put(stray_, "XYZ");
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(Text(stray_), "   ");

    // Another screen on top (placed away from the item): the item is not on it.
    ScreenHeader other;
    other.height = 3;
    other.width = 10;
    context_.local = nullptr;
    OpenScreen(nullptr, other, nullptr, 0);
    context_.local = &space_;
    const auto covered = Take();
    Put(name_, "Other");
    EXPECT_EQ(Take(), covered);
    EXPECT_EQ(Text(name_), "     ");
    EXPECT_EQ(Number(display_), 0);
    CloseScreen();
    EXPECT_EQ(Text(name_), "Shown");

    // No screen at all.
    CloseAllScreens();
    EXPECT_EQ(Text(name_), "     ");
    const auto empty = Take();
    Put(name_, "Gone");
    EXPECT_EQ(Take(), empty);
}

TEST_F(ImageOperandsTest, AnOccurrenceBelowTheDisplayIsNeitherWrittenNorRead) {
    std::uint16_t repeat = 0, cell = 0, index = 0;
    Build(
        {.colour = 0x1F},
        [&](ImageBuilder& b) {
            repeat = b.Repeat({.down = 3});
            cell = b.StringVariable({.row = 24, .column = 1, .repeat = repeat}, 3);
        },
        [&](SymbolBuilder& s) {
            index = s.ShortVar();
            s.SetWord(repeat, item::kIndexVariable, index);
        });
    Open();
    PutNumber(index, 3);  // occurrence 3 would stand on row 26
    const auto before = Take();
    Put(cell, "abc");
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(Text(cell), "   ");
    PutNumber(index, 2);
    Put(cell, "abc");
    EXPECT_EQ(ReadChars(25, 1, 3), "abc");
}

}  // namespace
}  // namespace vdr::screen::testing
