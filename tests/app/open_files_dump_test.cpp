// The dump of a fatal error names the vendor file's open files by what they are to
// it: the data file with its open state, its memo file and its key files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "program_fixture.h"

namespace vdr::app::testing {
namespace {

TEST_F(ProgramTest, AFatalErrorsDumpNamesTheVendorFilesOpenFiles) {
    Keys({"Enter", "Enter"});  // the halt window's pauses
    EXPECT_EQ(Run([](Globals&) { throw RuntimeError(kErrRecordNotFound); }), 255);
    std::ifstream in("VORTAIN.DMP", std::ios::binary);
    const std::string dump{std::istreambuf_iterator<char>(in), {}};
    const auto line_of = [&](const std::string& name) {
        const std::size_t at = dump.find(name);
        if (at == std::string::npos) return std::string();
        const std::size_t start = dump.rfind('\n', at) + 1;
        return dump.substr(start, dump.find('\r', at) - start);
    };
    EXPECT_NE(line_of("VDR1.DAT").find(" FILE O"), std::string::npos) << dump;
    EXPECT_NE(line_of("VDR1.MEM").find(" MEMO "), std::string::npos) << dump;
    EXPECT_NE(line_of("VDR1.K01").find("  KEY "), std::string::npos) << dump;
}

}  // namespace
}  // namespace vdr::app::testing
