// The BIOS keyboard buffer: read and peek in the plain and enhanced forms, the
// shift state of the keystroke read, typeahead and Ctrl-Break.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

namespace vdr::kbd {
namespace {

// Each test drives its own Keyboard objects, so nothing carries over between them. Keystrokes go
// in through Push or PushBreak and come out in order through Read, while Peek looks at the first
// without taking it. The form handed out depends on the enhanced setting, and the shift state
// follows the last keystroke read.
TEST(KeyboardTest, PlainFunctionsGiveThe84KeyForms) {
    struct {
        std::uint16_t stored, plain;
    } cases[] = {
        {0x48E0, 0x4800}, {0x76E0, 0x7600}, {0x8DE0, 0x8D00}, {0xE00D, 0x1C0D},
        {0xE00A, 0x1C0A}, {0xE02F, 0x352F}, {0x4800, 0x4800}, {0x011B, 0x011B},
        {0x1E61, 0x1E61}, {0x00E0, 0x00E0}, {0x0082, 0x0082}, {0x8500, 0x8500},
    };
    for (const auto& c : cases) {
        // 0x48E0 loses its 0xE0 mark and becomes 0x4800, but 0x00E0 stays, as its scan code is
        // zero and 0xE0 is then the character.
        EXPECT_EQ(PlainForm(c.stored), c.plain) << std::hex << c.stored;
        Keyboard k;
        k.Push({c.stored, 0});
        // This second copy is queued before the mode changes, yet comes out in its stored form
        // after SetEnhanced(true): the conversion is made on reading, not on storing.
        k.Push({c.stored, 0});
        Keystroke peeked;
        ASSERT_TRUE(k.Peek(&peeked));
        EXPECT_EQ(peeked.bios, c.plain);
        EXPECT_EQ(k.Read().bios, c.plain);
        k.SetEnhanced(true);
        ASSERT_TRUE(k.Peek(&peeked));
        EXPECT_EQ(peeked.bios, c.stored);
        EXPECT_EQ(k.Read().bios, c.stored);
    }
}

TEST(KeyboardTest, ShiftStateIsThatOfTheKeystrokeRead) {
    Keyboard k;
    EXPECT_EQ(k.ShiftState(), kNumLock);
    k.Push({0x011B, kCtrl});
    k.Push({0x1C0D, kRightShift});
    EXPECT_EQ(k.Typeahead(), 2);
    Keystroke peeked;
    ASSERT_TRUE(k.Peek(&peeked));
    EXPECT_EQ(k.ShiftState(), kNumLock);  // peeking reads nothing
    EXPECT_EQ(k.Read(), (Keystroke{0x011B, kCtrl}));
    EXPECT_EQ(k.ShiftState(), kCtrl | kNumLock);
    EXPECT_EQ(k.Typeahead(), 1);
    k.Read();
    EXPECT_EQ(k.ShiftState(), kRightShift | kNumLock);
    // Clears Num Lock only: the right Shift of the last keystroke read still shows.
    k.SetFlags(0);
    EXPECT_EQ(k.ShiftState(), kRightShift);
    EXPECT_FALSE(k.Peek(&peeked));
    EXPECT_EQ(k.Read(), Keystroke{});  // nothing waits: the empty keystroke
}

TEST(KeyboardTest, CtrlBreakSetsTheFlagAndLeavesTheEmptyKeystroke) {
    Keyboard k;
    k.Push({0x1E61, 0});
    // The flag is up at once, though the empty keystroke queues behind the waiting 0x1E61.
    k.PushBreak();
    EXPECT_TRUE(k.BreakFlag());
    EXPECT_EQ(k.Typeahead(), 2);
    EXPECT_EQ(k.Read().bios, 0x1E61);
    EXPECT_EQ(k.Read().bios, 0x0000);
    k.SetBreakFlag(false);
    EXPECT_FALSE(k.BreakFlag());
    k.Push({0x1E61, 0});
    k.Clear();
    EXPECT_EQ(k.Typeahead(), 0);
}

}  // namespace
}  // namespace vdr::kbd
