// The screen engine's reset at the start of a run: what it brings back, and the
// two things it keeps (the area store the run set up, the beep's wait).
#include "screen/screen_state.h"

#include <gtest/gtest.h>

#include <memory>

#include "display_fixture.h"
#include "screen/edit_state.h"
#include "screen/field_position.h"
#include "screen/idle_blanking.h"
#include "screen/key_wait.h"
#include "screen/window_stack.h"

namespace vdr::screen::testing {
namespace {

TEST_F(DisplayTest, TheResetDiscardsTheScreensAndKeepsTheAreaStoreAndTheBeep) {
    auto store = std::make_unique<MemoryAreaStore>();
    MemoryAreaStore* const areas = store.get();
    SetAreaStore(std::move(store));
    ScreenHeader window;
    window.height = 5;
    window.width = 20;
    OpenScreen(nullptr, window, nullptr, 0);
    OpenScreen(nullptr, window, nullptr, 0);
    ASSERT_EQ(areas->Count(), 2u);
    SetFieldPosition(5, 5, 1, 10);
    SetInsertMode(true);
    SetLastKey('x');
    SetBlankTime(5);
    IdleTicks(5);
    ASSERT_TRUE(Blanked());
    Video().beep_on = false;

    ScreenEngine().Reset();

    EXPECT_EQ(Windows().Size(), 0u);
    EXPECT_EQ(areas->Count(), 0u);  // each window's area freed once
    EXPECT_EQ(&AreaStore(), areas);
    EXPECT_FALSE(Blanked());
    EXPECT_TRUE(video::Screen().DisplayOn());
    EXPECT_EQ(BlankTime(), 0);
    EXPECT_EQ(CurrentFieldPosition().row, 0);
    EXPECT_FALSE(InsertMode());
    EXPECT_EQ(LastKeyCode(), kNoKey);
    EXPECT_TRUE(Video().beep_on);
    SoundBeep();
    EXPECT_FALSE(waits_.empty());  // still the fixture's wait
}

}  // namespace
}  // namespace vdr::screen::testing
