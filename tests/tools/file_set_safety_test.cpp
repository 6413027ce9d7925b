// The program and the data tool on file sets with a file missing, a dangling link
// in a file's place, or crafted contents: nothing in VDR1.DAT is ever lost, the
// user is told which file is the trouble, nothing outside the directory is
// written, and the tool's messages carry no raw control bytes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vdr {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class FileSetSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vdr1-safety-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        char out[] = "/tmp/vdr1-outside-XXXXXX";
        ASSERT_NE(mkdtemp(out), nullptr);
        outside_ = out;
    }
    void TearDown() override {
        fs::remove_all(dir_);
        fs::remove_all(outside_);
    }

    Outcome Shell(const std::string& command) {
        const std::string cmd = "cd '" + dir_.string() + "' && " + command + " >run.out 2>run.err";
        const int raw = std::system(cmd.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Text("run.out");
        r.err = Text("run.err");
        fs::remove(dir_ / "run.out");
        fs::remove(dir_ / "run.err");
        return r;
    }
    Outcome Tool(const std::string& args) { return Shell("'" VDR_BUILD_DIR "/vdr1-tool' " + args); }
    // The program on the headless back end; the stop prompt is answered with Esc.
    Outcome Program(const std::string& script) {
        std::ofstream(dir_ / "test.script") << script << "\n";
        return Shell("timeout 20 '" VDR_BUILD_DIR "/vdr1-script' test.script");
    }
    static std::size_t CrlfCount(const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = text.find("\r\n"); at != std::string::npos;
             at = text.find("\r\n", at + 2))
            ++n;
        return n;
    }
    std::string Text(const fs::path& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const fs::path& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // Four records with notes.
    void MakeSet() {
        Write("rows.csv",
              "PRODUCT,COMPANY,CITY,NOTES\nWidgets,Acme,Boston,first note\n"
              "Gears,Bolt Co,Austin,\"two\nlines\"\nSprings,Acme,Albany,\nBolts,Zen,Omaha,x\n");
        ASSERT_EQ(Tool("import rows.csv").status, 0);
    }

    fs::path dir_;
    fs::path outside_;
};

// Each file of the set missing in turn (or a dangling link in its place):
// through the program and through the tool, VDR1.DAT keeps every byte unless
// it is itself the missing file, the user learns which file is the trouble,
// and nothing is created outside the directory.
TEST_F(FileSetSafety, EachFileMissingInTurnLosesNothing) {
    struct Case {
        const char* file;
        bool link;              // a dangling link to outside the directory in its place
        int program_exit;       // Esc answers the stop prompt; 255 the halt window
        const char* on_screen;  // what the program shows
        const char* tool_says;  // what import says on the standard error
    };
    const Case cases[] = {
        {"VDR1.MEM", false, 0, "Cannot Open Vdr1 - Error: INVALID MEMO FILE",
         "cannot open VDR1.MEM: 60 INVALID MEMO FILE (the file is missing)"},
        {"VDR1.MEM", true, 0, "Cannot Open Vdr1 - Error: INVALID MEMO FILE",
         "cannot open VDR1.MEM: 60 INVALID MEMO FILE (the file is missing)"},
        {"VDR1.K01", false, 0, "MAIN MENU", "VDR1.K01: 46 KEY FILE MUST BE REBUILT"},
        {"VDR1.K04", false, 0, "MAIN MENU", "VDR1.K04: 46 KEY FILE MUST BE REBUILT"},
        {"VDR1.K07", false, 0, "MAIN MENU", "VDR1.K07: 46 KEY FILE MUST BE REBUILT"},
        // A link in a key file's place: the rebuild makes a real file in the folder
        // instead, and the link's target is never made.
        {"VDR1.K03", true, 0, "MAIN MENU", "VDR1.K03: 46 KEY FILE MUST BE REBUILT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.link ? " as a dangling link" : " missing"));
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
        MakeSet();
        const std::string data = Text("VDR1.DAT");
        const std::string kept = Text(c.file);
        auto take_away = [&] {
            fs::remove(dir_ / c.file);
            if (c.link) fs::create_symlink(outside_ / "target", dir_ / c.file);
        };

        take_away();
        const Outcome p = Program("snap Esc Esc Esc");
        EXPECT_EQ(p.status, c.program_exit) << p.out;
        EXPECT_NE(p.out.find(c.on_screen), std::string::npos) << p.out;
        EXPECT_EQ(Text("VDR1.DAT"), data);
        EXPECT_FALSE(fs::exists(outside_ / "target"));
        // A key file the rebuild could make is made as it was.
        if (std::string(c.on_screen) == "MAIN MENU") {
            EXPECT_EQ(Text(c.file), kept);
            EXPECT_FALSE(fs::is_symlink(dir_ / c.file));
        }

        take_away();
        for (const char* command : {"import rows.csv", "info", "change 1 CITY=Lyon", "delete 2"}) {
            const Outcome t = Tool(command);
            EXPECT_EQ(t.status, 2) << command << ": " << t.err;
            EXPECT_NE(t.err.find(c.tool_says), std::string::npos) << command << ": " << t.err;
            EXPECT_EQ(Text("VDR1.DAT"), data) << command;
        }
        EXPECT_FALSE(fs::exists(outside_ / "target"));
    }
}

// A FIFO in the place of a set file (or of the options file) is refused at once,
// as a folder there is, by the program and by every command of the tool: nothing
// waits for a writer that never comes, and the FIFO is left as it is.
TEST_F(FileSetSafety, AFifoInASetFilesPlaceIsRefusedAtOnce) {
    for (const char* name : {"VDR1.DAT", "VDR1.K02", "VDR1.MEM", "OPTIONS.CTL"}) {
        SCOPED_TRACE(name);
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
        MakeSet();
        fs::remove(dir_ / name);
        ASSERT_EQ(::mkfifo((dir_ / name).c_str(), 0644), 0);
        const bool set_file = std::string(name) != "OPTIONS.CTL";
        // timeout's 124 is the hang this guards against.
        for (const char* command : {"info", "export", "list", "show 1", "check", "rebuild",
                                    "change 1 CITY=Lyon", "backup b.tar.gz"}) {
            const Outcome t = Shell("timeout 10 '" VDR_BUILD_DIR "/vdr1-tool' " +
                                    std::string(command) + " </dev/null");
            EXPECT_NE(t.status, 124) << command;
            if (set_file && std::string(name) != "VDR1.K02") {
                EXPECT_NE(t.status, 0) << command << ": " << t.out;
            }
            EXPECT_TRUE(fs::is_fifo(dir_ / name)) << command;
        }
        const Outcome p = Program("snap Esc Esc Esc");
        EXPECT_NE(p.status, 124);
    }
}

// An ADD cut in its record's write leaves part of a record at the end of VDR1.DAT:
// check names it, rebuild cuts it off (every whole record kept), and check is
// clean again.
TEST_F(FileSetSafety, RebuildCutsThePartOfARecordACutAddLeft) {
    MakeSet();
    const std::string whole = Text("VDR1.DAT");
    Write("VDR1.DAT", whole + std::string(295, 'x'));
    const Outcome before = Tool("check");
    EXPECT_EQ(before.status, 1);
    EXPECT_NE(before.out.find("295 bytes of a record cut short"), std::string::npos) << before.out;
    const Outcome r = Tool("rebuild");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Text("VDR1.DAT").size(), whole.size());
    const Outcome after = Tool("check");
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_EQ(CrlfCount(Tool("export").out), 5u);
}

// A key file that is a link to a good copy elsewhere is replaced by a real file
// in the set's folder when it is rebuilt; the copy elsewhere keeps its bytes.
TEST_F(FileSetSafety, RebuildReplacesALinkedKeyFileByARealOne) {
    MakeSet();
    fs::copy_file(dir_ / "VDR1.K01", outside_ / "K01");
    const std::string copy = Text(outside_ / "K01");
    fs::remove(dir_ / "VDR1.K01");
    fs::create_symlink(outside_ / "K01", dir_ / "VDR1.K01");
    const Outcome r = Tool("rebuild");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::is_symlink(dir_ / "VDR1.K01"));
    EXPECT_EQ(Text("VDR1.K01"), copy);
    EXPECT_EQ(Text(outside_ / "K01"), copy);
    EXPECT_EQ(Tool("check").status, 0);
}

// The data file itself missing: the program and import make a new set, and the
// tool's looking commands say that there is none.
TEST_F(FileSetSafety, AMissingDataFileIsMadeAnewOnlyByThoseThatCreate) {
    for (const char* command : {"info", "export", "change 1 CITY=Lyon"}) {
        const Outcome t = Tool(command);
        EXPECT_EQ(t.status, 2) << command;
        EXPECT_NE(t.err.find("no VDR1.DAT here"), std::string::npos) << command << t.err;
        EXPECT_FALSE(fs::exists(dir_ / "VDR1.DAT")) << command;
    }
    const Outcome p = Program("snap Esc");
    EXPECT_EQ(p.status, 0);
    EXPECT_NE(p.out.find("TOTAL RECORDS       0"), std::string::npos) << p.out;
    EXPECT_TRUE(fs::exists(dir_ / "VDR1.MEM"));
}

// A crafted rollback (the data file marked inside a transaction, a log naming a
// master log, whose entry names a link to a file outside): the looking commands
// report that a rollback waits and change nothing; the program refuses the
// rollback with 65; the file outside keeps its bytes.
TEST_F(FileSetSafety, ACraftedRollbackIsReportedByTheToolAndRefusedByTheProgram) {
    MakeSet();
    std::string dat = Text("VDR1.DAT");
    dat[2] = static_cast<char>(dat[2] | 0x01);
    Write("VDR1.DAT", dat);
    std::string log(81 + 8, '\0');
    log[0] = 0x54;
    log[1] = 0x4C;
    log.replace(2, 8, "VDR1.MST");
    log += "OWNED";
    log += std::string("\0\0\0\0\x05\0\x01\0", 8);
    Write("VDR1.LOG", log);
    std::string entry(83, '\0');
    entry[0] = 'D';
    entry[1] = 1;
    entry.replace(3, 8, "VDR1.TXT");
    Write("VDR1.MST", entry);
    std::ofstream(outside_ / "victim") << "precious";
    fs::create_symlink(outside_ / "victim", dir_ / "VDR1.TXT");

    const Outcome info = Tool("info");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("an unfinished transaction waits for its rollback"), std::string::npos)
        << info.out;
    const Outcome exported = Tool("export");
    EXPECT_EQ(exported.status, 2);
    EXPECT_NE(exported.err.find("waits for the rollback"), std::string::npos) << exported.err;
    EXPECT_EQ(Text("VDR1.DAT"), dat);
    EXPECT_TRUE(fs::exists(dir_ / "VDR1.LOG"));

    const Outcome p = Program("snap Enter");
    EXPECT_EQ(p.status, 255);
    EXPECT_NE(p.out.find("UNABLE TO ROLLBACK TRANSACTION"), std::string::npos) << p.out;
    const Outcome change = Tool("change 1 CITY=Lyon");
    EXPECT_EQ(change.status, 2);
    EXPECT_NE(change.err.find("65 UNABLE TO ROLLBACK TRANSACTION"), std::string::npos)
        << change.err;
    std::ifstream in(outside_ / "victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    EXPECT_EQ(Text("VDR1.DAT"), dat);
}

// A notes chain that points past the end of the memo file (left by older writers
// cut short): export gives every record, the broken one without its notes and
// named; rebuild cuts the chain and says so; check is clean afterwards.
TEST_F(FileSetSafety, ABrokenNotesChainCostsOnlyThatRecordsNotes) {
    MakeSet();
    // Record 2's notes ("two\nlines") start in block 2; its link now names block 90.
    std::string mem = Text("VDR1.MEM");
    ASSERT_GE(mem.size(), 6u + 2 * 256);
    mem.replace(6 + 256, 4, std::string("\x5a\0\0\0", 4));
    Write("VDR1.MEM", mem);

    const Outcome e = Tool("export");
    EXPECT_EQ(e.status, 2);
    EXPECT_NE(e.err.find("record 2 without its notes: 60 INVALID MEMO FILE"), std::string::npos)
        << e.err;
    for (const char* product : {"Widgets", "Gears", "Springs", "Bolts"})
        EXPECT_NE(e.out.find(product), std::string::npos) << product;
    EXPECT_NE(e.out.find("first note"), std::string::npos);
    EXPECT_EQ(Tool("check").status, 1);

    const Outcome r = Tool("rebuild");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("record 2: its notes are cut after 252 characters"), std::string::npos)
        << r.out;
    const Outcome c = Tool("check");
    EXPECT_EQ(c.status, 0) << c.out;
    const Outcome again = Tool("export");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("two\nlines"), std::string::npos) << again.out;
}

// Control bytes from a CSV (a column name, a value) or from a path reach the
// terminal as visible escapes, never raw.
TEST_F(FileSetSafety, ControlBytesInMessagesAreShownAsEscapes) {
    MakeSet();
    const struct {
        const char* csv;
        const char* shown;
    } cases[] = {
        {"PRODUCT,\x1b[31mEVIL\n", "unknown column \"\\x1b[31mEVIL\""},
        {"PRODUCT,DATE\nA,\x1b]0;x\x07\n", "\\x1b]0;x\\x07"},
        {"PRODUCT,ZIP\nA,\xc2\x9b"
         "2J\n",
         "\\xc2\\x9b2J"},
    };
    for (const auto& c : cases) {
        Write("bad.csv", c.csv);
        const Outcome t = Tool("import bad.csv");
        EXPECT_EQ(t.status, 1) << t.err;
        EXPECT_NE(t.err.find(c.shown), std::string::npos) << t.err;
        EXPECT_EQ(t.err.find('\x1b'), std::string::npos) << t.err;
        EXPECT_EQ(t.err.find("\xc2\x9b"), std::string::npos) << t.err;
    }
    const Outcome t = Tool("import \"$(printf 'no\\033such.csv')\"");
    EXPECT_NE(t.err.find("no\\x1bsuch.csv"), std::string::npos) << t.err;
    EXPECT_EQ(t.err.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace vdr
