// The data tool beside programs that share the set: backups made while one
// program has the set open and another adds restore to sets that pass check
// and hold a state that existed (a whole number of the writer's imports).
#include <gtest/gtest.h>

#include <cstdlib>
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

using testing::RunTool;
using testing::ToolResult;

// The number in `text` after `label` (0 when it is not there).
unsigned long NumberAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    return at == std::string::npos ? 0
                                   : std::strtoul(text.c_str() + at + label.size(), nullptr, 10);
}

TEST(DataToolSharing, BackupsBesideAProgramAndAWriterHoldOneStateEach) {
    testing::ScratchDirectory dir;
    ASSERT_EQ(RunTool("demo 40").status, 0);
    testing::WriteText("rows.csv", "PRODUCT,COMPANY\nBolts,Acme\nNuts,Bolt Inc\n");
    // The program, at its main menu.
    std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
    datafile::SetDurableWrites(false);
    datafile::DataFile f(app::VendorFile(), record, memo);
    ASSERT_EQ(datafile::OpenFile(f), 0);

    constexpr int kImports = 25;
    constexpr int kBackups = 5;
    const int status = testing::RunSecondProgram(
        [] {
            // The writer: imports of two rows each, one after the other.
            for (int i = 0; i < kImports; ++i)
                if (RunTool("import rows.csv").status != 0) return 1;
            return 0;
        },
        [&] {
            for (int b = 0; b < kBackups; ++b) {
                const ToolResult r = RunTool("backup b" + std::to_string(b) + ".tar.gz");
                EXPECT_EQ(r.status, 0) << r.err;
            }
        });
    EXPECT_EQ(status, 0);
    datafile::CloseFile(f);
    for (int b = 0; b < kBackups; ++b) {
        const std::string into = "restored" + std::to_string(b);
        ToolResult r = RunTool("restore b" + std::to_string(b) + ".tar.gz " + into);
        ASSERT_EQ(r.status, 0) << r.err;
        r = RunTool("-C " + into + " check");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        r = RunTool("-C " + into + " info");
        ASSERT_EQ(r.status, 0) << r.err;
        const unsigned long records = NumberAfter(r.out, "records:         ");
        EXPECT_GE(records, 40u) << r.out;
        EXPECT_LE(records, 40u + 2 * kImports) << r.out;
        EXPECT_EQ(records % 2, 0u) << "half an import: " << r.out;
    }
}

}  // namespace
}  // namespace vdr
