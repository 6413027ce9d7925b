// The data tool's import in a real terminal: the progress line redraws itself in
// place, and Ctrl+C typed at the terminal stops the import with its count line
// and the keys rebuilt.
#include <gtest/gtest.h>

#include <string>

#include "support/datafile_fixture.h"
#include "support/tmux_session.h"
#include "support/tool_runner.h"

namespace vdr {
namespace {

using testing::TmuxSession;

bool AnyRow(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& r : rows)
        if (r.find(text) != std::string::npos) return true;
    return false;
}

TEST(DataToolTerminal, ProgressLineAndCtrlC) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    testing::ScratchDirectory dir;
    std::string csv = "PRODUCT,CITY\n";
    for (int i = 0; i < 4000; ++i)
        csv += "P" + std::to_string(i) + ",City" + std::to_string(i % 31) + "\n";
    testing::WriteText("big.csv", csv);

    // The import holds after its 1000th row until Ctrl+C comes, however fast the
    // machine is.
    TmuxSession s("datatool");
    s.Start("cd " + dir.Path() + " && VDR_IMPORT_HOLD_AT=1000 " + testing::ToolPath() +
                " import big.csv; echo status=$?; sleep 60",
            100, 12);
    // Ctrl+C only once the line shows the import held at its 1000th row.
    ASSERT_TRUE(s.WaitForText("importing: 1000 of 4000 rows", 20000)) << s.Pane();
    s.Send("C-c");
    ASSERT_TRUE(s.WaitForText("status=", 60000)) << s.Pane();
    const std::vector<std::string> rows = s.Rows();
    EXPECT_TRUE(AnyRow(rows, "status=130")) << s.Pane();
    EXPECT_TRUE(AnyRow(rows, "interrupted: 1000 of 4000 rows stored; rebuilding the key files"))
        << s.Pane();
    EXPECT_TRUE(AnyRow(rows, "key files rebuilt")) << s.Pane();
    // The line was redrawn in place: no carriage return shown as text, one line only.
    EXPECT_FALSE(AnyRow(rows, "\\x0d")) << s.Pane();
    int progress_rows = 0;
    for (const std::string& r : rows) progress_rows += r.rfind("importing: ", 0) == 0;
    EXPECT_EQ(progress_rows, 1) << s.Pane();
    EXPECT_EQ(testing::RunTool("check").status, 0);
    EXPECT_NE(testing::RunTool("info").out.find("1000 live, 0 deleted"), std::string::npos);
}

TEST(DataToolTerminal, BackupAndChangesGoOnBesideTheProgramButRestoreWaits) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    testing::ScratchDirectory dir;
    ASSERT_EQ(testing::RunTool("demo 30").status, 0);
    ASSERT_EQ(testing::RunTool("backup before.tar.gz").status, 0);
    TmuxSession s("datatool-program");
    s.Start("cd " + dir.Path() + " && " + testing::BuildDir() + "/vdr1");
    ASSERT_TRUE(s.WaitForText("TOTAL RECORDS", 20000)) << s.Pane();
    // Backing up and changing go on beside the program; replacing the set
    // needs it to itself.
    for (const char* args : {"backup set.tar.gz", "delete 1"}) {
        testing::ToolResult r = testing::RunTool(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    }
    for (const char* args : {"restore --force before.tar.gz", "rebuild"}) {
        testing::ToolResult r = testing::RunTool(args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.err;
        EXPECT_NE(r.err.find("in use by 1 other program; close it first"), std::string::npos)
            << args << ": " << r.err;
    }
    EXPECT_TRUE(testing::FileExists("set.tar.gz"));
    EXPECT_EQ(testing::RunTool("show 1").status, 1);  // deleted
    EXPECT_EQ(testing::RunTool("check").status, 0);
}

}  // namespace
}  // namespace vdr
