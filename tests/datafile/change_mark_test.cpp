// The change-in-progress mark: a writer killed at any write of ADD, PUT or DELETE
// leaves files that open again (asking for a rebuild when the kill fell inside a
// change), keep every acknowledged change and have sound keys after BUILD.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/change_mark.h"
#include "datafile/engine_error.h"
#include "datafile/file_names.h"
#include "datafile/file_statements.h"
#include "datafile/key_check.h"
#include "datafile/rebuild.h"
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

void Fill(FileUnderTest& t, const std::string& name, char code) {
    t.Fill(name);
    t.record[11] = static_cast<std::uint8_t>(code);
    std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{' '});
    for (std::size_t i = 0; i < name.size() * 20; ++i)
        t.memo[i] = static_cast<std::uint8_t>(name[i % name.size()]);
}

// The changes, in order; the child acknowledges each one it finished.
void RunChanges(FileUnderTest& t, int ack_fd) {
    auto ack = [&] {
        char c = 1;
        if (write(ack_fd, &c, 1) != 1) _exit(30);
    };
    Fill(t, "DELTA", 'X');
    AddRecord(t.file);
    if (ErrorCode() != 0) _exit(31);
    ack();
    GetRecord(t.file, 1);
    Fill(t, "ALPHA2", 'Y');
    PutRecord(t.file);
    if (ErrorCode() != 0) _exit(32);
    ack();
    GetRecord(t.file, 2);
    DeleteRecord(t.file);
    if (ErrorCode() != 0) _exit(33);
    ack();
    Fill(t, "ECHO", 'X');
    AddRecord(t.file);  // takes deleted record 2 again
    if (ErrorCode() != 0) _exit(34);
    ack();
}

// Names in the order of key `index`.
std::vector<std::string> KeyOrder(FileUnderTest& t, int index) {
    std::vector<std::string> out;
    SetPosition(KeyRef{&t.file, index});
    for (int guard = 0; guard < 50; ++guard) {
        NextRecord(t.file);
        if (ErrorCode() != 0) break;
        out.push_back(t.Text(8));
    }
    return out;
}

std::vector<std::string> FileOrder(FileUnderTest& t) {
    std::vector<std::string> out;
    SetPosition(t.file);
    for (int guard = 0; guard < 50; ++guard) {
        NextRecord(t.file);
        if (ErrorCode() != 0) break;
        out.push_back(t.Text(8));
    }
    return out;
}

class ChangeMark : public testing::DataFileTest {};

TEST_F(ChangeMark, AWriterKilledAtAnyWriteLeavesFilesThatOpenWithEveryAcknowledgedChange) {
    int asked_for_rebuild = 0;
    int clean = 0;
    for (int nth = 1; nth < 200; ++nth) {
        testing::ScratchDirectory sub;
        {
            FileUnderTest t(Keyed());
            ASSERT_EQ(CreateFile(t.file), 0);
            for (const char* n : {"ALPHA", "BRAVO", "CHARLIE"}) {
                Fill(t, n, 'X');
                AddRecord(t.file);
                ASSERT_EQ(ErrorCode(), 0);
            }
            CloseAllFiles();
        }
        int acks[2];
        ASSERT_EQ(pipe(acks), 0);
        int acknowledged = 0;
        const int code = testing::RunSecondProgram(
            [&] {
                close(acks[0]);
                FileUnderTest c(Keyed());
                if (OpenFile(c.file) != 0) return 20;
                dos::faults::OnNth(dos::faults::Op::kWrite, "", nth, [] { _exit(9); });
                RunChanges(c, acks[1]);
                return 0;
            },
            [&] {
                close(acks[1]);
                char c;
                while (read(acks[0], &c, 1) == 1) ++acknowledged;
                close(acks[0]);
            });
        ASSERT_TRUE(code == 0 || code == 9) << "child failed with " << code << " at " << nth;

        FileUnderTest t(Keyed());
        const int opened = OpenFile(t.file);
        ASSERT_TRUE(opened == 0 || opened == kErrKeyMustBeRebuilt) << opened << " at " << nth;
        if (opened == kErrKeyMustBeRebuilt) {
            ++asked_for_rebuild;
            EXPECT_FALSE(t.file.IsOpen());
            EXPECT_EQ(BuildKeys(t.file), 0) << nth;
        } else {
            ++clean;
        }
        for (KeyControl& k : t.file.keys)
            EXPECT_EQ(CheckKeyFile(k), std::vector<std::string>{}) << k.path << " at " << nth;

        // Every acknowledged change is there; the change in flight at the kill is
        // there whole or not at all. The keys and the file agree.
        const int in_flight = code == 9 ? acknowledged : -1;
        auto found = [&](const std::string& name) {
            t.Fill(name);
            GetRecord(t.file, KeyRef{&t.file, 0});
            return ErrorCode() == 0;
        };
        EXPECT_TRUE(found("CHARLIE")) << nth;
        if (in_flight != 0) {
            EXPECT_EQ(found("DELTA"), acknowledged >= 1) << nth;
        }
        if (in_flight != 1) {
            EXPECT_EQ(found("ALPHA2"), acknowledged >= 2) << nth;
            EXPECT_EQ(found("ALPHA"), acknowledged < 2) << nth;
        } else {
            EXPECT_NE(found("ALPHA"), found("ALPHA2")) << nth;
        }
        if (in_flight != 2) {
            EXPECT_EQ(found("BRAVO"), acknowledged < 3) << nth;
        }
        if (in_flight != 3) {
            EXPECT_EQ(found("ECHO"), acknowledged >= 4) << nth;
        }
        std::vector<std::string> by_file = FileOrder(t);
        std::vector<std::string> by_name = KeyOrder(t, 0);
        std::multiset<std::string> a(by_file.begin(), by_file.end()),
            b(by_name.begin(), by_name.end());
        EXPECT_EQ(a, b) << nth;
        EXPECT_EQ(KeyOrder(t, 1).size(), by_file.size()) << nth;
        EXPECT_EQ(RecordCount(t.file), by_file.size()) << nth;
        // Changes go on as usual, and a clean close leaves no mark behind.
        Fill(t, "FOXTROT", 'Z');
        AddRecord(t.file);
        EXPECT_EQ(ErrorCode(), 0) << nth;
        CloseAllFiles();
        EXPECT_FALSE(FileExists("SMALL.T00")) << nth;
        EXPECT_EQ(OpenFile(t.file), 0) << nth;
        CloseAllFiles();
        if (code == 0) break;  // the child got through every write
    }
    EXPECT_GT(asked_for_rebuild, 5);
    EXPECT_GT(clean, 0);
}

// The mark lies beside the file while it is open for writing, holds 1 only inside
// a change, and stays set after a change an error cut short, so that the next
// OPEN asks for a rebuild even though the program lived on.
TEST_F(ChangeMark, AChangeCutByAnErrorIsNotForgottenByLaterChanges) {
    FileUnderTest t(Keyed());
    ASSERT_EQ(CreateFile(t.file), 0);
    ASSERT_TRUE(FileExists("SMALL.T00"));
    EXPECT_EQ(ReadBytes("SMALL.T00"), std::vector<std::uint8_t>{0});
    Fill(t, "ALPHA", 'X');
    AddRecord(t.file);
    EXPECT_EQ(ReadBytes("SMALL.T00"), std::vector<std::uint8_t>{0});

    // The second key's write fails: the record and the first key have it.
    dos::faults::FailNth(dos::faults::Op::kWrite, ".K02", 1, EIO);
    Fill(t, "BRAVO", 'Y');
    EXPECT_THROW(AddRecord(t.file), RuntimeError);
    dos::faults::Clear();
    EXPECT_EQ(ReadBytes("SMALL.T00"), std::vector<std::uint8_t>{1});
    Fill(t, "CHARLIE", 'Z');
    AddRecord(t.file);
    ASSERT_EQ(ErrorCode(), 0);
    EXPECT_EQ(ReadBytes("SMALL.T00"), std::vector<std::uint8_t>{1}) << "a later change keeps it";
    CloseAllFiles();
    EXPECT_TRUE(FileExists("SMALL.T00"));

    FileUnderTest again(Keyed());
    EXPECT_EQ(OpenFile(again.file), kErrKeyMustBeRebuilt);
    EXPECT_THROW(RecordCount(again.file), RuntimeError) << "implicit opens raise it";
    EXPECT_EQ(BuildKeys(again.file), 0);
    EXPECT_EQ(ReadBytes("SMALL.T00"), std::vector<std::uint8_t>{0});
    EXPECT_EQ(KeyOrder(again, 1), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));
    CloseAllFiles();
    EXPECT_FALSE(FileExists("SMALL.T00"));
    EXPECT_EQ(OpenFile(again.file), 0);
}

// A DELETE cut after its record was marked deleted, before the header followed:
// the rebuild puts the header's counts and deleted chain right.
TEST_F(ChangeMark, TheRebuildRecountsTheHeaderOfACutDelete) {
    FileUnderTest t(Keyed());
    ASSERT_EQ(CreateFile(t.file), 0);
    for (const char* n : {"ALPHA", "BRAVO", "CHARLIE"}) {
        Fill(t, n, 'X');
        AddRecord(t.file);
    }
    GetRecord(t.file, 3);
    dos::faults::FailNth(dos::faults::Op::kWrite, "SMALL.DAT", 2, EIO);  // the header
    EXPECT_THROW(DeleteRecord(t.file), RuntimeError);
    dos::faults::Clear();
    CloseAllFiles();

    FileUnderTest again(Keyed());
    ASSERT_EQ(OpenFile(again.file), kErrKeyMustBeRebuilt);
    ASSERT_EQ(BuildKeys(again.file), 0);
    EXPECT_EQ(RecordCount(again.file), 2u);
    EXPECT_EQ(again.file.highest_live, 2u);
    EXPECT_EQ(again.file.chain_head, 3u);
    Fill(again, "DELTA", 'X');
    AddRecord(again.file);
    EXPECT_EQ(RecordPointer(again.file), 3u) << "the deleted record is taken again";
    EXPECT_EQ(FileOrder(again), (std::vector<std::string>{"ALPHA", "BRAVO", "DELTA"}));
}

// A file opened read-only (another program writes it) never touches the mark, and
// the mark's extension is one no data file may have.
TEST_F(ChangeMark, ReadOnlyOpensLeaveTheMarkAloneAndItsNameIsReserved) {
    FileUnderTest t(Keyed());
    ASSERT_EQ(CreateFile(t.file), 0);
    Fill(t, "ALPHA", 'X');
    AddRecord(t.file);
    CloseAllFiles();
    testing::WriteBytes("SMALL.T00", {1});
    ::chmod("SMALL.DAT", 0444);
    if (::access("SMALL.DAT", W_OK) != 0) {  // not when the tests run as root
        FileUnderTest r(Keyed());
        EXPECT_EQ(OpenFile(r.file), 67);
        EXPECT_EQ(ReadBytes("SMALL.T00"), std::vector<std::uint8_t>{1});
        CloseAllFiles();
        EXPECT_TRUE(FileExists("SMALL.T00"));
    }
    ::chmod("SMALL.DAT", 0644);
    std::string path;
    EXPECT_EQ(BuildDataFilePath(std::string("VENDOR") + kChangeMarkExtension, &path), 66);
}

// A mark that cannot be made (here a directory holds its name) does not keep the
// file from opening or changing.
TEST_F(ChangeMark, AFileWhoseMarkCannotBeMadeStillOpensAndChanges) {
    FileUnderTest t(Keyed());
    ASSERT_EQ(CreateFile(t.file), 0);
    CloseAllFiles();
    ASSERT_EQ(::mkdir("SMALL.T00", 0755), 0);
    EXPECT_EQ(OpenFile(t.file), 0);
    Fill(t, "ALPHA", 'X');
    AddRecord(t.file);
    EXPECT_EQ(ErrorCode(), 0);
    CloseAllFiles();
    EXPECT_EQ(OpenFile(t.file), 0);
    EXPECT_EQ(RecordCount(t.file), 1u);
}

}  // namespace
}  // namespace vdr::datafile
