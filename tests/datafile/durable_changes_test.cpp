// Durable changes: with the disk sync on, ADD, PUT and DELETE return only once
// every file they wrote has been synced, each once, all after the change's last
// write (they are synced together at its end); and a writer killed among those
// syncs leaves files whose next OPEN asks for the rebuild that mends them.
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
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
        DataFileTest::TearDown();
    }
};

// One event of a statement: a write or a sync of a file.
struct Event {
    bool sync;
    std::string path;
};

TEST_F(DurableChanges, EveryFileAStatementWroteIsSyncedOnceAfterItsLastWrite) {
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
        dos::faults::Watch(dos::faults::Op::kWrite,
                           [&](const std::string& p) { events.push_back({false, p}); });
        dos::faults::Watch(dos::faults::Op::kSync,
                           [&](const std::string& p) { events.push_back({true, p}); });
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
    int kills = 0;
    for (int nth = 1; nth < 20; ++nth) {
        testing::ScratchDirectory sub;
        {
            FileUnderTest t(testing::KeyedDeclaration());
            ASSERT_EQ(CreateFile(t.file), 0);
            for (const char* n : {"ALPHA", "BRAVO"}) {
                Fill(t, n);
                AddRecord(t.file);
                ASSERT_EQ(ErrorCode(), 0);
            }
            CloseAllFiles();
        }
        const int code = testing::RunSecondProgram([&] {
            SetDurableWrites(true);
            FileUnderTest c(testing::KeyedDeclaration());
            if (OpenFile(c.file) != 0) return 20;
            dos::faults::OnNth(dos::faults::Op::kSync, "", nth, [] { _exit(9); });
            Fill(c, "CHARLIE");
            AddRecord(c.file);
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
        // Everything was written before the syncs began: the record is whole.
        EXPECT_EQ(RecordCount(t.file), 3u) << nth;
        t.Fill("CHARLIE");
        GetRecord(t.file, KeyRef{&t.file, 0});
        EXPECT_EQ(ErrorCode(), 0) << nth;
        CloseAllFiles();
    }
    EXPECT_GE(kills, 3);
}

}  // namespace
}  // namespace vdr::datafile
