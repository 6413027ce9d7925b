// Reads of the data file engine through the DOS layer's mapped reads: while
// this program alone may write its files, reading records, memos and keys asks
// the kernel for nothing; a second program that has them read-only sees
// every change the first one makes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "platform/dos_buffers.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;

// Read system calls this process has made so far (the kernel's count).
long ReadCalls() {
    std::ifstream io("/proc/self/io");
    std::string name;
    long value = 0;
    while (io >> name >> value)
        if (name == "syscr:") return value;
    return -1;
}

class BufferedReads : public testing::DataFileTest {
  protected:
    void Make(FileUnderTest& t, int records) {
        ASSERT_EQ(CreateFile(t.file), 0);
        for (int i = 1; i <= records; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "R%02d", i);
            t.Fill(name);
            std::memset(t.memo.data(), ' ', t.memo.size());
            std::memcpy(t.memo.data(), name, 3);
            AddRecord(t.file);
            ASSERT_EQ(ErrorCode(), 0);
        }
    }
};

TEST_F(BufferedReads, ReadingAgainAsksTheKernelForNothing) {
    if (ReadCalls() < 0) GTEST_SKIP() << "no /proc/self/io";
    if (!dos::detail::MappedReads()) GTEST_SKIP() << "the mapped reads are off";
    FileUnderTest t(testing::KeyedDeclaration());
    Make(t, 40);
    CloseFile(t.file);
    ASSERT_EQ(OpenFile(t.file), 0);
    auto read_all = [&] {
        for (std::uint32_t n = 1; n <= 40; ++n) GetRecord(t.file, n);
        SetPosition(KeyRef{&t.file, 0});
        while (NextRecord(t.file), ErrorCode() == 0) {
        }
    };
    read_all();  // the first pass maps the files
    // Reading the count takes read calls of its own; they are measured first.
    const long first = ReadCalls();
    const long before = ReadCalls();
    read_all();
    EXPECT_LE(ReadCalls() - before, before - first);
    GetRecord(t.file, 17);
    EXPECT_EQ(t.Text(3), "R17");
    EXPECT_EQ(std::string(t.memo.begin(), t.memo.begin() + 3), "R17");
}

// The writer changes a record and its memo between two reads of a second program
// that shares the file: the second read shows the change.
TEST_F(BufferedReads, ASecondProgramSeesEveryChange) {
    FileUnderTest t(testing::KeyedDeclaration());
    Make(t, 3);
    std::optional<FileUnderTest> c;  // the second program's
    const int status = testing::RunSecondProgramAroundThis(
        [&] {
            c.emplace(testing::KeyedDeclaration());
            if (OpenFile(c->file) != 0 || c->file.IsReadOnly()) return 10;
            GetRecord(c->file, 2);
            if (ErrorCode() != 0 || c->Text(3) != "R02") return 11;
            return 0;
        },
        [&] {
            GetRecord(t.file, 2);
            t.Fill("CHANGED");
            std::memset(t.memo.data(), ' ', t.memo.size());
            std::memcpy(t.memo.data(), "NEW", 3);
            PutRecord(t.file);
            EXPECT_EQ(ErrorCode(), 0);
        },
        [&] {
            GetRecord(c->file, 2);
            if (ErrorCode() != 0 || c->Text(7) != "CHANGED") return 13;
            if (std::string(c->memo.begin(), c->memo.begin() + 4) != "NEW ") return 14;
            return 0;
        });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vdr::datafile
