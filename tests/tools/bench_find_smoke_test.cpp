// The find benchmark's smoke run: build/bench-find --quick makes its files, runs
// every find and listing on both sides (each find ending in "Not found", both
// listing files written), prints its table and writes its JSON, and leaves no
// scratch file behind. No time is looked at. bench-find is built only when
// SQLite is on the machine; without it the test skips.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Program() {
    const char* dir = std::getenv("VDR_BUILD_DIR");
    return std::string(dir ? dir : VDR_BUILD_DIR) + "/bench-find";
}

struct Outcome {
    int status = -1;
    std::string out;
};

Outcome Shell(const std::string& command) {
    Outcome o;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return o;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) o.out.append(buf, n);
    const int status = pclose(pipe);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

TEST(BenchFindSmokeTest, QuickRunFindsNothingListsEverythingAndCleansUp) {
    if (access(Program().c_str(), X_OK) != 0) GTEST_SKIP() << Program() << " is not built";
    const std::string folder = testing::TempDir() + "bench-find-" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    const std::string json_path = folder + "/results.json";
    const Outcome run =
        Shell(Program() + " --quick --dir " + folder + " --json " + json_path + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* row :
         {"find of a word, fails", "find of a number, fails", "listing of START \"*\"", "goals:"})
        EXPECT_NE(run.out.find(row), std::string::npos) << row << "\n" << run.out;
    std::stringstream json;
    json << std::ifstream(json_path).rdbuf();
    for (const char* member : {"\"find\": {", "\"find_number\": {", "\"listing\": {",
                               "\"records_per_second\"", "\"goals\": ["})
        EXPECT_NE(json.str().find(member), std::string::npos) << member << "\n" << json.str();
    std::filesystem::remove(json_path);
    EXPECT_TRUE(std::filesystem::is_empty(folder));  // the scratch folder is gone
    std::filesystem::remove(folder);
}

TEST(BenchFindSmokeTest, BadArgumentsAreRefusedWithTheUsage) {
    if (access(Program().c_str(), X_OK) != 0) GTEST_SKIP() << Program() << " is not built";
    for (const char* args : {"--records 5", "--repeats 0", "--rounds 100", "--json", "--bogus"}) {
        SCOPED_TRACE(args);
        const Outcome o = Shell(Program() + " " + args + " 2>&1");
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.out.find("usage: bench-find"), std::string::npos) << o.out;
    }
}

}  // namespace
