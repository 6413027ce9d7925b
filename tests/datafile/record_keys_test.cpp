// The keys under the record statements: ADD, PUT and DELETE keep every key in
// step (40 with nothing written for a duplicate in a key without duplicates),
// key-order browsing with changes in between, and a seeded random run of all of
// it against a plain model, ending with a rebuild that must give the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/packed_decimal.h"
#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "datafile/key_check.h"
#include "datafile/key_search.h"
#include "datafile/key_value.h"
#include "datafile/rebuild.h"
#include "datafile/record_keys.h"
#include "platform/dos_buffers.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;
using testing::ReadBytes;

// The small file (NAME string 8, AMOUNT decimal 5 digits, CODE string 1) with
// three keys: NAME (duplicates, case-insensitive), AMOUNT + NAME (duplicates),
// CODE + NAME (no duplicates; entirely blank values left out).
FileDeclaration ThreeKeys() {
    FileDeclaration d = testing::SmallDeclaration("KEYS");
    auto key = [&](const char* name, std::uint8_t flags, std::vector<int> fields) {
        KeyDeclaration k;
        k.name = name;
        k.flags = flags;
        for (int f : fields) k.components.push_back(ComponentFor(d, f));
        d.keys.push_back(k);
    };
    key("T:BY_NAME", kKeyDuplicates | kKeyCaseInsensitive, {1});
    key("T:BY_AMOUNT", kKeyDuplicates, {2, 1});
    key("T:BY_CODE", 0, {3, 1});
    return d;
}

struct Rec {
    std::string name;
    int amount = 0;
    char code = ' ';
};

void Store(FileUnderTest& t, const Rec& r) {
    t.Fill(r.name);
    PackDecimal(r.amount, 5, 0, t.record.data() + 8);
    t.record[11] = static_cast<std::uint8_t>(r.code);
}

// Records of a key in key order, read along the leaf chain without moving the
// key's place.
std::vector<std::uint32_t> Order(KeyControl& k) {
    std::vector<std::uint32_t> out;
    std::uint32_t node = FirstLeaf(k);
    KeyNodeBuffer b;
    while (node != 0) {
        ReadNode(k, node, b.data());
        for (int i = 0; i < NodeEntryCount(b.data()); ++i)
            out.push_back(EntryNumber(NodeEntry(b.data(), i, k.EntrySize())));
        node = NodeRight(b.data());
    }
    return out;
}

class RecordKeys : public testing::DataFileTest {
  protected:
    void SetUp() override {
        DataFileTest::SetUp();
        ASSERT_EQ(CreateFile(t_.file), 0) << ErrorText();
    }
    int Add(const Rec& r) {
        Store(t_, r);
        AddRecord(t_.file);
        return ErrorCode();
    }
    std::vector<std::vector<std::uint8_t>> KeyBytes() {
        std::vector<std::vector<std::uint8_t>> out;
        for (const KeyControl& k : t_.file.keys) out.push_back(ReadBytes(k.path));
        return out;
    }
    std::string Problems() {
        std::string out;
        for (KeyControl& k : t_.file.keys)
            for (const std::string& p : CheckKeyFile(k)) out += k.path + ": " + p + "\n";
        return out;
    }
    FileUnderTest t_{ThreeKeys()};
};

TEST_F(RecordKeys, DuplicateInAKeyWithoutDuplicatesWritesNothing) {
    ASSERT_EQ(Add({"ANNA", 5, 'X'}), 0);
    ASSERT_EQ(Add({"BERT", 7, 'X'}), 0);
    const std::vector<std::uint8_t> data = ReadBytes(t_.file.path);
    const auto keys = KeyBytes();
    // The same CODE + NAME again: 40 from ADD.
    EXPECT_EQ(Add({"ANNA", 9, 'X'}), kErrDuplicateKey);
    // PUT of record 2 onto record 1's CODE + NAME: 40 from PUT.
    GetRecord(t_.file, 2);
    Store(t_, {"ANNA", 7, 'X'});
    PutRecord(t_.file);
    EXPECT_EQ(ErrorCode(), kErrDuplicateKey);
    EXPECT_EQ(ReadBytes(t_.file.path), data);
    EXPECT_EQ(KeyBytes(), keys);
    // Duplicates are fine in the keys that allow them.
    EXPECT_EQ(Add({"ANNA", 5, 'Y'}), 0);
    EXPECT_EQ(Order(t_.file.keys[0]), (std::vector<std::uint32_t>{1, 3, 2}));
    EXPECT_EQ(Problems(), "");
}

TEST_F(RecordKeys, PutTouchesOnlyTheKeysWhoseValueChanged) {
    ASSERT_EQ(Add({"CAROL", 30, 'A'}), 0);
    ASSERT_EQ(Add({"ALAN", 10, 'B'}), 0);
    auto keys = KeyBytes();
    GetRecord(t_.file, 1);
    Store(t_, {"carol", 30, 'A'});  // BY_NAME folds case: only BY_AMOUNT, BY_CODE change
    PutRecord(t_.file);
    ASSERT_EQ(ErrorCode(), 0);
    auto after = KeyBytes();
    EXPECT_EQ(after[0], keys[0]);
    EXPECT_NE(after[1], keys[1]);
    GetRecord(t_.file, 1);
    Store(t_, {"carol", 1, 'A'});  // only the amount
    PutRecord(t_.file);
    ASSERT_EQ(ErrorCode(), 0);
    EXPECT_EQ(KeyBytes()[2], after[2]);
    EXPECT_EQ(Order(t_.file.keys[1]), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(RecordPointer(KeyRef{&t_.file, 1}), 1u);
    EXPECT_EQ(Problems(), "");
}

// A PUT that moves an entry writes its key's header once, after the add; one
// whose new value is left out writes it after the delete. Either way the header
// on disk ends as the key holds it.
TEST_F(RecordKeys, PutLeavesEveryKeyHeaderOnDiskAsTheKeyHoldsIt) {
    auto headers_on_disk_match = [&] {
        for (const KeyControl& k : t_.file.keys) {
            std::vector<std::uint8_t> held(kKeyFileHeaderSize);
            k.header.Encode(held.data());
            const std::vector<std::uint8_t> disk = ReadBytes(k.path);
            if (disk.size() < held.size() || !std::equal(held.begin(), held.end(), disk.begin()))
                return ::testing::AssertionFailure() << k.path << " header differs";
        }
        return ::testing::AssertionSuccess();
    };
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(Add({"N" + std::to_string(100 + i), i, static_cast<char>('A' + i % 20)}), 0);
    struct Step {
        std::uint32_t record;
        Rec now;
    };
    const Step steps[] = {
        {1, {"ZED", 0, 'A'}},    // moves to the end of BY_NAME and BY_CODE
        {40, {"AAA", 39, 'T'}},  // to the front: the first record changes
        {7, {"", 0, ' '}},       // left out of BY_NAME and BY_CODE: delete alone
        {7, {"MID", 6, 'G'}},    // and back in: add alone
        {20, {"N119", 999, 'T'}},
    };
    for (const Step& s : steps) {
        GetRecord(t_.file, s.record);
        Store(t_, s.now);
        PutRecord(t_.file);
        ASSERT_EQ(ErrorCode(), 0) << ErrorText();
        EXPECT_TRUE(headers_on_disk_match()) << "after PUT of record " << s.record;
    }
    EXPECT_EQ(Problems(), "");
}

TEST_F(RecordKeys, BlankValuesStayOutOfTheKeyButNotOutOfTheFile) {
    ASSERT_EQ(Add({"", 0, ' '}), 0);
    ASSERT_EQ(Add({"B", 0, ' '}), 0);
    ASSERT_EQ(Add({"", 0, ' '}), 0) << "blank values are never duplicates";
    EXPECT_EQ(Order(t_.file.keys[0]), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(Order(t_.file.keys[2]), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(t_.file.keys[1].header.entries, 1u);
    EXPECT_EQ(RecordCount(t_.file), 3u);
    // Giving record 1 a value enters it; blanking record 2 takes it out.
    GetRecord(t_.file, 1);
    Store(t_, {"A", 0, ' '});
    PutRecord(t_.file);
    GetRecord(t_.file, 2);
    Store(t_, {"", 0, ' '});
    PutRecord(t_.file);
    EXPECT_EQ(Order(t_.file.keys[0]), (std::vector<std::uint32_t>{1}));
    // Deleting a record whose value was left out touches no key.
    auto keys = KeyBytes();
    GetRecord(t_.file, 3);
    DeleteRecord(t_.file);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(KeyBytes(), keys);
    EXPECT_EQ(Problems(), "");
}

TEST_F(RecordKeys, BrowsingInKeyOrderSurvivesChangesOfTheRecordsAround) {
    for (const char* n : {"B", "D", "F", "H"}) ASSERT_EQ(Add({n, 0, 'X'}), 0);
    SetPosition(KeyRef{&t_.file, 0});
    NextRecord(t_.file);  // B
    NextRecord(t_.file);  // D (record 2)
    ASSERT_EQ(t_.file.current_record, 2u);
    DeleteRecord(t_.file);  // the current one goes
    NextRecord(t_.file);
    EXPECT_EQ(t_.Text(8), "F");
    ASSERT_EQ(Add({"G", 0, 'X'}), 0);  // lands right after the place
    NextRecord(t_.file);
    EXPECT_EQ(t_.Text(8), "G");
    PreviousRecord(t_.file);
    EXPECT_EQ(t_.Text(8), "F");
    PreviousRecord(t_.file);
    EXPECT_EQ(t_.Text(8), "B");
    EXPECT_TRUE(AtStartOfFile(t_.file));
    PreviousRecord(t_.file);
    EXPECT_EQ(ErrorCode(), kErrRecordNotAvailable);
    EXPECT_EQ(t_.Text(8), "B") << "the buffer is left as it was";
}

// The records a walk fetches ahead: inside the leaf from its copy, past its end
// from the neighbour leaf when the key file is mapped. A hint is either 0 or the
// record that many steps on, in both directions, over leaves left part empty
// by deletes.
TEST_F(RecordKeys, WalkHintsNameTheRecordsAheadAcrossLeaves) {
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(Add({"R" + std::to_string(1000 + (i * 37) % 300), i, 'X'}), 0);
    for (std::uint32_t n = 5; n <= 300; n += 7) {
        GetRecord(t_.file, n);
        DeleteRecord(t_.file);
        ASSERT_EQ(ErrorCode(), 0);
    }
    KeyControl& k = t_.file.keys[0];
    const std::vector<std::uint32_t> order = Order(k);
    ASSERT_GT(k.header.levels, 1u) << "the walk must cross leaves";
    int past_leaf = 0;
    for (const bool forward : {true, false}) {
        SetPosition(KeyRef{&t_.file, 0});
        for (std::size_t step = 0; step < order.size(); ++step) {
            if (forward)
                NextRecord(t_.file);
            else
                PreviousRecord(t_.file);
            ASSERT_EQ(ErrorCode(), 0);
            const std::size_t at = forward ? step : order.size() - 1 - step;
            ASSERT_EQ(t_.file.current_record, order[at]);
            for (int ahead = 1; ahead <= 6; ++ahead) {
                const std::uint32_t hint = KeyFollowingRecord(k, forward, ahead);
                const std::size_t there = forward ? at + ahead : at - ahead;
                const bool exists = forward ? there < order.size() : at >= std::size_t(ahead);
                if (hint == 0) continue;
                ASSERT_TRUE(exists) << "a hint past the end of the order";
                EXPECT_EQ(hint, order[there]) << (forward ? "forward" : "backward") << " from "
                                              << at << ", " << ahead << " ahead";
                const int slot = k.position.slot + (forward ? ahead : -ahead);
                if (slot < 0 || slot >= NodeEntryCount(k.position.leaf.data())) ++past_leaf;
            }
        }
    }
    // With the key file mapped, the hints reach into the neighbour leaves.
    if (dos::detail::MappedReads()) {
        EXPECT_GT(past_leaf, 0);
    }
}

// A seeded random run of ADD, PUT, DELETE, SET, NEXT, PREVIOUS and SKIP.
TEST_F(RecordKeys, RandomRunMatchesAModelAndARebuild) {
    const char* env = std::getenv("VDR_RECORD_MODEL_STEPS");
    const int steps = env ? std::atoi(env) : 1500;
    std::mt19937 rng(4242);
    std::map<std::uint32_t, Rec> live;
    const std::string letters = "abAB";
    auto random_rec = [&] {
        Rec r;
        const int len = static_cast<int>(rng() % 4);  // 0: a blank name
        for (int i = 0; i < len; ++i) r.name += letters[rng() % letters.size()];
        r.amount = static_cast<int>(rng() % 21) - 10;
        r.code = " XY"[rng() % 3];
        return r;
    };
    // The model's order of key k: (encoded value, record) of the records it holds.
    auto model_order = [&](std::size_t k) {
        const KeyDeclaration& decl = t_.decl.keys[k];
        std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>> entries;
        FileUnderTest scratch(ThreeKeys());
        for (const auto& [n, r] : live) {
            Store(scratch, r);
            if (KeyLeavesOut(decl, scratch.record.data())) continue;
            std::vector<std::uint8_t> v(static_cast<std::size_t>(decl.Length()));
            BuildKeyValue(decl, scratch.record.data(), v.data());
            entries.push_back({v, n});
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    auto records_of = [](const auto& entries) {
        std::vector<std::uint32_t> out;
        for (const auto& e : entries) out.push_back(e.second);
        return out;
    };
    auto duplicate_code_name = [&](const Rec& r, std::uint32_t except) {
        if (r.name.empty() && r.code == ' ') return false;
        for (const auto& [n, o] : live) {
            if (n == except || o.code != r.code) continue;
            if (o.name == r.name) return true;
        }
        return false;
    };

    int key = -1;  // the browse's key, -1 before the first SET
    bool have_cursor = false;
    std::pair<std::vector<std::uint8_t>, std::uint32_t> cursor;
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int op = static_cast<int>(rng() % 100);
        if (op < 30 || live.empty()) {
            Rec r = random_rec();
            const bool dup = duplicate_code_name(r, 0);
            ASSERT_EQ(Add(r), dup ? kErrDuplicateKey : 0) << ErrorText();
            // The file reclaims deleted records: the number is the one ADD chose.
            if (!dup) {
                ASSERT_EQ(live.count(t_.file.current_record), 0u);
                live[t_.file.current_record] = r;
            }
        } else if (op < 45) {
            auto it = live.begin();
            std::advance(it, static_cast<long>(rng() % live.size()));
            GetRecord(t_.file, it->first);
            ASSERT_EQ(ErrorCode(), 0);
            Rec r = (rng() % 2) ? random_rec() : it->second;
            if (rng() % 2) r.amount = static_cast<int>(rng() % 21) - 10;
            const bool dup = duplicate_code_name(r, it->first);
            Store(t_, r);
            PutRecord(t_.file);
            ASSERT_EQ(ErrorCode(), dup ? kErrDuplicateKey : 0);
            if (!dup) it->second = r;
        } else if (op < 55) {
            auto it = live.begin();
            std::advance(it, static_cast<long>(rng() % live.size()));
            GetRecord(t_.file, it->first);
            DeleteRecord(t_.file);
            ASSERT_EQ(ErrorCode(), 0);
            live.erase(it);
        } else if (op < 60 || key < 0) {
            key = static_cast<int>(rng() % 3);
            SetPosition(KeyRef{&t_.file, key});
            have_cursor = false;
        } else {
            auto order = model_order(static_cast<std::size_t>(key));
            const bool forward = op < 80;
            if (op >= 95 && have_cursor) {
                // SKIP inside the key's range only.
                const std::int32_t count = static_cast<std::int32_t>(rng() % 5) + 1;
                auto it = std::upper_bound(order.begin(), order.end(), cursor);
                const long after = std::distance(it, order.end());
                if (after >= count) {
                    SkipRecords(t_.file, count);
                    cursor = *(it + (count - 1));
                    ASSERT_EQ(t_.file.sequence_position, cursor.second) << "SKIP";
                }
                continue;
            }
            if (forward)
                NextRecord(t_.file);
            else
                PreviousRecord(t_.file);
            std::uint32_t want = 0;
            std::size_t want_index = 0;
            if (!have_cursor) {
                if (!order.empty()) {
                    want_index = forward ? 0 : order.size() - 1;
                    want = order[want_index].second;
                }
            } else if (forward) {
                auto it = std::upper_bound(order.begin(), order.end(), cursor);
                if (it != order.end()) {
                    want = it->second;
                    want_index = static_cast<std::size_t>(it - order.begin());
                }
            } else {
                auto it = std::lower_bound(order.begin(), order.end(), cursor);
                if (it != order.begin()) {
                    want = std::prev(it)->second;
                    want_index = static_cast<std::size_t>(std::prev(it) - order.begin());
                }
            }
            if (want == 0) {
                ASSERT_EQ(ErrorCode(), kErrRecordNotAvailable) << "expected the end";
                SetPosition(KeyRef{&t_.file, key});
                have_cursor = false;
            } else {
                ASSERT_EQ(ErrorCode(), 0) << ErrorText();
                ASSERT_EQ(t_.file.current_record, want) << (forward ? "NEXT" : "PREVIOUS");
                if (forward) {
                    EXPECT_EQ(AtEndOfFile(t_.file), want_index + 1 == order.size());
                } else {
                    EXPECT_EQ(AtStartOfFile(t_.file), want_index == 0);
                }
                cursor = order[want_index];
                have_cursor = true;
            }
        }
        const std::string problems = Problems();
        ASSERT_EQ(problems, "");
        if (step % 20 == 0) {
            for (std::size_t k = 0; k < 3; ++k) {
                ASSERT_EQ(Order(t_.file.keys[k]), records_of(model_order(k))) << "key " << k;
            }
        }
    }
    // The same records rebuilt give the same orders, packed.
    ASSERT_EQ(BuildKeys(t_.file), 0);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(Order(t_.file.keys[k]), records_of(model_order(k))) << "rebuilt key " << k;
    }
    EXPECT_EQ(Problems(), "");
}

}  // namespace
}  // namespace vdr::datafile
