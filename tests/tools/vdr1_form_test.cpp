// Field entry and the accept loop end to end in a real terminal: the form of
// vdr1-screens takes a string, a number in calculator mode, a date, a telephone
// pattern and a text typed at it, a two-column menu answers arrows and a hot
// letter, the list's bar moves over its rows, Up goes back a field, and Ctrl+Esc
// ends the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace vdr::testing {
namespace {

class Vdr1Form : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        tmux_.Start(BuildDir() + "/vdr1-screens --form; echo FORM-ENDED=$?; sleep 30");
        ASSERT_TRUE(tmux_.WaitForText("FIELD ENTRY DEMO")) << tmux_.Pane();
    }
    // Types, then waits for the status line to say `status`.
    void Type(const std::string& keys, const std::string& status) {
        tmux_.Send(keys);
        EXPECT_TRUE(tmux_.WaitForText(status)) << keys << "\n" << tmux_.Pane();
    }
    std::string Row(int row) { return Trimmed(tmux_.Rows()[static_cast<std::size_t>(row - 1)]); }

    TmuxSession tmux_{"vdr1form"};
};

TEST_F(Vdr1Form, EveryKindOfFieldTakesWhatIsTyped) {
    Type("-l Widget \\; send-keys Enter", "FIELD 1  KEY 257");
    // Up in the amount goes back to the name, where End and a letter add to it.
    tmux_.Send("Up End s Enter");
    EXPECT_TRUE(tmux_.WaitFor([&](const std::vector<std::string>&) {
        return Row(3) == " Name:     Widgets";
    })) << tmux_.Pane();
    // Ins switches the amount to calculator mode: the digits come in from the right.
    Type("Insert \\; send-keys -l 1234 \\; send-keys Enter", "FIELD 2  KEY 257");
    Type("-l 122593 \\; send-keys Enter", "FIELD 3  KEY 257");
    Type("-l 8005550012 \\; send-keys Enter", "FIELD 4  KEY 257");
    Type("-l 'Hello notes' \\; send-keys Enter Enter Enter Enter", "FIELD 5  KEY 257");
    EXPECT_EQ(Row(3), " Name:     Widgets");
    EXPECT_EQ(Row(4), " Amount:     1,234");
    EXPECT_EQ(Row(5), " Date:     12/25/93");
    EXPECT_EQ(Row(6), " Phone:    800-555-0012");
    EXPECT_EQ(Row(7), " Notes:    Hello notes");

    // The menu: Right, Right wraps along the row back to Alpha; the hot letter G
    // finds Gamma below; Enter chooses it (choice 3).
    tmux_.Send("Right");
    EXPECT_TRUE(tmux_.WaitFor([&](const std::vector<std::string>&) {
        return BackgroundAt(tmux_.PaneWithColours(), 12, 22) == "41";
    }));
    tmux_.Send("Right");
    EXPECT_TRUE(tmux_.WaitFor([&](const std::vector<std::string>&) {
        return BackgroundAt(tmux_.PaneWithColours(), 12, 12) == "41";
    }));
    Type("G \\; send-keys Enter", "FIELD 6  KEY 257  CHOICE 3");

    // The list: the bar moves down two rows; Enter completes the field.
    tmux_.Send("Down Down");
    EXPECT_TRUE(tmux_.WaitFor([&](const std::vector<std::string>&) {
        return BackgroundAt(tmux_.PaneWithColours(), 17, 13) == "41" &&
               BackgroundAt(tmux_.PaneWithColours(), 15, 13) != "41";
    })) << tmux_.PaneWithColours();
    Type("Enter", "FIELD 7  KEY 257");

    // Ctrl+Esc (here through the Ctrl prefix key) ends the accept and the form.
    Type("C-] Escape", "FORM-ENDED=0");
}

}  // namespace
}  // namespace vdr::testing
