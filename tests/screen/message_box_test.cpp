// The runtime's framed boxes: frame, interior and title in the message colour, the
// shadow that keeps its characters, and the exact return of what lay beneath.
#include "screen/message_box.h"

#include <gtest/gtest.h>

#include "display_fixture.h"
#include "platform/video.h"

namespace vdr::screen {
namespace {

using testing::DisplayTest;

class MessageBoxTest : public DisplayTest {
  protected:
    static video::Cell At(int row, int column) { return video::Screen().At(row - 1, column - 1); }
};

TEST_F(MessageBoxTest, DrawsFrameInteriorShadowAndCentredTitle) {
    Pattern();
    const Picture before = Take();
    MessageBox box(10, 16, 7, 50, 0x4F, "Title");
    // Frame corners and sides.
    EXPECT_EQ(At(10, 16), (video::Cell{0xC9, 0x4F}));
    EXPECT_EQ(At(10, 40), (video::Cell{0xCD, 0x4F}));
    EXPECT_EQ(At(10, 65), (video::Cell{0xBB, 0x4F}));
    EXPECT_EQ(At(13, 16), (video::Cell{0xBA, 0x4F}));
    EXPECT_EQ(At(13, 65), (video::Cell{0xBA, 0x4F}));
    EXPECT_EQ(At(16, 16), (video::Cell{0xC8, 0x4F}));
    EXPECT_EQ(At(16, 65), (video::Cell{0xBC, 0x4F}));
    // Interior blank in the message colour.
    EXPECT_EQ(At(14, 30), (video::Cell{' ', 0x4F}));
    // The title is centred on the first line inside the frame.
    EXPECT_EQ(ReadChars(11, CentredColumn(16, 50, 5), 5), "Title");
    EXPECT_EQ(CentredColumn(16, 50, 5), 39);
    // The shadow: right column from the second row down, bottom row from the
    // second column on; the characters stay, the colour is 0x08.
    for (int row = 11; row <= 17; ++row) {
        EXPECT_EQ(At(row, 66).ch, before.cells[(row - 1) * 80 + 65].ch) << row;
        EXPECT_EQ(At(row, 66).attr, 0x08) << row;
    }
    for (int column = 17; column <= 66; ++column) {
        EXPECT_EQ(At(17, column).ch, before.cells[16 * 80 + column - 1].ch) << column;
        EXPECT_EQ(At(17, column).attr, 0x08) << column;
    }
    // Cells just outside the box and its shadow are untouched.
    EXPECT_EQ(At(10, 66), before.cells[9 * 80 + 65]);
    EXPECT_EQ(At(17, 16), before.cells[16 * 80 + 15]);
    box.Close();
    EXPECT_EQ(Take(), before);
}

TEST_F(MessageBoxTest, RestoresOnceWhetherClosedOrDestroyed) {
    Pattern();
    const Picture before = Take();
    {
        MessageBox box(8, 10, 12, 63, 0x4F, "Program Halt");
        EXPECT_EQ(ReadChars(9, 36, 12), "Program Halt");
        box.Close();
        EXPECT_EQ(Take(), before);
        // What is written after the close stays: the box does not restore twice.
        video::Screen().Set(9, 20, {'Z', 0x1E});
    }
    EXPECT_EQ(At(10, 21), (video::Cell{'Z', 0x1E}));
    video::Screen().Set(9, 20, before.cells[9 * 80 + 20]);
    {
        MessageBox box(8, 10, 12, 63, 0x4F);
        EXPECT_NE(Take(), before);
    }
    EXPECT_EQ(Take(), before);
}

TEST_F(MessageBoxTest, BoxAtTheDisplayEdgeClipsItsShadowAndRestoresExactly) {
    Pattern();
    const Picture before = Take();
    {
        MessageBox box(20, 70, 6, 11, 0x4F, "Edge");
        EXPECT_EQ(At(20, 70).ch, 0xC9);
        EXPECT_EQ(At(20, 80).ch, 0xBB);
        EXPECT_EQ(At(25, 80).ch, 0xBC);
    }
    EXPECT_EQ(Take(), before);
}

TEST_F(MessageBoxTest, MonochromeShadowTakesTheConfiguredColour) {
    video::Screen().SetMode(video::kModeMono);
    Fill('x', 0x70);
    {
        MessageBox box(5, 5, 4, 10, 0x70);
        EXPECT_EQ(At(6, 15), (video::Cell{'x', MessageBoxStyleSetting().mono_shadow_colour}));
    }
    video::Screen().SetMode(video::kModeColour);
}

}  // namespace
}  // namespace vdr::screen
