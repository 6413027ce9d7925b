// Key rebuild: the packed shapes for m = 8, what is left out, the duplicates
// report and 40, sorted runs spilled to the scratch file, the refusal while a
// log exists, and a failure that leaves the key closed and no scratch file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_names.h"
#include "datafile/file_open_table.h"
#include "datafile/file_statements.h"
#include "datafile/key_check.h"
#include "datafile/rebuild.h"
#include "datafile/record_keys.h"
#include "platform/fault_injection.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileExists;
using testing::FileUnderTest;
using testing::ReadBytes;
using testing::WriteBytes;

// The 59-byte entry is these 55 value bytes and a four-byte number. Eight entries take 472 of a
// node's 512 bytes and a ninth would need 531, so the node counts expected below depend on this
// length.
constexpr int kNameLength = 55;  // entry 59 bytes: m = 8
// The extra 5 bytes stand in front of the field data: the status byte and the four-byte link of
// the deleted chain.
constexpr std::uint32_t kRecordLength = kNameLength + 5;

// One string field and one key on it per entry of `key_flags`.
FileDeclaration Declaration(std::vector<std::uint8_t> key_flags) {
    // The keys share field 1 and differ in name and flags alone, so one set of records shows how a
    // build treats each kind of key.
    FileDeclaration d;
    d.label = "R";
    d.name = "R";
    d.prefix = "T";
    d.prefix_extra = "   ";
    d.attributes = kAttrCreate;
    d.record_size = kNameLength;
    d.fields = {{"T:NAME", kFieldString, 0, kNameLength, 0, 0, {}}};
    int n = 0;
    for (std::uint8_t flags : key_flags) {
        KeyDeclaration k;
        k.name = "T:BY_NAME" + std::to_string(++n);
        k.flags = flags;
        k.components.push_back(ComponentFor(d, 1));
        d.keys.push_back(k);
    }
    return d;
}

// Zero padding makes byte order equal to number order up to 999; without it "V10" would sort
// before "V9".
std::string V(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "V%03d", n);
    return buf;
}

// Fixture for the build tests: it fills files, alters records behind the engine's back, and reads
// a finished key by node, in key order or through the checker.
class Rebuild : public testing::DataFileTest {
  protected:
    void TearDown() override {
        // The batch size belongs to no file, so a small one set by a test would carry over into
        // the next test of the same process.
        SetRebuildBatchBytes(std::size_t{16} << 20);
        DataFileTest::TearDown();
    }
    // Record n holds names[n-1]. A failed ASSERT leaves this helper but not the calling test,
    // which then goes on with a half-filled file.
    void Make(FileUnderTest& t, const std::vector<std::string>& names) {
        ASSERT_EQ(CreateFile(t.file), 0) << ErrorText();
        for (const std::string& n : names) {
            t.Fill(n);
            AddRecord(t.file);
            ASSERT_EQ(ErrorCode(), 0) << ErrorText();
        }
    }
    // Values rise with the record number, so key order and record order are the same.
    static std::vector<std::string> Names(int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back(V(i));
        return out;
    }
    // Overwrites the data of record n on disk.
    void Patch(const FileUnderTest& t, std::uint32_t n, const std::string& name) {
        const std::string& path = t.file.path;
        std::vector<std::uint8_t> bytes = ReadBytes(path);
        // Record 2, for example, has its data at data_offset + 60 + 5. The keys are not told of
        // the change, so they disagree with the data until the next build.
        std::uint8_t* data = bytes.data() + t.file.data_offset + (n - 1) * kRecordLength + 5;
        // The blanks pad a short name to the full field as in a stored record. The name must not
        // exceed 55 bytes, or the copy runs into the next record.
        std::memset(data, ' ', kNameLength);
        std::memcpy(data, name.data(), name.size());
        WriteBytes(path, bytes);
    }
    static KeyNodeBuffer Node(KeyControl& k, std::uint32_t n) {
        KeyNodeBuffer b;
        ReadNode(k, n, b.data());
        return b;
    }
    // Record numbers start at 1, so 0 can mark the end. The position is kept in the key itself,
    // and a walk leaves it past the last entry.
    static std::vector<std::uint32_t> Walk(KeyControl& k) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t r = KeyNext(k, KeyStep::kFromStart); r != 0;
             r = KeyNext(k, KeyStep::kMove))
            out.push_back(r);
        return out;
    }
    // Joins the findings so that a failed comparison with "" prints them in full.
    static std::string Problems(KeyControl& k) {
        std::string out;
        for (const std::string& p : CheckKeyFile(k)) out += p + "\n";
        return out;
    }
};

TEST_F(Rebuild, PacksTheTreeLevelByLevelFromTheRoot) {
    struct Case {
        int records;
        std::uint32_t nodes;
        int levels;
        std::uint32_t first_leaf;
    };
    // 65 records need nine leaves (eight full, one with a single entry), two middle nodes over
    // them and a root: 12 nodes, with the leaves numbered 4 to 12. Eight records still fit in the
    // root, which is then the leaf as well.
    const Case cases[] = {{0, 1, 1, 1}, {8, 1, 1, 1}, {9, 3, 2, 2}, {65, 12, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        FileUnderTest t(Declaration({kKeyDuplicates}));
        Make(t, Names(c.records));
        CloseFile(t.file);
        ASSERT_EQ(BuildKeys(t.file), 0);
        KeyControl& k = t.file.keys[0];
        ASSERT_TRUE(k.open);
        EXPECT_EQ(Problems(k), "");
        const KeyFileHeader& h = k.header;
        EXPECT_EQ(h.root, 1u);
        EXPECT_EQ(h.entries, static_cast<std::uint32_t>(c.records));
        EXPECT_EQ(h.node_count, c.nodes);
        EXPECT_EQ(h.levels, c.levels);
        // Nodes are numbered from the root downwards and left to right, so the last leaf has the
        // highest number.
        EXPECT_EQ(h.last_leaf, c.nodes);
        EXPECT_EQ(h.first_record, c.records ? 1u : 0u);
        EXPECT_EQ(h.last_record, static_cast<std::uint32_t>(c.records));
        // Node n starts at n * 512, so one block comes before node 1: 9 records give 3 nodes and
        // 2048 bytes.
        EXPECT_EQ(ReadBytes(k.path).size(), (c.nodes + 1) * 512u);
        // Leaves are the last nodes, full but the last, linked in number order.
        for (std::uint32_t n = c.first_leaf; n <= c.nodes && c.records > 0; ++n) {
            KeyNodeBuffer b = Node(k, n);
            // The last leaf takes the remainder: for 65 records, 65 - 8 * (12 - 4) = 1. For 8
            // records nothing is subtracted and the leaf is full.
            const int want = n < c.nodes ? 8 : c.records - 8 * static_cast<int>(n - c.first_leaf);
            EXPECT_EQ(NodeEntryCount(b.data()), want) << n;
            EXPECT_EQ(NodeLeft(b.data()), n == c.first_leaf ? 0 : n - 1);
            EXPECT_EQ(NodeRight(b.data()), n == c.nodes ? 0 : n + 1);
        }
        std::vector<std::uint32_t> order;
        for (int i = 1; i <= c.records; ++i) order.push_back(static_cast<std::uint32_t>(i));
        EXPECT_EQ(Walk(k), order);
        CloseFile(t.file);
    }
}

TEST_F(Rebuild, SixtyFiveEntriesHaveTwoMiddleNodes) {
    FileUnderTest t(Declaration({kKeyDuplicates}));
    Make(t, Names(65));
    ASSERT_EQ(BuildKeys(t.file), 0);
    KeyControl& k = t.file.keys[0];
    KeyNodeBuffer root = Node(k, 1);
    ASSERT_EQ(NodeEntryCount(root.data()), 2);
    EXPECT_EQ(EntryNumber(NodeEntry(root.data(), 0, 59)), 2u);
    EXPECT_EQ(EntryNumber(NodeEntry(root.data(), 1, 59)), 3u);
    // An entry above the leaves carries the highest value below it. Node 2 covers eight full
    // leaves, so its value is the 64th; node 3 has just the one leaf with V065.
    EXPECT_EQ(std::memcmp(EntryValue(NodeEntry(root.data(), 0, 59)), "V064", 4), 0);
    EXPECT_EQ(std::memcmp(EntryValue(NodeEntry(root.data(), 1, 59)), "V065", 4), 0);
    EXPECT_EQ(NodeEntryCount(Node(k, 2).data()), 8);
    EXPECT_EQ(NodeEntryCount(Node(k, 3).data()), 1);
    // Leaves 4 to 11 hang under node 2, so 11 is its last child and 12 the sole child of node 3.
    EXPECT_EQ(NodeParent(Node(k, 11).data()), 2u);
    EXPECT_EQ(NodeParent(Node(k, 12).data()), 3u);
}

TEST_F(Rebuild, LeavesOutBlankValuesAndDeletedRecords) {
    // Both keys read the same field; the second also takes blank values, so the two walks differ
    // by records 2 and 4 alone.
    FileUnderTest t(Declaration({kKeyDuplicates, kKeyDuplicates | kKeyIncludeEmpty}));
    Make(t, {"C", "", "A", "", "B"});
    GetRecord(t.file, 5);
    DeleteRecord(t.file);
    ASSERT_EQ(ErrorCode(), 0);
    // A damaged deleted chain changes nothing: the status byte decides.
    std::vector<std::uint8_t> bytes = ReadBytes(t.file.path);
    // The file is closed before the altered image goes to disk, so no open file works on bytes
    // that change beneath it.
    CloseFile(t.file);
    std::memset(bytes.data() + 33, 0, 4);
    WriteBytes(t.file.path, bytes);
    ASSERT_EQ(BuildKeys(t.file), 0);
    EXPECT_EQ(Walk(t.file.keys[0]), (std::vector<std::uint32_t>{3, 1}));
    // Blanks sort before letters, and the two equal blank values follow record order. Record 5,
    // the deleted "B", is in neither key.
    EXPECT_EQ(Walk(t.file.keys[1]), (std::vector<std::uint32_t>{2, 4, 3, 1}));
}

TEST_F(Rebuild, DuplicatesAreReportedAndStillWritten) {
    // Two keys refuse duplicates and must both be reported; the third permits them and must not
    // show up in the report.
    FileUnderTest t(Declaration({0, 0, kKeyDuplicates}));
    Make(t, {"A", "B", "C", "D", "E"});
    CloseFile(t.file);
    // ADD would refuse these values with error 40, so they are put on disk while the file is
    // closed. The records then read A, A, A, D, D.
    Patch(t, 2, "A");
    Patch(t, 3, "A");
    Patch(t, 5, "D");
    EXPECT_EQ(BuildKeys(t.file), kErrDuplicateKey);
    EXPECT_EQ(ErrorCode(), kErrDuplicateKey);
    const std::string k1 = t.file.keys[0].path;
    const std::string k2 = t.file.keys[1].path;
    // Each group of equal values starts with an empty line and lists its first record too, not
    // just the later ones.
    const std::string run =
        "\r\nRECORD NUMBER: 1\r\nRECORD NUMBER: 2\r\nRECORD NUMBER: 3\r\n"
        "\r\nRECORD NUMBER: 4\r\nRECORD NUMBER: 5\r\n";
    const std::string expected =
        "The Following record numbers are duplicates for:\r\n" + k1 + "\r\n" + run +
        "\r\nThe Following record numbers are duplicates for:\r\n" + k2 + "\r\n" + run;
    std::vector<std::uint8_t> report = ReadBytes(CompanionPath(t.file.path, ".BLD"));
    EXPECT_EQ(std::string(report.begin(), report.end()), expected);
    for (KeyControl& k : t.file.keys) {
        EXPECT_EQ(k.header.entries, 5u);
        EXPECT_EQ(Walk(k), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    }
    // A build without duplicates leaves 0 and does not touch the report.
    FileUnderTest u(Declaration({kKeyDuplicates}));
    // A name of its own gives this file its own report path; under the first name the report
    // written above would already be there.
    u.decl.name = "U";
    Make(u, {"X", "X"});
    EXPECT_EQ(BuildKeys(u.file), 0);
    EXPECT_FALSE(FileExists(CompanionPath(u.file.path, ".BLD")));
}

TEST_F(Rebuild, SpilledRunsMergeToTheSameFile) {
    std::vector<std::string> names;
    // 37 and 65 share no factor, so i * 37 % 65 gives each of 0 to 64 once. V010 comes from i = 60
    // and thus stands in record 61, and the repeat below puts it in record 66 as well.
    for (int i = 0; i < 65; ++i) names.push_back(V((i * 37) % 65));  // a shuffled order
    names.push_back(V(10));                                          // and one duplicate
    FileUnderTest t(Declaration({kKeyDuplicates}));
    Make(t, names);
    ASSERT_EQ(BuildKeys(t.file), 0);
    const std::vector<std::uint8_t> in_memory = ReadBytes(t.file.keys[0].path);
    // At 4 entries a run, the 66 entries make 17 runs, the last one holding 2.
    SetRebuildBatchBytes(59 * 4);  // runs of 4 entries
    bool saw_scratch = false;
    // The hook proves that the scratch file was written. Without it, a build that sorted in memory
    // again would pass the comparison too.
    dos::faults::OnNth(dos::faults::Op::kWrite, ".KTP", 1, [&] { saw_scratch = true; });
    ASSERT_EQ(BuildKeys(t.file), 0);
    EXPECT_TRUE(saw_scratch);
    EXPECT_EQ(ReadBytes(t.file.keys[0].path), in_memory);
    EXPECT_FALSE(FileExists(CompanionPath(t.file.keys[0].path, ".KTP")));
    EXPECT_EQ(Problems(t.file.keys[0]), "");
}

// Values that agree for a long way and differ late (just before, at and after
// each eight-byte boundary, and in the last byte), in upper and lower case for a
// key that ignores case, added in a shuffled order with repeats: BUILD gives the
// very order the key kept through the ADDs, ties in record order, in memory and
// in spilled runs alike.
TEST_F(Rebuild, LateDifferencesAndTiesSortAsTheKeyKeptThem) {
    std::vector<std::string> names;
    // 54 bytes, so that position 54 below is the last byte of the 55-byte field.
    const std::string common(54, 'Q');
    for (int position : {0, 6, 7, 8, 9, 15, 16, 31, 32, 47, 53, 54}) {
        for (char c : {'a', 'B', 'b', 'A', 'c'}) {
            std::string n = common;
            // Cuts the value right after the differing byte, or adds that byte for position 54.
            // What follows it in the field is blank.
            n.resize(static_cast<std::size_t>(position) + 1, 'Q');
            n[static_cast<std::size_t>(position)] = c;
            names.push_back(n);
        }
    }
    std::vector<std::string> shuffled;
    // 23 and 60 share no factor, so each of the 60 names is taken exactly once.
    for (std::size_t i = 0; i < names.size(); ++i)
        shuffled.push_back(names[(i * 23) % names.size()]);
    // The repeats give exact ties to the case-sensitive key too; the other key already has ties
    // such as "a" with "A".
    shuffled.push_back(names[5]);
    shuffled.push_back(names[17]);
    for (std::uint8_t flags :
         {std::uint8_t(kKeyDuplicates), std::uint8_t(kKeyDuplicates | kKeyCaseInsensitive)}) {
        SCOPED_TRACE(static_cast<int>(flags));
        FileUnderTest t(Declaration({flags}));
        t.decl.name = flags & kKeyCaseInsensitive ? "C" : "S";
        Make(t, shuffled);
        // The order is taken before the first build, because the build replaces the tree that the
        // ADDs made.
        const std::vector<std::uint32_t> kept = Walk(t.file.keys[0]);
        ASSERT_EQ(kept.size(), shuffled.size());
        // The 62 entries need 3658 bytes and fit the first batch. The second holds 7 entries,
        // which makes 9 runs, the last one with 6.
        for (std::size_t batch : {std::size_t{16} << 20, std::size_t{59 * 7}}) {
            SetRebuildBatchBytes(batch);
            ASSERT_EQ(BuildKeys(t.file), 0);
            EXPECT_EQ(Walk(t.file.keys[0]), kept) << "batch " << batch;
            EXPECT_EQ(Problems(t.file.keys[0]), "");
        }
    }
}

TEST_F(Rebuild, RefusedWhileALogExists) {
    FileUnderTest t(Declaration({kKeyDuplicates}));
    Make(t, Names(3));
    const std::vector<std::uint8_t> before = ReadBytes(t.file.keys[0].path);
    // One zero byte is enough, as the mere presence of the log counts.
    WriteBytes(CompanionPath(t.file.path, ".LOG"), {0});
    try {
        BuildKeys(t.file);
        FAIL() << "not refused";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), kErrLogoutActive);
    }
    // The refusal must come before the key file is touched, or a refused build would cost a good
    // key.
    EXPECT_EQ(ReadBytes(t.file.keys[0].path), before);
}

TEST_F(Rebuild, FailureLeavesTheKeyClosedAndNoScratchFile) {
    FileUnderTest t(Declaration({kKeyDuplicates}));
    Make(t, Names(30));
    // Forces a spill of the 30 entries; otherwise there would be no scratch file to clean up and
    // the check for it would prove nothing.
    SetRebuildBatchBytes(59 * 4);
    // Failing the second write rather than the first means the key file is already partly written
    // when the error comes.
    dos::faults::FailNth(dos::faults::Op::kWrite, ".K01", 2, ENOSPC);
    try {
        BuildKeys(t.file);
        FAIL() << "not raised";
    } catch (const RuntimeError& e) {
        EXPECT_NE(e.Number(), 0);
        EXPECT_EQ(e.Extra().rfind("ERROR IN BUILD", 0), 0u) << e.Extra();
    }
    EXPECT_FALSE(t.file.keys[0].open);
    EXPECT_FALSE(FileExists(CompanionPath(t.file.keys[0].path, ".KTP")));
    // A path left in the table of open files would outlive the failed build, though the key itself
    // is marked closed.
    EXPECT_FALSE(OpenFiles().Contains(t.file.keys[0].path));
    dos::faults::Clear();
    ASSERT_EQ(BuildKeys(t.file), 0);
    EXPECT_TRUE(t.file.keys[0].open);
    EXPECT_EQ(t.file.keys[0].header.entries, 30u);
}

TEST_F(Rebuild, MissingKeyFileIsRebuiltAndTheFileUsableAgain) {
    FileUnderTest t(Declaration({kKeyDuplicates}));
    Make(t, {"B", "A", "C"});
    CloseFile(t.file);
    std::remove(t.file.keys[0].path.c_str());
    // A key file that cannot be found fails the whole open, so the data file is not left open
    // either.
    EXPECT_EQ(OpenFile(t.file), kErrKeyMustBeRebuilt);
    EXPECT_FALSE(t.file.IsOpen());
    // The build needs just the data file: it creates the key file anew and leaves file and key
    // open for use.
    ASSERT_EQ(BuildKeys(t.file), 0);
    ASSERT_TRUE(t.file.IsOpen());
    SetPosition(KeyRef{&t.file, 0});
    NextRecord(t.file);
    EXPECT_EQ(t.Text(8), "A");
    t.Fill("D");
    AddRecord(t.file);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(Walk(t.file.keys[0]), (std::vector<std::uint32_t>{2, 1, 3, 4}));
}

TEST_F(Rebuild, BuildingOneKeyOfAClosedFileOpensItsOtherKeysToo) {
    FileUnderTest t(Declaration({kKeyDuplicates, kKeyDuplicates, kKeyDuplicates}));
    Make(t, {"B", "A"});
    CloseFile(t.file);
    std::remove(t.file.keys[2].path.c_str());  // this one needs a rebuild of its own
    ASSERT_EQ(BuildKeys(KeyRef{&t.file, 0}), 0);
    EXPECT_TRUE(t.file.keys[0].open);
    EXPECT_TRUE(t.file.keys[1].open);
    // A key that cannot be opened stays closed without failing the build of another key.
    EXPECT_FALSE(t.file.keys[2].open);
    t.Fill("C");
    AddRecord(t.file);
    ASSERT_EQ(ErrorCode(), 0);
    // Key 1 was opened but not built, so record 3 got here through the ADD, which succeeded
    // although key 2 is closed.
    EXPECT_EQ(Walk(t.file.keys[1]), (std::vector<std::uint32_t>{2, 1, 3}));
}

TEST_F(Rebuild, AnIndexIsBuiltOnDemandAndNeverReportsDuplicates) {
    // The index lacks the duplicates flag, yet "B" in records 1 and 3 must give neither error 40
    // nor a report.
    FileUnderTest t(Declaration({kKeyDuplicates, kKeyKindIndex}));
    Make(t, {"B", "A", "B"});
    const std::string index_path = t.file.keys[1].path;
    EXPECT_FALSE(FileExists(index_path)) << "CREATE makes no index file";
    ASSERT_EQ(BuildKeys(KeyRef{&t.file, 1}), 0);
    KeyControl& index = t.file.keys[1];
    ASSERT_TRUE(index.open);
    EXPECT_EQ(index.header.flags & kKeyKindMask, kKeyKindIndex);
    EXPECT_EQ(Walk(index), (std::vector<std::uint32_t>{2, 1, 3}));
    EXPECT_FALSE(FileExists(CompanionPath(t.file.path, ".BLD")));
    // BUILD(file) rebuilds the KEYs only.
    const std::vector<std::uint8_t> index_bytes = ReadBytes(index_path);
    // The added record makes the index out of date. Had ADD or the build of the file touched it,
    // it would hold a fourth entry and its bytes would differ.
    t.Fill("0");
    AddRecord(t.file);
    ASSERT_EQ(BuildKeys(t.file), 0);
    EXPECT_EQ(ReadBytes(index_path), index_bytes);
}

}  // namespace
}  // namespace vdr::datafile
