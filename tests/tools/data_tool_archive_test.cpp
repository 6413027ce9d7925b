// The data tool's demo set, backup and restore, run as the built program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "core/runtime_error.h"
#include "datafile/data_file.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "support/datafile_fixture.h"
#include "support/tool_runner.h"

namespace vdr {
namespace {

using testing::ReadBytes;
using testing::RunTool;
using testing::ScratchDirectory;
using testing::ToolResult;

const char* kSetFiles[] = {"VDR1.DAT", "VDR1.MEM", "VDR1.K01", "VDR1.K02", "VDR1.K03",
                           "VDR1.K04", "VDR1.K05", "VDR1.K06", "VDR1.K07"};

std::map<std::string, std::vector<std::uint8_t>> SetBytes(const std::string& dir = ".") {
    std::map<std::string, std::vector<std::uint8_t>> bytes;
    for (const char* name : kSetFiles) bytes[name] = ReadBytes(dir + "/" + name);
    return bytes;
}

// The set files that exist in `dir`, each with its bytes.
std::map<std::string, std::vector<std::uint8_t>> ExistingSetBytes(const std::string& dir = ".") {
    std::map<std::string, std::vector<std::uint8_t>> bytes;
    for (const char* name : kSetFiles)
        if (testing::FileExists(dir + "/" + name)) bytes[name] = ReadBytes(dir + "/" + name);
    return bytes;
}

namespace fs = std::filesystem;

// The tool with VDR1_TOOL_KILL_AT_WRITE set: killed at its n-th write.
ToolResult RunToolKilledAt(int n, const std::string& args) {
    ::setenv("VDR1_TOOL_KILL_AT_WRITE", std::to_string(n).c_str(), 1);
    ToolResult r = RunTool(args);
    ::unsetenv("VDR1_TOOL_KILL_AT_WRITE");
    return r;
}

class DataToolArchive : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::FileExists(testing::ToolPath()))
            FAIL() << "build the vdr1-tool target first: " << testing::ToolPath();
    }
    ScratchDirectory dir_;
};

TEST_F(DataToolArchive, DemoIsTheSameForTheSameSeedAndPassesCheck) {
    ToolResult r = RunTool("demo 300");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "300 demo records made (seed 1)\n");
    // The same records in the same places, so the same keys; only the header's
    // change stamp (the clock) may differ.
    auto made = [] {
        auto bytes = SetBytes();
        bytes.erase("VDR1.DAT");
        return std::make_pair(RunTool("export --numbers").out, bytes);
    };
    const auto first = made();
    ToolResult check = RunTool("check");
    EXPECT_EQ(check.status, 0) << check.out;
    // Vendors with several product lines, notes on some records, many states.
    const std::string exported = RunTool("export").out;
    EXPECT_EQ(testing::CrlfLines(exported).size(), 301u);
    const std::string by_company = RunTool("list --key BY_COMPANY").out;
    EXPECT_NE(exported.find("\"\r\n"), std::string::npos);  // a notes page of several lines
    EXPECT_GE(RunTool("list --key BY_STATE").out.size(), 300u * 10);

    EXPECT_EQ(RunTool("demo 300").status, 1);  // never over a set that is there
    {
        ScratchDirectory again;
        ASSERT_EQ(RunTool("demo 300").status, 0);
        EXPECT_TRUE(made() == first);
    }
    ScratchDirectory other_seed;
    ASSERT_EQ(RunTool("demo 300 --seed 2").status, 0);
    EXPECT_NE(RunTool("list --key BY_COMPANY").out, by_company);
}

TEST_F(DataToolArchive, BackupRestoresByteForByte) {
    ASSERT_EQ(RunTool("demo 120").status, 0);
    testing::WriteText("OPTIONS.CTL", std::string(64, 'o'));
    const auto before = SetBytes();
    ToolResult r = RunTool("backup set.tar.gz");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("10 files (", 0), 0u) << r.out;
    EXPECT_TRUE(SetBytes() == before);  // a backup changes nothing
    EXPECT_FALSE(testing::FileExists("set.tar.gz.part"));

    r = RunTool("restore set.tar.gz copy");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("check: no problems found"), std::string::npos) << r.out;
    EXPECT_TRUE(SetBytes("copy") == before);
    EXPECT_EQ(ReadBytes("copy/OPTIONS.CTL"), ReadBytes("OPTIONS.CTL"));

    // An existing set is replaced only with --force.
    ASSERT_EQ(RunTool("-C copy delete 1").status, 0);
    r = RunTool("restore set.tar.gz copy");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holds a file set already (VDR1.DAT); --force replaces it"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(SetBytes("copy") == before);
    r = RunTool("restore --force set.tar.gz copy");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SetBytes("copy") == before);
}

TEST_F(DataToolArchive, BackupAndRestoreRefuseWhatIsNotSafe) {
    ASSERT_EQ(RunTool("demo 20").status, 0);
    ASSERT_EQ(RunTool("backup good.tar.gz").status, 0);
    {
        // While the program has the set open, a backup is made beside it, but
        // the set is not replaced.
        std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
        std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
        datafile::SetDurableWrites(false);
        datafile::DataFile f(app::VendorFile(), record, memo);
        ASSERT_EQ(datafile::OpenFile(f), 0);
        ToolResult r = RunTool("backup other.tar.gz");
        EXPECT_EQ(r.status, 0) << r.err;
        r = RunTool("restore --force good.tar.gz");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("VDR1.DAT: in use by 1 other program; close it first"),
                  std::string::npos)
            << r.err;
        datafile::CloseFile(f);
        EXPECT_TRUE(testing::FileExists("other.tar.gz"));
        std::remove("other.tar.gz");
    }
    // A set that fails check is not backed up.
    // (record 1's PRODUCT changed behind the keys' back)
    std::vector<std::uint8_t> data = ReadBytes("VDR1.DAT");
    data[803 + 5] = 'Z';
    testing::WriteBytes("VDR1.DAT", data);
    ToolResult r = RunTool("backup bad.tar.gz");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no backup written: the file set has"), std::string::npos) << r.err;
    EXPECT_FALSE(testing::FileExists("bad.tar.gz"));
    // --force keeps the damaged set as it is, and its restore says what check finds.
    r = RunTool("backup --force bad.tar.gz");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("backed up as it is (--force): the file set has"), std::string::npos)
        << r.err;
    r = RunTool("restore bad.tar.gz damaged");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("restored: the file set has"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes("damaged/VDR1.DAT"), data);

    // An archive with anything but the set's own names is refused whole.
    ScratchDirectory other;
    testing::WriteText("VDR1.DAT", "x");
    testing::WriteText("evil", "x");
    ASSERT_EQ(std::system("tar czf evil.tar.gz VDR1.DAT evil && mkdir sub"), 0);
    r = RunTool("restore evil.tar.gz sub");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holds \"evil\", which is no file of the vendor file set"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::system("test -z \"$(ls -A sub)\""), 0);  // nothing left behind
    r = RunTool("restore missing.tar.gz sub");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read missing.tar.gz"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    ScratchDirectory unwritable;
    ASSERT_EQ(RunTool("demo 5").status, 0);
    r = RunTool("backup /nonexistent/set.tar.gz");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write /nonexistent/set.tar.gz: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

// A damaged set (a key file's first bytes overwritten, a key file or the memo
// file missing): backup refuses it with a line naming --force; backup --force
// copies every file that exists byte for byte, names what is missing or damaged,
// and a restore of that archive gives back the same bytes and no more.
TEST_F(DataToolArchive, BackupForceKeepsADamagedSetByteForByte) {
    struct Case {
        const char* name;
        const char* file;
        bool remove;        // else its first bytes are overwritten
        const char* named;  // what backup --force says on the standard error
    };
    const Case cases[] = {
        {"a key file overwritten", "VDR1.K01", false, "VDR1.K01"},
        {"a key file missing", "VDR1.K03", true, "VDR1.K03: missing, so not in the archive"},
        {"the memo file missing", "VDR1.MEM", true, "VDR1.MEM: missing, so not in the archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory set;
        ASSERT_EQ(RunTool("demo 40").status, 0);
        if (c.remove) {
            fs::remove(c.file);
        } else {
            std::vector<std::uint8_t> bytes = ReadBytes(c.file);
            std::fill(bytes.begin(), bytes.begin() + 16, std::uint8_t{0xEE});
            testing::WriteBytes(c.file, bytes);
        }
        const auto damaged = ExistingSetBytes();
        ToolResult r = RunTool("backup before.tar.gz");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("--force backs it up as it is"), std::string::npos) << r.err;
        EXPECT_FALSE(testing::FileExists("before.tar.gz"));

        r = RunTool("backup --force before.tar.gz");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_TRUE(ExistingSetBytes() == damaged);  // nothing of the set changed

        r = RunTool("restore before.tar.gz copy");
        EXPECT_EQ(r.status, 1) << r.err;  // restored, and check names the damage
        EXPECT_TRUE(ExistingSetBytes("copy") == damaged);
        // Over a whole set, the files the archive lacks go too.
        fs::create_directory("whole");
        ASSERT_EQ(RunTool("-C whole demo 40").status, 0);
        r = RunTool("restore --force before.tar.gz whole");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(ExistingSetBytes("whole") == damaged);
    }
}

// Links planted where backup and restore write: at the archive's name, at the
// temporary names earlier versions used, and in a set file's place. None is
// written through: each target keeps its bytes, and the archive and the set
// files are real files afterwards.
TEST_F(DataToolArchive, PlantedLinksAreNeverWrittenThrough) {
    ASSERT_EQ(RunTool("demo 20").status, 0);
    const fs::path outside = fs::path(dir_.Path()).string() + "-outside";
    fs::create_directories(outside);
    auto victim = [&](const std::string& name) {
        std::ofstream(outside / name) << "precious";
        return outside / name;
    };
    auto untouched = [&](const std::string& name) {
        std::ifstream in(outside / name);
        return std::string(std::istreambuf_iterator<char>(in), {}) == "precious";
    };
    fs::create_symlink(victim("archive"), "out.tar.gz");
    fs::create_symlink(victim("part"), "out.tar.gz.part");
    ToolResult r = RunTool("backup out.tar.gz");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::is_symlink("out.tar.gz"));
    EXPECT_TRUE(untouched("archive"));
    EXPECT_TRUE(untouched("part"));

    const auto before = SetBytes();
    fs::create_symlink(victim("temp"), ".restore.VDR1.K07");
    fs::create_symlink(victim("memo"), ".restore.VDR1.MEM");
    fs::remove("VDR1.K07");
    fs::create_symlink(victim("key"), "VDR1.K07");
    r = RunTool("restore --force out.tar.gz");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* name : {"temp", "memo", "key"}) EXPECT_TRUE(untouched(name)) << name;
    EXPECT_FALSE(fs::is_symlink("VDR1.K07"));
    EXPECT_TRUE(SetBytes() == before);
    fs::remove_all(outside);
}

// A restore killed at each of its writes into the set: check and the looking
// commands name the unfinished restore instead of taking the set for a good one,
// and the next open that writes (the program's start) finishes it, giving the
// archived set byte for byte.
TEST_F(DataToolArchive, ARestoreKilledAtAnyWriteIsFinishedByTheNextStart) {
    ASSERT_EQ(RunTool("demo 30").status, 0);
    ASSERT_EQ(RunTool("backup good.tar.gz").status, 0);
    const auto good = SetBytes();
    const std::string exported = RunTool("export --numbers").out;
    int kills = 0;
    for (int n = 1; n < 200; ++n) {
        SCOPED_TRACE("killed at write " + std::to_string(n));
        ScratchDirectory other;
        ASSERT_EQ(RunTool("demo 50 --seed 3").status, 0);
        const ToolResult r =
            RunToolKilledAt(n, "restore --force '" + std::string(dir_.Path()) + "/good.tar.gz'");
        if (r.status == 0) break;
        ASSERT_TRUE(r.status == -1 || r.status == 128 + SIGKILL) << r.status << r.err;
        ++kills;
        const ToolResult check = RunTool("check");
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.out.find("a restore was cut short"), std::string::npos) << check.out;
        const ToolResult e = RunTool("export");
        EXPECT_EQ(e.status, 2);
        EXPECT_NE(e.err.find("a restore was cut short"), std::string::npos) << e.err;
        testing::WriteText("start.script", "snap Esc\n");
        const ToolResult p = testing::RunProgram("vdr1-script", "start.script");
        EXPECT_EQ(p.status, 0) << p.out << p.err;
        EXPECT_TRUE(SetBytes() == good);
        EXPECT_EQ(RunTool("check").status, 0);
        EXPECT_EQ(RunTool("export --numbers").out, exported);
    }
    EXPECT_GE(kills, 9);  // at least one write into each file of the set
}

// A restore racing a writer that opens the set while it runs and keeps it open
// until the restore has ended: the writer is never refused (it waits while the
// restore holds the set, or opens first and the restore then refuses), and its
// change, made after the restore ended, is in the set; never acknowledged and
// then lost with files the restore replaced under it.
TEST_F(DataToolArchive, AWriterStartedDuringARestoreKeepsItsChangeOrIsRefused) {
    ASSERT_EQ(RunTool("demo 3000").status, 0);
    ASSERT_EQ(RunTool("backup big.tar.gz").status, 0);
    datafile::SetDurableWrites(false);
    int refused = 0, kept = 0;
    for (int trial = 0; trial < 16; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::string line =
            "exec '" + testing::ToolPath() + "' restore --force big.tar.gz >/dev/null 2>&1";
        const char* sh_argv[] = {"sh", "-c", line.c_str(), nullptr};
        pid_t restore = -1;
        ASSERT_EQ(::posix_spawn(&restore, "/bin/sh", nullptr, nullptr,
                                const_cast<char* const*>(sh_argv), environ),
                  0);
        ::usleep(static_cast<useconds_t>(1500 * trial));
        std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
        std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
        datafile::DataFile f(app::VendorFile(), record, memo);
        bool opened = false;
        try {
            opened = datafile::OpenFile(f) == 0;
        } catch (const RuntimeError&) {
        }
        int status = 0;
        ASSERT_EQ(::waitpid(restore, &status, 0), restore);
        if (!opened) {
            if (f.IsOpen()) datafile::CloseFile(f);
            ++refused;
            continue;
        }
        const std::string city = "Trial" + std::to_string(trial);
        datafile::GetRecord(f, 1);
        const auto& field = app::VendorFile().fields[app::kCity - 1];
        std::fill(record.begin() + field.offset, record.begin() + field.offset + field.length,
                  std::uint8_t{' '});
        std::copy(city.begin(), city.end(), record.begin() + field.offset);
        datafile::PutRecord(f);
        ASSERT_EQ(datafile::ErrorCode(), 0);
        datafile::CloseFile(f);
        ++kept;
        EXPECT_NE(RunTool("show 1").out.find(city), std::string::npos);
    }
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(kept, 16);
}

// With key files missing or damaged, export, list and show in file order still
// give every record (saying which keys are missing); an order by a key that
// cannot be opened names the key file it needs.
TEST_F(DataToolArchive, RecordsComeOutInFileOrderWithoutTheKeys) {
    ASSERT_EQ(RunTool("demo 25").status, 0);
    const std::string exported = RunTool("export").out;
    const std::string listed = RunTool("list").out;
    const std::string shown = RunTool("show 3").out;
    fs::remove("VDR1.K03");
    std::vector<std::uint8_t> k05 = ReadBytes("VDR1.K05");
    std::fill(k05.begin(), k05.begin() + 16, std::uint8_t{0xEE});
    testing::WriteBytes("VDR1.K05", k05);
    const struct {
        const char* args;
        const std::string& want;
    } cases[] = {{"export", exported}, {"list", listed}, {"show 3", shown}};
    for (const auto& c : cases) {
        const ToolResult r = RunTool(c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, c.want) << c.args;
        EXPECT_NE(r.err.find("VDR1.K03 missing"), std::string::npos) << c.args << ": " << r.err;
    }
    ToolResult r = RunTool("export --key BY_COMPANY");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("export --key BY_COMPANY needs VDR1.K03 (BY_COMPANY)"), std::string::npos)
        << r.err;
    r = RunTool("list --key BY_CITY");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("list --key BY_CITY needs VDR1.K05 (BY_CITY)"), std::string::npos)
        << r.err;
    r = RunTool("list --key BY_STATE");
    EXPECT_EQ(r.status, 0) << r.err;
}

// A header that counts fewer records than the file holds: every reader says so on
// the standard error and ends with 1, instead of giving fewer records in silence.
TEST_F(DataToolArchive, ReadersSayWhenTheFileHoldsRecordsPastItsCount) {
    ASSERT_EQ(RunTool("demo 20").status, 0);
    std::vector<std::uint8_t> data = ReadBytes("VDR1.DAT");
    for (int i = 0; i < 4; ++i) data[datafile::header::kRecordCount + i] = 0;
    testing::WriteBytes("VDR1.DAT", data);
    for (const char* command : {"export", "list", "info"}) {
        const ToolResult r = RunTool(command);
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("VDR1.DAT holds 20 whole records but its header counts 0"),
                  std::string::npos)
            << command << ": " << r.err;
    }
}

}  // namespace
}  // namespace vdr
