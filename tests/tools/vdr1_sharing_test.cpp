// Two clerks at once, each with the program in a terminal of its own on one
// folder: the second starts beside the first, is told the record the first
// has open in the form is held, and changes it once the first has stored it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/tmux_session.h"

namespace vdr::testing {
namespace {

namespace fs = std::filesystem;

TEST(Vdr1Sharing, TheRecordOneClerkEditsIsHeldFromTheOther) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    std::string tool;
    const fs::path dir = TwoVendorFolder("vdr1-sharing-e2e", &tool);
    ASSERT_FALSE(dir.empty());
    const std::string program =
        "cd '" + dir.string() + "' && " + BuildDir() + "/vdr1; echo PROGRAM-ENDED=$?; sleep 30";

    TmuxSession first("vdr1share1");
    first.Start(program);
    ASSERT_TRUE(first.WaitForText("MAIN MENU")) << first.Pane();
    TmuxSession second("vdr1share2");
    second.Start(program);
    ASSERT_TRUE(second.WaitForText("MAIN MENU")) << second.Pane();

    // The first clerk opens Gadgets to change it.
    first.Send("A Enter");
    ASSERT_TRUE(first.WaitForText("By Product")) << first.Pane();
    first.Send("Enter");
    ASSERT_TRUE(first.WaitForText("Record will be Changed")) << first.Pane();

    // The second is told it is held, and goes back to the browse.
    second.Send("A Enter");
    ASSERT_TRUE(second.WaitForText("By Product")) << second.Pane();
    second.Send("Enter");
    ASSERT_TRUE(second.WaitForText("RECORD IS ALREADY HELD")) << second.Pane();
    second.Send("Enter");
    ASSERT_TRUE(second.WaitFor([](const std::vector<std::string>& rows) {
        for (const std::string& r : rows)
            if (r.find("RECORD IS ALREADY HELD") != std::string::npos ||
                r.find("Record will be Changed") != std::string::npos)
                return false;
        return true;
    })) << second.Pane();

    // The first stores a new product name.
    first.Send("C-Home \\; send-keys -l Zappers");
    ASSERT_TRUE(first.WaitForText("PRODUCT  : Zappers")) << first.Pane();
    first.Send("C-j");
    // Stored: the form is gone and the browse shows the new name (on a busy
    // machine the store may take longer than a glance).
    ASSERT_TRUE(first.WaitFor([](const std::vector<std::string>& rows) {
        bool zappers = false;
        for (const std::string& r : rows) {
            if (r.find("Record will be Changed") != std::string::npos) return false;
            zappers = zappers || r.find("Zappers") != std::string::npos;
        }
        return zappers;
    })) << first.Pane();

    // The second's browse shows the change without a key.
    ASSERT_TRUE(second.WaitForText("Zappers", 3000)) << second.Pane();
    // Now the second opens it: it is the first's record as stored.
    second.Send("End Enter");
    ASSERT_TRUE(second.WaitForText("PRODUCT  : Zappers")) << second.Pane();
    second.Send("C-Home \\; send-keys -l Yoyos \\; send-keys C-j");
    ASSERT_TRUE(second.WaitForText("Yoyos")) << second.Pane();

    // The first, back at the main menu, sees the second's add in its count
    // without a key.
    first.Send("Escape");
    ASSERT_TRUE(first.WaitForText("MAIN MENU")) << first.Pane();
    ASSERT_TRUE(first.WaitForText("TOTAL RECORDS       2")) << first.Pane();
    second.Send("Insert");
    ASSERT_TRUE(second.WaitForText("Record will be Added")) << second.Pane();
    second.Send("-l Anvils \\; send-keys C-j");
    ASSERT_TRUE(second.WaitForText("Anvils")) << second.Pane();
    EXPECT_TRUE(first.WaitForText("TOTAL RECORDS       3", 3000)) << first.Pane();

    for (TmuxSession* s : {&first, &second}) {
        s->Send("Escape Escape Escape");
        EXPECT_TRUE(s->WaitForText("PROGRAM-ENDED=0")) << s->Pane();
    }
    EXPECT_NE(Shell(tool + "list").find("Yoyos"), std::string::npos);
    EXPECT_EQ(Shell(tool + "check >/dev/null; echo $?").find("0"), 0u);
    fs::remove_all(dir);
}

// A record another program adds in front of the one the bar is on: the page
// follows without a key and the bar stays on its record, now a row further down.
TEST(Vdr1Sharing, TheBarStaysOnItsRecordWhenAnotherProgramAddsBeforeIt) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    std::string tool;
    const fs::path dir = TwoVendorFolder("vdr1-sharing-bar", &tool);
    ASSERT_FALSE(dir.empty());
    TmuxSession s("vdr1sharebar");
    s.Start("cd '" + dir.string() + "' && " + BuildDir() +
            "/vdr1; echo PROGRAM-ENDED=$?; sleep 30");
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Pane();
    s.Send("A Enter");
    ASSERT_TRUE(s.WaitForText("By Product")) << s.Pane();
    s.Send("Down");  // the bar on Widgets, the second row
    std::ofstream(dir / "more.csv") << "PRODUCT,COMPANY\nAnchors,Acme Corp\n";
    ASSERT_NE(Shell(tool + "import more.csv").find("1 added"), std::string::npos);
    ASSERT_TRUE(s.WaitForText("Anchors", 3000)) << s.Pane();
    s.Send("Enter");
    ASSERT_TRUE(s.WaitForText("Record will be Changed")) << s.Pane();
    EXPECT_TRUE(s.WaitForText("PRODUCT  : Widgets")) << s.Pane();
    s.Send("Escape Escape Escape Escape");
    EXPECT_TRUE(s.WaitForText("PROGRAM-ENDED=0")) << s.Pane();
    fs::remove_all(dir);
}

// A file system without locks, stood for by a preload library whose lock calls
// fail with ENOLCK: one program uses the set, a second (the program or the
// tool) is refused and says why, and once the first has gone the tool works.
TEST(Vdr1Sharing, WithoutLocksASecondProgramIsRefused) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    std::string tool;
    const fs::path dir = TwoVendorFolder("vdr1-nolocks-e2e", &tool);
    ASSERT_FALSE(dir.empty());
    // A sanitized build's runtime must come first; the library is let in after it.
    const std::string env =
        "LD_PRELOAD='" + BuildDir() + "/libvdr_no_locks.so' ASAN_OPTIONS=verify_asan_link_order=0 ";
    const std::string program = "cd '" + dir.string() + "' && " + env + BuildDir() +
                                "/vdr1; echo PROGRAM-ENDED=$?; sleep 30";
    TmuxSession first("vdr1nolocks1");
    first.Start(program);
    ASSERT_TRUE(first.WaitForText("MAIN MENU")) << first.Pane();

    const std::string change = env + tool + "change 1 CITY=Lyon 2>&1; echo STATUS=$?";
    std::string out = Shell(change);
    EXPECT_NE(out.find("STATUS=2"), std::string::npos) << out;
    EXPECT_NE(out.find("64 SHARING VIOLATION"), std::string::npos) << out;
    EXPECT_NE(out.find("needs a file system with byte-range locks"), std::string::npos) << out;

    TmuxSession second("vdr1nolocks2");
    second.Start(program);
    ASSERT_TRUE(second.WaitForText("SHARING VIOLATION")) << second.Pane();
    second.Send("Escape");
    EXPECT_TRUE(second.WaitForText("PROGRAM-ENDED=")) << second.Pane();

    first.Send("Escape");
    ASSERT_TRUE(first.WaitForText("PROGRAM-ENDED=0")) << first.Pane();
    out = Shell(change);
    EXPECT_NE(out.find("STATUS=0"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "VDR1.T01"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vdr::testing
