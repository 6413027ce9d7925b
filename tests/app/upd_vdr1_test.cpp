// UPD_VDR1 key by key, called with the entry mode set as the browses set it,
// and the stored files read back through the data tool: the screen and its
// colours; leaving without storing; a blank PRODUCT; a whole record typed
// through the pictures; Ctrl+Enter from the middle of a change; the delete
// confirmation's keys; the notes page and back; the notes page storing before
// the form (no duplicate, no failure stop); and the failure stop.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "program_fixture.h"
#include "screen/edit_state.h"
#include "screen/image_layout.h"

namespace vdr::app::testing {
namespace {

using namespace vdr::runtime;

constexpr const char* kHeader =
    "PRODUCT,CLASS,COMPANY,CONTACT,PHONE,FAX,TOLL,ADDRESS,ADDRESS2,CITY,STATE,ZIP,CAT,DATE,"
    "COMMENTS1,COMMENTS2,COMMENTS3,NOTES\n";
constexpr const char* kGadget =
    "Gadgets,B,Bolt Inc,Al Smith,2125550100,,,9 Elm St,,Albany,NY,12207,N,010294,,,,Old notes\n";
constexpr const char* kGizmo = "Gizmos,C,Cog Ltd,Bo Lee,,,,,,Boston,MA,02110,Y,,,,,\n";
constexpr const char* kGadgetRow =
    "Gadgets,B,Bolt Inc,Al Smith,212-555-0100,,,9 Elm St,,Albany,NY,12207-0000,N,01/02/94,,,,"
    "Old notes";

class FormTest : public ProgramTest {
  protected:
    // Calls the form in `mode` on record `record` (0: the buffer as it is),
    // keeping the entry mode it returns with.
    int Form(int mode, int record = 0) {
        return Run([&](Globals& g) {
            if (record > 0) {
                PushConst(record);
                GetRecord(g.file, kIntegerTop);
            }
            PushConst(mode);
            PopInteger(g.entry_mode);
            Call(g, "UPD_VDR1");
            mode_after_ = Number(g.entry_mode);
        });
    }
    int mode_after_ = -1;
};

TEST_F(FormTest, TheScreenShowsTheRecordWithItsLabelsColoursAndMessage) {
    Import(std::string(kHeader) + kGadget);
    Keys({"", "Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter", "Enter",
          "Ctrl+Esc"});
    EXPECT_EQ(Form(2, 1), kExitNormal);
    EXPECT_EQ(mode_after_, 2);  // Ctrl+Esc leaves the mode as the browse set it
    const Screen& s = ScreenAfter(0);
    const std::vector<std::string> rows = {
        "╔══════════════════════════════════════════════════════════════════════════════╗",
        "║                           EDIT THE DATABASE RECORDS                          ║",
        "║                            Record will be Changed                            ║",
        "╠══════════════════════════════════════════════════════════════════════════════╣",
        "║ PRODUCT  : Gadgets                            USER CLASS : B                 ║",
        "║                                                                              ║",
        "║ VENDOR   : Bolt Inc                           CONTACT    : Al Smith          ║",
        "║ VOICE #: 212-555-0100   FAX #: 000-000-0000   TOLL FREE #: 800-000-0000      ║",
        "║                                                                              ║",
        "║ MAIN ADDRESS  : 9 Elm St                                                     ║",
        "║ OTHER ADDRESS :                                                              ║",
        "║ CITY : Albany                 STATE : NY        ZIP CODE : 12207-0000        ║",
        "║                                                                              ║",
        "║ CATALOG AVAILABLE : N Yes or No     DATE OF LAST CONTACT : 01/02/94          ║",
        "║ COMMENTS                                                                     ║",
        "║                                                                              ║",
        "║                                                                              ║",
        "╠══════════════════════════════════════════════════════════════════════════════╣",
        "║  ↓ for next field                        CTL+ESC to ABORT changes            ║",
        "║  ↑ for previous field                    CTL+ENTER to SAVE changes           ║",
        "║  CTRL + N to view or edit the notes page for this record                     ║",
        "║                                                                              ║",
        "║     To enter MULTIPLE products, enter the first record, then CTL+ENTER,      ║",
        "║        then the ENTER key, then the ESCAPE key, then the INSERT key.         ║",
        "╚══════════════════════════════════════════════════════════════════════════════╝",
    };
    EXPECT_EQ(s.rows, rows);
    // Labels light cyan on red, the hint's capitals yellow, the field being
    // edited yellow on blue, the others bright white on red; the key help band
    // blue with its key names in yellow.
    EXPECT_EQ(s.Colour(5, 3), 0x4B);
    EXPECT_EQ(s.Colour(14, 3), 0x4B);
    EXPECT_EQ(s.Colour(14, 25), 0x4E);
    EXPECT_EQ(s.Colour(14, 26), 0x4F);
    EXPECT_EQ(s.Colour(5, 14), 0x1E);
    EXPECT_EQ(s.Colour(7, 14), 0x4F);
    EXPECT_EQ(s.Colour(19, 2), 0x1F);
    EXPECT_EQ(s.Colour(19, 4), 0x1E);
    EXPECT_EQ(s.Colour(21, 13), 0x1F);
    EXPECT_EQ(s.Colour(2, 29), 0x4F);
    // CAT (after 12 Enters) and DATE (after one more) in reverse colours.
    EXPECT_EQ(ScreenAfter(1).Colour(14, 23), 0x74);
    EXPECT_EQ(ScreenAfter(1).Colour(5, 14), 0x4F);
    EXPECT_EQ(ScreenAfter(2).Colour(14, 62), 0x74);
    EXPECT_EQ(ScreenAfter(2).Colour(14, 23), 0x4F);
}

// Fields 2-18 carry the help topic "Vdr1.hlp" of their own; fields 1, 19 and 20
// none, so the screen's "Help" applies there. The notes window's topic is
// "Notes".
TEST(FormImage, HelpTopicsOfTheFieldsAndTheScreens) {
    Globals g = BuildGlobals();
    UpdVdr1Locals form(g, *g.FindProcedure("UPD_VDR1"));
    AddNotesLocals notes(g, *g.FindProcedure("ADD_NOTES"));
    OperandContext context{.local = &form.space, .global = &g.space};
    auto text = [&](std::uint16_t symbol) {
        if (symbol == screen::kNoSymbol) return std::string("none");
        Operand op = ResolveOperand(context, symbol, true);
        return TextOf(context, op);
    };
    const auto header = [](const SymbolSpace& space) {
        return ReadWord(space.table.Entry(7) + 11);
    };
    EXPECT_EQ(text(header(form.space)), "Help");
    std::vector<std::string> topics;
    for (std::uint16_t item : screen::ImageItems(form.space.table, 7)) {
        const std::uint8_t* e = form.space.table.Entry(item);
        if (screen::IsFieldKind(e[0]))
            topics.push_back(text(ReadWord(e + screen::item::kHelpTopic)));
    }
    std::vector<std::string> expected(20, "Vdr1.hlp");
    expected[0] = expected[18] = expected[19] = "none";
    EXPECT_EQ(topics, expected);
    context.local = &notes.space;
    EXPECT_EQ(text(header(notes.space)), "Notes");
}

TEST_F(FormTest, EscInProductOfAnEmptyAddFormStoresNothing) {
    Keys({"", "Esc"});
    EXPECT_EQ(Form(1), kExitNormal);
    EXPECT_EQ(mode_after_, 1);
    EXPECT_TRUE(Exported().empty());
    EXPECT_EQ(ScreenAfter(0).Cells(3, 26, 30), "     Record will be Added     ");
}

TEST_F(FormTest, ABlankProductCannotBeCompleted) {
    Keys({"", "Enter", "Ctrl+Enter", "Esc"});
    EXPECT_EQ(Form(1), kExitNormal);
    // The alarm: a beep and blocks over the field until a key is pressed; the
    // key is then taken by the field, which is edited again (Ctrl+Enter too:
    // the fields cannot pass through a blank PRODUCT).
    EXPECT_EQ(Beeps(), 2);
    std::string blocks;
    for (int i = 0; i < 23; ++i) blocks += "█";
    EXPECT_EQ(ScreenAfter(1).Cells(5, 14, 23), blocks);
    EXPECT_EQ(ScreenAfter(2).Cells(5, 14, 23), ScreenAfter(1).Cells(5, 14, 23));
    EXPECT_EQ(mode_after_, 1);
    EXPECT_TRUE(Exported().empty());
}

TEST_F(FormTest, AWholeRecordTypedThroughThePicturesReadsBackExactly) {
    Keys({"",
          R"("Widgets" Enter "A1" Enter "Acme Corp" Enter "Jane Doe" Enter "8005550012" Enter)"
          R"( "2125550100" Enter "5550199" Enter "1 Main St" Enter "Suite 5" Enter)"
          R"( "Springfield" Enter "ny" Enter "123456789" Enter "Y" Enter "122593" Enter)"
          R"( "First" Enter "Second" Enter "Third")",
          "Enter"});
    EXPECT_EQ(Form(1), kExitNormal);
    EXPECT_EQ(mode_after_, 0);
    const Screen& s = ScreenAfter(1);
    EXPECT_EQ(s.Cells(8, 12, 12), "800-555-0012");
    EXPECT_EQ(s.Cells(8, 62, 12), "800-555-0199");
    EXPECT_EQ(s.Cells(12, 41, 2), "NY");
    EXPECT_EQ(s.Cells(12, 62, 10), "12345-6789");
    EXPECT_EQ(s.Cells(14, 62, 8), "12/25/93");
    EXPECT_EQ(Exported(),
              std::vector<std::string>{"Widgets,A1,Acme Corp,Jane Doe,800-555-0012,212-555-0100,"
                                       "800-555-0199,1 Main St,Suite 5,Springfield,NY,12345-6789,Y,"
                                       "12/25/93,First,Second,Third,"});
    ExpectCheckClean();
}

// The numbers typed the way they are written, separators and all, store what
// they say in the mode the form starts in (overwrite) and after Ins in PRODUCT
// (calculator): a separator after a group that filled itself only confirms the
// cursor's move.
TEST_F(FormTest, NumbersTypedWithTheirSeparatorsStoreWhatTheySay) {
    for (const bool calculator : {false, true}) {
        SCOPED_TRACE(calculator ? "calculator" : "overwrite");
        screen::SetInsertMode(false);
        Keys({std::string(calculator ? "Ins " : "") +
              R"("Widgets" Enter Enter Enter Enter "212-555-0100" Enter "614-555-0123")"
              R"( Enter "555-0199" Enter Enter Enter Enter Enter "12345-6789" Enter)"
              R"( Enter "01/05/26" Ctrl+Enter)"});
        EXPECT_EQ(Form(1), kExitNormal);
        EXPECT_EQ(Exported(),
                  std::vector<std::string>{"Widgets,,,,212-555-0100,614-555-0123,800-555-0199,,,,,"
                                           "12345-6789,,01/05/26,,,,"});
        screen::SetInsertMode(false);
        ASSERT_EQ(vdr::testing::RunTool("delete 1").status, 0);
    }
}

TEST_F(FormTest, CtrlEnterInClassOfAChangeFormStoresEverythingTyped) {
    Import(std::string(kHeader) + kGadget + kGizmo);
    Keys({"Ctrl+Home \"Zappers\" Enter \"Z9\" Ctrl+Enter"});
    EXPECT_EQ(Form(2, 1), kExitNormal);
    EXPECT_EQ(mode_after_, 0);
    const std::vector<std::string> rows = Exported("--key BY_PRODUCT");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "Gizmos,C,Cog Ltd,Bo Lee,,,,,,Boston,MA,02110-0000,Y,,,,,");
    EXPECT_EQ(rows[1], std::string(kGadgetRow).replace(0, 9, "Zappers,Z9"));
    ExpectCheckClean();
}

// The delete confirmation: Enter and Ctrl+Enter delete; Esc leaves; Up is sent
// back to the confirmation without a beep; any other key beeps and waits again.
TEST_F(FormTest, TheDeleteConfirmationsKeys) {
    struct Case {
        std::vector<std::string> keys;
        bool deleted;
        int beeps;
    } cases[] = {
        {{"", "Enter"}, true, 0},
        {{"", "Ctrl+Enter"}, true, 0},
        {{"", "Esc"}, false, 0},
        {{"", "Up", "Enter"}, true, 0},
        {{"", "x", "Down", "Esc"}, false, 2},
    };
    Import(std::string(kHeader) + kGadget + kGizmo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys[1]);
        const int beeps = Beeps();
        Keys(c.keys);
        EXPECT_EQ(Form(3, 1), kExitNormal);
        EXPECT_EQ(Beeps() - beeps, c.beeps);
        EXPECT_EQ(ScreenAfter(0).Cells(3, 26, 30), "     Press Enter to Delete    ");
        EXPECT_EQ(mode_after_, c.deleted ? 0 : 3);
        EXPECT_EQ(Exported().size(), c.deleted ? 1u : 2u);
        ExpectCheckClean();
        if (c.deleted) Import(std::string(kHeader) + kGadget);  // back to two records
    }
}

TEST_F(FormTest, CtrlNInTheMiddleOfAChangeComesBackToTheSameFieldWithTheValuesKept) {
    Import(std::string(kHeader) + kGadget);
    // PRODUCT typed over, COMPANY half typed; the notes page shows the vendor as
    // typed and is left with Esc; the user is back in COMPANY.
    Keys({"Ctrl+Home \"Grommets\" Enter Enter \"Zed\"", "Ctrl+N", "Esc", "Ctrl+Enter"});
    EXPECT_EQ(Form(2, 1), kExitNormal);
    EXPECT_EQ(ScreenAfter(1).Cells(4, 19, 35), "VENDOR: Zedt Inc                   ");
    EXPECT_EQ(ScreenAfter(1).Cells(5, 19, 9), "Old notes");
    const Screen& back = ScreenAfter(2);
    EXPECT_EQ(back.Cells(5, 14, 8), "Grommets");
    EXPECT_EQ(back.Cells(7, 14, 8), "Zedt Inc");
    EXPECT_EQ(back.Colour(7, 14), 0x1E);  // COMPANY is the field being edited
    EXPECT_EQ(back.cursor, "cursor 7 14 shown");
    EXPECT_EQ(back.Row(6), ScreenAfter(0).Row(6));  // the window is gone
    EXPECT_EQ(mode_after_, 0);
    EXPECT_EQ(Exported(), std::vector<std::string>{
                              std::string(kGadgetRow).replace(0, 18, "Grommets,B,Zedt Inc")});
    ExpectCheckClean();
}

// The notes page stores the record before the form does: the form takes it as
// stored. An add goes on as a change of the record added (one record, with what
// was typed afterwards too); a delete ends the form; however the form is then
// left, the browse is told the record was stored.
TEST_F(FormTest, AfterTheNotesPageStoredTheFormNeitherAddsTwiceNorFailsToDelete) {
    Import(std::string(kHeader) + kGizmo);
    {
        SCOPED_TRACE("add, notes stored, then the form stored");
        Keys({R"("Widgets" Enter "A1" Enter)", R"(Ctrl+N "New notes" Ctrl+Enter)",
              R"("Acme" Ctrl+Enter)"});
        EXPECT_EQ(Form(1), kExitNormal);
        EXPECT_EQ(ScreenAfter(1).Cells(3, 26, 30), "    Record will be Changed    ");
        EXPECT_EQ(mode_after_, 0);
        const std::vector<std::string> rows = Exported("--key BY_PRODUCT");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1], "Widgets,A1,Acme,,,,,,,,,,,,,,,New notes");
        ExpectCheckClean();
    }
    {
        SCOPED_TRACE("add, notes stored, then the form left with Ctrl+Esc");
        Keys({R"("Sprockets" Enter)", R"(Ctrl+N "Kept" Ctrl+Enter)", "Ctrl+Esc"});
        EXPECT_EQ(Form(1), kExitNormal);
        EXPECT_EQ(mode_after_, 0);
        EXPECT_EQ(Exported("--key BY_PRODUCT").at(1), "Sprockets,,,,,,,,,,,,,,,,,Kept");
        EXPECT_EQ(Exported().size(), 3u);
        ExpectCheckClean();
    }
    {
        SCOPED_TRACE("delete, the notes page deletes");
        Keys({"", "Ctrl+N", "Enter"});
        EXPECT_EQ(Form(3, 1), kExitNormal);
        EXPECT_EQ(ScreenAfter(1).Cells(4, 19, 15), "VENDOR: Cog Ltd");
        EXPECT_EQ(screens_.size(), 2u);  // no stop prompt: the form ended at once
        EXPECT_EQ(mode_after_, 0);
        EXPECT_EQ(Exported().size(), 2u);
        ExpectCheckClean();
    }
    {
        SCOPED_TRACE("change, notes stored, then the form stored");
        Keys({R"(Ctrl+N Ctrl+Home "Changed" Ctrl+Enter)", R"(Ctrl+Home "Blivets" Ctrl+Enter)"});
        EXPECT_EQ(Form(2, 2), kExitNormal);
        EXPECT_EQ(mode_after_, 0);
        EXPECT_EQ(Exported("--key BY_PRODUCT").at(0), "Blivets,A1,Acme,,,,,,,,,,,,,,,Changed");
        EXPECT_EQ(Exported().size(), 2u);
        ExpectCheckClean();
    }
}

// A store the data file refuses (it could only be opened read-only): the
// failure stop with its text; continuing goes on as after success.
TEST_F(FormTest, AStoreThatFailsStopsWithItsTextAndContinuingReturnsAsStored) {
    struct Case {
        int mode, record;
        const char* keys;
        const char* text;
    } cases[] = {
        {1, 0, R"("Widgets" Ctrl+Enter)", "Error: ACCESS DENIED Adding to Vdr1"},
        {2, 1, R"(Ctrl+Home "Widgets" Ctrl+Enter)", "Error: ACCESS DENIED Changing Vdr1"},
    };
    Import(std::string(kHeader) + kGadget);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dos::faults::FailNth(dos::faults::Op::kOpen, "VDR1.DAT", 1, EACCES);
        Keys({c.keys, "Enter"});
        EXPECT_EQ(Form(c.mode, c.record), kExitNormal);
        dos::faults::Clear();
        const Screen& stop = ScreenAfter(0);
        EXPECT_NE(stop.Row(11).find("Program Stop"), std::string::npos) << stop.Row(11);
        EXPECT_NE(stop.Row(13).find(c.text), std::string::npos) << stop.Row(13);
        EXPECT_EQ(mode_after_, 0);
        EXPECT_EQ(Exported(), std::vector<std::string>{kGadgetRow});
        ExpectCheckClean();
    }
}

}  // namespace
}  // namespace vdr::app::testing
