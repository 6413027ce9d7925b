// Recovery: a transaction cut short at any write, even one of its own logs or of
// its BEGIN, is rolled back at the next OPEN so that every file is byte for byte
// as before the transaction; a rollback cut short is finished by the next one.
#include <unistd.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <map>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_open_table.h"
#include "datafile/file_statements.h"
#include "datafile/key_check.h"
#include "datafile/transaction.h"
#include "platform/fault_injection.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileExists;
using testing::FileUnderTest;
using testing::ReadBytes;

using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;

// Every file of the current directory and its bytes.
Snapshot TakeSnapshot() {
    Snapshot s;
    DIR* d = opendir(".");
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") s[name] = ReadBytes(name);
    }
    closedir(d);
    return s;
}

void Restore(const Snapshot& s) {
    for (const auto& [name, bytes] : TakeSnapshot())
        if (!s.count(name)) unlink(name.c_str());
    for (const auto& [name, bytes] : s) testing::WriteBytes(name, bytes);
}

FileDeclaration Keyed() {
    return testing::KeyedDeclaration();
}

class Recovery : public testing::DataFileTest {
  protected:
    // SMALL (memo, two keys) and OTHER (no keys), three records each.
    void MakeFiles() {
        FileUnderTest a(Keyed());
        FileUnderTest b(testing::SmallDeclaration("OTHER"));
        ASSERT_EQ(CreateFile(a.file), 0);
        ASSERT_EQ(CreateFile(b.file), 0);
        for (const char* n : {"ALPHA", "BRAVO", "CHARLIE"}) {
            for (FileUnderTest* t : {&a, &b}) {
                t->Fill(n);
                std::fill(t->memo.begin(), t->memo.end(), std::uint8_t{'m'});
                AddRecord(t->file);
                ASSERT_EQ(ErrorCode(), 0);
            }
        }
        CloseAllFiles();
    }

    // In a child: opens both files, arms a kill at the nth write of any file
    // (0: none), and runs a transaction of ADDs, PUTs and DELETEs that never ends.
    // Exit 0 when every write was made, 9 when killed.
    void RunCutTransaction(int nth) {
        last_exit_ = testing::RunSecondProgram([&] {
            FileUnderTest a(Keyed());
            FileUnderTest b(testing::SmallDeclaration("OTHER"));
            if (OpenFile(a.file) != 0 || OpenFile(b.file) != 0) return 20;
            if (nth > 0) dos::faults::OnNth(dos::faults::Op::kWrite, "", nth, [] { _exit(9); });
            BeginTransaction({&a.file, &b.file}, dir_.Path() + "/TRANS.MLG");
            for (FileUnderTest* t : {&a, &b}) {
                GetRecord(t->file, 1);
                t->Fill("ALPHA2");
                if (!t->memo.empty())
                    std::fill(t->memo.begin(), t->memo.begin() + 600, std::uint8_t{'n'});
                PutRecord(t->file);
                GetRecord(t->file, 2);
                DeleteRecord(t->file);
                t->Fill("DELTA");
                AddRecord(t->file);  // takes record 2 again
                t->Fill("ECHO");
                AddRecord(t->file);  // grows the file
                if (ErrorCode() != 0) return 21;
            }
            return 0;
        });
        ASSERT_TRUE(last_exit_ == 0 || last_exit_ == 9) << last_exit_ << " at " << nth;
    }

    // Opens both files as the next program would and closes them again.
    void OpenBoth(int nth) {
        FileUnderTest a(Keyed());
        FileUnderTest b(testing::SmallDeclaration("OTHER"));
        EXPECT_EQ(OpenFile(a.file), 0) << ErrorText() << " at " << nth;
        EXPECT_EQ(OpenFile(b.file), 0) << ErrorText() << " at " << nth;
        for (KeyControl& k : a.file.keys)
            EXPECT_EQ(CheckKeyFile(k), std::vector<std::string>{}) << nth;
        CloseAllFiles();
    }

    int last_exit_ = 0;
};

TEST_F(Recovery, ATransactionCutAtAnyWriteIsRolledBackByteForByte) {
    MakeFiles();
    const Snapshot before = TakeSnapshot();
    int rolled_back = 0;
    for (int nth = 1; nth < 400; ++nth) {
        Restore(before);
        RunCutTransaction(nth);
        if (FileExists("SMALL.LOG") && FileExists("TRANS.MLG") &&
            (Word(ReadBytes("SMALL.DAT").data() + header::kAttributes) & kAttrTransaction))
            ++rolled_back;
        OpenBoth(nth);
        EXPECT_EQ(TakeSnapshot(), before) << "killed at write " << nth;
        if (last_exit_ == 0) break;  // cut after its last write, before END
    }
    EXPECT_GT(rolled_back, 20);
}

// A rollback is itself cut at each of its writes; the next OPEN finishes it.
TEST_F(Recovery, ARollbackCutShortIsFinishedByTheNextOpen) {
    MakeFiles();
    const Snapshot before = TakeSnapshot();
    RunCutTransaction(0);
    const Snapshot cut = TakeSnapshot();
    ASSERT_TRUE(cut.count("SMALL.LOG"));
    for (int nth = 1; nth < 200; ++nth) {
        Restore(cut);
        const int code = testing::RunSecondProgram([&] {
            dos::faults::OnNth(dos::faults::Op::kWrite, "", nth, [] { _exit(9); });
            FileUnderTest a(Keyed());
            OpenFile(a.file);
            return 0;
        });
        ASSERT_TRUE(code == 0 || code == 9) << code;
        OpenBoth(nth);
        EXPECT_EQ(TakeSnapshot(), before) << "rollback killed at write " << nth;
        if (code == 0) break;
    }
}

// The master log missing (or held): 59 and the file left closed, its log kept.
// A file of the transaction that cannot be opened: 65 with its path.
TEST_F(Recovery, NoMasterLogGives59AndAnUnopenableFileGives65) {
    MakeFiles();
    RunCutTransaction(0);
    const Snapshot cut = TakeSnapshot();

    unlink("TRANS.MLG");
    FileUnderTest a(Keyed());
    EXPECT_EQ(OpenFile(a.file), kErrLogoutActive);
    EXPECT_FALSE(a.file.IsOpen());
    EXPECT_TRUE(FileExists("SMALL.LOG"));
    EXPECT_TRUE(OpenFiles().Entries().empty());

    Restore(cut);
    unlink("OTHER.DAT");
    try {
        OpenFile(a.file);
        ADD_FAILURE() << "raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), kErrUnableToRollback);
        EXPECT_NE(e.Extra().find("OTHER.DAT"), std::string::npos) << e.Extra();
    }
    EXPECT_FALSE(a.file.IsOpen());
}

// A log whose transaction never marked a header (BEGIN cut short) is removed by
// the next OPEN for writing; the files are untouched.
TEST_F(Recovery, ALogLeftByACutBeginIsRemoved) {
    MakeFiles();
    const Snapshot before = TakeSnapshot();
    RunCutTransaction(0);
    Snapshot stale = before;
    stale["SMALL.LOG"] = TakeSnapshot()["SMALL.LOG"];
    stale["SMALL.LOG"].resize(kLogHeadSize + kLogTrailerSize);
    stale["TRANS.MLG"] = TakeSnapshot()["TRANS.MLG"];
    Restore(stale);
    OpenBoth(0);
    EXPECT_EQ(TakeSnapshot(), before);
}

}  // namespace
}  // namespace vdr::datafile
