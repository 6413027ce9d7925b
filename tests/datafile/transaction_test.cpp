// Transactions: the logs BEGIN writes, the before-images of every write, what END
// leaves, and what is refused while one is active.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "datafile/rebuild.h"
#include "datafile/transaction.h"
#include "platform/fault_injection.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileExists;
using testing::FileUnderTest;
using testing::ReadBytes;

FileDeclaration Keyed() {
    return testing::KeyedDeclaration();
}

class Transactions : public testing::DataFileTest {
  protected:
    void TearDown() override {
        EndTransaction();
        testing::DataFileTest::TearDown();
    }
    void Make(FileUnderTest& t) {
        ASSERT_EQ(CreateFile(t.file), 0);
        for (const char* n : {"ALPHA", "BRAVO", "CHARLIE"}) {
            t.Fill(n);
            t.record[11] = 'X';
            std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{'m'});
            AddRecord(t.file);
            ASSERT_EQ(ErrorCode(), 0);
        }
    }
    // The same changes, inside a transaction or not.
    static void Change(FileUnderTest& t) {
        GetRecord(t.file, 1);
        t.Fill("ALPHA2");
        std::fill(t.memo.begin(), t.memo.begin() + 700, std::uint8_t{'n'});
        PutRecord(t.file);
        GetRecord(t.file, 2);
        DeleteRecord(t.file);
        t.Fill("DELTA");
        AddRecord(t.file);
        t.Fill("ECHO");
        AddRecord(t.file);
        ASSERT_EQ(ErrorCode(), 0);
    }
};

TEST_F(Transactions, BeginWritesTheLogHeadsAndTheMasterLog) {
    FileUnderTest t(Keyed());
    Make(t);
    BeginTransaction({&t.file}, dir_.Path() + "/TRANS.MLG");
    ASSERT_TRUE(TransactionActive());

    const std::vector<std::uint8_t> log = ReadBytes("SMALL.LOG");
    ASSERT_GE(log.size(), std::size_t(kLogHeadSize + kLogTrailerSize));
    EXPECT_EQ(Word(log.data()), kLogSignature);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(log.data() + 2)), "TRANS.MLG");
    // The empty record that ends an undo, then the header's before-image.
    EXPECT_EQ(DWord(log.data() + kLogHeadSize), 0u);
    EXPECT_EQ(Word(log.data() + kLogHeadSize + 6), 0u);
    const std::size_t end = log.size();
    EXPECT_EQ(DWord(log.data() + end - 8), 0u) << "header position";
    EXPECT_EQ(Word(log.data() + end - 4), kHeaderSize);
    EXPECT_EQ(Word(log.data() + end - 2), 1u) << "the data file is file 1";
    EXPECT_EQ(Word(log.data() + end - 8 - kHeaderSize + header::kAttributes) & kAttrTransaction, 0)
        << "the image is of the unmarked header";
    EXPECT_NE(Word(ReadBytes("SMALL.DAT").data() + header::kAttributes) & kAttrTransaction, 0);

    const std::vector<std::uint8_t> master = ReadBytes("TRANS.MLG");
    ASSERT_EQ(master.size(), 4u * kMasterEntrySize);
    const char* names[] = {"SMALL.DAT", "SMALL.MEM", "SMALL.K01", "SMALL.K02"};
    const char kinds[] = {'D', 'M', 'K', 'K'};
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* e = master.data() + i * kMasterEntrySize;
        EXPECT_EQ(e[0], kinds[i]);
        EXPECT_EQ(Word(e + 1), i + 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 3)), names[i]);
    }
}

// Each logged write is preceded by the bytes it overwrites; a write past the end
// by a record of length 0 at the old end.
TEST_F(Transactions, EveryWriteLogsWhatItOverwrites) {
    FileUnderTest t(Keyed());
    Make(t);
    BeginTransaction({&t.file}, dir_.Path() + "/TRANS.MLG");
    const std::vector<std::uint8_t> before = ReadBytes("SMALL.DAT");
    const std::size_t logged = ReadBytes("SMALL.LOG").size();
    GetRecord(t.file, 2);
    t.Fill("BRAVO2");
    PutRecord(t.file);  // the record alone: the key value changed, so the header too
    t.Fill("DELTA");
    AddRecord(t.file);  // a new record at the end
    const std::vector<std::uint8_t> log = ReadBytes("SMALL.LOG");
    // Walk the records back from the end and collect those of the data file.
    struct Rec {
        std::uint32_t at;
        std::uint16_t length;
    };
    // Walking back, the last image met of a place is its earliest one: the bytes
    // it held before the transaction.
    std::vector<Rec> data;
    std::map<std::uint32_t, std::vector<std::uint8_t>> earliest;
    for (std::size_t end = log.size(); end > logged;) {
        const std::uint8_t* tr = log.data() + end - 8;
        const Rec r{DWord(tr), Word(tr + 4)};
        if (Word(tr + 6) == 1) {
            data.push_back(r);
            earliest[r.at].assign(log.begin() + (end - 8 - r.length), log.begin() + (end - 8));
        }
        end -= 8 + r.length;
    }
    for (const auto& [at, image] : earliest)
        EXPECT_TRUE(std::equal(image.begin(), image.end(), before.begin() + at))
            << "image at " << at;
    const std::uint32_t rec2 = static_cast<std::uint32_t>(t.file.RecordOffset(2));
    const std::uint32_t rec4 = static_cast<std::uint32_t>(t.file.RecordOffset(4));
    ASSERT_GE(data.size(), 3u);
    bool saw_record2 = false, saw_extension = false;
    for (const Rec& r : data) {
        saw_record2 = saw_record2 || (r.at == rec2 && r.length == t.file.record_length);
        saw_extension = saw_extension || (r.at == rec4 && r.length == 0);
    }
    EXPECT_TRUE(saw_record2);
    EXPECT_TRUE(saw_extension);
}

// END keeps the changes and leaves the files as the same changes without a
// transaction would have.
TEST_F(Transactions, EndLeavesTheFilesAsWithoutATransaction) {
    std::vector<std::vector<std::uint8_t>> plain, logged;
    const char* files[] = {"SMALL.DAT", "SMALL.MEM", "SMALL.K01", "SMALL.K02"};
    for (bool with : {false, true}) {
        testing::ScratchDirectory sub;
        FileUnderTest t(Keyed());
        Make(t);
        if (with) BeginTransaction({&t.file}, sub.Path() + "/TRANS.MLG");
        Change(t);
        if (with) EndTransaction();
        EXPECT_FALSE(TransactionActive());
        CloseAllFiles();
        EXPECT_FALSE(FileExists("SMALL.LOG"));
        EXPECT_FALSE(FileExists("TRANS.MLG"));
        for (const char* f : files) {
            std::vector<std::uint8_t> bytes = ReadBytes(f);
            if (bytes.size() >= kHeaderSize && std::string(f) == "SMALL.DAT")
                std::fill(bytes.begin() + header::kChangeTime, bytes.begin() + header::kChecksum,
                          0);
            (with ? logged : plain).push_back(bytes);
        }
    }
    EXPECT_EQ(plain, logged);
}

TEST_F(Transactions, WhatIsRefusedWhileOneIsActiveOrALogIsThere) {
    FileUnderTest t(Keyed());
    Make(t);
    FileUnderTest other(testing::SmallDeclaration("OTHER"));
    ASSERT_EQ(CreateFile(other.file), 0);
    BeginTransaction({&t.file}, dir_.Path() + "/TRANS.MLG");
    auto number = [](auto&& body) {
        try {
            body();
        } catch (const RuntimeError& e) {
            return e.Number();
        }
        return 0;
    };
    EXPECT_EQ(number([&] { BeginTransaction({&other.file}, dir_.Path() + "/T2.MLG"); }), 59);
    EXPECT_EQ(number([&] { CreateFile(other.file); }), 59);
    EXPECT_EQ(number([&] { BuildKeys(t.file); }), 59);
    EndTransaction();
    EXPECT_EQ(number([&] { BuildKeys(t.file); }), 0);

    testing::WriteBytes("OTHER.LOG", {0});
    EXPECT_EQ(number([&] { BeginTransaction({&other.file}, dir_.Path() + "/T2.MLG"); }), 59);
    EXPECT_FALSE(FileExists("T2.MLG"));
    EXPECT_FALSE(TransactionActive());
}

// A file closed before END leaves the logging (its handle numbers may go to
// other files) and is still left unmarked by END.
TEST_F(Transactions, AFileClosedBeforeTheEndIsLeftUnmarked) {
    FileUnderTest other(testing::SmallDeclaration("OTHER"));
    ASSERT_EQ(CreateFile(other.file), 0);
    CloseFile(other.file);
    FileUnderTest t(Keyed());
    Make(t);
    BeginTransaction({&t.file}, dir_.Path() + "/TRANS.MLG");
    Change(t);
    CloseFile(t.file);
    const std::size_t logged = ReadBytes("SMALL.LOG").size();
    ASSERT_EQ(OpenFile(other.file), 0);  // takes the closed file's handle numbers
    other.Fill("X");
    AddRecord(other.file);
    EXPECT_EQ(ReadBytes("SMALL.LOG").size(), logged);
    EndTransaction();
    EXPECT_FALSE(FileExists("SMALL.LOG"));
    EXPECT_EQ(Word(ReadBytes("SMALL.DAT").data() + header::kAttributes) & kAttrTransaction, 0);
    EXPECT_EQ(OpenFile(t.file), 0);
    EXPECT_EQ(RecordCount(t.file), 4u);
}

// A before-image that cannot be logged stops the write: 49 is left in the error
// code, the DOS error is raised with the log's name, and the file is unchanged.
TEST_F(Transactions, AFailureToLogStopsTheWrite) {
    FileUnderTest t(Keyed());
    Make(t);
    BeginTransaction({&t.file}, dir_.Path() + "/TRANS.MLG");
    const std::vector<std::uint8_t> before = ReadBytes("SMALL.DAT");
    GetRecord(t.file, 3);
    t.Fill("CHARLIE2");
    dos::faults::FailNth(dos::faults::Op::kWrite, "SMALL.LOG", 1, EIO);
    try {
        PutRecord(t.file);
        ADD_FAILURE() << "raised";
    } catch (const RuntimeError& e) {
        EXPECT_NE(e.Number(), 0);
        EXPECT_NE(e.Extra().find("SMALL.LOG"), std::string::npos) << e.Extra();
    }
    dos::faults::Clear();
    EXPECT_EQ(ErrorCode(), kErrUnableToLog);
    EXPECT_EQ(ReadBytes("SMALL.DAT"), before);
}

}  // namespace
}  // namespace vdr::datafile
