// The pause field: its prompt shown while it waits (0 bytes transparent) and
// the cells given back, an empty prompt that still waits, the keys that leave it
// backwards, and pass-through that neither shows nor reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accept_fixture.h"
#include "screen/display.h"
#include "screen/field_position.h"
#include "screen/image_layout.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"

namespace vdr::screen::testing {
namespace {

// Field 1 an entry without picture, field 2 the pause at row 10, column 5.
class PauseTest : public AcceptTest {
  protected:
    void Make(std::string_view prompt) {
        Build(
            {.colour = 0x07},
            [&](ImageBuilder& b) {
                b.Entry({.item = {.row = 1, .column = 70}});
                pause_ = b.Pause({.item = {.row = 10, .column = 5, .colour = 0x4F}});
            },
            [&](SymbolBuilder& s) { s.SetWord(pause_, item::kPrompt, s.StringConst(prompt)); });
        Open();
        WriteCells("abcdefghij", 10, 5, 10, 0x07, kUseColour);
        ASSERT_EQ(Accept(), 1);
    }
    std::uint16_t pause_ = 0;
};

TEST_F(PauseTest, KeysThatCompleteAndKeysThatLeave) {
    struct Case {
        const char* key;
        int field;  // 2 completed, 1 left backwards
        bool changed;
    };
    const std::vector<Case> cases = {
        {"Enter", 2, true}, {"x", 2, true},    {"F3", 2, true},
        {"Down", 2, true},  {"Esc", 1, false}, {"Up", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Make("Wait");
        SetEditChanged(!c.changed);
        Keys(c.key);
        EXPECT_EQ(Accept(), c.field);
        EXPECT_EQ(EditChanged(), c.changed);
        EXPECT_EQ(Cells(10, 5, 10), "abcdefghij");
    }
}

TEST_F(PauseTest, PromptShowsWhileWaitingWithItsZeroBytesTransparent) {
    Make(std::string("Go\0on", 5));
    bool seen = false;
    headless_->SetOnStarved([&] {
        if (seen) throw NoKeysLeft();
        seen = true;
        EXPECT_EQ(Cells(10, 5, 6), "Goconf");
        EXPECT_EQ(ReadColour(10, 5), 0x4F);
        EXPECT_EQ(CurrentFieldPosition().width, 5);
        Keys("Enter");
    });
    EXPECT_EQ(Accept(), 2);
    EXPECT_TRUE(seen);
    EXPECT_EQ(Cells(10, 5, 10), "abcdefghij");
    EXPECT_EQ(ReadColour(10, 5), 0x07);
}

TEST_F(PauseTest, EmptyPromptStillWaitsForAKey) {
    Make("");
    Keys("Esc");
    EXPECT_EQ(Accept(), 1);
    EXPECT_EQ(LastKeyCode(), kKeyEsc);
}

TEST_F(PauseTest, PassThroughNeitherShowsNorReads) {
    Make("Wait");
    Select(-1);
    SetAlertFlag(true);
    EXPECT_EQ(Accept(), 2);  // a read would throw
    EXPECT_FALSE(AlertFlag());
    EXPECT_EQ(Cells(10, 5, 4), "abcd");
}

}  // namespace
}  // namespace vdr::screen::testing
