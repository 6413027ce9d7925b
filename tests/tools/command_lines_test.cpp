// The command lines of the programs beside the vendor directory, as the README's
// tables of exit statuses and programs give them: --help and -h print the usage
// to standard output and succeed, an unknown argument is named in the error with
// a failing exit status, every status the tables name that a command line can
// bring about, a script that cannot be read says why, "-" reads the script from
// standard input, and a script that runs out ends the program through its normal
// exit (nothing of the run left behind). None of these cases takes the terminal
// (those that need one are run without any, under setsid), so they run anywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/datafile_fixture.h"
#include "support/tool_runner.h"

namespace vdr::testing {
namespace {

namespace fs = std::filesystem;

TEST(CommandLines, HelpUnknownArgumentsAndExitStatus) {
    ScratchDirectory dir;
    fs::create_directory("sub");
    fs::create_directory("set");
    ASSERT_EQ(RunProgram("vdr1-tool", "-C set demo 3").status, 0);
    WriteText("bad.script", "Esc Bogus\n");
    WriteText("badwait.script", "Esc wait soon\n");
    const std::string help_file = "'" + std::string(VDR_BUILD_DIR) + "/Vdr1.hlp'";
    // Run without a controlling terminal, whatever the test was started from.
    constexpr const char* kNoTerminal = "setsid -w";
    struct Case {
        const char* program;
        std::string args;
        int status;
        const char* out;        // in standard output ("" for none expected)
        const char* err;        // in standard error
        const char* head = "";  // before the program on the shell's line
    } cases[] = {
        {"vdr1", "--help", 0, "usage: vdr1", ""},
        {"vdr1", "-h", 0, "usage: vdr1", ""},
        {"vdr1", "--colour=red", 2, "", "unknown option '--colour=red'"},
        {"vdr1", "", 255, "", "vdr1: no terminal", kNoTerminal},
        {"vdr1", "/b v=5 -x leftover", 255, "", "vdr1: no terminal", kNoTerminal},
        {"vdr1", "", 2, "", "(TERM=dumb) cannot move its cursor", "TERM=dumb setsid -w"},
        {"vdr1-script", "--help", 0, "usage: vdr1-script", ""},
        {"vdr1-script", "-h", 0, "usage: vdr1-script", ""},
        {"vdr1-script", "--speed 2 s", 2, "", "unknown option '--speed'"},
        {"vdr1-script", "", 2, "", "no script given"},
        {"vdr1-script", "missing.script", 2, "", "missing.script: No such file or directory"},
        {"vdr1-script", "--clock", 2, "", "--clock needs"},
        {"vdr1-script", "bad.script", 2, "", "bad.script: line 1: unknown key name \"Bogus\""},
        {"vdr1-script", "badwait.script", 2, "", "line 1: \"wait\" needs the milliseconds"},
        {"vdr1-keys", "--help", 0, "usage: vdr1-keys", ""},
        {"vdr1-keys", "-h", 0, "usage: vdr1-keys", ""},
        {"vdr1-keys", "--bites", 2, "", "unknown option '--bites'"},
        {"vdr1-keys", "--bytes extra", 2, "", "unknown argument 'extra'"},
        {"vdr1-keys", "", 1, "", "vdr1-keys: no terminal", kNoTerminal},
        {"vdr1-screens", "--help", 0, "usage: vdr1-screens", ""},
        {"vdr1-screens", "-h", 0, "usage: vdr1-screens", ""},
        {"vdr1-screens", "--forms", 2, "", "unknown option '--forms'"},
        {"vdr1-screens", "--form", 255, "", "vdr1-screens: no terminal", kNoTerminal},
        {"vdr1-help", "--help", 0, "usage: vdr1-help", ""},
        {"vdr1-help", "--format C in out", 2, "", "--format is A or B, not C"},
        {"vdr1-help", "-h", 0, "usage: vdr1-help", ""},
        {"vdr1-help", "--list", 2, "", "--list takes one FILE"},
        {"vdr1-help", "--list missing.hlp", 2, "", "missing.hlp: cannot be read"},
        {"vdr1-help", "--show " + help_file + " NOSUCH", 1, "", "no topic \"NOSUCH\""},
        {"vdr1-tool", "--help", 0, "usage: vdr1-tool", ""},
        {"vdr1-tool", "-h", 0, "usage: vdr1-tool", ""},
        {"vdr1-tool", "-C", 2, "", "-C needs a value"},
        {"vdr1-tool", "-C set show 9", 1, "", "no record 9: the file holds records 1 to 3"},
        {"vdr1-tool", "import missing.csv", 2, "", "cannot read missing.csv"},
        {"vdr1-tool", "list", 2, "", "no VDR1.DAT here"},
        {"vdr1-print", "-h", 0, "usage: vdr1-print", ""},
        {"vdr1-print", "--help", 0, "usage: vdr1-print", ""},
        {"vdr1-print", "--paper a5", 2, "", "a5"},
        {"vdr1-print", "-o out.pdf missing.txt", 2, "", "missing.txt"},
        {"crash-test", "--help", 0, "usage: crash-test", ""},
        {"crash-test", "-h", 0, "usage: crash-test", ""},
        {"crash-test", "--trials many", 2, "", "--trials needs a count, not many"},
        {"crash-test", "--sync sometimes", 2, "", "sometimes"},
        {"crash-test", "--kill-at never", 2, "", "--kill-at is moments or writes, not never"},
        // A folder as the DOS command line's lone argument would be stored and not
        // used: it is refused with the way to say it.
        {"vdr1", "/b sub", 2, "", "vdr1: sub is a folder; to work there, use --data sub"},
        {"vdr1", "--data missing", 2, "", "vdr1: cannot work in missing: No such file"},
        {"bench-engine", "--help", 0, "usage: bench-engine", ""},
        {"bench-engine", "-h", 0, "usage: bench-engine", ""},
        {"bench-engine", "--record 5", 2, "", "unknown argument '--record'"},
        {"bench-engine", "--records many", 2, "", "'--records' needs a value, not 'many'"},
        {"bench-browse", "--help", 0, "usage: bench-browse", ""},
        {"bench-browse", "-h", 0, "usage: bench-browse", ""},
        {"bench-browse", "--key 5", 2, "", "unknown argument '--key'"},
        {"bench-browse", "--records 3", 2, "", "'--records' needs a value, not '3'"},
        {"bench-find", "--help", 0, "usage: bench-find", ""},
        {"bench-find", "-h", 0, "usage: bench-find", ""},
        {"bench-find", "--nonsense", 2, "", "unknown argument '--nonsense'"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.program) + " " + c.args;
        const ToolResult r = RunProgram(c.program, c.args, "</dev/null", c.head);
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << what << "\n" << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << what << "\n" << r.err;
        EXPECT_EQ(c.status == 0 ? r.err : r.out, "") << what;
    }
    // More than 18 arguments: the program's fatal start (255), its message
    // written once the screen is given back.
    WriteText("esc.script", "Esc\n");
    std::string many = "esc.script";
    for (int i = 1; i <= 19; ++i) many += " a" + std::to_string(i);
    const ToolResult too_many = RunProgram("vdr1-script", many, "</dev/null");
    EXPECT_EQ(too_many.status, 255) << too_many.err;
    EXPECT_NE(too_many.out.find("Too many arguments on the command line!"), std::string::npos)
        << too_many.out;
    // --clock is the date and time the program sees.
    WriteText("snap.script", "snap Esc\n");
    const ToolResult clock =
        RunProgram("vdr1-script", "--clock '2027-03-04 16:45:00' snap.script", "</dev/null");
    EXPECT_EQ(clock.status, 0) << clock.err;
    EXPECT_NE(clock.out.find(" 3/04/27"), std::string::npos) << clock.out;
    EXPECT_NE(clock.out.find(" 4:45PM"), std::string::npos) << clock.out;
    // crash-test without vdr1-tool beside it.
    fs::copy_file(std::string(VDR_BUILD_DIR) + "/crash-test", "sub/crash-test");
    EXPECT_EQ(std::system("./sub/crash-test --trials 1 >/dev/null 2>crash.err") >> 8, 2);
    const std::vector<std::uint8_t> crash_err = ReadBytes("crash.err");
    EXPECT_NE(std::string(crash_err.begin(), crash_err.end()).find("vdr1-tool is missing"),
              std::string::npos);

    // Every program says its version, the one of the build.
    for (const char* program : {"vdr1", "vdr1-tool", "vdr1-print", "vdr1-help", "vdr1-script",
                                "vdr1-keys", "vdr1-screens", "crash-test"}) {
        const ToolResult r = RunProgram(program, "--version", "</dev/null");
        EXPECT_EQ(r.status, 0) << program << r.err;
        EXPECT_EQ(r.out, std::string(program) + " " + VDR_VERSION + "\n");
    }
    // Output that cannot be written is a failure with its reason, not a silent
    // success.
    WriteText("quit.script", "snap Esc\n");
    for (const auto& [program, args] :
         std::vector<std::pair<std::string, std::string>>{{"vdr1", "--help"},
                                                          {"vdr1-keys", "-h"},
                                                          {"vdr1-screens", "-h"},
                                                          {"vdr1-script", "quit.script"}}) {
        const ToolResult r = RunProgram(program, args, ">/dev/full");
        EXPECT_NE(r.status, 0) << program;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << program << r.err;
    }
}

TEST(CommandLines, TheScriptComesFromStandardInputAndItsEndIsTheProgramsNormalExit) {
    ScratchDirectory dir;
    WriteText("quit.script", "Esc\n");
    EXPECT_EQ(RunProgram("vdr1-script", "-", "<quit.script").status, 0);
    EXPECT_TRUE(FileExists("VDR1.DAT"));

    // With a swap-file area in the directory, a script that runs out while the
    // menu waits: the screen is written, the exit status is 3, and the normal
    // exit has removed the swap file and closed the data file (its change mark
    // gone with it).
    ::setenv("VORVM0", (dir.Path() + ",100").c_str(), 1);
    WriteText("menu.script", "Down\n");
    const ToolResult r = RunProgram("vdr1-script", "-", "<menu.script");
    ::unsetenv("VORVM0");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("MAIN MENU"), std::string::npos);
    for (const auto& e : fs::directory_iterator(dir.Path())) {
        const std::string name = e.path().filename().string();
        EXPECT_NE(name.rfind("VM", 0), 0u) << name;
        EXPECT_NE(name, "VDR1.T00");
    }
}

// --data DIR, else VDR_DATA, is the folder the program works in, as if started
// there: its file set is opened (the main menu counts its records) and nothing is
// made in the folder it was started from. The data tool takes VDR_DATA too.
TEST(CommandLines, TheDataFolderIsWhereTheProgramWorks) {
    ScratchDirectory dir;
    fs::create_directory("set");
    ASSERT_EQ(RunProgram("vdr1-tool", "-C set demo 7").status, 0);
    WriteText("menu.script", "snap\nEsc\n");
    ToolResult r = RunProgram("vdr1-script", "--data set menu.script");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("TOTAL RECORDS       7"), std::string::npos) << r.out;
    ::setenv("VDR_DATA", "set", 1);
    r = RunProgram("vdr1-script", "menu.script");
    EXPECT_NE(r.out.find("TOTAL RECORDS       7"), std::string::npos) << r.out;
    const ToolResult info = RunProgram("vdr1-tool", "info");
    ::unsetenv("VDR_DATA");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("7 live"), std::string::npos) << info.out;
    EXPECT_FALSE(FileExists("VDR1.DAT"));
}

}  // namespace
}  // namespace vdr::testing
