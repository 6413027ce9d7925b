// Video memory: cell writes, the BIOS scroll and clear service with clipping,
// the cursor's hidden forms, modes, and the generation count back ends rely on.
#include "platform/video.h"

#include <gtest/gtest.h>

#include <string>

namespace vdr::video {
namespace {

// Fills every row with its own letter so moved lines can be told apart.
void FillRows(VideoMemory& vm) {
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            vm.Set(r, c, Cell{static_cast<std::uint8_t>('A' + r), static_cast<std::uint8_t>(r)});
}

// One column of characters, rows `top` to `bottom`, as a string.
std::string Column(const VideoMemory& vm, int col, int top = 0, int bottom = kRows - 1) {
    std::string s;
    for (int r = top; r <= bottom; ++r) s += static_cast<char>(vm.At(r, col).ch);
    return s;
}

TEST(VideoMemory, SetWritesInsideAndDropsOutside) {
    VideoMemory vm;
    vm.Set(24, 79, Cell{'Z', 0x1F});
    EXPECT_EQ(vm.At(24, 79), (Cell{'Z', 0x1F}));
    const auto before = vm.Cells();
    for (auto [r, c] : {std::pair{-1, 0}, {0, -1}, {25, 0}, {0, 80}, {1000, 1000}})
        vm.Set(r, c, Cell{'X', 0x4E});
    EXPECT_EQ(vm.Cells(), before);
}

TEST(VideoMemory, GenerationGrowsOnEveryChangeOnly) {
    VideoMemory vm;
    auto g = vm.Generation();
    vm.Set(0, 0, Cell{'a', 0x07});
    EXPECT_GT(vm.Generation(), g);
    g = vm.Generation();
    vm.Set(0, 0, Cell{'a', 0x07});   // same cell again: nothing to show
    vm.Set(30, 0, Cell{'a', 0x07});  // outside: nothing written
    EXPECT_EQ(vm.Generation(), g);
    const auto step = [&](auto change) {
        const auto before = vm.Generation();
        change();
        return vm.Generation() > before;
    };
    EXPECT_TRUE(step([&] { vm.SetCursorPosition(3, 4); }));
    EXPECT_TRUE(step([&] { vm.SetCursorShape(0x2F00); }));
    EXPECT_TRUE(step([&] { vm.SetBorder(1); }));
    EXPECT_TRUE(step([&] { vm.SetDisplayOn(false); }));
    EXPECT_TRUE(step([&] { vm.ScrollUp(0, 0, 24, 79, 0, 0x07); }));
    EXPECT_TRUE(step([&] { vm.SetMode(kModeMono); }));
    EXPECT_FALSE(step([&] { vm.SetDisplayOn(false); }));
    EXPECT_FALSE(step([&] { vm.SetCursorPosition(0, 0); }));  // SetMode homed it already
}

TEST(VideoMemory, ScrollUpMovesLinesAndBlanksTheVacated) {
    VideoMemory vm;
    FillRows(vm);
    vm.ScrollUp(2, 10, 6, 20, 2, 0x1E);  // rows C-G in columns 10-20
    EXPECT_EQ(Column(vm, 10, 0, 8), "ABEFG  HI");
    EXPECT_EQ(Column(vm, 20, 0, 8), "ABEFG  HI");
    EXPECT_EQ(Column(vm, 9, 0, 8), "ABCDEFGHI");  // outside the rectangle
    EXPECT_EQ(Column(vm, 21, 0, 8), "ABCDEFGHI");
    EXPECT_EQ(vm.At(5, 15), (Cell{0x20, 0x1E}));
    EXPECT_EQ(vm.At(2, 15), (Cell{'E', 4}));  // moved with its colour
}

TEST(VideoMemory, ScrollDownMovesLinesAndBlanksTheVacated) {
    VideoMemory vm;
    FillRows(vm);
    vm.ScrollDown(2, 0, 6, 79, 1, 0x70);
    EXPECT_EQ(Column(vm, 0, 0, 8), "AB CDEFHI");
    EXPECT_EQ(vm.At(2, 79), (Cell{0x20, 0x70}));
}

TEST(VideoMemory, ScrollClearsWhenLinesAreZeroOrTooMany) {
    for (int lines : {0, 5, 6, 100, -3}) {
        for (bool up : {true, false}) {
            SCOPED_TRACE(testing::Message() << "lines " << lines << (up ? " up" : " down"));
            VideoMemory vm;
            FillRows(vm);
            if (up) {
                vm.ScrollUp(10, 0, 14, 79, lines, 0x17);
            } else {
                vm.ScrollDown(10, 0, 14, 79, lines, 0x17);
            }
            EXPECT_EQ(Column(vm, 40), "ABCDEFGHIJ     PQRSTUVWXY");
            EXPECT_EQ(vm.At(12, 40).attr, 0x17);
        }
    }
}

TEST(VideoMemory, ScrollRectanglesAreClippedToTheDisplay) {
    struct Case {
        int top, left, bottom, right;
        int blanks;  // cells blanked
    };
    const Case cases[] = {
        {0, 0, 24, 79, 2000},      // the whole display
        {-5, -5, 100, 200, 2000},  // beyond every edge: clipped to the display
        {24, 79, 30, 90, 1},       // the bottom-right cell only
        {10, 10, 5, 20, 0},        // top below bottom: nothing
        {10, 30, 12, 20, 0},       // left right of right: nothing
        {25, 0, 30, 79, 0},        // wholly below the display
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.top << "," << c.left << "-" << c.bottom << "," << c.right);
        VideoMemory vm;
        FillRows(vm);
        vm.ScrollUp(c.top, c.left, c.bottom, c.right, 0, 0x07);
        int blanks = 0;
        for (const Cell& cell : vm.Cells()) blanks += cell.ch == 0x20;
        EXPECT_EQ(blanks, c.blanks);
    }
}

TEST(VideoMemory, CursorShapesHiddenOrShown) {
    struct Case {
        std::uint16_t shape;
        bool hidden;
    };
    const Case cases[] = {
        {0x2F00, true},   // bit 5 of the start line
        {0x0F00, true},   // start line below the end line
        {0x2000, true},   //
        {0x0607, false},  // colour overwrite
        {0x0407, false},  // colour insert
        {0x0B0D, false},  // monochrome overwrite
        {0x020B, false},  // monochrome numeric
        {0x0707, false},  // one line
    };
    for (const Case& c : cases) {
        VideoMemory vm;
        vm.SetCursorShape(c.shape);
        EXPECT_EQ(vm.CursorShape(), c.shape);
        EXPECT_EQ(vm.CursorHidden(), c.hidden) << std::hex << c.shape;
    }
}

TEST(VideoMemory, ModesClearTheDisplayAndUnknownModesAreIgnored) {
    VideoMemory vm;
    FillRows(vm);
    vm.SetCursorPosition(5, 5);
    vm.SetMode(13);  // a graphics mode this display cannot stand for
    EXPECT_EQ(vm.Mode(), kModeColour);
    EXPECT_EQ(vm.At(0, 0).ch, 'A');
    vm.SetMode(kModeMono);
    EXPECT_EQ(vm.Mode(), kModeMono);
    EXPECT_EQ(vm.At(0, 0), Cell{});
    EXPECT_EQ(vm.CursorRow(), 0);
    EXPECT_FALSE(vm.CursorHidden());
    vm.SetMode(kModeBlackWhite);
    EXPECT_EQ(vm.Mode(), kModeBlackWhite);
}

TEST(VideoMemory, ModeSetting) {
    const std::pair<const char*, int> cases[] = {
        {nullptr, kModeColour}, {"", kModeColour},   {"3", kModeColour},  {"2", kModeBlackWhite},
        {"7", kModeMono},       {"13", kModeColour}, {"7x", kModeColour}, {"mono", kModeColour},
    };
    for (auto [value, mode] : cases)
        EXPECT_EQ(ModeFromSetting(value), mode) << (value ? value : "unset");
}

TEST(VideoMemory, BorderKeepsTheLowFourBits) {
    VideoMemory vm;
    vm.SetBorder(0x1C);
    EXPECT_EQ(vm.Border(), 0x0C);
}

}  // namespace
}  // namespace vdr::video
