// The Num Lock stack: nested pushes and pops, the nine remembered levels, the
// switch that turns the feature off, and the restore at exit.
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "screen/num_lock.h"

namespace vdr::screen {
namespace {

class NumLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RestoreNumLock();
        SetNumLockHandling(true);
        kbd::Keys().SetFlags(kbd::kCapsLock);  // Num Lock off, another lock on
    }
    void TearDown() override {
        RestoreNumLock();
        SetNumLockHandling(true);
        kbd::Keys().SetFlags(kbd::kNumLock);
    }
    static bool On() { return (kbd::Keys().Flags() & kbd::kNumLock) != 0; }
};

TEST_F(NumLockTest, NestedPushesRestoreInTurnAndTouchOnlyTheNumLockBit) {
    PushNumLock(true);
    EXPECT_TRUE(On());
    PushNumLock(false);
    EXPECT_FALSE(On());
    PushNumLock(true);
    EXPECT_TRUE(On());
    EXPECT_EQ(kbd::Keys().Flags(), kbd::kCapsLock | kbd::kNumLock);
    PopNumLock();
    EXPECT_FALSE(On());
    PopNumLock();
    EXPECT_TRUE(On());
    PopNumLock();
    EXPECT_FALSE(On());
    EXPECT_EQ(kbd::Keys().Flags(), kbd::kCapsLock);
    // A pop without a push changes nothing.
    PopNumLock();
    EXPECT_FALSE(On());
    EXPECT_EQ(NumLockDepth(), 0);
}

// Pushes beyond the ninth switch Num Lock but remember nothing: their pops
// leave it alone, and the nine remembered levels still restore their states.
TEST_F(NumLockTest, PushesBeyondNineAreNotRemembered) {
    // Level i (from 1) switches Num Lock on for odd i, off for even i; level i
    // remembers the state of level i - 1.
    for (int i = 1; i <= kNumLockLevels; ++i) PushNumLock(i % 2 == 1);
    ASSERT_TRUE(On());   // level 9
    PushNumLock(false);  // 10
    PushNumLock(true);   // 11
    EXPECT_TRUE(On());
    EXPECT_EQ(NumLockDepth(), 11);
    PopNumLock();  // 11: nothing remembered
    EXPECT_TRUE(On());
    PopNumLock();  // 10: nothing remembered
    EXPECT_TRUE(On());
    for (int i = kNumLockLevels; i >= 1; --i) {
        PopNumLock();  // back to the state before level i
        EXPECT_EQ(On(), i > 1 && (i - 1) % 2 == 1) << "pop of level " << i;
    }
    EXPECT_EQ(NumLockDepth(), 0);
}

TEST_F(NumLockTest, DoesNothingWhileTheFeatureIsOff) {
    SetNumLockHandling(false);
    PushNumLock(true);
    EXPECT_FALSE(On());
    EXPECT_EQ(NumLockDepth(), 0);
    kbd::Keys().SetFlags(kbd::kNumLock);
    PopNumLock();
    EXPECT_TRUE(On());
}

TEST_F(NumLockTest, RestoreAtExitPutsBackTheStateBeforeTheFirstPush) {
    for (int i = 0; i < 12; ++i) PushNumLock(true);
    RestoreNumLock();
    EXPECT_FALSE(On());
    EXPECT_EQ(NumLockDepth(), 0);
    // Nothing outstanding: the state is left as it is.
    kbd::Keys().SetFlags(kbd::kNumLock);
    RestoreNumLock();
    EXPECT_TRUE(On());
}

}  // namespace
}  // namespace vdr::screen
