// The record statements on small files: positions and flags in file and key order,
// the deleted chain and the live bounds, and what ADD, PUT and DELETE write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;
using testing::ReadBytes;

FileDeclaration Keyed(std::uint8_t flags) {
    FileDeclaration d = testing::SmallDeclaration();
    KeyDeclaration k;
    k.name = "T:BY_NAME";
    k.flags = flags;
    k.components.push_back(ComponentFor(d, 1));
    d.keys.push_back(k);
    return d;
}

class RecordAccess : public testing::DataFileTest {
  protected:
    // A file holding one record per name, added in this order (record n = names[n-1]).
    void Make(FileUnderTest& t, const std::vector<std::string>& names) {
        ASSERT_EQ(CreateFile(t.file), 0) << ErrorText();
        for (const std::string& n : names) {
            t.Fill(n);
            AddRecord(t.file);
            ASSERT_EQ(ErrorCode(), 0) << ErrorText();
        }
    }
    void Delete(FileUnderTest& t, std::uint32_t n) {
        GetRecord(t.file, n);
        ASSERT_EQ(ErrorCode(), 0);
        DeleteRecord(t.file);
        ASSERT_EQ(ErrorCode(), 0);
    }
    // Reads forward (or backward) until 33 and gives the names read.
    std::vector<std::string> ReadAll(FileUnderTest& t, bool forward) {
        std::vector<std::string> out;
        for (int guard = 0; guard < 100; ++guard) {
            if (forward)
                NextRecord(t.file);
            else
                PreviousRecord(t.file);
            if (ErrorCode() != 0) break;
            out.push_back(t.Text(8));
        }
        EXPECT_EQ(ErrorCode(), 33);
        return out;
    }
    using Names = std::vector<std::string>;
};

TEST_F(RecordAccess, FileOrderPassesOverDeletedRecords) {
    FileUnderTest t(testing::SmallDeclaration());
    Make(t, {"A", "B", "C"});
    Delete(t, 1);
    Delete(t, 2);
    SetPosition(t.file);
    NextRecord(t.file);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(t.Text(8), "C");
    EXPECT_EQ(RecordPointer(t.file), 3u);
    EXPECT_TRUE(AtEndOfFile(t.file));  // 3 is the highest live record
    NextRecord(t.file);
    EXPECT_EQ(ErrorCode(), 33);
    EXPECT_EQ(t.Text(8), "C");  // the buffer keeps the last record read

    SetPosition(t.file);
    EXPECT_EQ(ReadAll(t, false), (Names{"C"}));
    EXPECT_TRUE(AtStartOfFile(t.file));
}

TEST_F(RecordAccess, SetWithAStartRecordClampsAndResumes) {
    FileUnderTest t(testing::SmallDeclaration());
    Make(t, {"A", "B", "C", "D"});
    struct Case {
        std::uint32_t start;
        bool next;
        const char* read;
        bool bof, eof;  // right after SET
    } cases[] = {
        {0, true, "A", true, false},   // 0 behaves as 1 and sets BOF
        {1, true, "A", false, false},  // the start record itself, not the one after
        {3, true, "C", false, false}, {3, false, "C", false, false},
        {9, false, "D", false, true},  // beyond the count: the last record, EOF
        {9, true, "D", false, true},   // resume: NEXT also reads the position itself
    };
    for (const Case& c : cases) {
        SetPosition(t.file, c.start);
        EXPECT_EQ(ErrorCode(), 0);
        EXPECT_EQ(AtStartOfFile(t.file), c.bof) << c.start;
        EXPECT_EQ(AtEndOfFile(t.file), c.eof) << c.start;
        if (c.next)
            NextRecord(t.file);
        else
            PreviousRecord(t.file);
        if (c.read == nullptr) {
            EXPECT_EQ(ErrorCode(), 33) << c.start;
        } else {
            EXPECT_EQ(ErrorCode(), 0) << c.start;
            EXPECT_EQ(t.Text(8), c.read) << c.start;
        }
    }
    SetPosition(t.file);
    EXPECT_EQ(ReadAll(t, true), (Names{"A", "B", "C", "D"}));
    SetPosition(t.file);
    EXPECT_EQ(ReadAll(t, false), (Names{"D", "C", "B", "A"}));
}

TEST_F(RecordAccess, SkipCountsLiveRecordsAndStopsAtTheBounds) {
    FileUnderTest t(testing::SmallDeclaration());
    Make(t, {"A", "B", "C", "D", "E"});
    Delete(t, 3);
    struct Case {
        std::int32_t count;
        const char* next;  // what NEXT reads afterwards
        bool eof, bof;
    } cases[] = {
        {1, "B", false, false},     // start pending: record 1 is the first step
        {2, "D", false, false},     // 1, 2 (3 is deleted and not counted)
        {3, "E", false, false},     // 1, 2, 4
        {4, nullptr, true, false},  // 1, 2, 4, 5: on the bound
        {9, "A", true, false},      // past the end: start pending again
        {-1, "E", false, false},    // from the last record, not counted: 4
        {-3, "B", true, false},     // 4, 2, 1: BOF
    };
    for (const Case& c : cases) {
        SetPosition(t.file);
        SkipRecords(t.file, c.count);
        EXPECT_EQ(ErrorCode(), 0);
        EXPECT_EQ(AtEndOfFile(t.file), c.eof && c.count > 0) << c.count;
        if (c.count < 0) {
            EXPECT_EQ(AtStartOfFile(t.file), c.eof) << c.count;
        }
        NextRecord(t.file);
        if (c.next == nullptr) {
            EXPECT_EQ(ErrorCode(), 33) << c.count;
        } else {
            EXPECT_EQ(t.Text(8), c.next) << c.count;
        }
    }
}

TEST_F(RecordAccess, DeletingUpdatesTheChainAndTheLiveBounds) {
    FileUnderTest t(testing::SmallDeclaration());
    Make(t, {"A", "B", "C", "D", "E"});
    Delete(t, 3);  // the middle: bounds stay
    EXPECT_EQ(t.file.lowest_live, 1u);
    EXPECT_EQ(t.file.highest_live, 5u);
    Delete(t, 4);
    Delete(t, 5);  // the highest: down past 4 and 3 to 2
    EXPECT_EQ(t.file.highest_live, 2u);
    Delete(t, 1);  // the lowest: up to 2
    EXPECT_EQ(t.file.lowest_live, 2u);
    EXPECT_EQ(t.file.chain_head, 1u);
    EXPECT_EQ(t.file.deleted_count, 4u);
    EXPECT_EQ(RecordCount(t.file), 1u);
    // The chain on disk: 1 -> 5 -> 4 -> 3 -> 0, each with the deleted bit.
    const auto bytes = ReadBytes("SMALL.DAT");
    const std::uint32_t links[] = {5, 0, 0, 3, 4};
    for (std::uint32_t n : {1u, 3u, 4u, 5u}) {
        const std::size_t at = t.file.RecordOffset(n);
        EXPECT_TRUE(bytes[at] & kStatusDeleted) << n;
        EXPECT_EQ(DWord(&bytes[at + 1]), links[n - 1]) << n;
    }
    // The header on disk says the same.
    EXPECT_EQ(DWord(&bytes[header::kChainHead]), 1u);
    EXPECT_EQ(DWord(&bytes[header::kHighestLive]), 2u);
    EXPECT_EQ(DWord(&bytes[header::kLowestLive]), 2u);
    EXPECT_EQ(DWord(&bytes[header::kDeletedCount]), 4u);

    // Reclaim: ADD takes the chain head first.
    t.Fill("NEW1");
    AddRecord(t.file);
    EXPECT_EQ(RecordPointer(t.file), 1u);
    EXPECT_EQ(t.file.chain_head, 5u);
    EXPECT_EQ(t.file.lowest_live, 1u);
    t.Fill("NEW5");
    AddRecord(t.file);
    EXPECT_EQ(RecordPointer(t.file), 5u);
    EXPECT_EQ(t.file.highest_live, 5u);
    EXPECT_EQ(t.file.record_count, 5u);
    EXPECT_EQ(ReadBytes("SMALL.DAT")[t.file.RecordOffset(5)], kStatusAdded);
}

TEST_F(RecordAccess, TheOnlyRecordDeletedIsReusedOrAppendedWithoutReclaim) {
    for (bool reclaim : {true, false}) {
        testing::ScratchDirectory sub;
        FileDeclaration d = testing::SmallDeclaration();
        if (!reclaim) d.attributes &= ~kAttrReclaim;
        FileUnderTest t(d);
        Make(t, {"ONLY"});
        Delete(t, 1);
        EXPECT_EQ(t.file.highest_live, 0u);
        EXPECT_EQ(t.file.lowest_live, 0u);
        EXPECT_EQ(t.file.record_count, 1u);
        EXPECT_EQ(t.file.deleted_count, 1u);
        EXPECT_EQ(t.file.chain_head, 1u);
        EXPECT_TRUE(AtEndOfFile(t.file));
        EXPECT_TRUE(AtStartOfFile(t.file));
        SetPosition(t.file);
        NextRecord(t.file);
        EXPECT_EQ(ErrorCode(), 33);
        t.Fill("AGAIN");
        AddRecord(t.file);
        EXPECT_EQ(RecordPointer(t.file), reclaim ? 1u : 2u);
        EXPECT_EQ(RecordCount(t.file), 1u);
        EXPECT_EQ(t.file.lowest_live, RecordPointer(t.file));
    }
}

TEST_F(RecordAccess, AChainHeadThatIsNotDeletedIsNotReused) {
    FileUnderTest t(testing::SmallDeclaration());
    Make(t, {"A", "B"});
    Delete(t, 1);
    CloseFile(t.file);
    // Damage: record 1 lost its deleted bit but the header still names it.
    auto bytes = ReadBytes("SMALL.DAT");
    bytes[t.file.RecordOffset(1)] = kStatusAdded;
    testing::WriteBytes("SMALL.DAT", bytes);
    ASSERT_EQ(OpenFile(t.file), 0);
    t.Fill("C");
    AddRecord(t.file);
    EXPECT_EQ(RecordPointer(t.file), 3u);
}

TEST_F(RecordAccess, PutAndDeleteNeedALiveCurrentRecord) {
    FileUnderTest t(testing::SmallDeclaration());
    Make(t, {"A", "B"});
    CloseFile(t.file);
    ASSERT_EQ(OpenFile(t.file), 0);
    PutRecord(t.file);  // nothing read since OPEN
    EXPECT_EQ(ErrorCode(), 33);
    DeleteRecord(t.file);
    EXPECT_EQ(ErrorCode(), 33);
    GetRecord(t.file, 2);
    DeleteRecord(t.file);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(RecordPointer(t.file), 0u);
    DeleteRecord(t.file);  // twice in a row
    EXPECT_EQ(ErrorCode(), 33);
    PutRecord(t.file);
    EXPECT_EQ(ErrorCode(), 33);
    EXPECT_EQ(t.file.deleted_count, 1u);
    // A record marked held is refused too.
    CloseFile(t.file);
    auto bytes = ReadBytes("SMALL.DAT");
    bytes[t.file.RecordOffset(1)] |= kStatusHeld;
    testing::WriteBytes("SMALL.DAT", bytes);
    ASSERT_EQ(OpenFile(t.file), 0);
    GetRecord(t.file, 1);
    EXPECT_EQ(ErrorCode(), 0);  // read like any other
    PutRecord(t.file);
    EXPECT_EQ(ErrorCode(), 33);
    DeleteRecord(t.file);
    EXPECT_EQ(ErrorCode(), 33);
}

TEST_F(RecordAccess, GetReadsDirectlyWithoutMovingTheSequence) {
    FileUnderTest t(testing::SmallDeclaration());
    Make(t, {"A", "B", "C"});
    Delete(t, 2);
    for (std::uint32_t n : {0u, 2u, 4u}) {
        t.Fill("KEPT");
        GetRecord(t.file, n);
        EXPECT_EQ(ErrorCode(), 35) << n;
        EXPECT_EQ(t.Text(8), "KEPT") << n;
    }
    SetPosition(t.file);
    NextRecord(t.file);
    GetRecord(t.file, 3);
    EXPECT_EQ(t.Text(8), "C");
    EXPECT_EQ(RecordPointer(t.file), 3u);
    NextRecord(t.file);  // continues from the sequence, not from GET's record
    EXPECT_EQ(t.Text(8), "C");
    EXPECT_EQ(RecordPointer(t.file), 3u);
    SetPosition(t.file);
    NextRecord(t.file);
    GetRecord(t.file, 3);
    PreviousRecord(t.file);
    EXPECT_EQ(ErrorCode(), 33);  // the sequence stood on record 1
}

TEST_F(RecordAccess, PutMarksTheRecordAndWritesTheHeaderOnlyForKeyChanges) {
    FileUnderTest t(Keyed(kKeyDuplicates));
    Make(t, {"A", "B"});
    const auto before = ReadBytes("SMALL.DAT");
    GetRecord(t.file, 1);
    t.record[11] = 'X';  // CODE is in no key
    PutRecord(t.file);
    EXPECT_EQ(ErrorCode(), 0);
    auto after = ReadBytes("SMALL.DAT");
    const std::size_t at = t.file.RecordOffset(1);
    EXPECT_EQ(after[at], kStatusAdded | kStatusChanged);
    EXPECT_EQ(after[at + 5 + 11], 'X');
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + kHeaderSize, after.begin()));
    const auto key_before = ReadBytes("SMALL.K01");

    GetRecord(t.file, 1);
    std::copy_n("Z", 1, t.record.begin());  // NAME is the key
    PutRecord(t.file);
    EXPECT_EQ(ErrorCode(), 0);
    after = ReadBytes("SMALL.DAT");
    EXPECT_FALSE(std::equal(before.begin(), before.begin() + kHeaderSize, after.begin()));
    EXPECT_NE(ReadBytes("SMALL.K01"), key_before);
    SetPosition(KeyRef{&t.file, 0});
    EXPECT_EQ(ReadAll(t, true), (Names{"B", "Z"}));
}

TEST_F(RecordAccess, KeyOrderReadsBothWaysAndResumesAtTheStartValue) {
    FileUnderTest t(Keyed(kKeyDuplicates | kKeyCaseInsensitive));
    Make(t, {"delta", "ALPHA", "charlie", "Bravo"});
    KeyRef key{&t.file, 0};
    SetPosition(key);
    EXPECT_EQ(ReadAll(t, true), (Names{"ALPHA", "Bravo", "charlie", "delta"}));
    SetPosition(key);
    PreviousRecord(t.file);
    EXPECT_EQ(t.Text(8), "delta");
    EXPECT_FALSE(AtStartOfFile(t.file));
    PreviousRecord(t.file);
    PreviousRecord(t.file);
    PreviousRecord(t.file);
    EXPECT_EQ(t.Text(8), "ALPHA");
    EXPECT_TRUE(AtStartOfFile(t.file));
    PreviousRecord(t.file);
    EXPECT_EQ(ErrorCode(), 33);
    EXPECT_EQ(t.Text(8), "ALPHA");  // unchanged

    t.Fill("C");  // not exact: positions on the first greater value
    SetPosition(key, StartValue{});
    NextRecord(t.file);
    EXPECT_EQ(t.Text(8), "charlie");
    t.Fill("BRAVO");  // exact (case-insensitive): NEXT and PREVIOUS both give it
    SetPosition(key, StartValue{});
    NextRecord(t.file);
    EXPECT_EQ(t.Text(8), "Bravo");
    t.Fill("BRAVO");
    SetPosition(key, StartValue{});
    PreviousRecord(t.file);
    EXPECT_EQ(t.Text(8), "Bravo");
    t.Fill("ZULU");  // beyond the last entry: EOF, PREVIOUS gives the last
    SetPosition(key, StartValue{});
    EXPECT_TRUE(AtEndOfFile(t.file));
    PreviousRecord(t.file);
    EXPECT_EQ(t.Text(8), "delta");

    SetPosition(key, 2u);
    NextRecord(t.file);
    EXPECT_EQ(t.Text(8), "Bravo");
    EXPECT_EQ(RecordPointer(key), 2u);
    EXPECT_EQ(RecordPointer(t.file), 4u);
    GetRecord(key, 3u);
    EXPECT_EQ(t.Text(8), "charlie");
    t.Fill("DELTA");
    GetRecord(t.file, key);
    EXPECT_EQ(t.Text(8), "delta");
    t.Fill("ECHO");
    GetRecord(t.file, key);
    EXPECT_EQ(ErrorCode(), 35);
    EXPECT_EQ(RecordCount(key), 0u);
}

TEST_F(RecordAccess, ADuplicateInAKeyWithoutDuplicatesChangesNothing) {
    FileUnderTest t(Keyed(0));
    Make(t, {"A", "B"});
    const auto data = ReadBytes("SMALL.DAT");
    const auto key = ReadBytes("SMALL.K01");
    t.Fill("A");
    AddRecord(t.file);
    EXPECT_EQ(ErrorCode(), 40);
    GetRecord(t.file, 2);
    std::copy_n("A", 1, t.record.begin());
    PutRecord(t.file);
    EXPECT_EQ(ErrorCode(), 40);
    EXPECT_EQ(ReadBytes("SMALL.DAT"), data);
    EXPECT_EQ(ReadBytes("SMALL.K01"), key);
}

TEST_F(RecordAccess, ClosedFilesAnswerAtBothEndsAndRecordsOpensThem) {
    FileUnderTest t(testing::SmallDeclaration());
    Make(t, {"A", "B"});
    CloseFile(t.file);
    EXPECT_TRUE(AtEndOfFile(t.file));
    EXPECT_TRUE(AtStartOfFile(t.file));
    EXPECT_EQ(RecordPointer(t.file), 0u);
    NextRecord(t.file);
    EXPECT_EQ(ErrorCode(), 33);
    EXPECT_EQ(RecordCount(t.file), 2u);
    EXPECT_TRUE(t.file.IsOpen());
    // Right after OPEN nothing is current and both flags are set.
    EXPECT_TRUE(AtEndOfFile(t.file));
    EXPECT_TRUE(AtStartOfFile(t.file));
    // ADD and SET open a closed file too.
    CloseFile(t.file);
    t.Fill("C");
    AddRecord(t.file);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(RecordCount(t.file), 3u);
    CloseFile(t.file);
    SetPosition(t.file);
    EXPECT_TRUE(t.file.IsOpen());
}

}  // namespace
}  // namespace vdr::datafile
