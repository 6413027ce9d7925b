// The diagnostic dump: machine names, the open-file lines, the state text, and
// entries appended run after run in the order the errors happened.
#include "runtime/dump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/runtime_error.h"
#include "core/symbol_builder.h"
#include "core/symbol_table.h"
#include "datafile/file_open_table.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "runtime/context.h"
#include "runtime/engine_states.h"
#include "runtime/halt_window.h"
#include "runtime/runtime_state.h"
#include "runtime/start_up.h"
#include "screen/display.h"
#include "screen/key_wait.h"

namespace vdr::runtime {
namespace {

// A byte without a name of its own gets the fallback: 0xF8 and 0x00 both give "IBM comp(?)". The
// cast to int makes a failure print the byte's number, since a uint8_t would be streamed as a
// character.
TEST(DumpMachine, ModelByteNames) {
    struct Case {
        std::uint8_t model;
        const char* name;
    } cases[] = {{0xFC, "PC-AT"}, {0xFD, "PC-JR"},       {0xFE, "PC-XT"},
                 {0xFF, "PC"},    {0xF8, "IBM comp(?)"}, {0x00, "IBM comp(?)"}};
    for (const Case& c : cases) EXPECT_EQ(MachineTypeName(c.model), c.name) << int(c.model);
}

// The line is built from fixed columns: number right-aligned in three, handle as two upper-case
// hex digits (10 gives "0A"), kind right-aligned in four, three flag columns, then the name. For a
// file, state bit 0x01 gives O, otherwise 0x04 gives S, and with neither set it is C.
TEST(DumpOpenFiles, LineFormatFlagsAndKinds) {
    struct Case {
        int number, handle, kind;
        std::uint8_t state;
        std::uint16_t attributes;
        std::string path;
        std::string line;
    } cases[] = {
        {1, 5, kKindFile, 0x01, 0, "/data/VDR1.DAT", "  1| 05 FILE O   /data/VDR1.DAT"},
        {2, 6, kKindFile, 0x00, 0, "VDR1.DAT", "  2| 06 FILE C   VDR1.DAT"},
        {3, 7, kKindFile, 0x04, 0, "VDR1.DAT", "  3| 07 FILE S   VDR1.DAT"},
        {4, 8, kKindFile, 0x81, 0x0001, "VDR1.DAT", "  4| 08 FILE OLR VDR1.DAT"},
        {5, 9, kKindFile, 0x05, 0, "VDR1.DAT", "  5| 09 FILE O   VDR1.DAT"},    // O before S
        {6, 0x1F, kKindKey, 0x81, 1, "VDR1.K01", "  6| 1F  KEY     VDR1.K01"},  // no flags
        {7, 10, kKindIndex, 0, 0, "VDR1.I01", "  7| 0A INDX     VDR1.I01"},
        {8, 11, kKindMemo, 0, 0, "VDR1.MEM", "  8| 0B MEMO     VDR1.MEM"},
        {9, 12, kKindDosFile, 0, 0, "OUT.TXT", "  9| 0C  DOS     OUT.TXT"},
        {10, 13, kKindReport, 0, 0, "LPT1", " 10| 0D  RPT     LPT1"},
        {11, 14, 0, 0, 0, "X", " 11| 0E OTHR     X"},
        {12, 15, kKindScreen, 0, 0, "", " 12| 0F OTHR"},  // trailing blanks go
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenFileLine(c.number, c.handle, {c.kind, c.state, c.attributes}, c.path),
                  c.line);
    }
    // The name is cut to 78 characters.
    const std::string longest(100, 'p');
    // Only the name counts towards the 78; the 17 columns in front of it come on top, so the full
    // line is 95 characters long.
    EXPECT_EQ(OpenFileLine(1, 5, {kKindDosFile, 0, 0}, longest),
              "  1| 05  DOS     " + std::string(78, 'p'));
}

// The text is checked whole, so column widths matter: the first figure of each memory line fills 7
// columns and the second 8.
TEST(DumpState, MachineMemoryFilesAndDashLine) {
    MemoryStatistics memory;
    memory.conventional = {600000, 655360};
    memory.fast = {0, 0};
    memory.disk = {1024, 4096};
    // The first figure is not the sum of the others (600000 + 0 + 1024 would be 601024), so the
    // ALL line has to print this pair as given.
    memory.all = {600000, 659456};
    datafile::FileOpenTable none;
    const std::string expected_head =
        "COMPUTER  :PC-AT 80386 8087\r\n"
        "OPER. SYS.:3.30\r\n"
        "CONV MEM  : 600000  655360\r\n"
        "RAM VM    :      0       0\r\n"
        "DISK VM   :   1024    4096\r\n"
        "ALL       : 600000  659456\r\n";
    // No file open: no "OPEN FILES:" section.
    EXPECT_EQ(DumpStateText(MachineFacts{}, 3, 30, memory, none),
              expected_head + "-------------------\r\n");

    MachineFacts xt;
    xt.model_byte = 0xF8;
    xt.processor = 186;
    xt.coprocessor = false;
    // 49 characters are exactly the first two lines: 32 for the computer and 17 for the system,
    // line ends included. Processor 186 is printed as "80186", and without a coprocessor the line
    // keeps two trailing blanks, unlike an open-file line.
    EXPECT_EQ(DumpStateText(xt, 2, 11, memory, none).substr(0, 49),
              "COMPUTER  :IBM comp(?) 80186  \r\nOPER. SYS.:2.11\r\n");

    datafile::FileOpenTable files;
    files.Add(5, "/data/VDR1.DAT", 0x8010);
    files.Add(6, "/data/VDR1.K01", 0x8020);
    // Tells the two entries apart by symbol alone, so the kinds in the expected lines can only
    // come from this describer and not from the path.
    struct : OpenFileDescriber {
        OpenFileDescription Describe(const datafile::FileOpenTable::Entry& e) const override {
            return e.symbol == 0x8010 ? OpenFileDescription{kKindFile, 0x01, 0}
                                      : OpenFileDescription{kKindKey, 0, 0};
        }
    } describer;
    {
        // The inner block ends the registration before the last check; were it still active,
        // symbol 0x8010 would be described as kKindFile there instead of 0.
        const OpenFileDescriberRegistration registered(describer);
        EXPECT_EQ(DumpStateText(MachineFacts{}, 3, 30, memory, files),
                  expected_head +
                      "OPEN FILES:\r\n"
                      "  1| 05 FILE O   /data/VDR1.DAT\r\n"
                      "  2| 06  KEY     /data/VDR1.K01\r\n"
                      "-------------------\r\n");
    }
    // Without a describer a symbol the current context does not hold is "OTHR".
    EXPECT_EQ(DescribeOpenFile(files.Entries()[0]).kind, 0);
}

// Builds a small symbol space with one file, one key and one string constant, and makes it the
// global space of the current context, where the default describer looks symbols up. The constant
// comes first because the file's description refers to it by symbol.
TEST(DumpOpenFiles, DefaultDescriberTakesTheKindFromTheOwningSymbol) {
    SymbolBuilder b(/*global=*/true);
    const std::uint16_t name = b.StringConst("VDR1.DAT");
    SymbolBuilder::FileSpec desc;
    desc.label = "VDR1";
    desc.name_symbol = name;
    desc.prefix = "VDR";
    const std::uint16_t file = b.BeginFile(desc);
    const std::uint16_t product = b.StringField("PRODUCT", 20);
    b.EndRecord();
    const std::uint16_t components[] = {product};
    const std::uint16_t key = b.Key("BY_PRODUCT", 0, components);
    b.EndFile();
    SymbolSpace global = b.Finish();
    OperandContext saved = Context();
    Context().global = &global;
    // The kind is passed on even when it is not a file kind, as for the string constant. Symbol 0
    // and numbers the space does not hold give 0.
    struct Case {
        int symbol;
        int kind;
    } cases[] = {{file, kKindFile}, {key, kKindKey}, {name, kKindStringConst}, {0, 0},
                 {0x7FFF, 0},       {0xFFFF, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(DescribeOpenFile({5, "VDR1.DAT", c.symbol}).kind, c.kind) << c.symbol;
    }
    // The context points at a local symbol space, so it must be put back before the test returns.
    // The checks above are EXPECTs, which cannot leave the test early.
    Context() = saved;
}

// Whole runs in a scratch directory, each ending on a fatal error.
class DumpRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto backend = std::make_unique<platform::HeadlessBackend>();
        // The raw pointer is taken before the move hands the backend over; it is valid until
        // TearDown sets the backend to null.
        headless_ = backend.get();
        platform::SetBackend(std::move(backend));
        // Every exit pause is answered at once.
        headless_->SetOnStarved([this] { headless_->Feed({{0x1C0D, 0}}); });
        char templ[] = "/tmp/vdr-dump-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir_ = templ;
        ASSERT_EQ(::getcwd(old_, sizeof old_), old_);
        // The dump is read back by its bare name, so each test needs a working directory of its
        // own.
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
        clock::SetFixed({2026, 12, 20, 0}, {9, 30, 0, 0});
    }
    void TearDown() override {
        clock::UseSystem();
        // Leaves the scratch directory before deleting it. A failed EXPECT lets the rest of the
        // cleanup run, which an ASSERT would skip.
        EXPECT_EQ(::chdir(old_), 0);
        std::system(("rm -rf " + dir_).c_str());
        platform::SetBackend(nullptr);
    }

    EngineStates fresh_;
    // Binary mode keeps the CR LF pairs the tests compare. A dump that does not exist reads as an
    // empty string.
    static std::string Dump() {
        std::ifstream in("VORTAIN.DMP", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The search resumes one character after each hit, so overlapping matches count: "aa" is found
    // twice in "aaa".
    static std::size_t Count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    platform::HeadlessBackend* headless_ = nullptr;
    std::string dir_;
    char old_[4096] = {};
};

TEST_F(DumpRunTest, TwoFatalErrorsInTwoRunsGiveTwoEntriesInOrder) {
    EXPECT_EQ(StartUp({}, [] { throw RuntimeError(kErrRecordNotFound, "VDR1.DAT"); }), 255);
    const std::string first = Dump();
    // The second run reports its error by a direct call where the first one throws; both ways must
    // leave an entry and exit with 255.
    EXPECT_EQ(StartUp({}, [] { ReportRuntimeError("PARAMETER 2", 1011); }), 255);
    const std::string both = Dump();
    // The first entry is kept as it was; the second follows it.
    ASSERT_EQ(both.compare(0, first.size(), first), 0);
    const std::string second = both.substr(first.size());
    EXPECT_EQ(Count(both, "-------------------\r\n"), 2u);
    // 21 characters are the 19 dashes and CR LF, so nothing may follow the dash line in an entry.
    EXPECT_EQ(first.substr(first.size() - 21), "-------------------\r\n");
    EXPECT_NE(first.find("\r\nVDR1.DAT\r\nERROR CODE:35 RECORD NOT FOUND\r\n"), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the second entry begins with its header. Code 1011 shows the internal-error text.
    EXPECT_EQ(second.rfind("VORTAIN Version 2.1 Release 2107 12/20/26  9:30 AM\r\n"
                           "PARAMETER 2\r\nERROR CODE:1011 ** INTERNAL ERROR **\r\n",
                           0),
              0u);
    // No file was open: no "OPEN FILES:" section in either entry.
    EXPECT_EQ(Count(both, "OPEN FILES:"), 0u);
    EXPECT_EQ(Count(both, "OPER. SYS.:3.30\r\n"), 2u);
}

// A link planted at the dump file's name (dangling, or to a file elsewhere) is
// never written through: the entry is let go and the link's target keeps its bytes.
TEST_F(DumpRunTest, ALinkPlantedAsTheDumpFileIsNeverWrittenThrough) {
    // Lies beside the scratch directory, not in it, so TearDown does not delete it and the test
    // has to.
    const std::string outside = dir_ + "-outside";
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "to a file" : "dangling");
        std::remove(outside.c_str());
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the run starts.
        if (existing) std::ofstream(outside) << "precious";
        // Removes the link left by the previous pass, not its target; symlink would fail on an
        // existing name.
        std::remove("VORTAIN.DMP");
        ASSERT_EQ(::symlink(outside.c_str(), "VORTAIN.DMP"), 0);
        EXPECT_EQ(StartUp({}, [] { throw RuntimeError(kErrRecordNotFound, "VDR1.DAT"); }), 255);
        std::ifstream in(outside, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), existing ? "precious" : "");
        // A missing file and an empty one both read as "", so this shows that the dangling link's
        // target was not created.
        EXPECT_EQ(in.is_open(), existing);
    }
    std::remove(outside.c_str());
}

TEST_F(DumpRunTest, OpenFilesAreListedWhenTheErrorHappens) {
    EXPECT_EQ(StartUp({},
                      [] {
                          dos::Handle h = -1;
                          ASSERT_EQ(dos::Create("VDR1.DAT", &h), dos::kOk);
                          // Symbol 0 has no owner, which is why the entry is listed as "OTHR"
                          // although it is a data file by name.
                          datafile::OpenFiles().Add(h, "VDR1.DAT", 0);
                          throw RuntimeError(kErrInvalidDataFile, "VDR1.DAT");
                      }),
              255);
    const std::string dump = Dump();
    EXPECT_NE(dump.find("OPEN FILES:\r\n  1| 05 OTHR     VDR1.DAT\r\n-------------------\r\n"),
              std::string::npos)
        << dump;
    datafile::OpenFiles().CloseAll();
}

}  // namespace
}  // namespace vdr::runtime
