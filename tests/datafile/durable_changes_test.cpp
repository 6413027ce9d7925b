// Durable changes: with the disk sync on, ADD, PUT and DELETE return only once
// every file they wrote has been synced, each once, all after the change's last
// write (they are synced together at its end); a writer killed among those
// syncs leaves files whose next OPEN asks for the rebuild that mends them; and
// the change mark stays set through a run of changes, cleared after a pause or
// at CLOSE, without losing a change that was cut.
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/change_mark.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_names.h"
#include "datafile/file_statements.h"
#include "datafile/key_check.h"
#include "datafile/rebuild.h"
#include "platform/fault_injection.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;

void Fill(FileUnderTest& t, const std::string& name) {
    t.Fill(name);
    std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{' '});
    for (std::size_t i = 0; i < 300; ++i) t.memo[i] = static_cast<std::uint8_t>(name[i % 3]);
}

class DurableChanges : public testing::DataFileTest {
  protected:
    void SetUp() override {
        DataFileTest::SetUp();
        SetDurableWrites(true);
    }
    void TearDown() override {
        SetDurableWrites(false);
        SetCommitLogs(true);
        SetMarkClearPause(std::chrono::milliseconds(20));
        DataFileTest::TearDown();
    }
};

// The byte of a data file's change mark on the disk; -1 when there is no mark.
int MarkByte(const DataFile& f) {
    const std::vector<std::uint8_t> bytes =
        testing::ReadBytes(CompanionPath(f.path, kChangeMarkExtension));
    return bytes.empty() ? -1 : bytes[0];
}

// A keyed file with the records ALPHA and BRAVO, closed.
void MakeTwoRecords() {
    FileUnderTest t(testing::KeyedDeclaration());
    ASSERT_EQ(CreateFile(t.file), 0);
    for (const char* n : {"ALPHA", "BRAVO"}) {
        Fill(t, n);
        AddRecord(t.file);
        ASSERT_EQ(ErrorCode(), 0);
    }
    CloseAllFiles();
}

// The statements a durable writer is killed in, each on the file of
// MakeTwoRecords, with the records it leaves.
struct Statement {
    const char* name;
    std::function<void(FileUnderTest&)> run;
    std::vector<std::string> after;  // the records, in key order
};
const std::vector<Statement>& Statements() {
    static const std::vector<Statement> statements = {
        {"ADD",
         [](FileUnderTest& t) {
             Fill(t, "CHARLIE");
             AddRecord(t.file);
         },
         {"ALPHA", "BRAVO", "CHARLIE"}},
        {"PUT",
         [](FileUnderTest& t) {
             GetRecord(t.file, 1);
             Fill(t, "ZULU");
             PutRecord(t.file);
         },
         {"BRAVO", "ZULU"}},
        {"DELETE",
         [](FileUnderTest& t) {
             GetRecord(t.file, 2);
             DeleteRecord(t.file);
         },
         {"ALPHA"}},
    };
    return statements;
}

// The names of the records in the first key's order, each read whole.
std::vector<std::string> NamesInKeyOrder(FileUnderTest& t) {
    std::vector<std::string> names;
    SetPosition(KeyRef{&t.file, 0});
    for (NextRecord(t.file); ErrorCode() == 0; NextRecord(t.file)) {
        std::string name = t.Text(8);
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
    }
    return names;
}

// One event of a statement: a write or a sync of a file.
struct Event {
    bool sync;
    std::string path;
};

// Without the commit log (as beside other copies) each change syncs its files.
TEST_F(DurableChanges, EveryFileAStatementWroteIsSyncedOnceAfterItsLastWrite) {
    SetCommitLogs(false);
    FileUnderTest t(testing::KeyedDeclaration());
    ASSERT_EQ(CreateFile(t.file), 0);
    for (const char* n : {"ALPHA", "BRAVO", "CHARLIE"}) {
        Fill(t, n);
        AddRecord(t.file);
        ASSERT_EQ(ErrorCode(), 0);
    }
    const std::vector<std::pair<const char*, std::function<void()>>> statements = {
        {"ADD",
         [&] {
             Fill(t, "DELTA");
             AddRecord(t.file);
         }},
        {"PUT",
         [&] {
             GetRecord(t.file, 1);
             Fill(t, "ZULU");
             PutRecord(t.file);
         }},
        {"DELETE",
         [&] {
             GetRecord(t.file, 2);
             DeleteRecord(t.file);
         }},
    };
    for (const auto& [name, run] : statements) {
        SCOPED_TRACE(name);
        std::vector<Event> events;
        dos::faults::Watch(dos::faults::Op::kWrite, [&](const std::string& p) {
            events.push_back({false, p});
        });
        dos::faults::Watch(dos::faults::Op::kSync, [&](const std::string& p) {
            events.push_back({true, p});
        });
        run();
        dos::faults::Clear();
        ASSERT_EQ(ErrorCode(), 0);

        std::map<std::string, int> syncs;
        std::size_t last_write = 0, first_sync = events.size();
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i].sync) {
                ++syncs[events[i].path];
                first_sync = std::min(first_sync, i);
            } else {
                last_write = i;
            }
        }
        ASSERT_LT(last_write, first_sync);
        std::size_t written = 0;
        for (const Event& e : events) {
            if (e.sync) continue;
            EXPECT_EQ(syncs[e.path], 1) << e.path;
            ++written;
        }
        // The data file, its memo and at least one key each time.
        EXPECT_GE(syncs.size(), 3u);
        EXPECT_GT(written, 0u);
    }
}

TEST_F(DurableChanges, AWriterKilledAmongTheSyncsOfAChangeLeavesFilesTheNextOpenMends) {
    for (const Statement& statement : Statements()) {
        SCOPED_TRACE(statement.name);
        int kills = 0;
        for (int nth = 1; nth < 20; ++nth) {
            testing::ScratchDirectory sub;
            MakeTwoRecords();
            const int code = testing::RunSecondProgram([&] {
                SetDurableWrites(true);
                SetCommitLogs(false);
                FileUnderTest c(testing::KeyedDeclaration());
                if (OpenFile(c.file) != 0) return 20;
                dos::faults::OnNth(dos::faults::Op::kSync, "", nth, [] { _exit(9); });
                statement.run(c);
                return ErrorCode() == 0 ? 0 : 21;
            });
            ASSERT_TRUE(code == 0 || code == 9) << "child failed with " << code << " at " << nth;
            if (code == 0) break;  // fewer syncs than nth: the change ended
            ++kills;

            FileUnderTest t(testing::KeyedDeclaration());
            EXPECT_EQ(OpenFile(t.file), kErrKeyMustBeRebuilt) << nth;
            ASSERT_EQ(BuildKeys(t.file), 0) << nth;
            for (KeyControl& k : t.file.keys)
                EXPECT_EQ(CheckKeyFile(k), std::vector<std::string>{}) << k.path << " at " << nth;
            // Everything was written before the syncs began: the change is whole.
            EXPECT_EQ(NamesInKeyOrder(t), statement.after) << nth;
            CloseAllFiles();
        }
        EXPECT_GE(kills, 3);
    }
}

TEST_F(DurableChanges, ARunOfChangesKeepsTheMarkSetUntilAPauseOrTheClose) {
    SetMarkClearPause(std::chrono::hours(1));
    MakeTwoRecords();
    FileUnderTest t(testing::KeyedDeclaration());
    ASSERT_EQ(OpenFile(t.file), 0);
    EXPECT_EQ(MarkByte(t.file), 0);
    for (const Statement& statement : Statements()) {
        statement.run(t);
        ASSERT_EQ(ErrorCode(), 0) << statement.name;
        // Set by the first change and left so for the next one.
        EXPECT_EQ(MarkByte(t.file), 1) << statement.name;
    }
    CloseFile(t.file);
    EXPECT_EQ(MarkByte(t.file), -1);
    ASSERT_EQ(OpenFile(t.file), 0);

    // A short pause: the clear comes by itself, with no further call.
    SetMarkClearPause(std::chrono::milliseconds(1));
    Fill(t, "DELTA");
    AddRecord(t.file);
    ASSERT_EQ(ErrorCode(), 0);
    for (int i = 0; i < 500 && MarkByte(t.file) != 0; ++i) usleep(10000);
    EXPECT_EQ(MarkByte(t.file), 0);
}

TEST_F(DurableChanges, AWriterKilledInThePauseLosesNothingAndTheRebuildClearsTheMark) {
    MakeTwoRecords();
    const int code = testing::RunSecondProgram([&] {
        SetDurableWrites(true);
        SetMarkClearPause(std::chrono::hours(1));
        FileUnderTest c(testing::KeyedDeclaration());
        if (OpenFile(c.file) != 0) return 20;
        for (const Statement& statement : Statements()) {
            statement.run(c);
            if (ErrorCode() != 0) return 21;
        }
        _exit(9);
    });
    ASSERT_EQ(code, 9);
    FileUnderTest t(testing::KeyedDeclaration());
    EXPECT_EQ(OpenFile(t.file), kErrKeyMustBeRebuilt);
    ASSERT_EQ(BuildKeys(t.file), 0);
    EXPECT_EQ(MarkByte(t.file), 0);
    // ADD CHARLIE, ALPHA became ZULU, BRAVO deleted.
    EXPECT_EQ(NamesInKeyOrder(t), (std::vector<std::string>{"CHARLIE", "ZULU"}));
    for (KeyControl& k : t.file.keys) EXPECT_EQ(CheckKeyFile(k), std::vector<std::string>{});
}

TEST_F(DurableChanges, AChangeThatFailsInsideThePauseLeavesTheMarkSetPastTheClose) {
    SetMarkClearPause(std::chrono::hours(1));
    MakeTwoRecords();
    FileUnderTest t(testing::KeyedDeclaration());
    ASSERT_EQ(OpenFile(t.file), 0);
    Fill(t, "CHARLIE");
    AddRecord(t.file);
    ASSERT_EQ(ErrorCode(), 0);
    // The next change finds the mark set and fails at its key write.
    dos::faults::FailNth(dos::faults::Op::kWrite, ".K01", 1, EIO);
    Fill(t, "DELTA");
    EXPECT_THROW(AddRecord(t.file), RuntimeError);
    dos::faults::Clear();
    CloseAllFiles();
    EXPECT_EQ(MarkByte(t.file), 1);
    EXPECT_EQ(OpenFile(t.file), kErrKeyMustBeRebuilt);
}

}  // namespace
}  // namespace vdr::datafile
