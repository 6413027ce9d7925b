// File errors: the engine error code and its text, soft against raised outcomes,
// the table of open files, two programs sharing one file, and failures of the disk
// in the middle of a change.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "core/runtime_error.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_open_table.h"
#include "datafile/file_statements.h"
#include "platform/dos.h"
#include "platform/fault_injection.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;
using testing::ReadBytes;

class FileErrors : public testing::DataFileTest {};

// Runs `body` and gives the raised error (number 0 when nothing was raised).
template <typename F>
RuntimeError Raised(F body) {
    try {
        body();
    } catch (const RuntimeError& e) {
        return e;
    }
    return RuntimeError(0);
}

TEST_F(FileErrors, ErrorCodeAndTextFollowEveryStatement) {
    FileUnderTest t(testing::SmallDeclaration());
    EXPECT_EQ(OpenFile(t.file), 2);
    EXPECT_EQ(ErrorCode(), 2);
    EXPECT_EQ(ErrorText(), "FILE NOT FOUND");
    ASSERT_EQ(CreateFile(t.file), 0);
    EXPECT_EQ(ErrorText(), "");
    NextRecord(t.file);
    EXPECT_EQ(ErrorCode(), 33);
    EXPECT_EQ(ErrorText(), "RECORD NOT AVAILABLE");
    t.Fill("A");
    AddRecord(t.file);  // success after a failure
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(ErrorText(), "");
    GetRecord(t.file, 7);
    EXPECT_EQ(ErrorText(), "RECORD NOT FOUND");
    EXPECT_TRUE(AtEndOfFile(t.file));
    EXPECT_EQ(ErrorCode(), 0);
    SetErrorCode(1014);
    EXPECT_EQ(ErrorText(), "UNKNOWN ERROR");
}

TEST_F(FileErrors, OpenFailuresAreSoftForOpenAndRaisedForImplicitOpens) {
    FileUnderTest t(testing::SmallDeclaration());
    EXPECT_EQ(OpenFile(t.file), 2);
    const std::string path = dir_.Path() + "/SMALL.DAT";
    struct Case {
        const char* what;
        void (*statement)(DataFile&);
    } cases[] = {
        {"SET", [](DataFile& f) { SetPosition(f); }},
        {"SET n", [](DataFile& f) { SetPosition(f, 3u); }},
        {"GET", [](DataFile& f) { GetRecord(f, 1u); }},
        {"RECORDS", [](DataFile& f) { RecordCount(f); }},
    };
    for (const Case& c : cases) {
        RuntimeError e = Raised([&] { c.statement(t.file); });
        EXPECT_EQ(e.Number(), 2) << c.what;
        EXPECT_EQ(e.Extra(), path) << c.what;
        EXPECT_FALSE(t.file.IsOpen()) << c.what;
    }
    RuntimeError add = Raised([&] { AddRecord(t.file); });
    EXPECT_EQ(add.Number(), 2);
    EXPECT_EQ(add.Extra(), "ERROR IN ADD");
    EXPECT_TRUE(OpenFiles().Entries().empty());

    // 66 is raised with the caption even under OPEN; CREATE only records it.
    FileDeclaration bad = testing::SmallDeclaration("BAD.K01");
    FileUnderTest b(bad);
    RuntimeError ext = Raised([&] { OpenFile(b.file); });
    EXPECT_EQ(ext.Number(), 66);
    EXPECT_EQ(ext.Extra(), "ERROR IN OPEN");
    EXPECT_EQ(CreateFile(b.file), 66);
    EXPECT_FALSE(testing::FileExists("BAD.K01"));
    FileUnderTest n(testing::SmallDeclaration("BAD*NAME"));
    EXPECT_EQ(OpenFile(n.file), 45);
    EXPECT_EQ(CreateFile(n.file), 45);
}

TEST_F(FileErrors, CreateNeedsItsAttributeAndNoPendingLog) {
    FileDeclaration d = testing::SmallDeclaration();
    d.attributes &= ~kAttrCreate;
    FileUnderTest t(d);
    EXPECT_EQ(CreateFile(t.file), 54);
    EXPECT_FALSE(testing::FileExists("SMALL.DAT"));
    FileUnderTest c(testing::SmallDeclaration());
    testing::WriteBytes("SMALL.LOG", {0});
    RuntimeError e = Raised([&] { CreateFile(c.file); });
    EXPECT_EQ(e.Number(), 59);
    EXPECT_FALSE(testing::FileExists("SMALL.DAT"));
}

TEST_F(FileErrors, TheOpenFileTableRefusesASecondOpenOfOnePath) {
    FileUnderTest a(testing::SmallDeclaration());
    ASSERT_EQ(CreateFile(a.file), 0);
    const std::string path = dir_.Path() + "/SMALL.DAT";
    ASSERT_EQ(OpenFiles().Entries().size(), 1u);
    EXPECT_EQ(OpenFiles().Entries()[0].path, path);
    EXPECT_EQ(OpenFile(a.file), 51);  // already open
    EXPECT_TRUE(a.file.IsOpen());
    FileUnderTest b(testing::SmallDeclaration());
    EXPECT_EQ(OpenFile(b.file), 51);  // the same path through another declaration
    EXPECT_FALSE(b.file.IsOpen());
    EXPECT_EQ(CreateFile(b.file), 51);  // and CREATE does not truncate it
    EXPECT_EQ(OpenFiles().Entries().size(), 1u);
    EXPECT_EQ(CloseFile(a.file), 0);
    EXPECT_TRUE(OpenFiles().Entries().empty());
    EXPECT_EQ(CloseFile(a.file), 37);

    // A handle that went missing from the table: 1014 at CLOSE, file closed anyway.
    ASSERT_EQ(OpenFile(a.file), 0);
    OpenFiles().Remove(a.file.handle);
    RuntimeError e = Raised([&] { CloseFile(a.file); });
    EXPECT_EQ(e.Number(), 1014);
    EXPECT_EQ(e.Extra(), "ERROR IN CLOSE");
    EXPECT_FALSE(a.file.IsOpen());

    // An error about an unregistered handle shows the caption instead of a path.
    EXPECT_EQ(FileText(77, caption::kGetNode), "ERROR IN GETNODE");
    RuntimeError k = Raised([] { RaiseWrongKind(caption::kNext); });
    EXPECT_EQ(k.Number(), 47);
    EXPECT_EQ(k.Extra(), "ERROR IN NEXT");
}

TEST_F(FileErrors, CloseAllFilesClosesEverythingAtTheEnd) {
    FileUnderTest a(testing::SmallDeclaration("ONE"));
    FileUnderTest b(testing::SmallDeclaration("TWO"));
    ASSERT_EQ(CreateFile(a.file), 0);
    ASSERT_EQ(CreateFile(b.file), 0);
    EXPECT_EQ(OpenFiles().Entries().size(), 2u);
    CloseAllFiles();
    EXPECT_FALSE(a.file.IsOpen());
    EXPECT_FALSE(b.file.IsOpen());
    EXPECT_TRUE(OpenFiles().Entries().empty());
}

// A second program opens the file while this one has it and shares it: its
// add is there for the first at its next statement. Opened only to look, it
// gets the file read-only (67), and its writes are refused with 5, softly the
// first time and raised after that.
TEST_F(FileErrors, ASecondProgramSharesTheFileOrLooksReadOnly) {
    FileUnderTest t(testing::SmallDeclaration());
    ASSERT_EQ(CreateFile(t.file), 0);
    t.Fill("FIRST");
    AddRecord(t.file);
    ASSERT_EQ(ErrorCode(), 0);

    const int status = testing::RunSecondProgram([] {
        {
            FileUnderTest w(testing::SmallDeclaration());
            if (OpenFile(w.file) != 0 || w.file.IsReadOnly()) return 20;
            if (RecordCount(w.file) != 1) return 21;
            w.Fill("SECOND");
            AddRecord(w.file);
            if (ErrorCode() != 0) return 22;
        }
        FileUnderTest c(testing::SmallDeclaration());
        c.file.inspect_only = true;
        if (OpenFile(c.file) != 67 || !c.file.IsReadOnly()) return 10;
        if (RecordCount(c.file) != 2) return 11;
        GetRecord(c.file, 1);
        if (ErrorCode() != 0 || c.Text(8) != "FIRST") return 12;
        AddRecord(c.file);
        if (ErrorCode() != 5) return 13;
        RuntimeError e = Raised([&] { AddRecord(c.file); });
        if (e.Number() != 5) return 14;
        GetRecord(c.file, 1);
        RuntimeError p = Raised([&] { PutRecord(c.file); });
        if (p.Number() != 5) return 15;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RecordCount(t.file), 2u);
    GetRecord(t.file, 2);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(t.Text(8), "SECOND");
    EXPECT_EQ(ReadBytes("SMALL.DAT").size(), t.file.data_offset + 2u * t.file.record_length);
}

// The disk fails during ADD: whatever the write that fails, the file opens again
// and every record acknowledged before it is there as it was written.
TEST_F(FileErrors, AFailedWriteDuringAddLosesNoAcknowledgedRecord) {
    for (int nth = 1; nth <= 2; ++nth) {
        for (bool disk_full : {false, true}) {
            testing::ScratchDirectory sub;
            FileUnderTest t(testing::SmallDeclaration());
            ASSERT_EQ(CreateFile(t.file), 0);
            for (const char* n : {"ONE", "TWO", "THREE"}) {
                t.Fill(n);
                AddRecord(t.file);
                ASSERT_EQ(ErrorCode(), 0);
            }
            GetRecord(t.file, 2);
            DeleteRecord(t.file);  // ADD will reuse record 2
            // The first write of ADD is the record, the second the header.
            if (disk_full)
                dos::faults::DiskFullAfter(nth == 1 ? 3 : t.file.record_length + 3);
            else
                dos::faults::FailNth(dos::faults::Op::kWrite, "SMALL.DAT", nth, EIO);
            t.Fill("FOUR");
            RuntimeError e = Raised([&] { AddRecord(t.file); });
            EXPECT_NE(e.Number(), 0) << nth << disk_full;
            dos::faults::Clear();
            CloseAllFiles();

            FileUnderTest again(testing::SmallDeclaration());
            ASSERT_EQ(OpenFile(again.file), 0) << nth << disk_full;
            for (auto [n, name] : {std::pair{1u, "ONE"}, std::pair{3u, "THREE"}}) {
                GetRecord(again.file, n);
                EXPECT_EQ(ErrorCode(), 0) << nth << disk_full;
                EXPECT_EQ(again.Text(8), name) << nth << disk_full;
            }
            // Further ADDs still work (reusing 2 again or appending).
            again.Fill("FIVE");
            AddRecord(again.file);
            EXPECT_EQ(ErrorCode(), 0);
            EXPECT_EQ(RecordCount(again.file), 3u);
            CloseAllFiles();
        }
    }
}

// DOS failures while reading and writing are raised with the file's path, " :" and
// the extended error; a full disk (a write that comes back short) is raised with the
// path as 5, never soft on a file open for writing.
TEST_F(FileErrors, DosFailuresAreRaisedWithThePathAndTheExtendedError) {
    FileUnderTest t(testing::SmallDeclaration());
    ASSERT_EQ(CreateFile(t.file), 0);
    t.Fill("ONE");
    AddRecord(t.file);
    const std::string path = dir_.Path() + "/SMALL.DAT";
    struct Case {
        const char* what;
        dos::faults::Op op;
        int err;
        int number;
        void (*statement)(DataFile&);
    } cases[] = {
        {"GET read", dos::faults::Op::kRead, EACCES, 5, [](DataFile& f) { GetRecord(f, 1u); }},
        {"ADD full disk", dos::faults::Op::kWrite, ENOSPC, 5, [](DataFile& f) { AddRecord(f); }},
        {"PUT bad handle", dos::faults::Op::kWrite, EBADF, 6,
         [](DataFile& f) {
             GetRecord(f, 1u);
             PutRecord(f);
         }},
        {"DELETE", dos::faults::Op::kWrite, EACCES, 5,
         [](DataFile& f) {
             GetRecord(f, 1u);
             DeleteRecord(f);
         }},
    };
    for (const Case& c : cases) {
        dos::faults::FailNth(c.op, "SMALL.DAT", 1, c.err);
        RuntimeError e = Raised([&] { c.statement(t.file); });
        dos::faults::Clear();
        EXPECT_EQ(e.Number(), c.number) << c.what;
        const bool short_write = c.err == ENOSPC;
        EXPECT_EQ(e.Extra().rfind(short_write ? path : path + " :", 0), 0u)
            << c.what << ": " << e.Extra();
        EXPECT_FALSE(t.file.Has(kWriteRefused)) << c.what;
    }
    EXPECT_EQ(RecordCount(t.file), 1u);
    GetRecord(t.file, 1);
    EXPECT_EQ(t.Text(8), "ONE");
}

// SET(file, key): file order from the record the key finds.
TEST_F(FileErrors, SetOnAFileWithAStartKeyContinuesInFileOrder) {
    FileDeclaration d = testing::SmallDeclaration();
    KeyDeclaration k;
    k.name = "T:BY_NAME";
    k.flags = kKeyDuplicates;
    k.components.push_back(ComponentFor(d, 1));
    d.keys.push_back(k);
    FileUnderTest t(d);
    ASSERT_EQ(CreateFile(t.file), 0);
    for (const char* n : {"C", "A", "D", "B"}) {
        t.Fill(n);
        AddRecord(t.file);
    }
    t.Fill("B");  // record 4, exact: NEXT gives it, then nothing (file order)
    SetPosition(t.file, KeyRef{&t.file, 0});
    NextRecord(t.file);
    EXPECT_EQ(t.Text(8), "B");
    NextRecord(t.file);
    EXPECT_EQ(ErrorCode(), 33);
    t.Fill("BB");  // not exact: the first greater value is C, record 1, the lowest
    SetPosition(t.file, KeyRef{&t.file, 0});
    EXPECT_TRUE(AtStartOfFile(t.file));
    NextRecord(t.file);
    EXPECT_EQ(t.Text(8), "C");
    NextRecord(t.file);
    EXPECT_EQ(t.Text(8), "A");  // record 2: file order from there on
    t.Fill("Z");                // beyond the last entry
    SetPosition(t.file, KeyRef{&t.file, 0});
    EXPECT_TRUE(AtEndOfFile(t.file));
    // Key symbols of the wrong kind: no such key, a key of another file, no file.
    FileUnderTest other(testing::SmallDeclaration("OTHER"));
    struct Case {
        const char* what;
        std::function<void()> statement;
        const char* caption;
    } cases[] = {
        {"no such key",
         [&] {
             SetPosition(t.file, KeyRef{&t.file, 3});
         },
         "ERROR IN SET"},
        {"other file",
         [&] {
             SetPosition(t.file, KeyRef{&other.file, 0});
         },
         "ERROR IN SET"},
        {"GET other file",
         [&] {
             GetRecord(t.file, KeyRef{&other.file, 0});
         },
         "ERROR FROM GET"},
        {"no file", [&] { SetPosition(KeyRef{}); }, "ERROR IN SET"},
        {"GET no file", [&] { GetRecord(KeyRef{}, 1u); }, "ERROR FROM GET"},
    };
    for (const Case& c : cases) {
        RuntimeError e = Raised(c.statement);
        EXPECT_EQ(e.Number(), 47) << c.what;
        EXPECT_EQ(e.Extra(), c.caption) << c.what;
    }
}

}  // namespace
}  // namespace vdr::datafile
