// A browse beside another program on the same files (the data tool, run while
// the browse waits): the page shows the other's work without a key also when a
// statement of this program took it in without drawing it (a find that found
// nothing, a form opened and left).
#include <gtest/gtest.h>

#include <string>

#include "platform/keyboard.h"
#include "program_fixture.h"

namespace vdr::app::testing {
namespace {

using namespace vdr::runtime;

class BrowseSharingTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        Import("PRODUCT,COMPANY\nGadgets,Bolt Inc\nGizmos,Cog Ltd\n");
    }
};

// The add comes while the find window is open; its search reads the file.
TEST_F(BrowseSharingTest, AChangeAFindTookInShowsOnceTheFindIsClosed) {
    Keys({R"(Down Ctrl+F "zzz")", "Enter", "Esc", "", "Esc Esc"});
    Between([](std::size_t phase) {
        if (phase != 0) return;
        vdr::testing::WriteText("more.csv", "PRODUCT,COMPANY\nAnchors,Acme\n");
        const vdr::testing::ToolResult r = vdr::testing::RunTool("import more.csv");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    });
    EXPECT_EQ(Run([](Globals& g) { Call(g, "SHO_PRODUCT"); }), kExitNormal);
    ASSERT_EQ(screens_.size(), 4u);
    EXPECT_NE(ScreenAfter(1).Row(10).find("Not found"), std::string::npos)
        << ScreenAfter(1).Row(10);
    const Screen& s = ScreenAfter(3);
    EXPECT_EQ(s.Cells(6, 5, 7), "Anchors");
    EXPECT_EQ(s.Cells(7, 5, 7), "Gadgets");
    EXPECT_EQ(s.Cells(8, 5, 6), "Gizmos");
    // The bar stays on Gizmos, now the third row.
    EXPECT_EQ(s.Colour(8, 5), 0x71);
    EXPECT_EQ(s.Colour(7, 5), 0x1F);
}

// The change comes just before Enter, already typed, opens the form on the
// record (before the watch looked): the form shows it, and the page shows it
// too once the form is left.
TEST_F(BrowseSharingTest, AChangeTheFormTookInShowsOnTheListOnceTheFormIsLeft) {
    Keys({"", "", "Esc", "", "Esc"});
    Between([](std::size_t phase) {
        if (phase != 0) return;
        const vdr::testing::ToolResult r = vdr::testing::RunTool("change 1 COMPANY=\"Nut Co\"");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        kbd::Keys().Push(platform::KeystrokeForName("Enter")->key);
    });
    EXPECT_EQ(Run([](Globals& g) { Call(g, "SHO_PRODUCT"); }), kExitNormal);
    ASSERT_EQ(screens_.size(), 4u);
    EXPECT_EQ(ScreenAfter(0).Cells(6, 37, 8), "Bolt Inc");
    EXPECT_NE(ScreenAfter(1).Row(7).find("VENDOR   : Nut Co"), std::string::npos)
        << ScreenAfter(1).Row(7);
    EXPECT_EQ(ScreenAfter(3).Cells(6, 37, 8), "Nut Co  ");
    EXPECT_EQ(ScreenAfter(3).Colour(6, 5), 0x71);  // the bar where it was
}

}  // namespace
}  // namespace vdr::app::testing
