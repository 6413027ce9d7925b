// Randomised test of the B+-tree against a plain ordered multiset: thousands of
// seeded inserts, deletes and cursor moves on keys with 4 and 8 entries per node,
// checking after every step the key order, the tree's integrity walk and the
// header on disk. VDR_KEY_MODEL_STEPS sets a longer run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datafile/key_check.h"
#include "datafile/key_control.h"
#include "datafile/key_delete.h"
#include "datafile/key_insert.h"
#include "datafile/record_keys.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

int Steps() {
    const char* env = std::getenv("VDR_KEY_MODEL_STEPS");
    return env ? std::atoi(env) : 2500;
}

// The first bytes of the key file as they stand on disk.
std::vector<std::uint8_t> DiskHeader(const std::string& path) {
    std::vector<std::uint8_t> out(kKeyFileHeaderSize, 0);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return out;
}

using Entry = std::pair<std::string, std::uint32_t>;  // (value, record)

class KeyModel : public testing::DataFileTest, public ::testing::WithParamInterface<int> {};

TEST_P(KeyModel, RandomInsertsDeletesAndMovesMatchAnOrderedSet) {
    const int key_length = GetParam();
    KeyDeclaration decl;
    decl.name = "T:K";
    decl.flags = kKeyDuplicates;
    decl.components.push_back(
        KeyComponent{kFieldString, 1, 0, static_cast<std::uint8_t>(key_length)});
    KeyControl key(decl, dir_.Path() + "/M.K01");
    ASSERT_EQ(CreateKeyFile(key), 0);
    ASSERT_EQ(OpenKeyFile(key, dos::kReadWrite | dos::kDenyWrite), 0);

    std::mt19937 rng(20261220u + static_cast<unsigned>(key_length));
    std::set<Entry> model;
    std::uint32_t next_record = 1;
    auto value_of = [&](const std::string& s) {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(key_length), ' ');
        std::memcpy(v.data(), s.data(), s.size());
        return v;
    };
    auto text_of = [&](int n) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "K%03d", n);
        return std::string(buf);
    };
    // The cursor: the entry last reached by a move, kept even after it is deleted.
    bool have_cursor = false;
    Entry cursor;

    const int steps = Steps();
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int op = static_cast<int>(rng() % 100);
        // Grow to a few hundred entries, then hover around that size.
        const bool grow = model.size() < 40 || (model.size() < 400 && op < 60) || op < 45;
        if (op < 85) {
            if (grow || model.empty()) {
                // Narrow value ranges give duplicates; runs of ascending values
                // exercise the append path.
                int v = (rng() % 4 == 0) ? static_cast<int>(next_record % 1000)
                                         : static_cast<int>(rng() % 150);
                Entry e{text_of(v), next_record++};
                AddEntry(key, value_of(e.first).data(), e.second);
                model.insert(e);
            } else {
                auto it = model.begin();
                std::advance(it, static_cast<long>(rng() % model.size()));
                DeleteEntry(key, value_of(it->first).data(), it->second);
                model.erase(it);
            }
        } else if (op < 88 && !model.empty()) {
            const std::uint32_t n = 1 + static_cast<std::uint32_t>(rng() % model.size());
            KeySetOrdinal(key, n);
            auto it = model.begin();
            std::advance(it, static_cast<long>(n - 1));
            ASSERT_EQ(KeyPlaceRecord(key), it->second);
            cursor = *it;
            have_cursor = true;
        } else if (have_cursor) {
            const bool forward = op < 94;
            std::uint32_t got =
                forward ? KeyNext(key, KeyStep::kMove) : KeyPrevious(key, KeyStep::kMove);
            auto it = forward ? model.upper_bound(cursor) : model.lower_bound(cursor);
            std::uint32_t want = 0;
            if (forward && it != model.end()) want = it->second;
            if (!forward && it != model.begin()) want = std::prev(it)->second;
            ASSERT_EQ(got, want) << (forward ? "NEXT" : "PREVIOUS");
            if (got != 0) cursor = forward ? *it : *std::prev(it);
        }

        // The tree, the header on disk and the order.
        std::vector<std::string> problems = CheckKeyFile(key);
        ASSERT_TRUE(problems.empty()) << problems.front();
        ASSERT_EQ(key.header.entries, model.size());
        std::uint8_t raw[kKeyFileHeaderSize];
        key.header.Encode(raw);
        ASSERT_EQ(std::memcmp(raw, DiskHeader(key.path).data(), sizeof raw), 0);
        if (step % 25 == 0 || step == steps - 1) {
            std::vector<std::uint32_t> walked;
            for (std::uint32_t r = KeyNext(key, KeyStep::kFromStart); r != 0;
                 r = KeyNext(key, KeyStep::kMove))
                walked.push_back(r);
            std::vector<std::uint32_t> expected;
            for (const Entry& e : model) expected.push_back(e.second);
            ASSERT_EQ(walked, expected);
            have_cursor = false;  // the walk moved the place
        }
    }
    // Delete everything: the key ends as an empty root leaf.
    for (const Entry& e : model) DeleteEntry(key, value_of(e.first).data(), e.second);
    EXPECT_EQ(key.header.entries, 0u);
    EXPECT_EQ(key.header.levels, 1);
    std::vector<std::string> problems = CheckKeyFile(key);
    EXPECT_TRUE(problems.empty()) << problems.front();
    CloseKeyFile(key);
}

INSTANTIATE_TEST_SUITE_P(EntriesPerNode, KeyModel, ::testing::Values(120, 55),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "KeyLength" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace vdr::datafile
