// LOCATE's type-ahead rule, counted: the program runs in this process on a back
// end that types for it, with the mapped reads off so that every read of the
// data file is a read call of the process (the setting is made here and put
// back afterwards, whatever ran before in the same process). Three letters typed
// ahead search once: they cost the reads of one search, where the same letters
// typed one at a time cost three.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/backend.h"
#include "platform/dos_buffers.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"

namespace vdr::app {
namespace {

namespace fs = std::filesystem;

// The read calls this process has made so far.
long ReadCalls() {
    std::ifstream in("/proc/self/io");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("syscr:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

kbd::Keystroke Key(const std::string& name) {
    return platform::KeystrokeForName(name)->key;
}

// Serves groups of keys, each put in the keyboard buffer at once when the program
// waits; counts the read calls made while the program works on the group marked.
class TypingBackend : public platform::Backend {
  public:
    TypingBackend(std::vector<std::vector<std::string>> groups, std::size_t counted_from)
        : groups_(std::move(groups)), counted_from_(counted_from) {}
    void Present() override {}
    void Beep() override {}
    void Pump(int timeout_ms) override {
        if (timeout_ms == 0 || kbd::Keys().Typeahead() > 0) return;
        if (counting_) reads += ReadCalls() - before_;
        counting_ = false;
        if (next_ >= groups_.size()) {
            kbd::Keys().Push(Key("Ctrl+Esc"));
            return;
        }
        counting_ = next_ >= counted_from_;
        before_ = ReadCalls();
        for (const std::string& k : groups_[next_++]) kbd::Keys().Push(Key(k));
    }
    long reads = 0;

  private:
    std::vector<std::vector<std::string>> groups_;
    std::size_t next_ = 0;
    std::size_t counted_from_;
    bool counting_ = false;
    long before_ = 0;
};

class BrowseTypeAhead : public ::testing::Test {
  protected:
    void SetUp() override {
        if (ReadCalls() < 0) GTEST_SKIP() << "no /proc/self/io";
        char tmpl[] = "/tmp/vdr1-typeahead-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        previous_ = fs::current_path();
        std::string csv = "PRODUCT,COMPANY\n";
        for (char c = 'A'; c <= 'Z'; ++c) csv += std::string(1, c) + "ROW," + c + " VENDOR\n";
        std::ofstream(dir_ / "rows.csv") << csv;
        const std::string cmd = "cd '" + dir_.string() +
                                "' && '" VDR_BUILD_DIR
                                "/vdr1-tool' import rows.csv >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        fs::current_path(dir_);
        mapped_ = dos::detail::MappedReads();
        dos::detail::SetMappedReads(false);
        mapped_set_ = true;
    }
    void TearDown() override {
        if (mapped_set_) dos::detail::SetMappedReads(mapped_);
        if (dir_.empty()) return;
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    // Opens SHO_PRODUCT, types `groups` (each group at once) and leaves; the reads
    // made while the program worked on all of them.
    long ReadsFor(const std::vector<std::vector<std::string>>& groups) {
        std::vector<std::vector<std::string>> all = {{"Enter"}};
        all.insert(all.end(), groups.begin(), groups.end());
        auto backend = std::make_unique<TypingBackend>(all, 1);
        TypingBackend& typing = *backend;
        platform::SetBackend(std::move(backend));
        EXPECT_EQ(RunVendorDirectory({}), 0);
        const long reads = typing.reads;
        platform::SetBackend(nullptr);
        return reads;
    }

    fs::path dir_, previous_;
    bool mapped_ = true;
    bool mapped_set_ = false;
};

TEST_F(BrowseTypeAhead, ThreeLettersTypedAheadSearchOnce) {
    const long one_letter = ReadsFor({{"W"}});
    const long ahead = ReadsFor({{"W", "R", "O"}});
    const long one_by_one = ReadsFor({{"W"}, {"R"}, {"O"}});
    ASSERT_GT(one_letter, 0);
    // One search reads the found record and the page after it; the letters that
    // were still waiting cost nothing.
    EXPECT_EQ(ahead, one_letter);
    EXPECT_GE(one_by_one, 3 * one_letter);
}

}  // namespace
}  // namespace vdr::app
