// Where the engines find their state: a fresh state is the one answered while it
// lives, scopes nest, and the one before comes back when it goes.
#include "platform/engine_state.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/pc_state.h"
#include "platform/video.h"

namespace vdr::platform {
namespace {

TEST(EngineState, AFreshStateIsAnsweredWhileItLivesAndTheOneBeforeComesBack) {
    video::Screen().Set(0, 0, {'P', 0x1E});
    kbd::Keys().Push({0x1E61, 0});
    PcState* const before = &Pc();
    {
        FreshState<PcState> fresh;
        EXPECT_EQ(&Pc(), &*fresh);
        // The PC as switched on: nothing of the state before shows through.
        EXPECT_EQ(video::Screen().At(0, 0), (video::Cell{' ', 0x07}));
        EXPECT_EQ(kbd::Keys().Typeahead(), 0);
        video::Screen().Set(0, 0, {'F', 0x4F});
        {
            FreshState<PcState> inner;
            EXPECT_EQ(&Pc(), &*inner);
        }
        EXPECT_EQ(&Pc(), &*fresh);
        EXPECT_EQ(video::Screen().At(0, 0).ch, 'F');
    }
    EXPECT_EQ(&Pc(), before);
    EXPECT_EQ(video::Screen().At(0, 0), (video::Cell{'P', 0x1E}));
    EXPECT_EQ(kbd::Keys().Typeahead(), 1);
    kbd::Keys().Clear();
}

TEST(EngineState, AScopeInstallsAStateItDoesNotOwn) {
    PcState mine;
    {
        StateScope<PcState> scope(mine);
        EXPECT_EQ(&Pc(), &mine);
        kbd::Keys().Push({0x1C0D, 0});
    }
    EXPECT_NE(&Pc(), &mine);
    EXPECT_EQ(mine.keyboard.Typeahead(), 1);
}

}  // namespace
}  // namespace vdr::platform
