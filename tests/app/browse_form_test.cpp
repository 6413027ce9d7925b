// The browses and the notes page together, through the scripted runner: notes
// typed on a browse's notes page are not kept; notes written through the form
// are, and the browse's notes page reads them back. (The form's paths from the
// browses, multiple products among them, are in browse_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "support/tool_runner.h"

namespace vdr::testing {
namespace {

constexpr const char* kRows =
    "PRODUCT,CLASS,COMPANY,CONTACT,PHONE,CITY,STATE,ZIP,NOTES\n"
    "Widgets,A,Acme Corp,Jane Doe,8005550012,Springfield,IL,62701,\n"
    "Gadgets,B,Bolt Inc,Al Smith,2125550100,Albany,NY,12207,Call on Mondays\n"
    "Zippers,C,Zed Ltd,Pat Lee,3125550199,Chicago,IL,60601,Ask for Pat\n";

class BrowseAndForm : public ScriptedRun {
  protected:
    void SetUp() override {
        ScriptedRun::SetUp();
        Import(kRows);
    }
    // The records in BY_PRODUCT order, as exported (without the header).
    std::vector<std::string> Exported() {
        const ToolResult r = RunTool("-C '" + dir_.string() + "' export --key BY_PRODUCT");
        std::vector<std::string> rows = CrlfLines(r.out);
        if (!rows.empty()) rows.erase(rows.begin());
        return rows;
    }
    void ExpectCheckClean() {
        const ToolResult r = RunTool("-C '" + dir_.string() + "' check");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
};

// Notes typed on a browse's notes page are not kept; notes written through the
// form are, and the browse's notes page shows them.
TEST_F(BrowseAndForm, NotesWrittenThroughTheFormAreReadBackFromTheBrowse) {
    const RunResult r =
        Run("\"A\" Enter Ctrl+N \"Scribbled \" Ctrl+Enter Ctrl+N snap Esc "
            "Enter Ctrl+N Ctrl+Home \"Call on Fridays\" Ctrl+Enter Ctrl+Enter Ctrl+N snap Esc "
            "Esc Esc");
    ASSERT_EQ(r.exit, 0) << r.out;
    EXPECT_EQ(TextAt(r.Rows(0)[3], 19, 23), "VENDOR: Bolt Inc       ");
    EXPECT_EQ(TextAt(r.Rows(0)[4], 19, 20), "Call on Mondays     ");
    EXPECT_EQ(TextAt(r.Rows(1)[4], 19, 20), "Call on Fridays     ");
    const std::vector<std::string> rows = Exported();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(rows[0].rfind(',') + 1), "Call on Fridays");
    ExpectCheckClean();
}

// Filling the page reads every record shown, notes and all; the last one read
// (Zippers, with notes) must not hand its notes to a record added next, with or
// without a locate before the Ins.
TEST_F(BrowseAndForm, ARecordAddedFromTheBrowseStartsWithoutNotes) {
    const RunResult r =
        Run("\"A\" Enter Ins \"Axles\" Enter \"A\" Enter \"Axle Works\" Enter Ctrl+Enter "
            "\"Zi\" Ins \"Bolts\" Enter \"B\" Enter \"Bolt Works\" Enter Ctrl+N snap Esc "
            "Ctrl+Enter Esc Esc");
    ASSERT_EQ(r.exit, 0) << r.out;
    // The notes page of the record being added is blank.
    EXPECT_EQ(TextAt(r.Rows(0)[4], 19, 20), std::string(20, ' '));
    const std::vector<std::string> rows = Exported();
    ASSERT_EQ(rows.size(), 5u);
    for (const std::string& row : rows) {
        if (row.rfind("Axles,", 0) == 0 || row.rfind("Bolts,", 0) == 0) {
            EXPECT_EQ(row.substr(row.rfind(',') + 1), "") << row;
        }
    }
    ExpectCheckClean();
}

}  // namespace
}  // namespace vdr::testing
