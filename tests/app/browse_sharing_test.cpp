// A browse beside another program on the same files (the data tool, run while
// the browse waits): the page shows the other's add once a find that found
// nothing is closed, though the search itself read the file after the add.
#include <gtest/gtest.h>

#include <string>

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

TEST_F(BrowseSharingTest, AFindThatFoundNothingLeavesThePageAsTheFileIsNow) {
    Keys({R"(Down Ctrl+F "zzz")", "Enter", "Esc", "Esc Esc"});
    Between([](std::size_t phase) {
        if (phase != 0) return;
        vdr::testing::WriteText("more.csv", "PRODUCT,COMPANY\nAnchors,Acme\n");
        const vdr::testing::ToolResult r = vdr::testing::RunTool("import more.csv");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    });
    EXPECT_EQ(Run([](Globals& g) { Call(g, "SHO_PRODUCT"); }), kExitNormal);
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_NE(ScreenAfter(1).Row(10).find("Not found"), std::string::npos)
        << ScreenAfter(1).Row(10);
    const Screen& s = ScreenAfter(2);
    EXPECT_EQ(s.Cells(6, 5, 7), "Anchors");
    EXPECT_EQ(s.Cells(7, 5, 7), "Gadgets");
    EXPECT_EQ(s.Cells(8, 5, 6), "Gizmos");
    // The bar stays on Gizmos, now the third row.
    EXPECT_EQ(s.Colour(8, 5), 0x71);
    EXPECT_EQ(s.Colour(7, 5), 0x1F);
}

}  // namespace
}  // namespace vdr::app::testing
