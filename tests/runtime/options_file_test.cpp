// The options file: which files replace the language block and where it is found.
#include "runtime/options_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vdr::runtime {
namespace {

namespace fs = std::filesystem;

// A scratch directory that is the current directory while the test runs.
class OptionsFileTest : public ::testing::Test {
  protected:
    // The working directory is process-wide state, so the old one is saved before anything changes
    // and TearDown can go back to it.
    void SetUp() override {
        old_ = fs::current_path();
        // The process id and the test's name keep apart the directories of test programs running
        // at once and of the tests within one program.
        root_ = fs::temp_directory_path() /
                ("vdr-options-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a directory left by an earlier run may be in the way;
        // removing a path that does not exist is no error.
        fs::remove_all(root_);
        fs::create_directories(root_ / "cwd");
        fs::create_directories(root_ / "bin1");
        fs::create_directories(root_ / "bin2");
        fs::current_path(root_ / "cwd");
    }
    void TearDown() override {
        // The scratch directory is left before it is deleted. A process standing in a deleted
        // directory would make the next SetUp fail when it asks for the current path.
        fs::current_path(old_);
        fs::remove_all(root_);
    }

    // A file of the signature, the second word and `block_size` bytes of 'Q'.
    static std::string File(std::size_t block_size, std::uint8_t sig_lo = 0x86,
                            std::uint8_t sig_hi = 0xA7, std::uint8_t second = 0) {
        // With the defaults the file starts 86 A7 00 00, so File(1359) is 1363 bytes long.
        // `second` sets only the low byte of the second word; its high byte stays zero.
        std::string bytes;
        bytes += static_cast<char>(sig_lo);
        bytes += static_cast<char>(sig_hi);
        bytes += static_cast<char>(second);
        bytes += '\0';
        bytes += std::string(block_size, 'Q');
        return bytes;
    }
    static void Write(const fs::path& path, const std::string& bytes) {
        // The temporary stream is destroyed at the end of the statement, which closes the file
        // before a loader opens it. An existing file is truncated, so a shorter case keeps no tail
        // of a longer one.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path old_;
    fs::path root_;
};

TEST_F(OptionsFileTest, OnlyAValidFileReplacesTheBlock) {
    struct Case {
        const char* name;
        std::string bytes;
        bool replaced;
    } cases[] = {
        {"exact", File(1359), true},
        {"longer", File(1400), true},
        {"one byte short", File(1358), false},
        {"header only", File(0), false},
        {"empty", "", false},
        {"signature bytes swapped", File(1359, 0xA7, 0x86), false},
        {"second word not zero", File(1359, 0x86, 0xA7, 1), false},
    };
    for (const auto& c : cases) {
        Write(kOptionsFileName, c.bytes);
        LanguageBlock block;
        EXPECT_EQ(LoadOptionsFile(block, nullptr), c.replaced) << c.name;
        EXPECT_EQ(block.FromOptionsFile(), c.replaced) << c.name;
        if (c.replaced) {
            EXPECT_EQ(block.Bytes()[0], 'Q') << c.name;
            EXPECT_EQ(block.Bytes()[1358], 'Q') << c.name;
        } else {
            EXPECT_EQ(block.Bytes(), LanguageBlock().Bytes()) << c.name;
        }
    }
}

TEST_F(OptionsFileTest, SearchesTheCurrentDirectoryThenThePath) {
    // The list holds a directory that does not exist and an empty entry between two colons; the
    // search must pass over both to reach bin2.
    const std::string path = (root_ / "missing").string() + ":" + (root_ / "bin1").string() +
                             "::" + (root_ / "bin2").string();
    LanguageBlock block;
    EXPECT_FALSE(LoadOptionsFile(block, path.c_str()));

    Write(root_ / "bin2" / kOptionsFileName, File(1359));
    EXPECT_EQ(FindOptionsFile(path.c_str()), (root_ / "bin2" / kOptionsFileName).string());
    EXPECT_TRUE(LoadOptionsFile(block, path.c_str()));

    // A block of 10 bytes is far too short, but bin1 stands before bin2 in the list, so this file
    // hides the valid one.
    Write(root_ / "bin1" / kOptionsFileName, File(10));
    EXPECT_EQ(FindOptionsFile(path.c_str()), (root_ / "bin1" / kOptionsFileName).string());
    // The first file found decides, even when it is invalid.
    LanguageBlock second;
    EXPECT_FALSE(LoadOptionsFile(second, path.c_str()));

    Write(kOptionsFileName, File(1359));
    EXPECT_EQ(FindOptionsFile(path.c_str()), std::string(kOptionsFileName));
    // DOS names have no letter case.
    fs::remove(kOptionsFileName);
    Write("options.ctl", File(1359));
    LanguageBlock third;
    EXPECT_TRUE(LoadOptionsFile(third, nullptr));
    fs::remove("options.ctl");
    // A directory of that name is not the file.
    fs::remove(kOptionsFileName);
    // With no search path, the current directory is the one place left to look, so the result is
    // empty.
    fs::create_directory(kOptionsFileName);
    EXPECT_EQ(FindOptionsFile(nullptr), std::nullopt);
}

}  // namespace
}  // namespace vdr::runtime
