// ADD_NOTES key by key, called as a browse calls it (entry mode 0) and as the
// form does (1, 2, 3): the window over the calling screen, the page of a record
// that never had notes, what is stored by each mode (nothing from a browse; the
// page word-wrapped as shown from a change), Esc restoring and then leaving,
// Ctrl+Esc leaving at once, the delete confirmation, and the page shown from a
// browse following the data tool's change of its record (a second program on
// the same files) until it is typed on.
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

// Another program on the same files, while the page waits for a key.
void AnotherProgram(const std::string& args) {
    const vdr::testing::ToolResult r = vdr::testing::RunTool(args);
    EXPECT_EQ(r.status, 0) << args << ": " << r.out << r.err;
}

// From a browse the page shows another program's change of its record without
// a key, the vendor's name too, the cursor where the user had put it; a change
// of another record leaves the page as it is.
TEST_F(NotesTest, FromABrowseAnotherProgramsChangeShowsWithoutAKey) {
    Keys({"Right Right", "", "", "Esc"});
    Between([](std::size_t phase) {
        if (phase == 0) AnotherProgram("change 1 NOTES=\"New notes\" COMPANY=\"Nut Co\"");
        if (phase == 1) AnotherProgram("change 2 NOTES=Other");
    });
    EXPECT_EQ(Notes(0, 1), kExitNormal);
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_EQ(ScreenAfter(0).Cells(5, 19, 11), "Old notes  ");
    for (std::size_t after : {1u, 2u}) {
        const Screen& s = ScreenAfter(after);
        EXPECT_EQ(s.Cells(4, 17, 64), "│ VENDOR: Nut Co" + std::string(47, ' ') + "│") << after;
        EXPECT_EQ(s.Cells(5, 19, 11), "New notes  ") << after;
        EXPECT_EQ(s.Cells(6, 19, 11), std::string(11, ' ')) << after;
        EXPECT_EQ(s.cursor, "cursor 5 21 shown") << after;
    }
    EXPECT_EQ(mode_after_, 0);
}

// The page opened with Ctrl+N from the browse follows the highlighted record.
TEST_F(NotesTest, OpenedFromTheBrowseThePageFollowsTheHighlightedRecord) {
    Keys({"Down Ctrl+N", "", "Esc Esc"});
    Between([](std::size_t phase) {
        if (phase == 0) AnotherProgram("change 2 NOTES=\"Call on Fridays\"");
    });
    EXPECT_EQ(Run([](Globals& g) { Call(g, "SHO_PRODUCT"); }), kExitNormal);
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(ScreenAfter(0).Cells(4, 17, 18), "│ VENDOR: Cog Ltd ");
    EXPECT_EQ(ScreenAfter(0).Cells(5, 19, 15), std::string(15, ' '));
    EXPECT_EQ(ScreenAfter(1).Cells(4, 17, 18), "│ VENDOR: Cog Ltd ");
    EXPECT_EQ(ScreenAfter(1).Cells(5, 19, 15), "Call on Fridays");
}

// Once typed on, the page stays as typed; Esc undoes the typing, and the change
// that came meanwhile shows then.
TEST_F(NotesTest, FromABrowseThePageTypedOnStaysUntilTheTypingIsUndone) {
    Keys({R"("Scribble")", "", "Esc", "", "Esc"});
    Between([](std::size_t phase) {
        if (phase == 0) AnotherProgram("change 1 NOTES=\"New notes\"");
    });
    EXPECT_EQ(Notes(0, 1), kExitNormal);
    ASSERT_EQ(screens_.size(), 4u);
    EXPECT_EQ(ScreenAfter(1).Cells(5, 19, 9), "Scribbles");
    EXPECT_EQ(ScreenAfter(2).Cells(5, 19, 9), "Old notes");
    EXPECT_EQ(ScreenAfter(3).Cells(5, 19, 9), "New notes");
    EXPECT_EQ(NotesOf(1), "New notes");
}

// A record another program deleted: the page stays as it was and says so; a
// record added afterwards in its place is not shown as this page.
TEST_F(NotesTest, FromABrowseARecordDeletedByAnotherProgramLeavesThePageAsItWas) {
    Keys({"", "", "", "Esc"});
    Between([this](std::size_t phase) {
        if (phase == 0) AnotherProgram("delete 1");
        if (phase == 1) Import(std::string(kHeader) + "Widgets,Zinc plc,Widget notes\n");
    });
    EXPECT_EQ(Notes(0, 1), kExitNormal);
    ASSERT_EQ(screens_.size(), 3u);
    for (std::size_t after : {1u, 2u}) {
        const Screen& s = ScreenAfter(after);
        EXPECT_EQ(s.Cells(4, 17, 64),
                  "│ VENDOR: Bolt Inc" + std::string(26, ' ') + "Record was Deleted │")
            << after;
        EXPECT_EQ(s.Colour(4, 61), 0x1C);
        EXPECT_EQ(s.Cells(5, 19, 9), "Old notes") << after;
    }
}

// From the form the record is the form's: the page is not read again.
TEST_F(NotesTest, FromTheFormThePageIsNotReadAgain) {
    Keys({"Right", "", "Esc"});
    Between([](std::size_t phase) {
        if (phase == 0) AnotherProgram("change 1 NOTES=Other");
    });
    EXPECT_EQ(Notes(2, 1), kExitNormal);
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(ScreenAfter(1).Cells(5, 19, 9), "Old notes");
    EXPECT_EQ(ScreenAfter(1).cursor, "cursor 5 20 shown");
    EXPECT_EQ(mode_after_, 2);
}

}  // namespace
}  // namespace vdr::app::testing
