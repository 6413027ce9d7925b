// The headless back end: fed keystrokes reach the keyboard one per Pump, the
// starved callback runs when none is left, and the snapshot text reads back the
// cells, the cursor and the colours.
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/pc_state.h"
#include "platform/video.h"

namespace vdr::platform {
namespace {

class Headless : public testing::Test {
  protected:
    void SetUp() override { video::Screen().SetMode(video::kModeColour); }

    platform::FreshState<PcState> pc_;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(Headless, ServesOneKeystrokeAPumpOnceTheBufferIsEmpty) {
    HeadlessBackend b;
    b.Feed({{0x1E61, 0}, {0x1E41, kbd::kLeftShift}});
    b.Feed({{0x011B, 0}});
    b.Pump(-1);
    b.Pump(-1);  // the first key is still unread: nothing more is served
    ASSERT_EQ(kbd::Keys().Typeahead(), 1);
    EXPECT_EQ(kbd::Keys().Read().bios, 0x1E61);
    b.Pump(0);
    const kbd::Keystroke k = kbd::Keys().Read();
    EXPECT_EQ(k.bios, 0x1E41);
    EXPECT_EQ(kbd::Keys().ShiftState() & 0x0F, kbd::kLeftShift);
    b.Pump(0);
    EXPECT_EQ(kbd::Keys().Read().bios, 0x011B);
    EXPECT_EQ(b.Waiting(), 0u);
}

TEST_F(Headless, StarvedCallbackRunsOnlyWhenNothingIsLeft) {
    HeadlessBackend b;
    int starved = 0;
    b.SetOnStarved([&] { ++starved; });
    b.Pump(-1);
    EXPECT_EQ(starved, 1);
    b.Feed({{0x1C0D, 0}});
    b.Pump(-1);
    EXPECT_EQ(starved, 1);
    kbd::Keys().Read();
    b.Pump(-1);
    EXPECT_EQ(starved, 2);
    HeadlessBackend quiet;  // without a callback Pump just returns
    quiet.Pump(-1);
    EXPECT_EQ(kbd::Keys().Typeahead(), 0);
}

TEST_F(Headless, BreakIsServedInItsTurn) {
    HeadlessBackend b;
    b.Feed({{0x1E61, 0}});
    b.FeedBreak();
    b.Pump(0);
    kbd::Keys().Read();
    EXPECT_FALSE(kbd::Keys().BreakFlag());
    b.Pump(0);
    EXPECT_TRUE(kbd::Keys().BreakFlag());
    EXPECT_EQ(kbd::Keys().Read().bios, 0x0000);
}

TEST_F(Headless, BeepsAreCountedThroughTheCurrentBackend) {
    auto owned = std::make_unique<HeadlessBackend>();
    HeadlessBackend* b = owned.get();
    SetBackend(std::move(owned));
    CurrentBackend().Beep();
    CurrentBackend().Beep();
    EXPECT_EQ(b->Beeps(), 2);
    SetBackend(nullptr);  // back to a fresh headless one
    EXPECT_NE(dynamic_cast<HeadlessBackend*>(&CurrentBackend()), nullptr);
}

TEST_F(Headless, SnapshotTextRowsCursorAndColours) {
    video::VideoMemory& vm = video::Screen();
    const std::string title = "\xC9\xCD Vendors \xCD\xBB";  // ╔═ Vendors ═╗
    for (std::size_t i = 0; i < title.size(); ++i)
        vm.Set(0, static_cast<int>(i), {static_cast<std::uint8_t>(title[i]), 0x1F});
    vm.Set(2, 79, {0x01, 0x4E});  // the face symbol in the last column
    vm.Set(3, 0, {0x00, 0x07});   // byte 0 shows as a blank
    vm.SetCursorPosition(4, 9);
    vm.SetCursorShape(0x0607);

    const auto plain = Lines(SnapshotText());
    ASSERT_EQ(plain.size(), 26u);
    EXPECT_EQ(plain[0], "╔═ Vendors ═╗" + std::string(80 - 13, ' '));  // trailing blanks kept
    EXPECT_EQ(plain[2], std::string(79, ' ') + "☺");
    EXPECT_EQ(plain[3], std::string(80, ' '));
    EXPECT_EQ(plain[25], "cursor 5 10 shown");

    vm.SetCursorShape(0x2F00);
    const auto coloured = Lines(SnapshotText(true));
    ASSERT_EQ(coloured.size(), 51u);
    EXPECT_EQ(coloured[25], "cursor 5 10 hidden");
    EXPECT_EQ(coloured[26].substr(0, 28), "1F1F1F1F1F1F1F1F1F1F1F1F1F07");
    EXPECT_EQ(coloured[26].size(), 160u);
    EXPECT_EQ(coloured[28].substr(156), "074E");

    vm.SetCursorShape(0x0607);
    vm.SetCursorPosition(24, 80);  // parked off the display
    EXPECT_EQ(Lines(SnapshotText())[25], "cursor 25 81 hidden");
}

}  // namespace
}  // namespace vdr::platform
