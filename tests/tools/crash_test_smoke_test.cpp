// A few trials of the crash harness (build/crash-test) in `make test`: a writer
// killed at random writes and moments leaves a set that opens with every
// acknowledged change and that the data tool's check finds clean; a restore
// killed so leaves one set or the other, whole, and a backup the older archive or
// the new one. `make crash-test` runs the full thousand.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vdr {
namespace {

TEST(CrashHarness, AFewTrialsPass) {
    const std::string cmd =
        "'" VDR_BUILD_DIR "/crash-test' --trials 8 --seed 5 --restores 4 --backups 4 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("8 of 8 trials passed"), std::string::npos) << out;
    EXPECT_NE(out.find("4 of 4 restore trials passed"), std::string::npos) << out;
    EXPECT_NE(out.find("4 of 4 backup trials passed"), std::string::npos) << out;
}

}  // namespace
}  // namespace vdr
