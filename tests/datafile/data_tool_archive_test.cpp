// The data tool's demo set, backup and restore, run as the built program.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "datafile/data_file.h"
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

}  // namespace
}  // namespace vdr
