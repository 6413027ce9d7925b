// The B+-tree of a key file: exact shapes after appends, inserts, shifts and
// splits; deletes that unlink leaves and collapse the root; the key position
// copy across changes; node range checks; and opening damaged key files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/key_check.h"
#include "datafile/key_control.h"
#include "datafile/key_delete.h"
#include "datafile/key_insert.h"
#include "datafile/key_search.h"
#include "datafile/record_keys.h"
#include "platform/fault_injection.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

constexpr std::uint8_t kMode = dos::kReadWrite | dos::kDenyWrite;

KeyDeclaration StringKey(int length, std::uint8_t flags) {
    KeyDeclaration k;
    k.name = "T:KEY";
    k.flags = flags;
    k.components.push_back(KeyComponent{kFieldString, 1, 0, static_cast<std::uint8_t>(length)});
    return k;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

class KeyTree : public testing::DataFileTest {
  protected:
    // A new empty key file of this key length (55 gives m = 8) opened.
    void Make(int length = 55, std::uint8_t flags = kKeyDuplicates) {
        key_ = KeyControl(StringKey(length, flags), dir_.Path() + "/T.K01");
        ASSERT_EQ(CreateKeyFile(key_), 0);
        ASSERT_EQ(OpenKeyFile(key_, kMode), 0);
    }
    void TearDown() override {
        CloseKeyFile(key_);
        DataFileTest::TearDown();
    }
    std::vector<std::uint8_t> Value(const std::string& text) const {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(key_.key_length), ' ');
        std::memcpy(v.data(), text.data(), std::min(text.size(), v.size()));
        return v;
    }
    // Values "V001" ... give each record its own place.
    static std::string V(int n) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "V%03d", n);
        return buf;
    }
    void Add(const std::string& v, std::uint32_t record) {
        AddEntry(key_, Value(v).data(), record);
    }
    void Del(const std::string& v, std::uint32_t record) {
        DeleteEntry(key_, Value(v).data(), record);
    }
    KeyNodeBuffer Node(std::uint32_t n) {
        KeyNodeBuffer b;
        ReadNode(key_, n, b.data());
        return b;
    }
    // Record numbers of a node's entries (children for an internal node).
    std::vector<std::uint32_t> Numbers(std::uint32_t n) {
        KeyNodeBuffer b = Node(n);
        std::vector<std::uint32_t> out;
        for (int i = 0; i < NodeEntryCount(b.data()); ++i)
            out.push_back(EntryNumber(NodeEntry(b.data(), i, key_.EntrySize())));
        return out;
    }
    // Greatest value a parent's entry carries for slot i.
    std::string EntryText(std::uint32_t n, int slot) {
        KeyNodeBuffer b = Node(n);
        const std::uint8_t* v = EntryValue(NodeEntry(b.data(), slot, key_.EntrySize()));
        std::string s(reinterpret_cast<const char*>(v), 4);
        return s;
    }
    // Records in key order by walking with NEXT moves.
    std::vector<std::uint32_t> Walk() {
        std::vector<std::uint32_t> out;
        for (std::uint32_t r = KeyNext(key_, KeyStep::kFromStart); r != 0;
             r = KeyNext(key_, KeyStep::kMove))
            out.push_back(r);
        return out;
    }
    void ExpectSound() { EXPECT_EQ(Join(CheckKeyFile(key_)), ""); }
    // The header as it stands on disk.
    KeyFileHeader DiskHeader() {
        std::vector<std::uint8_t> bytes = ReadBytes(key_.path);
        KeyFileHeader h;
        if (bytes.size() >= kKeyFileHeaderSize) h.Decode(bytes.data());
        return h;
    }

    KeyControl key_;
};

TEST_F(KeyTree, NewKeyFileIsHeaderAndOneZeroNode) {
    Make();
    std::vector<std::uint8_t> bytes = ReadBytes(key_.path);
    ASSERT_EQ(bytes.size(), 1024u);
    KeyFileHeader h = DiskHeader();
    EXPECT_EQ(h.root, 1u);
    EXPECT_EQ(h.entries, 0u);
    EXPECT_EQ(h.node_count, 1u);
    EXPECT_EQ(h.last_leaf, 1u);
    EXPECT_EQ(h.flags, kKeyDuplicates);
    EXPECT_EQ(h.max_entries, 8);
    EXPECT_EQ(h.components, 1);
    EXPECT_EQ(h.entry_size, 59);
    EXPECT_EQ(h.levels, 1);
    for (std::size_t i = kKeyFileHeaderSize; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;

    SearchResult r = SearchKey(key_, Value("X").data(), false, 0);
    EXPECT_EQ(r.outcome, kSearchBeyond);
    EXPECT_EQ(r.node, 1u);
    EXPECT_EQ(r.slot, 0);
    EXPECT_EQ(KeyNext(key_, KeyStep::kFromStart), 0u);
    EXPECT_EQ(KeyPrevious(key_, KeyStep::kFromStart), 0u);

    Add("X", 7);
    EXPECT_EQ(key_.header.first_record, 7u);
    EXPECT_EQ(key_.header.last_record, 7u);
    EXPECT_EQ(DiskHeader().entries, 1u);
}

TEST_F(KeyTree, AscendingAppendsFillNodesAndMakeANewRoot) {
    Make();
    for (int i = 1; i <= 9; ++i) Add(V(i), static_cast<std::uint32_t>(i));
    EXPECT_EQ(Numbers(1), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Numbers(2), (std::vector<std::uint32_t>{9}));
    EXPECT_EQ(Numbers(3), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(EntryText(3, 0), V(8));
    EXPECT_EQ(EntryText(3, 1), V(9));
    EXPECT_EQ(key_.header.root, 3u);
    EXPECT_EQ(key_.header.levels, 2);
    EXPECT_EQ(key_.header.node_count, 3u);
    EXPECT_EQ(key_.header.last_leaf, 2u);
    EXPECT_EQ(key_.header.first_record, 1u);
    EXPECT_EQ(key_.header.last_record, 9u);
    ExpectSound();

    // Ascending values keep filling leaves to m without any split, also when a
    // full parent has to start a right-hand node (65 = m * m + 1 entries).
    for (int i = 10; i <= 65; ++i) Add(V(i), static_cast<std::uint32_t>(i));
    ExpectSound();
    EXPECT_EQ(key_.header.levels, 3);
    // 9 leaves (8 full), 2 middle nodes, 1 root: 12 nodes, none wasted.
    EXPECT_EQ(key_.header.node_count, 12u);
    std::uint8_t raw[kKeyFileHeaderSize];
    key_.header.Encode(raw);
    EXPECT_EQ(std::memcmp(raw, ReadBytes(key_.path).data(), sizeof raw), 0);
}

TEST_F(KeyTree, DescendingInsertsSplitToTheLeft) {
    Make();
    for (int i = 9; i >= 1; --i) Add(V(i), static_cast<std::uint32_t>(i));
    // Node 1 held 2..9; the 9th entry split it: node 2 took the 4 smallest and
    // the new one, node 1 kept the rest, node 3 is the root.
    EXPECT_EQ(Numbers(2), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Numbers(1), (std::vector<std::uint32_t>{6, 7, 8, 9}));
    EXPECT_EQ(Numbers(3), (std::vector<std::uint32_t>{2, 1}));
    EXPECT_EQ(EntryText(3, 0), V(5));
    EXPECT_EQ(EntryText(3, 1), V(9));
    EXPECT_EQ(NodeLeft(Node(1).data()), 2u);
    EXPECT_EQ(NodeRight(Node(2).data()), 1u);
    EXPECT_EQ(key_.header.last_leaf, 1u);
    EXPECT_EQ(key_.header.first_record, 1u);
    EXPECT_EQ(key_.header.last_record, 9u);
    ExpectSound();
    EXPECT_EQ(Walk(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(KeyTree, FullNodeShiftsOneEntryIntoALeftNeighbourWithRoom) {
    Make();
    for (int i = 1; i <= 16; ++i) Add(V(i * 2), static_cast<std::uint32_t>(i));
    // Leaves 1 (values 2..16) and 2 (18..32), both full; make room in leaf 1.
    Del(V(2), 1);
    const std::uint32_t nodes = key_.header.node_count;
    Add(V(21), 100);  // belongs in the middle of the full leaf 2
    EXPECT_EQ(key_.header.node_count, nodes) << "a shift, not a split";
    EXPECT_EQ(Numbers(1), (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Numbers(2), (std::vector<std::uint32_t>{10, 100, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(EntryText(key_.header.root, 0), V(18)) << "leaf 1's new greatest value";
    ExpectSound();
    // At slot 0 the new entry itself goes to the left neighbour.
    Del(V(4), 2);
    Add(V(19), 101);
    EXPECT_EQ(Numbers(1), (std::vector<std::uint32_t>{3, 4, 5, 6, 7, 8, 9, 101}));
    ExpectSound();
}

TEST_F(KeyTree, DuplicatesStayInRecordOrderAndSearchFindsTheFirst) {
    Make();
    const std::vector<std::uint32_t> records = {50, 7, 31, 2, 19, 44, 3, 12, 28, 9, 41, 1};
    for (std::uint32_t r : records) Add("SAME", r);
    Add("AAA", 60);
    Add("ZZZ", 61);
    ExpectSound();
    EXPECT_EQ(Walk(),
              (std::vector<std::uint32_t>{60, 1, 2, 3, 7, 9, 12, 19, 28, 31, 41, 44, 50, 61}));
    SearchResult r = SearchKey(key_, Value("SAME").data(), false, 0);
    EXPECT_EQ(r.outcome, kSearchExact);
    EXPECT_EQ(r.record, 1u);
    SearchResult exact = SearchKey(key_, Value("SAME").data(), true, 28);
    EXPECT_EQ(exact.outcome, kSearchExact);
    EXPECT_EQ(exact.record, 28u);
    SearchResult between = SearchKey(key_, Value("SAME").data(), true, 29);
    EXPECT_EQ(between.outcome, kSearchGreater);
    EXPECT_EQ(between.record, 31u);
    EXPECT_EQ(SearchKey(key_, Value("ZZZZ").data(), false, 0).outcome, kSearchBeyond);
    EXPECT_EQ(OrdinalOfRecord(key_, 60), 1u);
    EXPECT_EQ(OrdinalOfRecord(key_, 28), 9u);
    EXPECT_EQ(OrdinalOfRecord(key_, 999), 0u);
    EXPECT_EQ(SearchOrdinal(key_, 9).record, 28u);
    EXPECT_EQ(SearchOrdinal(key_, 15).outcome, kSearchBeyond);
}

// Writes to the key file while `change` runs.
int KeyFileWrites(const std::function<void()>& change) {
    int writes = 0;
    for (int n = 1; n <= 16; ++n)
        dos::faults::OnNth(dos::faults::Op::kWrite, "T.K01", n, [&writes, n] { writes = n; });
    change();
    dos::faults::Clear();
    return writes;
}

// When the greatest value of a leaf changes to an equal one (a duplicate added
// after it, or removed from after it), the parents already hold that value: the
// leaf and the header are written, the ancestors are not written again.
TEST_F(KeyTree, AnEqualGreatestValueRewritesNoAncestor) {
    Make();
    for (std::uint32_t r = 1; r <= 9; ++r) Add("SAME", r);
    ASSERT_EQ(key_.header.levels, 2);
    EXPECT_EQ(KeyFileWrites([&] { Add("SAME", 10); }), 2);
    EXPECT_EQ(KeyFileWrites([&] { Del("SAME", 10); }), 2);
    ExpectSound();
    EXPECT_EQ(Walk(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // A greater value still reaches the root.
    EXPECT_EQ(KeyFileWrites([&] { Add("ZZZ", 11); }), 3);
    ExpectSound();
}

TEST_F(KeyTree, EmptiedLeafIsUnlinkedAndZeroed) {
    Make();
    for (int i = 1; i <= 20; ++i) Add(V(i), static_cast<std::uint32_t>(i));
    // Leaves 1 (1-8), 2 (9-16), 4 (17-20); root 3.
    ASSERT_EQ(Numbers(2).front(), 9u);
    KeySetOrdinal(key_, 8);  // the place: the last entry of leaf 1
    for (int i = 9; i <= 16; ++i) Del(V(i), static_cast<std::uint32_t>(i));
    std::vector<std::uint8_t> bytes = ReadBytes(key_.path);
    for (std::size_t i = 2 * 512; i < 3 * 512; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(NodeRight(Node(1).data()), 4u);
    EXPECT_EQ(NodeLeft(Node(4).data()), 1u);
    EXPECT_EQ(KeyNext(key_, KeyStep::kMove), 17u) << "NEXT continues with the following leaf";
    EXPECT_EQ(key_.header.node_count, 4u) << "the node count is never lowered";
    ExpectSound();
}

TEST_F(KeyTree, EmptiedLastLeafHandsTheLastLeafToItsLeftNeighbour) {
    Make();
    for (int i = 1; i <= 17; ++i) Add(V(i), static_cast<std::uint32_t>(i));
    // Leaves 1, 2 and the last leaf 4 holding record 17.
    ASSERT_EQ(key_.header.last_leaf, 4u);
    Del(V(17), 17);
    EXPECT_EQ(key_.header.last_leaf, 2u);
    EXPECT_EQ(key_.header.last_record, 16u);
    // The next append must land in the live tree, not in the zeroed node.
    Add(V(18), 18);
    Add(V(19), 19);
    ExpectSound();
    EXPECT_EQ(Walk().back(), 19u);
}

TEST_F(KeyTree, RootCollapsesToItsOnlyChild) {
    Make();
    for (int i = 1; i <= 9; ++i) Add(V(i), static_cast<std::uint32_t>(i));
    // Emptying leaf 1 leaves the root with leaf 2 alone: leaf 2 becomes the root.
    for (int i = 1; i <= 8; ++i) Del(V(i), static_cast<std::uint32_t>(i));
    EXPECT_EQ(key_.header.root, 2u);
    EXPECT_EQ(key_.header.levels, 1);
    EXPECT_EQ(key_.header.node_count, 3u);
    EXPECT_EQ(key_.header.first_record, 9u);
    KeyNodeBuffer root = Node(2);
    EXPECT_EQ(NodeParent(root.data()), 0u);
    EXPECT_EQ(NodeLeft(root.data()), 0u);
    EXPECT_EQ(NodeRight(root.data()), 0u);
    ExpectSound();
    // The key empties: its root stays node 2, an empty leaf.
    Del(V(9), 9);
    EXPECT_EQ(key_.header.root, 2u);
    EXPECT_EQ(key_.header.entries, 0u);
    EXPECT_EQ(key_.header.first_record, 0u);
    EXPECT_EQ(key_.header.last_record, 0u);
    SearchResult r = SearchKey(key_, Value("A").data(), false, 0);
    EXPECT_EQ(r.outcome, kSearchBeyond);
    EXPECT_EQ(r.node, 2u);
    ExpectSound();
    // Reopening reads the same state back, and adding works again.
    CloseKeyFile(key_);
    ASSERT_EQ(OpenKeyFile(key_, kMode), 0);
    EXPECT_EQ(key_.header.root, 2u);
    Add(V(5), 5);
    EXPECT_EQ(Walk(), (std::vector<std::uint32_t>{5}));
    ExpectSound();
}

TEST_F(KeyTree, MissingEntryAndBadNodeNumbersRaise) {
    Make();
    Add(V(1), 1);
    try {
        Del(V(1), 2);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), kErrKeyMustBeRebuilt);
        EXPECT_EQ(e.Extra(), key_.path);
    }
    EXPECT_EQ(key_.header.entries, 1u) << "nothing changed";
    for (std::uint32_t n : {0u, 2u, 1000u}) {
        KeyNodeBuffer b;
        try {
            ReadNode(key_, n, b.data());
            ADD_FAILURE() << "read of node " << n;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), kErrInvalidKeyFile);
        }
        try {
            WriteNode(key_, b.data(), n);
            ADD_FAILURE() << "write of node " << n;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), kErrInvalidKeyFile);
        }
    }
    // A closed key names the operation instead of the file.
    CloseKeyFile(key_);
    KeyNodeBuffer b;
    try {
        ReadNode(key_, 5, b.data());
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Extra(), "ERROR IN GETNODE");
    }
    try {
        WriteNode(key_, b.data(), 5);
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Extra(), "ERROR IN PUTNODE");
    }
}

TEST_F(KeyTree, NodeCacheServesReadsAndFollowsWrites) {
    Make();
    for (int i = 1; i <= 20; ++i) Add(V(i), static_cast<std::uint32_t>(i));
    const KeyNodeBuffer leaf2 = Node(2);
    KeyNodeBuffer marked = leaf2;
    marked[500] = 0xAA;  // a copy that differs from the disk
    AddCachedNode(key_, 4, Node(4).data());
    AddCachedNode(key_, 2, marked.data());
    ASSERT_EQ(key_.node_cache.size(), 2u);
    EXPECT_EQ(key_.node_cache[0].node, 2u) << "kept in node order";
    EXPECT_EQ(Node(2), marked) << "read from the cache, not the disk";
    // A change of leaf 2 goes to the disk and to the cached copy.
    Del(V(9), 9);
    NodeCacheItem* item = FindCachedNode(key_, 2);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->changed);
    std::vector<std::uint8_t> disk = ReadBytes(key_.path);
    EXPECT_EQ(std::memcmp(item->data.data(), disk.data() + 2 * 512, 512), 0);
    EXPECT_EQ(FindCachedNode(key_, 1), nullptr);
    CloseKeyFile(key_);
    EXPECT_TRUE(key_.node_cache.empty());
}

TEST_F(KeyTree, InsertHintEmptiedByAnEarlierDeleteIsNotUsed) {
    // A key without duplicates: the duplicate test leaves a hint, and the delete
    // that PUT makes first can empty and zero that very leaf.
    Make(55, 0);
    for (int i = 1; i <= 9; ++i) Add(V(i * 10), static_cast<std::uint32_t>(i));
    // Leaf 2 holds only V090 (record 9). Move record 9 to V095.
    ASSERT_FALSE(DuplicateTest(key_, Value(V(95)).data()));
    ASSERT_EQ(key_.insert_hint, 2u);
    Del(V(90), 9);
    EXPECT_EQ(key_.insert_hint, 0u);
    Add(V(95), 9);
    ExpectSound();
    EXPECT_EQ(Walk().back(), 9u);
}

TEST_F(KeyTree, KeyPositionFollowsChangesToItsLeaf) {
    Make();
    for (int i = 1; i <= 6; ++i) Add(V(i * 10), static_cast<std::uint32_t>(i));
    struct Case {
        const char* what;
        int change;  // +value: add V(value) as record 100; -value: delete that value
        std::uint32_t next;
        std::uint32_t previous;
    };
    // The place is record 3 (V030) each time; NEXT and PREVIOUS after the change.
    const Case cases[] = {
        {"delete before", -10, 4, 2},           {"delete after", -50, 4, 2},
        {"delete the entry itself", -30, 4, 2}, {"insert before (stale copy)", 15, 4, 2},
        {"insert right after", 35, 100, 2},     {"insert right before", 25, 4, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool forward : {true, false}) {
            CloseKeyFile(key_);
            Make();
            for (int i = 1; i <= 6; ++i) Add(V(i * 10), static_cast<std::uint32_t>(i));
            KeySetOrdinal(key_, 3);
            ASSERT_EQ(KeyPlaceRecord(key_), 3u);
            if (c.change > 0)
                Add(V(c.change), 100);
            else
                Del(V(-c.change), static_cast<std::uint32_t>(-c.change / 10));
            if (forward)
                EXPECT_EQ(KeyNext(key_, KeyStep::kMove), c.next);
            else
                EXPECT_EQ(KeyPrevious(key_, KeyStep::kMove), c.previous);
        }
    }
}

TEST_F(KeyTree, SkipCountsEntriesAndStopsAtTheEnds) {
    Make();
    for (int i = 1; i <= 20; ++i) Add(V(i), static_cast<std::uint32_t>(i));
    KeySkipResult r = KeySkip(key_, 5, true);  // from the start: entry 5
    EXPECT_EQ(KeyPlaceRecord(key_), 5u);
    EXPECT_FALSE(r.start_pending);
    r = KeySkip(key_, 10, false);
    EXPECT_EQ(KeyPlaceRecord(key_), 15u);
    r = KeySkip(key_, 5, false);
    EXPECT_EQ(KeyPlaceRecord(key_), 20u);
    EXPECT_TRUE(r.at_last);
    EXPECT_FALSE(r.start_pending);
    r = KeySkip(key_, 1, false);
    EXPECT_EQ(KeyPlaceRecord(key_), 20u);
    EXPECT_TRUE(r.start_pending);
    EXPECT_TRUE(r.at_last);
    r = KeySkip(key_, -3, true);  // from the end: the last entry counts no step
    EXPECT_EQ(KeyPlaceRecord(key_), 17u);
    r = KeySkip(key_, -100, false);
    EXPECT_EQ(KeyPlaceRecord(key_), 1u);
    EXPECT_TRUE(r.start_pending);
    EXPECT_TRUE(r.at_first);
}

// Damaged or mismatched key files at open.
TEST_F(KeyTree, OpenReportsMissingAndDamagedFiles) {
    Make();
    CloseKeyFile(key_);
    const std::vector<std::uint8_t> good = ReadBytes(key_.path);
    auto patched = [&](std::size_t at, std::uint8_t byte) {
        std::vector<std::uint8_t> b = good;
        b[at] = byte;
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;  // empty: no file
        int result;                       // returned
        int raised;                       // raised instead, 0 none
    };
    const Case cases[] = {
        {"missing", {}, kErrKeyMustBeRebuilt, 0},
        {"short header", std::vector<std::uint8_t>(good.begin(), good.begin() + 20),
         kErrInvalidKeyFile, 0},
        {"entry size", patched(31, 60), kErrDataFileMismatch, 0},
        {"flags", patched(28, kKeyDuplicates | kKeyIncludeEmpty), 0, kErrInvalidKeyDeclaration},
        {"root outside the node count", patched(0, 7), 0, kErrInvalidKeyFile},
        {"root unreadable", std::vector<std::uint8_t>(good.begin(), good.begin() + 512), 0,
         kErrInvalidKeyFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(key_.path.c_str());
        if (!c.bytes.empty()) WriteBytes(key_.path, c.bytes);
        if (c.raised == 0) {
            EXPECT_EQ(OpenKeyFile(key_, kMode), c.result);
        } else {
            try {
                OpenKeyFile(key_, kMode);
                ADD_FAILURE() << "not raised";
            } catch (const RuntimeError& e) {
                EXPECT_EQ(e.Number(), c.raised);
                EXPECT_EQ(e.Extra(), key_.path);
            }
        }
        EXPECT_FALSE(key_.open);
    }
    // An index whose file is missing simply stays closed.
    KeyControl index(StringKey(55, kKeyKindIndex), dir_.Path() + "/T.I02");
    EXPECT_EQ(OpenKeyFile(index, kMode), dos::kFileNotFound);
    EXPECT_FALSE(index.open);
    EXPECT_FALSE(EnsureKeyOpen(index, kMode));
}

}  // namespace
}  // namespace vdr::datafile
