// The update form and the notes page end to end in a real terminal: from the
// product browse a record is changed (with notes written on its notes page
// through Ctrl+N, and Ctrl+Enter typed as its Ctrl+J alternate), one is added
// with Ins and one deleted with Del; the browse shows each change in its place,
// the notes page of the changed record reads back what was written, and the
// files pass the data tool's check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace vdr::testing {
namespace {

namespace fs = std::filesystem;

TEST(Vdr1UpdateForm, ChangeAddDeleteAndNotesFromABrowse) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    std::string tool;
    const fs::path dir = TwoVendorFolder("vdr1-form-e2e", &tool);
    ASSERT_FALSE(dir.empty());

    TmuxSession tmux("vdr1updform");
    tmux.Start("cd '" + dir.string() + "' && " + BuildDir() +
               "/vdr1; echo PROGRAM-ENDED=$?; sleep 30");
    ASSERT_TRUE(tmux.WaitForText("MAIN MENU")) << tmux.Pane();
    tmux.Send("A Enter");
    ASSERT_TRUE(tmux.WaitForText("By Product")) << tmux.Pane();

    // Enter on Gadgets: the change form; PRODUCT typed over.
    tmux.Send("Enter");
    ASSERT_TRUE(tmux.WaitForText("Record will be Changed")) << tmux.Pane();
    tmux.Send("C-Home \\; send-keys -l Zappers");
    ASSERT_TRUE(tmux.WaitForText("PRODUCT  : Zappers")) << tmux.Pane();
    // Ctrl+N: the notes page over the form, written and stored with Ctrl+Enter.
    tmux.Send("C-n");
    ASSERT_TRUE(tmux.WaitForText("NOTES ON DATABASE RECORD")) << tmux.Pane();
    tmux.Send("-l 'Ring before noon'");
    ASSERT_TRUE(tmux.WaitForText("Ring before noon")) << tmux.Pane();
    tmux.Send("C-j");
    ASSERT_TRUE(tmux.WaitFor([](const std::vector<std::string>& rows) {
        return rows.size() > 4 && rows[4].find("PRODUCT  : Zappers") != std::string::npos;
    })) << tmux.Pane();
    // Ctrl+Enter stores the form; the browse lists Zappers after Widgets.
    tmux.Send("C-j");
    ASSERT_TRUE(tmux.WaitFor([](const std::vector<std::string>& rows) {
        return rows.size() > 6 && rows[5].find("Widgets") != std::string::npos &&
               rows[6].find("Zappers") != std::string::npos;
    })) << tmux.Pane();

    // Ins: an add form; Ctrl+Enter stores it; the browse lists it first.
    tmux.Send("Insert");
    ASSERT_TRUE(tmux.WaitForText("Record will be Added")) << tmux.Pane();
    tmux.Send("-l Anvils \\; send-keys C-j");
    ASSERT_TRUE(tmux.WaitFor([](const std::vector<std::string>& rows) {
        return rows.size() > 5 && rows[5].find("Anvils") != std::string::npos;
    })) << tmux.Pane();

    // Del on the highlighted row, confirmed with Enter.
    tmux.Send("Delete");
    ASSERT_TRUE(tmux.WaitForText("Press Enter to Delete")) << tmux.Pane();
    tmux.Send("Enter");
    ASSERT_TRUE(tmux.WaitFor([](const std::vector<std::string>& rows) {
        return rows.size() > 5 && rows[5].find("Anvils") == std::string::npos &&
               rows[5].find("Widgets") != std::string::npos;
    })) << tmux.Pane();

    // The notes of Zappers (the second row) read back from the browse.
    tmux.Send("Down C-n");
    ASSERT_TRUE(tmux.WaitForText("Ring before noon")) << tmux.Pane();
    tmux.Send("Escape");
    ASSERT_TRUE(tmux.WaitFor([](const std::vector<std::string>& rows) {
        for (const std::string& r : rows)
            if (r.find("NOTES ON DATABASE RECORD") != std::string::npos) return false;
        return true;
    })) << tmux.Pane();
    tmux.Send("Escape");
    ASSERT_TRUE(tmux.WaitForText("MAIN MENU")) << tmux.Pane();
    tmux.Send("Escape");
    ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED=0")) << tmux.Pane();

    const std::string exported = Shell(tool + "export --key BY_PRODUCT");
    EXPECT_NE(exported.find("Widgets,A,Acme Corp"), std::string::npos) << exported;
    EXPECT_NE(exported.find("Zappers,B,Bolt Inc"), std::string::npos) << exported;
    EXPECT_NE(exported.find("Ring before noon"), std::string::npos) << exported;
    EXPECT_EQ(exported.find("Anvils"), std::string::npos) << exported;
    EXPECT_EQ(Lines(exported).size(), 3u) << exported;
    EXPECT_NE(Shell(tool + "check; echo STATUS=$?").find("STATUS=0"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vdr::testing
