// Screen image bytes: the builder's selector and repeat layouts (the main menu's two
// stored items), the derived header and repeat words, the walk over the items
// (checked against the symbol table's own entry lengths), damaged images, and the
// run coding and 24-bit offsets of the text pool.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/symbol_builder.h"
#include "screen/image_builder.h"
#include "screen/image_layout.h"
#include "screen/image_text_pool.h"

namespace vdr::screen::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ItemBytes(const Bytes& image, std::uint16_t symbol, std::uint16_t at, std::size_t size) {
    const std::size_t from = symbol - at;
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(from),
                 image.begin() + static_cast<std::ptrdiff_t>(from + size));
}

TEST(ImageBuilderTest, ASelectorWithTextIsStoredInItsLayout) {
    // The main menu's own image is compared with the stored one in the
    // application's tests; here the layout alone, the text where the pool puts it.
    TextPool pool;
    pool.Add("xyz");
    ImageBuilder image(pool, ScreenSpec{.colour = 0x1F});
    const std::uint16_t a = image.Selector(
        {.item = {.row = 8, .column = 30, .colour = 0x1F}, .select_colour = 0x4E, .text = "A"});
    const Bytes expected{0x0A, 0x20, 0x00, 0x1F, 0x00, 0x08, 0x1E, 0xFF, 0xFF, 0x4E, 0x00, 0xFF,
                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00};
    EXPECT_EQ(ItemBytes(image.Bytes(), a, 7, 23), expected);
    EXPECT_EQ(ExpandText(pool.At(3, 1), false), "A");
}

TEST(ImageBuilderTest, MainMenuRepeatIsStoredByteForByteWithItsCountsDerived) {
    TextPool pool;
    ImageBuilder image(pool, ScreenSpec{});
    const std::uint16_t repeat = image.Repeat({.row = 2,
                                               .column = 1,
                                               .display = 0x41,
                                               .down = 2,
                                               .across = 1,
                                               .row_step = 1,
                                               .column_step = 1});
    image.String({.row = 2, .column = 1, .repeat = repeat}, "\xBA");
    const Bytes expected{0x09, 0x41, 0x00, 0x00, 0x00, 0x02, 0x01, 0x02, 0x01, 0x01,
                         0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
    EXPECT_EQ(ItemBytes(image.Bytes(), repeat, 7, 19), expected);
}

TEST(ImageBuilderTest, HeaderAndRepeatWordsFollowTheItems) {
    TextPool pool;
    ImageBuilder image(pool, ScreenSpec{.flags = 0x8050,
                                        .colour = 0x1F,
                                        .height = 12,
                                        .width = 40,
                                        .row_symbol = 0x0123,
                                        .column_symbol = 0x8456,
                                        .help_topic = 0x0789,
                                        .border = 3});
    image.Entry({});  // field 1
    const auto r = image.Repeat({.down = 10});
    image.String({.repeat = r}, "x");             // names the repeat, not a field
    image.Entry({.item = {.repeat = r}});         // field 2
    image.Menu({}, 0);                            // field 3
    image.Point({.item = {.repeat = r}}, 1, 20);  // field 4
    const Bytes bytes = image.Bytes();
    const Bytes header(bytes.begin(), bytes.begin() + 16);
    EXPECT_EQ(header, (Bytes{49, 0x50, 0x80, 0x1F, 0, 12, 40, 0x23, 0x01, 0x56, 0x84, 0x89, 0x07, 3,
                             6, 0}));
    const std::uint8_t* rp = bytes.data() + (r - 7);
    EXPECT_EQ(ReadWord(rp + item::kFirstField), 2);
    EXPECT_EQ(ReadWord(rp + item::kLastField), 4);
    EXPECT_EQ(ReadWord(rp + item::kNamedBy), 3);
}

// One item of every kind, with and without text: the walk finds exactly the
// symbols the builder returned, and the symbol table's own entry walk agrees on
// every size.
TEST(ImageBuilderTest, WalkFindsEveryItemAndAgreesWithTheSymbolTable) {
    TextPool pool;
    ImageBuilder image(pool, ScreenSpec{});
    std::vector<std::uint16_t> symbols;
    const auto r = image.Repeat({.down = 2});
    symbols.push_back(r);
    symbols.push_back(image.Selector({.text = "Yes"}));
    symbols.push_back(image.Selector({.length = 4}));
    symbols.push_back(image.String({}, "Name"));
    symbols.push_back(image.StringVariable({.repeat = r}, 8));
    symbols.push_back(image.Display({}, kNoSymbol));
    symbols.push_back(image.Entry({}));
    symbols.push_back(image.Menu({}, 2));
    symbols.push_back(image.Pause({}));
    symbols.push_back(image.Point({.item = {.repeat = r}}, 1, 10));
    symbols.push_back(image.Paint({}, 2, 3));
    symbols.push_back(image.Text({}, 3, 20));
    symbols.push_back(image.PictureSelector({}));

    SymbolBuilder table;
    table.ProcedureHeader(0x8000, {});
    ASSERT_EQ(table.Raw(image.Bytes()), 7);
    table.ShortVar();
    const SymbolSpace space = table.Finish();

    EXPECT_EQ(ImageItems(space.table, 7), symbols);
    std::vector<std::uint16_t> walked;
    for (std::size_t at : space.table.Walk()) {
        if (at > 7 && at < image.End()) walked.push_back(static_cast<std::uint16_t>(at));
    }
    EXPECT_EQ(walked, symbols);
}

TEST(ImageBuilderTest, DamagedImagesStopTheWalkInsideTheBytes) {
    TextPool pool;
    ImageBuilder image(pool, ScreenSpec{});
    image.Entry({});
    image.Entry({});
    Bytes bytes = image.Bytes();

    // A count beyond the items: the walk ends with the bytes.
    Bytes overcounted = bytes;
    WriteWord(overcounted.data() + 14, 500);
    EXPECT_EQ(ImageItems(SymbolTable(overcounted), 0).size(), 2u);

    // A byte that is no item kind ends it too.
    Bytes foreign = bytes;
    foreign[16 + 19] = 27;
    EXPECT_EQ(ImageItems(SymbolTable(foreign), 0).size(), 1u);

    // An item cut short by the end of the table is not an item.
    Bytes cut(bytes.begin(), bytes.end() - 1);
    EXPECT_EQ(ImageItems(SymbolTable(cut), 0).size(), 1u);

    // No header there at all.
    EXPECT_TRUE(ImageItems(SymbolTable(bytes), 16).empty());
    EXPECT_TRUE(ImageItems(SymbolTable(Bytes{49, 0, 0}), 0).empty());
}

TEST(ImageBuilderTest, RefusesWhatNoImageCanHold) {
    TextPool pool;
    ImageBuilder image(pool, ScreenSpec{});
    const auto entry = image.Entry({});
    EXPECT_THROW(image.String({}, std::string(256, 'x')), std::invalid_argument);
    EXPECT_THROW(image.Entry({.item = {.repeat = entry}}), std::invalid_argument);
    EXPECT_THROW(image.SetWord(7, 1, 0), std::invalid_argument);  // the header is no item
    EXPECT_NO_THROW(image.SetWord(entry, item::kUseVariable, 0x1234));
    EXPECT_EQ(ReadWord(image.Bytes().data() + (entry - 7) + item::kUseVariable), 0x1234);
}

struct ExpandCase {
    const char* name;
    Bytes stored;
    bool runs;
    std::string expanded;
};

class ExpandTextTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTextTest, ExpandsAsCoded) {
    const ExpandCase& c = GetParam();
    EXPECT_EQ(ExpandText(c.stored, c.runs), c.expanded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandTextTest,
    ::testing::Values(ExpandCase{"FrameSideLine",
                                 {0xBA, 0xFF, 0x00, 0x4E, 0xBA},
                                 true,
                                 "\xBA" + std::string(78, '\0') + "\xBA"},
                      ExpandCase{"FrameTopLine",
                                 {0xC9, 0xFF, 0xCD, 0x4E, 0xBB},
                                 true,
                                 "\xC9" + std::string(78, '\xCD') + "\xBB"},
                      ExpandCase{"RunOfNothing", {0xFF, 0xCD, 0x00}, true, ""},
                      ExpandCase{
                          "RunOfNothingBetweenTexts", {'a', 0xFF, 0xCD, 0x00, 'b'}, true, "ab"},
                      ExpandCase{"LongestRun", {0xFF, '-', 0xFF}, true, std::string(255, '-')},
                      ExpandCase{"RunOfTheRunMark", {0xFF, 0xFF, 0x02}, true, "\xFF\xFF"},
                      ExpandCase{"RunCutShort", {'a', 0xFF, 'b'}, true, "a"},
                      ExpandCase{"WithoutRunsTheBytesStand",
                                 {0xBA, 0xFF, 0x00, 0x4E},
                                 false,
                                 std::string("\xBA\xFF\0\x4E", 4)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextPoolTest, OffsetsAreTwentyFourBitsHighByteFirst) {
    std::uint8_t stored[3] = {};
    WritePoolOffset(stored, 0x0100ED);
    EXPECT_EQ(Bytes(stored, stored + 3), (Bytes{0x01, 0xED, 0x00}));
    EXPECT_EQ(ReadPoolOffset(stored), 0x0100EDu);
}

TEST(TextPoolTest, ReadsStayInsideThePool) {
    TextPool pool;
    EXPECT_EQ(pool.Add("Hello"), 0u);
    EXPECT_EQ(pool.Add(RunCode('-', 3)), 5u);
    EXPECT_EQ(ExpandText(pool.At(5, 3), true), "---");
    EXPECT_EQ(pool.At(3, 50).size(), 5u);  // cut at the end
    EXPECT_TRUE(pool.At(8, 1).empty());
    EXPECT_TRUE(pool.At(0xFFFFFF, 255).empty());
}

}  // namespace
}  // namespace vdr::screen::testing
