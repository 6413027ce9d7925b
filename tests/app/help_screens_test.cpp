// F1 on each screen of the program, through the scripted runner: the help file
// found beside the program shows the topic that screen (or its field) asks for,
// and Esc gives back the screen cell for cell and colour for colour. Screens are
// added to the table as they join the program.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/scripted_run.h"

namespace vdr::testing {
namespace {

struct HelpScreen {
    const char* name;
    const char* reach;  // the keys from the main menu to the screen
    const char* title;  // the help window's title
};
void PrintTo(const HelpScreen& c, std::ostream* os) {
    *os << c.name;
}

class HelpScreensTest : public ScriptedRun, public ::testing::WithParamInterface<HelpScreen> {};

TEST_P(HelpScreensTest, F1ShowsTheScreensTopicAndEscGivesTheScreenBack) {
    const HelpScreen& c = GetParam();
    Import("PRODUCT,CLASS,COMPANY,CITY,STATE\nANVILS,A,ACME,AKRON,OH\nBOLTS,B,BOLTCO,BANGOR,ME\n");
    const RunResult r = Run(std::string(c.reach) + " snapc F1 snap Esc snapc");
    // The three snapshots, and the screen the runner writes when the keys run out.
    ASSERT_EQ(r.Screens(), 4) << r.out;
    bool titled = false;
    for (const std::string& row : r.Rows(1)) titled |= row.find(c.title) != std::string::npos;
    EXPECT_TRUE(titled) << r.out;
    EXPECT_EQ(r.Rows(2), r.Rows(0));
    EXPECT_EQ(r.Colours(2), r.Colours(0));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, HelpScreensTest,
    ::testing::Values(
        HelpScreen{"MainMenu", "", "Help: Main menu"},
        HelpScreen{"Browse", "\"A\" Enter", "Help: Showing the directory"},
        HelpScreen{"BrowseByState", "\"F\" Enter", "Help: Showing the directory"},
        HelpScreen{"FormField", "\"A\" Enter Enter", "Help: The fields"},
        HelpScreen{"FormDeleteConfirmation", "\"A\" Enter Del", "Help: The record form"},
        HelpScreen{"NotesFromABrowse", "\"A\" Enter Ctrl+N", "Help: The notes page"},
        HelpScreen{"NotesFromTheForm", "\"A\" Enter Enter Ctrl+N", "Help: The notes page"},
        HelpScreen{"ReportsMenu", "\"R\" Enter", "Help: Reports"},
        // The destination window asks for the main menu's topic.
        HelpScreen{"Destination", "\"R\" Enter \"A\" Enter", "Help: Main menu"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vdr::testing
