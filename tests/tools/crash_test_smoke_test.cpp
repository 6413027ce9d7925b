// A few trials of the crash harness (build/crash-test) in `make test`: a writer
// killed at random writes and moments leaves a set that opens with every
// acknowledged change and that the data tool's check finds clean; a restore
// killed so leaves one set or the other, whole, and a backup the older archive or
// the new one; writers and readers on one set at once, writers killed at random,
// lose nothing and read nothing torn; so do clerks, the program and the tool, in
// a short soak. `make crash-test` runs the full thousand, `make soak` the long soak.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vdr {
namespace {

// The harness run with `arguments`; its output, *status its exit status.
std::string Harness(const std::string& arguments, int* status) {
    const std::string cmd = "'" VDR_BUILD_DIR "/crash-test' " + arguments + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = pclose(p);
    return out;
}

TEST(CrashHarness, AFewTrialsPass) {
    int status = -1;
    const std::string out = Harness("--trials 8 --seed 5 --restores 4 --backups 4", &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("8 of 8 trials passed"), std::string::npos) << out;
    EXPECT_NE(out.find("4 of 4 restore trials passed"), std::string::npos) << out;
    EXPECT_NE(out.find("4 of 4 backup trials passed"), std::string::npos) << out;
}

// Two seconds of writers and readers on one set, writers killed at random
// moments: no reader meets a torn record, and the set holds what was
// acknowledged. (The writers' disk sync is off and none kills itself at a
// write here: `make crash-test` runs them with both.)
TEST(CrashHarness, AShortSharedRunWithWritersKilledPasses) {
    int status = -1;
    const std::string out = Harness(
        "--trials 0 --restores 0 --backups 0 --shared 2 --sync off --kill-at moments --seed 5",
        &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("shared run (seed 5): "), std::string::npos) << out;
    EXPECT_NE(out.find("records at the end: passed"), std::string::npos) << out;
    EXPECT_EQ(out.find(" 0 killed"), std::string::npos) << out;
}

// Two seconds of five copies of the program run by vdr1-script and three data
// tools on one set, then two more with one of them killed now and then: every
// screen and export shows whole records, and the set holds what each was told
// was stored, nothing that was refused as held.
TEST(CrashHarness, AShortSoakOfProgramsAndToolsPasses) {
    int status = -1;
    const std::string out =
        Harness("--trials 0 --restores 0 --backups 0 --shared 0 --soak 2 --seed 3", &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("soak (seed 3): "), std::string::npos) << out;
    EXPECT_NE(out.find("soak with kills (seed 3): "), std::string::npos) << out;
    EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;
}

}  // namespace
}  // namespace vdr
