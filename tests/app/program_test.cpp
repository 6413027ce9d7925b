// The program as a whole, through the scripted runner: its global table declares
// the vendor file exactly as the data file engine knows it; the first run creates
// the file set and shows the main menu; the menu's keys; deleted key files are
// rebuilt as they were; a file that cannot be opened stops the program with its
// message as often as the user continues; a damaged one ends it with the fatal
// error's window and exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/vendor_file.h"
#include "core/file_entry.h"
#include "platform/dos.h"
#include "support/scripted_run.h"

namespace vdr::app {
namespace {

namespace fs = std::filesystem;
using testing::Repeat;
using testing::RunResult;
using testing::ScriptedRun;
using testing::TextAt;

TEST(Globals, TheFileEntryDecodesToTheEngineDeclaration) {
    Globals g = BuildGlobals();
    auto decoded = DecodeFileEntry(g.space, g.file.Number());
    ASSERT_TRUE(decoded.has_value());
    const datafile::FileDeclaration& decl = VendorFile();
    EXPECT_EQ(decoded->label, decl.label);
    EXPECT_EQ(decoded->name, decl.name);
    EXPECT_EQ(decoded->prefix, decl.prefix);
    EXPECT_EQ(decoded->attributes, decl.attributes);
    EXPECT_EQ(decoded->record_size, decl.record_size);
    ASSERT_EQ(decoded->fields.size(), decl.fields.size());
    for (std::size_t i = 0; i < decl.fields.size(); ++i) {
        SCOPED_TRACE(decl.fields[i].name);
        EXPECT_EQ(decoded->fields[i].name, decl.fields[i].name);
        EXPECT_EQ(decoded->fields[i].type, decl.fields[i].type);
        EXPECT_EQ(decoded->fields[i].offset, decl.fields[i].offset);
        EXPECT_EQ(decoded->fields[i].length, decl.fields[i].length);
        EXPECT_EQ(decoded->fields[i].digits, decl.fields[i].digits);
    }
    ASSERT_EQ(decoded->keys.size(), decl.keys.size());
    for (std::size_t k = 0; k < decl.keys.size(); ++k) {
        SCOPED_TRACE(decl.keys[k].name);
        EXPECT_EQ(decoded->keys[k].name, decl.keys[k].name);
        EXPECT_EQ(decoded->keys[k].flags, decl.keys[k].flags);
        EXPECT_EQ(decoded->keys[k].length, decl.keys[k].Length());
        ASSERT_EQ(decoded->keys[k].components.size(), decl.keys[k].components.size());
        for (std::size_t c = 0; c < decl.keys[k].components.size(); ++c) {
            EXPECT_EQ(decoded->keys[k].components[c].field, decl.keys[k].components[c].field);
            EXPECT_EQ(decoded->keys[k].components[c].offset, decl.keys[k].components[c].offset);
        }
    }
    ASSERT_TRUE(decoded->memo.has_value());
    EXPECT_EQ(decoded->memo->length, decl.memo->length);
    EXPECT_EQ(g.RecordBuffer().size(), 365u);
    EXPECT_EQ(g.MemoBuffer().size(), 1200u);
}

// A row of the frame: the side lines around 78 cells.
std::string Framed(const std::string& inside) {
    std::string text = inside;
    text.resize(78, ' ');
    return "\u2551" + text + "\u2551";
}

std::string At(int column, const std::string& text) {
    return std::string(static_cast<std::size_t>(column - 2), ' ') + text;
}

TEST_F(ScriptedRun, TheFirstRunCreatesTheFilesAndShowsTheMainMenu) {
    const RunResult r = Run("snapc Esc");
    ASSERT_EQ(r.exit, 0) << r.out;
    EXPECT_EQ(Size("VDR1.DAT"), 803u);
    for (const char* key :
         {"VDR1.K01", "VDR1.K02", "VDR1.K03", "VDR1.K04", "VDR1.K05", "VDR1.K06", "VDR1.K07"}) {
        EXPECT_EQ(Size(key), 1024u) << key;
    }
    EXPECT_EQ(Size("VDR1.MEM"), 6u);

    const std::vector<std::string> rows = r.Rows();
    ASSERT_EQ(rows.size(), 25u) << r.out;
    const std::string separator = "\u2560" + Repeat("\u2550", 78) + "\u2563";
    const std::vector<std::string> expected = {
        "\u2554" + Repeat("\u2550", 78) + "\u2557",
        Framed(At(37, "MAIN MENU")),
        Framed(At(7, " 1/05/26") + std::string(16, ' ') + "TOTAL RECORDS" + "       0" +
               std::string(16, ' ') + " 9:30AM"),
        separator,
        Framed(""),
        Framed(""),
        Framed(""),
        Framed(At(30, "A   Show Database By Product")),
        Framed(At(30, "B   Show Database By Classification")),
        Framed(At(30, "C   Show Database By Vendor")),
        Framed(At(30, "D   Show Database By Contact")),
        Framed(At(30, "E   Show Database By City")),
        Framed(At(30, "F   Show Database By State")),
        Framed(""),
        Framed(At(30, "R   Reports Menu")),
        Framed(""),
        Framed(At(30, "Q   Quit, Exit To DOS")),
        Framed(""),
        Framed(""),
        Framed(""),
        separator,
        Framed(At(10, "Select the option of your choice by entering the letter to the")),
        Framed(At(18, "side of the menu item you want and press ENTER.")),
        Framed(At(10, "You can update the database from any of the above show screens.")),
        "\u255A" + Repeat("\u2550", 78) + "\u255D",
    };
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << i + 1;

    // Colours: the frame and the menu in bright white on blue, the bar on the first
    // choice in yellow on red, the instruction lines bright white on red with
    // their two words in yellow.
    const std::vector<std::string> colours = r.Colours();
    ASSERT_EQ(colours.size(), 25u);
    auto cell = [&](int row, int column) {
        return colours[static_cast<std::size_t>(row - 1)].substr(
            static_cast<std::size_t>(column - 1) * 2, 2);
    };
    EXPECT_EQ(cell(1, 1), "1F");
    EXPECT_EQ(cell(8, 30), "4E");  // the bar on "A"
    EXPECT_EQ(cell(8, 34), "1F");  // its text is a selector of its own
    EXPECT_EQ(cell(22, 10), "4F");
    EXPECT_EQ(cell(22, 59), "4E");  // "letter"
    EXPECT_EQ(cell(23, 59), "4E");  // "ENTER"
    // Row 24's band runs from column 2 to column 80, over the frame's side line.
    EXPECT_EQ(cell(24, 1), "1F");
    EXPECT_EQ(cell(24, 2), "4F");
    EXPECT_EQ(cell(24, 79), "4F");
    EXPECT_EQ(cell(24, 80), "4F");
    EXPECT_EQ(cell(23, 80), "1F");
    EXPECT_EQ(cell(25, 80), "1F");
}

TEST_F(ScriptedRun, TheMainMenuEndsOnQuitEscAndCtrlEscAndKeepsTheBarOnItsChoice) {
    struct Case {
        const char* script;
        int exit;
    } cases[] = {
        {"\"Q\" Enter", 0},        // the letter
        {"\"Q\" \"Q\" Enter", 0},  // its text
        {"Esc", 0},                // backwards out of the menu
        {"Ctrl+Esc", 0},           // the alert key
        {"\"Q\" Ctrl+Enter", 0},   // Ctrl+Enter acts as Enter
        {"Enter", 3},              // a browse not built yet: a beep, the menu again
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.script).exit, c.exit) << c.script;

    // "R" moves the bar to the letter, "R" again to its text; Enter opens the
    // reports menu, and the bar is still there when Esc comes back from it.
    const RunResult r = Run("\"R\" snapc \"R\" snapc Enter snapc Esc snapc");
    auto bar_at = [&](int n, int row, int column) {
        const std::vector<std::string> colours = r.Colours(n);
        return colours.size() == 25 && colours[static_cast<std::size_t>(row - 1)].substr(
                                           static_cast<std::size_t>(column - 1) * 2, 2) == "4E";
    };
    EXPECT_TRUE(bar_at(0, 15, 30));
    EXPECT_TRUE(bar_at(1, 15, 34));
    EXPECT_EQ(TextAt(r.Rows(2)[1], 34, 15), "Menu of Reports");
    EXPECT_TRUE(bar_at(3, 15, 34));
    EXPECT_FALSE(bar_at(1, 8, 30));
}

TEST_F(ScriptedRun, TheRecordCountShowsAndDeletedKeyFilesAreRebuiltAsTheyWere) {
    Import(
        "PRODUCT,COMPANY,CITY,STATE\nWidgets,Acme,Boston,MA\n"
        "Gears,Bolt Co,Austin,TX\nSprings,Acme,Albany,NY\n");
    const std::string k3 = Bytes("VDR1.K03"), k7 = Bytes("VDR1.K07"), data = Bytes("VDR1.DAT");
    fs::remove(dir_ / "VDR1.K03");
    fs::remove(dir_ / "VDR1.K07");
    const RunResult r = Run("snap Esc");
    ASSERT_EQ(r.exit, 0);
    EXPECT_EQ(Bytes("VDR1.K03"), k3);
    EXPECT_EQ(Bytes("VDR1.K07"), k7);
    EXPECT_EQ(Bytes("VDR1.DAT"), data);
    ASSERT_EQ(r.Rows().size(), 25u);
    EXPECT_NE(r.Rows()[2].find("TOTAL RECORDS       3"), std::string::npos) << r.Rows()[2];
}

TEST_F(ScriptedRun, AFileHeldByAnotherCopyStopsTheProgramForAsLongAsTheUserContinues) {
    ASSERT_EQ(Run("Esc").exit, 0);
    // This test process stands for a first copy of the program that has the file
    // open for writing; the scripted run is the second copy.
    dos::Handle held = -1;
    ASSERT_EQ(dos::Open((dir_ / "VDR1.DAT").string(), dos::kReadWrite | dos::kDenyWrite, &held), 0);
    const RunResult r = Run("snap Enter snap Esc");
    dos::Close(held);
    EXPECT_EQ(r.exit, 0);
    for (int n = 0; n < 2; ++n) {
        const std::vector<std::string> rows = r.Rows(n);
        ASSERT_EQ(rows.size(), 25u) << n << r.out;
        EXPECT_NE(rows[10].find("Program Stop"), std::string::npos) << n;
        EXPECT_NE(rows[12].find("Cannot Open Vdr1 - Error: FILE OPENED READ-ON"), std::string::npos)
            << n << ": " << rows[12];
        EXPECT_NE(rows[14].find("Press Esc to quit program, Enter to continue"), std::string::npos);
    }
}

TEST_F(ScriptedRun, ADamagedDataFileEndsWithTheHaltWindowAndTheFatalExitCode) {
    std::ofstream(dir_ / "VDR1.DAT") << "not a data file";
    const RunResult r = Run("snap Enter");
    EXPECT_EQ(r.exit, 255);
    EXPECT_EQ(Size("VDR1.DAT"), 15u);  // left as it was
    const std::vector<std::string> rows = r.Rows();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_NE(rows[8].find("Program Halt"), std::string::npos);
    EXPECT_NE(rows[14].find("ERROR CODE:36 INVALID DATA FILE"), std::string::npos);
    EXPECT_NE(Bytes("VORTAIN.DMP").find("ERROR CODE:36 INVALID DATA FILE"), std::string::npos);
}

TEST_F(ScriptedRun, CtrlBreakWhileTheMenuWaitsShowsTheStopPromptAndTheNextKeyAnswersIt) {
    // The bar goes to "Q"; the break shows the prompt at once; Enter continues
    // (it does not choose Quit), and the menu waits again with the bar on "Q".
    const RunResult r = Run("\"Q\" Ctrl-Break snap Enter snapc");
    EXPECT_EQ(r.exit, 3) << r.out;
    const std::vector<std::string> prompt = r.Rows(0);
    ASSERT_EQ(prompt.size(), 25u) << r.out;
    EXPECT_NE(prompt[10].find("Program Stop"), std::string::npos);
    EXPECT_NE(prompt[12].find("Ctrl-Break"), std::string::npos);
    const std::vector<std::string> menu = r.Rows(1);
    ASSERT_EQ(menu.size(), 25u) << r.out;
    EXPECT_EQ(menu[10].find("Program Stop"), std::string::npos);
    EXPECT_NE(menu[16].find("Q   Quit, Exit To DOS"), std::string::npos);
    EXPECT_EQ(r.Colours(1)[16].substr(29 * 2, 2), "4E");

    // Esc at the prompt quits.
    EXPECT_EQ(Run("Ctrl-Break Esc").exit, 0);
}

TEST_F(ScriptedRun, WithOptionCAFileThatCannotBeOpenedEndsTheProgramInsteadOfLooping) {
    ASSERT_EQ(Run("Esc").exit, 0);
    {
        std::fstream memo(dir_ / "VDR1.MEM", std::ios::in | std::ios::out | std::ios::binary);
        memo.put('X');  // a damaged signature
    }
    // Option C answers the stop prompt at once, so nobody chose to continue: the
    // failure ends the program (the halt window waits at the exit).
    const RunResult r = Run("snap", "/c");
    EXPECT_EQ(r.exit, 255);
    const std::vector<std::string> rows = r.Rows();
    ASSERT_EQ(rows.size(), 25u) << r.out;
    EXPECT_NE(rows[8].find("Program Halt"), std::string::npos);
    std::string all;
    for (const std::string& row : rows) all += row + "\n";
    EXPECT_NE(all.find("Cannot Open Vdr1"), std::string::npos) << all;
    EXPECT_NE(all.find("ERROR CODE:60 INVALID MEMO FILE"), std::string::npos) << all;
}

TEST_F(ScriptedRun, DataFilesThatCannotBeCreatedStopWithAccessDeniedAndThePath) {
    // A directory the program may not write in; root may write anywhere, so the
    // run is made as nobody then.
    std::string as_user;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const fs::path locked = dir_ / "locked";
    fs::create_directory(locked);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    std::ofstream(dir_ / "halt.script") << "snap\n";
    const std::string cmd = "cd '" + locked.string() + "' && timeout 60 " + as_user +
                            "'" VDR_BUILD_DIR "/vdr1-script' ../halt.script 2>&1";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = pclose(p);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(r.exit, 255) << r.out;
    EXPECT_NE(r.out.find("ERROR CODE:5 ACCESS DENIED"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find((locked / "VDR1.DAT").string()), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("FILE NOT FOUND"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(locked / "VDR1.DAT"));
}

}  // namespace
}  // namespace vdr::app
