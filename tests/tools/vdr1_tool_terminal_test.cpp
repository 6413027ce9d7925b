// The data tool's import in a real terminal: the progress line redraws itself in
// place, and Ctrl+C typed at the terminal stops the import with its count line
// and the keys rebuilt. The tool beside the program in its terminal: backups and
// changes go on, a restore needs the set to itself, and the program started while
// a restore copies the set in waits for it and shows the restored set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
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

// The program started while a restore holds the set (its archive comes slowly,
// through a FIFO) waits, without the stop prompt or 32, and once the restore is
// done shows the restored set.
TEST(DataToolTerminal, AProgramStartedDuringARestoreWaitsAndOpensTheRestoredSet) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    testing::ScratchDirectory dir;
    ASSERT_EQ(testing::RunTool("demo 3000").status, 0);
    ASSERT_EQ(testing::RunTool("backup set.tar.gz").status, 0);
    ASSERT_EQ(testing::RunTool("delete 1").status, 0);
    std::string archive;
    {
        std::ifstream in("set.tar.gz", std::ios::binary);
        archive.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(archive.size(), 256u * 1024);
    ASSERT_EQ(::mkfifo("set.fifo", 0600), 0);
    const std::string tool = testing::ToolPath();
    const char* argv[] = {tool.c_str(), "restore", "--force", "set.fifo", nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t restore = -1;
    ASSERT_EQ(::posix_spawn(&restore, tool.c_str(), &quiet, nullptr, const_cast<char* const*>(argv),
                            environ),
              0);
    posix_spawn_file_actions_destroy(&quiet);
    // The archive's first part: the restore has found the set free, holds it,
    // and waits for the rest while it extracts.
    const int fifo = ::open("set.fifo", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const std::size_t first = 128 * 1024;
    ASSERT_EQ(::write(fifo, archive.data(), first), static_cast<ssize_t>(first));
    ::usleep(500000);
    TmuxSession s("datatool-restore");
    s.Start("cd " + dir.Path() + " && " + testing::BuildDir() + "/vdr1");
    ::usleep(1000000);
    EXPECT_FALSE(AnyRow(s.Rows(), "TOTAL RECORDS")) << s.Pane();  // waiting
    EXPECT_FALSE(AnyRow(s.Rows(), "LOCKED")) << s.Pane();
    std::size_t done = first;
    while (done < archive.size()) {
        const ssize_t n = ::write(fifo, archive.data() + done, archive.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<std::size_t>(n);
    }
    ::close(fifo);
    int status = -1;
    ASSERT_EQ(::waitpid(restore, &status, 0), restore);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(s.WaitForText("TOTAL RECORDS", 20000)) << s.Pane();
    EXPECT_TRUE(AnyRow(s.Rows(), "TOTAL RECORDS   3,000")) << s.Pane();
}

}  // namespace
}  // namespace vdr
