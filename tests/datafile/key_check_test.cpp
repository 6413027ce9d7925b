// The integrity walk: a sound tree gives no findings, and each kind of damage to
// a key file is reported in words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/key_check.h"
#include "datafile/key_control.h"
#include "datafile/key_delete.h"
#include "datafile/key_insert.h"
#include "datafile/key_search.h"
#include "datafile/record_keys.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

// The mode shuts out other writers, so the tests close the key before WriteBytes replaces the file
// by its path.
constexpr std::uint8_t kMode = dos::kReadWrite | dos::kDenyWrite;
// An entry is a 4-byte number (the record in a leaf, the child node above it) followed by the 55
// value bytes: 4 + 55 = 59. The damage cases depend on this layout.
constexpr int kEntry = 59;  // key length 55: m = 8

// Builds one small sound key file and keeps its bytes, so that a test can damage a copy, write it
// over the file and see what the key routines make of it.
class KeyCheck : public testing::DataFileTest {
  protected:
    void SetUp() override {
        DataFileTest::SetUp();
        KeyDeclaration k;
        k.name = "T:KEY";
        // Duplicates must be allowed: the random damage test adds V007 again under record 101, and
        // the read-ahead test draws its values without avoiding repeats.
        k.flags = kKeyDuplicates;
        k.components.push_back(KeyComponent{kFieldString, 1, 0, 55});
        key_ = KeyControl(k, dir_.Path() + "/C.K01");
        ASSERT_EQ(CreateKeyFile(key_), 0);
        ASSERT_EQ(OpenKeyFile(key_, kMode), 0);
        // Leaves 1 (records 1-8), 2 (9-16) and 4 (17) under root 3.
        for (int i = 1; i <= 17; ++i) {
            std::vector<std::uint8_t> v(55, ' ');
            std::snprintf(reinterpret_cast<char*>(v.data()), 5, "V%03d", i);
            // snprintf ends "V001" with a zero byte at index 4; the space goes back so that the
            // value is blank-padded to its full length.
            v[4] = ' ';
            AddEntry(key_, v.data(), static_cast<std::uint32_t>(i));
        }
        CloseKeyFile(key_);
        // Read only after the close, as the image every damage case starts from: the header block
        // and nodes 1 to 4.
        good_ = ReadBytes(key_.path);
    }
    void TearDown() override {
        // A failed ASSERT can leave a test with the key still open; after a normal end this is a
        // second close of the same key.
        CloseKeyFile(key_);
        DataFileTest::TearDown();
    }
    // Byte `offset` of node n (0 is the header).
    static std::size_t At(std::uint32_t n, std::size_t offset) { return n * 512 + offset; }
    // Slots count from 0, as they do in the findings: slot 2 of node 1 holds V003.
    static std::size_t EntryAt(std::uint32_t n, int slot) {
        return At(n, kKeyNodeHeaderSize + static_cast<std::size_t>(slot) * kEntry);
    }
    // Returns one line per finding, an empty string for a sound file, or "not opened" when the
    // open returns an error code, so that a refused file can't pass for a sound one.
    std::string Findings(const std::vector<std::uint8_t>& bytes) {
        WriteBytes(key_.path, bytes);
        if (OpenKeyFile(key_, kMode) != 0) return "not opened";
        std::string out;
        for (const std::string& p : CheckKeyFile(key_)) out += p + "\n";
        CloseKeyFile(key_);
        return out;
    }
    KeyControl key_;
    std::vector<std::uint8_t> good_;
};

TEST_F(KeyCheck, SoundTreeHasNoFindings) {
    EXPECT_EQ(Findings(good_), "");
}

TEST_F(KeyCheck, EachDamageIsNamed) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<std::uint8_t>&);
        const char* finding;
    };
    // Numbers are stored low byte first, so one changed byte is enough: byte 4 of the header turns
    // the entry count 17 into 99. In the stale value case, + 4 skips the child number and + 3
    // reaches the last digit, so V008 becomes V009 while leaf 1 still ends at V008.
    const Case cases[] = {
        {"entries swapped",
         [](std::vector<std::uint8_t>& b) {
             // Whole entries change places, record numbers included. Slot 3 then holds V003 after
             // V004, which is why the finding names slot 3 and not slot 2.
             std::swap_ranges(b.begin() + EntryAt(1, 2), b.begin() + EntryAt(1, 3),
                              b.begin() + EntryAt(1, 3));
         },
         "node 1 slot 3 is out of order"},
        {"stale greatest value",
         [](std::vector<std::uint8_t>& b) { b[EntryAt(3, 0) + 4 + 3] = '9'; },
         "the entry for node 1 in node 3 does not carry its greatest value"},
        {"wrong parent", [](std::vector<std::uint8_t>& b) { b[At(2, 9)] = 0; },
         "node 2 names parent 0 instead of 3"},
        {"broken left link", [](std::vector<std::uint8_t>& b) { b[At(4, 5)] = 1; },
         "node 4 has left link 1 instead of 2"},
        {"entry count", [](std::vector<std::uint8_t>& b) { b[At(0, 4)] = 99; },
         "the leaves hold 17 entries, the header says 99"},
        {"last leaf", [](std::vector<std::uint8_t>& b) { b[At(0, 12)] = 2; },
         "header last leaf 2 should be 4"},
        {"first record", [](std::vector<std::uint8_t>& b) { b[At(0, 20)] = 5; },
         "header first record 5 should be 1"},
        {"garbage after the last entry", [](std::vector<std::uint8_t>& b) { b[At(4, 500)] = 1; },
         "node 4 has non-zero bytes after its last entry"},
        {"a child named twice", [](std::vector<std::uint8_t>& b) { b[EntryAt(3, 1)] = 1; },
         "node 1 is reached twice"},
        {"a node outside the tree",
         [](std::vector<std::uint8_t>& b) {
             // The header now counts five nodes, but no link leads to the fifth.
             b[At(0, 8)] = 5;
             // Must come before the next write: node 5 starts at byte 5 * 512 = 2560, just past
             // the end of the five-block image.
             b.resize(6 * 512, 0);
             b[At(5, 0)] = 1;
         },
         "node 5 is outside the tree but not zeroed"},
        {"a child beyond the node count",
         [](std::vector<std::uint8_t>& b) { b[EntryAt(3, 2)] = 9; },
         "a link names node 9, outside 1..4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that damage doesn't add up from one to the next.
        std::vector<std::uint8_t> bytes = good_;
        c.damage(bytes);
        // Searches for the text rather than comparing the whole result, since one damage may give
        // several findings.
        EXPECT_NE(Findings(bytes).find(c.finding), std::string::npos) << Findings(bytes);
    }
}

// Random damage: every operation either works or raises a numbered error; none
// runs outside its buffers or loops (the sanitizer build proves the former).
TEST_F(KeyCheck, RandomDamageIsFoundOrRaisedNeverACrash) {
    // The fixed seed makes a failing round repeatable; the trace gives its number.
    std::mt19937 rng(77);
    std::vector<std::uint8_t> value(55, ' ');
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::uint8_t> bytes = good_;
        const int flips = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < flips; ++i) {
            // Mostly the node headers and the header, where damage hurts most.
            std::size_t at = rng() % 3 == 0 ? (rng() % 5) * 512 + rng() % 35 : rng() % bytes.size();
            bytes[at] = static_cast<std::uint8_t>(rng());
        }
        WriteBytes(key_.path, bytes);
        try {
            // Refusing the file, by return code or by a raised error, is an accepted outcome and
            // ends the round.
            if (OpenKeyFile(key_, kMode) != 0) continue;
        } catch (const RuntimeError&) {
            continue;
        }
        // Each operation gets its own try, so an error in one doesn't keep the later ones from
        // running on the same damaged file. An exception of another type still fails the test.
        auto attempt = [&](auto&& op) {
            try {
                op();
            } catch (const RuntimeError& e) {
                EXPECT_NE(e.Number(), 0);
            }
        };
        attempt([&] { CheckKeyFile(key_); });
        attempt([&] {
            // A damaged link can make the leaf chain circular. The cap, far above the 17 entries,
            // ends such a walk without counting it as a failure.
            int guard = 0;
            for (std::uint32_t r = KeyNext(key_, KeyStep::kFromStart); r != 0 && guard < 1000;
                 r = KeyNext(key_, KeyStep::kMove))
                ++guard;
        });
        attempt([&] { KeyPrevious(key_, KeyStep::kFromStart); });
        attempt([&] { SearchOrdinal(key_, 12); });
        attempt([&] { OrdinalOfRecord(key_, 17); });
        // Gives V000, V007, V014 and V021. In the undamaged tree V007 and V014 exist under records
        // 7 and 14, so their deletes have a match; the other two have none.
        for (int i = 0; i < 4; ++i) {
            std::snprintf(reinterpret_cast<char*>(value.data()), 5, "V%03d", i * 7);
            value[4] = ' ';
            attempt([&] { AddEntry(key_, value.data(), 100 + static_cast<std::uint32_t>(i)); });
            attempt([&] { DeleteEntry(key_, value.data(), static_cast<std::uint32_t>(i * 7)); });
        }
        CloseKeyFile(key_);
    }
}

// The walk's read-ahead reader gives every node as ReadNode gives it, in any
// order a walk may ask (in file order, where its reads grow, backwards and at
// random, where they start again from one node), and refuses what ReadNode
// refuses.
TEST_F(KeyCheck, ReadAheadGivesEveryNodeAsReadNodeDoes) {
    ASSERT_EQ(OpenKeyFile(key_, kMode), 0);
    std::mt19937 random(7);
    // Random order matters: 700 entries packed 8 to a leaf would need only 88 leaves, and it is
    // the part-filled nodes left by splits that take the count past 128.
    for (int i = 18; i <= 700; ++i) {
        std::vector<std::uint8_t> v(55, ' ');
        std::snprintf(reinterpret_cast<char*>(v.data()), 5, "%04u",
                      static_cast<unsigned>(random() % 10000));
        v[4] = ' ';
        AddEntry(key_, v.data(), static_cast<std::uint32_t>(i));
    }
    const std::uint32_t nodes = key_.header.node_count;
    ASSERT_GT(nodes, 128u);  // more than the largest read takes
    std::vector<std::uint32_t> ascending(nodes);
    for (std::uint32_t n = 1; n <= nodes; ++n) ascending[n - 1] = n;
    std::vector<std::uint32_t> descending(ascending.rbegin(), ascending.rend());
    std::vector<std::uint32_t> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<std::uint32_t> runs;  // runs in file order with jumps between them
    // Asks for 1, 4, 7 and so on, then jumps back to 2, 5, 8; multiples of 3 are left out.
    for (std::uint32_t n = 1; n <= nodes; n += 3) runs.push_back(n);
    for (std::uint32_t n = 2; n <= nodes; n += 3) runs.push_back(n);
    for (const auto& [name, order] : {std::pair{"ascending", ascending},
                                      {"descending", descending},
                                      {"shuffled", shuffled},
                                      {"every third", runs}}) {
        SCOPED_TRACE(name);
        // A new reader for each order, so nothing buffered during the previous one can answer.
        KeyNodeReader reader(key_);
        for (std::uint32_t n : order) {
            // Cleared for every node, so a read that fills nothing can't pass on the bytes of the
            // node before.
            KeyNodeBuffer want{}, got{};
            ReadNode(key_, n, want.data());
            reader.Read(n, got.data());
            ASSERT_EQ(want, got) << "node " << n;
        }
    }
    KeyNodeBuffer buf{};
    KeyNodeReader reader(key_);
    // The two numbers just outside the valid range 1 to nodes. Block 0 does exist in the file, but
    // it is the header and must be refused as a node.
    for (std::uint32_t bad : {0u, nodes + 1}) {
        try {
            reader.Read(bad, buf.data());
            ADD_FAILURE() << "node " << bad << " was read";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), kErrInvalidKeyFile) << "node " << bad;
        }
    }
    CloseKeyFile(key_);
}

}  // namespace
}  // namespace vdr::datafile
