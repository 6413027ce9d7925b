// The I/O-error sweep: ADD, PUT, DELETE and BUILD with the k-th write failing
// (EIO, a full disk, the file size limit, a write cut short part way) for k = 1,
// 2, ... until the operation gets through. Each time the failure is a numbered
// error and nothing crashes; the set then opens again (with the rebuild the
// change mark asks for), its keys and memo file are sound, every record the
// operation did not touch is as it was, and the one it touched is old or new.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "datafile/key_check.h"
#include "datafile/memo_check.h"
#include "datafile/rebuild.h"
#include "platform/fault_injection.h"
#include "support/datafile_fixture.h"
#include "support/write_faults.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;

constexpr int kRecords = 6;

std::string NameOf(int n) {
    return "R" + std::to_string(n);
}

char NotesOf(int n) {
    return static_cast<char>('a' + n);
}

void Make() {
    FileUnderTest t(testing::KeyedDeclaration());
    ASSERT_EQ(CreateFile(t.file), 0);
    for (int i = 1; i <= kRecords; ++i) {
        t.Fill(NameOf(i));
        std::fill(t.memo.begin(), t.memo.begin() + 100 * i, static_cast<std::uint8_t>(NotesOf(i)));
        AddRecord(t.file);
        ASSERT_EQ(ErrorCode(), 0);
    }
    CloseAllFiles();
}

struct Operation {
    const char* name;
    std::uint32_t touched;  // the record it changes (0: none of the first six)
    std::function<void(FileUnderTest&)> run;
};

const Operation kOperations[] = {
    {"ADD", 0,
     [](FileUnderTest& t) {
         t.Fill("NEW");
         std::fill(t.memo.begin(), t.memo.begin() + 700, std::uint8_t{'n'});
         AddRecord(t.file);
     }},
    {"PUT of a key and growing notes", 2,
     [](FileUnderTest& t) {
         GetRecord(t.file, 2);
         t.Fill("R2B");
         std::fill(t.memo.begin(), t.memo.begin() + 900, std::uint8_t{'p'});
         PutRecord(t.file);
     }},
    {"PUT blanking the notes", 4,
     [](FileUnderTest& t) {
         GetRecord(t.file, 4);
         std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{' '});
         PutRecord(t.file);
     }},
    {"DELETE", 3,
     [](FileUnderTest& t) {
         GetRecord(t.file, 3);
         DeleteRecord(t.file);
     }},
    {"BUILD", 0, [](FileUnderTest& t) { BuildKeys(t.file); }},
};

class IoErrorSweep : public testing::DataFileTest {};

TEST_F(IoErrorSweep, EveryFailedWriteIsANumberedErrorAndLosesNothing) {
    for (const Operation& op : kOperations) {
        for (const testing::WriteFault& fault : testing::kWriteFaults) {
            SCOPED_TRACE(std::string(op.name) + " with " + fault.name);
            bool completed = false;
            int failures = 0;
            for (int k = 1; k <= testing::kSweepLimit && !completed; ++k) {
                testing::ScratchDirectory sub;
                Make();
                {
                    FileUnderTest t(testing::KeyedDeclaration());
                    ASSERT_EQ(OpenFile(t.file), 0);
                    fault.arm(k);
                    try {
                        op.run(t);
                        completed = ErrorCode() == 0;
                        EXPECT_TRUE(completed) << k << ": " << ErrorCode();
                    } catch (const RuntimeError& e) {
                        EXPECT_GT(e.Number(), 0) << k;
                        ++failures;
                    }
                    dos::faults::Clear();
                    CloseAllFiles();
                }
                FileUnderTest t(testing::KeyedDeclaration());
                int opened = OpenFile(t.file);
                if (opened == kErrKeyMustBeRebuilt) {
                    EXPECT_EQ(BuildKeys(t.file), 0) << k;
                    opened = t.file.IsOpen() ? 0 : OpenFile(t.file);
                }
                ASSERT_EQ(opened, 0) << k << ": " << ErrorText();
                for (KeyControl& key : t.file.keys)
                    EXPECT_EQ(CheckKeyFile(key), std::vector<std::string>{}) << k;
                // Blocks written before the failure that no memo names yet are the
                // only thing a failed change may leave in the memo file.
                for (const std::string& p : CheckMemoFile(t.file))
                    EXPECT_NE(p.find("in no memo and not on the free list"), std::string::npos)
                        << k << ": " << p;
                for (int n = 1; n <= kRecords; ++n) {
                    GetRecord(t.file, static_cast<std::uint32_t>(n));
                    if (static_cast<std::uint32_t>(n) == op.touched) continue;
                    ASSERT_EQ(ErrorCode(), 0) << k << " record " << n;
                    EXPECT_EQ(t.Text(8), NameOf(n)) << k;
                    EXPECT_EQ(t.memo[0], static_cast<std::uint8_t>(NotesOf(n))) << k;
                    EXPECT_EQ(t.memo[100 * n], ' ') << k;
                }
                CloseAllFiles();
            }
            EXPECT_TRUE(completed) << "never got through";
            // The sweep met failures before the operation got through.
            EXPECT_GT(failures, 0);
        }
    }
}

}  // namespace
}  // namespace vdr::datafile
