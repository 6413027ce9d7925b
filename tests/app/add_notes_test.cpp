// ADD_NOTES key by key, called as a browse calls it (entry mode 0) and as the
// form does (1, 2, 3): the window over the calling screen, the page of a record
// that never had notes, what is stored by each mode (nothing from a browse; the
// page word-wrapped as shown from a change), Esc restoring and then leaving,
// Ctrl+Esc leaving at once, and the delete confirmation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_fixture.h"

namespace vdr::app::testing {
namespace {

using namespace vdr::runtime;

constexpr const char* kHeader = "PRODUCT,COMPANY,NOTES\n";

class NotesTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        Import(std::string(kHeader) + "Gadgets,Bolt Inc,\"Old notes\nsecond line\"\n" +
               "Gizmos,Cog Ltd,\n");
    }
    // Loads record `record` and calls the notes page in `mode`.
    int Notes(int mode, int record) {
        return Run([&](Globals& g) {
            PushConst(record);
            GetRecord(g.file, kIntegerTop);
            PushConst(mode);
            PopInteger(g.entry_mode);
            Call(g, "ADD_NOTES");
            mode_after_ = Number(g.entry_mode);
        });
    }
    // The notes column of record `n` (file order): what follows the 17th comma
    // (no other column here holds one).
    static std::string NotesOf(int n) {
        const std::string row = Exported().at(static_cast<std::size_t>(n - 1));
        std::size_t at = 0;
        for (int i = 0; i < 17; ++i) at = row.find(',', at) + 1;
        return row.substr(at);
    }
    int mode_after_ = -1;
};

TEST_F(NotesTest, TheWindowShowsTheVendorAndThePage) {
    Keys({""});
    EXPECT_EQ(Notes(0, 1), kKeysUsedUp);
    const Screen& s = ScreenAfter(0);
    std::string top = "┌";
    for (int i = 0; i < 18; ++i) top += "─";
    top += " NOTES ON DATABASE RECORD ";
    for (int i = 0; i < 18; ++i) top += "─";
    top += "┐";
    EXPECT_EQ(s.Cells(3, 17, 64), top);
    EXPECT_EQ(s.Cells(4, 17, 64), "│ VENDOR: Bolt Inc" + std::string(45, ' ') + "│");
    EXPECT_EQ(s.Cells(5, 17, 64), "│ Old notes" + std::string(52, ' ') + "│");
    EXPECT_EQ(s.Cells(6, 19, 11), "second line");
    std::string bottom = "└";
    for (int i = 0; i < 62; ++i) bottom += "─";
    bottom += "┘";
    EXPECT_EQ(s.Cells(25, 17, 64), bottom);
    EXPECT_EQ(s.Colour(4, 19), 0x1E);  // "VENDOR: " yellow on blue
    EXPECT_EQ(s.Colour(4, 27), 0x1F);
    EXPECT_EQ(s.Colour(3, 17), 0x1F);
    EXPECT_EQ(s.Colour(5, 19), 0x1C);  // the page being edited: light red on blue
    EXPECT_EQ(s.cursor, "cursor 5 19 shown");
}

TEST_F(NotesTest, ARecordWhoseMemoWasNeverWrittenShowsAnEmptyPage) {
    Keys({""});
    EXPECT_EQ(Notes(0, 2), kKeysUsedUp);
    for (int row = 5; row <= 24; ++row) {
        EXPECT_EQ(ScreenAfter(0).Cells(row, 19, 60), std::string(60, ' ')) << row;
    }
}

// From a browse (entry mode 0) the page can be typed over but is not kept.
TEST_F(NotesTest, NotesTypedFromABrowseAreNotStored) {
    Keys({R"(Ctrl+Home "Typed over" Ctrl+Enter)"});
    EXPECT_EQ(Notes(0, 1), kExitNormal);
    EXPECT_EQ(mode_after_, 0);
    EXPECT_EQ(NotesOf(1), "\"Old notes\nsecond line\"");
    ExpectCheckClean();
}

// From a change, the page is stored as the editor showed it: the word that ran
// over the end of the first line is on the second.
TEST_F(NotesTest, NotesStoredFromAChangeAreWordWrappedAsShown) {
    const std::string text = "The quick brown fox jumps over the lazy dog and keeps running away";
    Keys({"Ctrl+Home Down Ctrl+Home Up \"" + text + "\"", "Ctrl+Enter"});
    EXPECT_EQ(Notes(2, 1), kExitNormal);
    EXPECT_EQ(mode_after_, 0);
    EXPECT_EQ(ScreenAfter(0).Cells(5, 19, 60),
              "The quick brown fox jumps over the lazy dog and keeps       ");
    EXPECT_EQ(ScreenAfter(0).Cells(6, 19, 13), "running away ");
    EXPECT_EQ(NotesOf(1),
              "\"The quick brown fox jumps over the lazy dog and keeps\nrunning away\"");
    EXPECT_EQ(NotesOf(2), "");
    ExpectCheckClean();
}

// Esc after typing restores the page as it was; a second Esc leaves. Ctrl+Esc
// leaves at once. Neither stores, and the mode stays as the caller set it.
TEST_F(NotesTest, EscRestoresThenLeavesAndCtrlEscLeavesAtOnce) {
    Keys({R"("Scribble")", "Esc", "Esc"});
    EXPECT_EQ(Notes(2, 1), kExitNormal);
    EXPECT_EQ(ScreenAfter(0).Cells(5, 19, 9), "Scribbles");
    EXPECT_EQ(ScreenAfter(1).Cells(5, 19, 9), "Old notes");
    EXPECT_EQ(screens_.size(), 2u);
    EXPECT_EQ(mode_after_, 2);

    Keys({R"("Scribble" Ctrl+Esc)"});
    EXPECT_EQ(Notes(2, 1), kExitNormal);
    EXPECT_EQ(mode_after_, 2);
    EXPECT_EQ(NotesOf(1), "\"Old notes\nsecond line\"");
}

// In delete mode the page asks for Enter, which deletes the record; another key
// beeps and waits again; Esc leaves.
TEST_F(NotesTest, InDeleteModeEnterDeletesAndOtherKeysBeep) {
    Keys({"", "x", "Esc"});
    EXPECT_EQ(Notes(3, 1), kExitNormal);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(mode_after_, 3);
    EXPECT_EQ(Exported().size(), 2u);

    Keys({"Enter"});
    EXPECT_EQ(Notes(3, 1), kExitNormal);
    EXPECT_EQ(mode_after_, 0);
    EXPECT_EQ(Exported(), std::vector<std::string>{"Gizmos,,Cog Ltd,,,,,,,,,,,,,,,"});
    ExpectCheckClean();
}

}  // namespace
}  // namespace vdr::app::testing
