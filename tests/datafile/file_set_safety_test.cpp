// The file set guards itself against what it may find on disk: a rollback that a
// crafted log asks for never writes outside the set's directory, a planted link
// as the change mark is never written through, a record count that does not match
// the file's size is refused before an ADD could overwrite anything (and a
// rebuild counts again), and a rebuild killed at any write leaves a set that the
// next OPEN rebuilds again.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/change_mark.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "datafile/key_check.h"
#include "datafile/memo_check.h"
#include "datafile/memo_file.h"
#include "datafile/rebuild.h"
#include "datafile/transaction.h"
#include "platform/fault_injection.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileExists;
using testing::FileUnderTest;
using testing::ReadBytes;
using testing::WriteBytes;

class FileSetSafety : public testing::DataFileTest {
  protected:
    // A keyed file of `n` records (names R1, R2, ...), with notes, closed.
    void Make(int n) {
        FileUnderTest t(testing::KeyedDeclaration());
        ASSERT_EQ(CreateFile(t.file), 0);
        for (int i = 1; i <= n; ++i) {
            t.Fill("R" + std::to_string(i));
            std::fill(t.memo.begin(), t.memo.begin() + 300, std::uint8_t('a' + i % 26));
            AddRecord(t.file);
            ASSERT_EQ(ErrorCode(), 0);
        }
        CloseAllFiles();
    }
    static int Raised(const std::function<void()>& f) {
        try {
            f();
        } catch (const RuntimeError& e) {
            return e.Number();
        }
        return 0;
    }
};

// A directory beside the set's, holding a file the set must never write.
struct Outside {
    Outside() {
        char tmpl[] = "/tmp/vdr-outside-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) std::abort();
        path = tmpl;
        victim = path + "/victim";
    }
    ~Outside() { std::filesystem::remove_all(path); }
    std::string path;
    std::string victim;
};

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The header's record count set to `count`, nothing else touched.
void SetHeaderCount(std::uint32_t count) {
    std::vector<std::uint8_t> dat = ReadBytes("SMALL.DAT");
    PutDWord(&dat[header::kRecordCount], count);
    WriteBytes("SMALL.DAT", dat);
}

// A rollback crafted by someone else: the data file marked inside a transaction,
// its log naming `master`, whose one entry names `target` as data file number 1;
// the log's one before-image would write "OWNED" at offset 0 of it.
void CraftRollback(const std::string& master, char kind, const std::string& target) {
    std::vector<std::uint8_t> dat = ReadBytes("SMALL.DAT");
    PutWord(&dat[header::kAttributes], Word(&dat[header::kAttributes]) | kAttrTransaction);
    WriteBytes("SMALL.DAT", dat);
    std::vector<std::uint8_t> log(kLogHeadSize + kLogTrailerSize, 0);
    PutWord(log.data(), kLogSignature);
    std::memcpy(log.data() + 2, master.data(), master.size());
    const std::string image = "OWNED";
    log.insert(log.end(), image.begin(), image.end());
    std::uint8_t trailer[kLogTrailerSize] = {};
    PutDWord(trailer, 0);
    PutWord(trailer + 4, static_cast<std::uint16_t>(image.size()));
    PutWord(trailer + 6, 1);
    log.insert(log.end(), trailer, trailer + sizeof trailer);
    WriteBytes("SMALL.LOG", log);
    std::vector<std::uint8_t> entry(kMasterEntrySize, 0);
    entry[0] = static_cast<std::uint8_t>(kind);
    PutWord(&entry[1], 1);
    std::memcpy(&entry[3], target.data(), target.size());
    if (master.rfind('/', 0) != 0) WriteBytes(master, entry);
}

// Whatever a crafted log and master name (a link out of the directory, a file
// above it, a file of the wrong kind, a master log elsewhere), opening the set
// writes nothing outside it: 65 for a master entry, 59 for a log's master, and an
// inspecting open only reports that a rollback waits.
TEST_F(FileSetSafety, ACraftedRollbackNeverWritesOutsideTheSet) {
    const Outside outside;
    const std::string& victim = outside.victim;
    const std::string above = "../" + outside.path.substr(5) + "/victim";
    struct Case {
        const char* what;
        std::string master;
        char kind;
        std::string target;
        bool link;  // the target is a link in the set to the victim
        int raised;
        int soft;
        int look;  // what an inspecting open gives
    };
    const Case cases[] = {
        {"a link named like a data file", "SMALL.MST", 'D', "SMALL.TXT", true, 65, 0, 67},
        // The set's own memo file replaced by a link: not a memo file to read
        // either.
        {"a link named like a memo file", "SMALL.MST", 'M', "SMALL.MEM", true, 65, 0, 60},
        {"a file above the directory", "SMALL.MST", 'D', above, false, 65, 0, 67},
        {"an absolute path", "SMALL.MST", 'D', victim, false, 65, 0, 67},
        {"a data file of another kind", "SMALL.MST", 'K', "SMALL.DAT", false, 65, 0, 67},
        {"a master log elsewhere", victim + ".MST", 'D', "SMALL.DAT", false, 0, 59, 67},
    };
    for (const Case& c : cases) {
        Make(3);
        WriteBytes(victim, Bytes("precious"));
        const std::string& target = c.target;
        if (c.link) {
            std::remove(c.target.c_str());
            ASSERT_EQ(symlink(victim.c_str(), c.target.c_str()), 0);
        }
        if (c.master.rfind('/', 0) == 0) {
            std::vector<std::uint8_t> entry(kMasterEntrySize, 0);
            entry[0] = 'D';
            PutWord(&entry[1], 1);
            std::memcpy(&entry[3], "SMALL.DAT", 9);
            WriteBytes(c.master, entry);
        }
        CraftRollback(c.master, c.kind, target);
        const std::vector<std::uint8_t> before = ReadBytes("SMALL.DAT");

        FileUnderTest look(testing::KeyedDeclaration());
        look.file.inspect_only = true;
        EXPECT_EQ(OpenFile(look.file), c.look) << c.what;
        if (c.look == 67) {
            EXPECT_TRUE(look.file.rollback_pending) << c.what;
        }
        CloseAllFiles();

        FileUnderTest t(testing::KeyedDeclaration());
        int soft = -1;
        EXPECT_EQ(Raised([&] { soft = OpenFile(t.file); }), c.raised) << c.what;
        if (c.raised == 0) {
            EXPECT_EQ(soft, c.soft) << c.what;
        }
        CloseAllFiles();
        EXPECT_EQ(ReadBytes(victim), Bytes("precious")) << c.what;
        EXPECT_EQ(ReadBytes("SMALL.DAT"), before) << c.what;
        EXPECT_TRUE(FileExists("SMALL.LOG")) << c.what;
        for (const char* f : {"SMALL.LOG", "SMALL.MST", "SMALL.TXT", "SMALL.DAT", "SMALL.MEM",
                              "SMALL.K01", "SMALL.K02", "SMALL.T00"})
            std::remove(f);
        std::remove((victim + ".MST").c_str());
    }
}

// A link planted as the change mark is not written through: the changes go on
// unguarded and the link's target keeps its bytes.
TEST_F(FileSetSafety, ALinkPlantedAsTheChangeMarkIsNeverWrittenThrough) {
    Make(2);
    const Outside outside;
    const std::string& victim = outside.victim;
    WriteBytes(victim, Bytes("precious"));
    ASSERT_EQ(symlink(victim.c_str(), "SMALL.T00"), 0);
    FileUnderTest t(testing::KeyedDeclaration());
    ASSERT_EQ(OpenFile(t.file), 0);
    t.Fill("R9");
    AddRecord(t.file);
    EXPECT_EQ(ErrorCode(), 0);
    GetRecord(t.file, 1);
    DeleteRecord(t.file);
    EXPECT_EQ(ErrorCode(), 0);
    CloseAllFiles();
    EXPECT_EQ(ReadBytes(victim), Bytes("precious"));
}

// A header that counts fewer whole records than the file holds would have the
// next ADD overwrite a live one; more would read records that are not there.
// OPEN refuses both with 36 and writes nothing; an inspecting open shows what the
// file holds; a rebuild counts again and the set is whole.
TEST_F(FileSetSafety, ARecordCountThatDoesNotMatchTheSizeIsRefusedAndRebuildCountsAgain) {
    for (std::uint32_t count : {5u, 20u}) {
        Make(10);
        SetHeaderCount(count);
        const std::vector<std::uint8_t> before = ReadBytes("SMALL.DAT");
        {
            FileUnderTest t(testing::KeyedDeclaration());
            EXPECT_EQ(Raised([&] { OpenFile(t.file); }), 36) << count;
            EXPECT_FALSE(t.file.IsOpen());
            EXPECT_EQ(ReadBytes("SMALL.DAT"), before) << count;
            t.file.inspect_only = true;
            EXPECT_EQ(OpenFile(t.file), 67);
            EXPECT_TRUE(t.file.count_mismatch);
            EXPECT_EQ(t.file.record_count, std::min(count, 10u));
            CloseAllFiles();
        }
        FileUnderTest t(testing::KeyedDeclaration());
        EXPECT_EQ(BuildKeys(t.file), 0) << count;
        EXPECT_EQ(t.file.record_count, 10u);
        CloseAllFiles();
        ASSERT_EQ(OpenFile(t.file), 0) << count;
        EXPECT_EQ(RecordCount(t.file), 10u);
        for (KeyControl& k : t.file.keys) EXPECT_EQ(CheckKeyFile(k), std::vector<std::string>{});
        t.Fill("R11");
        AddRecord(t.file);
        EXPECT_EQ(t.file.current_record, 11u) << count;
        GetRecord(t.file, 6);
        EXPECT_EQ(t.Text(8), "R6");
        CloseAllFiles();
        for (const char* f : {"SMALL.DAT", "SMALL.MEM", "SMALL.K01", "SMALL.K02"}) std::remove(f);
    }
}

// A rebuild killed at any of its writes leaves the mark set, so the next OPEN asks
// for the rebuild again (never "INVALID KEY FILE" for ever), and that rebuild
// leaves sound keys with every record.
TEST_F(FileSetSafety, ARebuildKilledAtAnyWriteIsStartedAgainByTheNextOpen) {
    Make(40);
    std::remove("SMALL.K02");
    int asked_again = 0;
    for (int nth = 1; nth < 400; ++nth) {
        const int code = testing::RunSecondProgram([&] {
            FileUnderTest c(testing::KeyedDeclaration());
            if (OpenFile(c.file) != kErrKeyMustBeRebuilt) return 21;
            dos::faults::OnNth(dos::faults::Op::kWrite, "", nth, [] { _exit(9); });
            BuildKeys(c.file);
            return 0;
        });
        ASSERT_TRUE(code == 0 || code == 9) << code << " at " << nth;
        FileUnderTest t(testing::KeyedDeclaration());
        const int opened = OpenFile(t.file);
        if (code == 9) {
            ASSERT_EQ(opened, kErrKeyMustBeRebuilt) << nth;
            ++asked_again;
            // Put the set back as the killed program found it, for the next cut.
            ASSERT_EQ(BuildKeys(t.file), 0);
            CloseAllFiles();
            std::remove("SMALL.K02");
            continue;
        }
        ASSERT_EQ(opened, 0) << nth;
        EXPECT_EQ(RecordCount(t.file), 40u);
        for (KeyControl& k : t.file.keys) EXPECT_EQ(CheckKeyFile(k), std::vector<std::string>{});
        CloseAllFiles();
        break;
    }
    EXPECT_GE(asked_again, 3);
}

// A PUT that changes the notes (growing, shrinking, the same length with other
// text), killed at any of its writes, leaves the record with its old notes or its
// new ones, whole, never part of each: the changed notes go into other blocks
// before the record names them. No chain names a block the file lacks, the other
// records keep theirs, and the repair leaves a memo file the check finds sound.
TEST_F(FileSetSafety, NotesChangedByAPutKilledAtAnyWriteAreTheOldOrTheNewWhole) {
    struct Case {
        const char* name;
        std::size_t length;
        std::uint8_t fill;
    };
    const Case cases[] = {{"grown", 1000, 'N'}, {"shrunk", 100, 'M'}, {"same length", 300, 'S'}};
    auto notes = [](std::size_t length, std::uint8_t fill) {
        std::vector<std::uint8_t> m(1000, ' ');
        std::fill(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(length), fill);
        return m;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> old_notes = notes(300, 'a' + 2);
        const std::vector<std::uint8_t> new_notes = notes(c.length, c.fill);
        for (int nth = 1; nth < 40; ++nth) {
            testing::ScratchDirectory sub;
            Make(3);
            const int code = testing::RunSecondProgram([&] {
                FileUnderTest w(testing::KeyedDeclaration());
                if (OpenFile(w.file) != 0) return 21;
                GetRecord(w.file, 2);
                std::copy(new_notes.begin(), new_notes.end(), w.memo.begin());
                dos::faults::OnNth(dos::faults::Op::kWrite, "", nth, [] { _exit(9); });
                PutRecord(w.file);
                return ErrorCode() == 0 ? 0 : 22;
            });
            ASSERT_TRUE(code == 0 || code == 9) << code << " at " << nth;
            FileUnderTest t(testing::KeyedDeclaration());
            const int opened = OpenFile(t.file);
            if (opened == kErrKeyMustBeRebuilt) {
                EXPECT_EQ(BuildKeys(t.file), 0);
            }
            // Only blocks written before the cut that no memo names yet.
            for (const std::string& p : CheckMemoFile(t.file))
                EXPECT_NE(p.find("in no memo and not on the free list"), std::string::npos)
                    << p << " at " << nth;
            for (std::uint32_t r = 1; r <= 3; ++r) {
                GetRecord(t.file, r);
                ASSERT_EQ(ErrorCode(), 0) << nth;
                if (r != 2) {
                    EXPECT_EQ(t.memo, notes(300, static_cast<std::uint8_t>('a' + r))) << nth;
                }
            }
            GetRecord(t.file, 2);
            const bool is_new = t.memo == new_notes;
            EXPECT_TRUE(is_new || t.memo == old_notes) << "a mix at " << nth;
            if (code == 0) {
                EXPECT_TRUE(is_new);
            }
            RepairMemoFile(t.file);
            EXPECT_EQ(CheckMemoFile(t.file), std::vector<std::string>{}) << nth;
            CloseAllFiles();
            if (code == 0) break;
        }
    }
}

// Broken chains from older or damaged files (a link past the end, into another
// memo, a loop) are cut at the break, each record named; blocks that no memo
// names go back to the free list; afterwards the check is clean and every record
// reads.
TEST_F(FileSetSafety, TheRepairCutsBrokenChainsAndGivesUnnamedBlocksBack) {
    Make(4);  // records 1-4 with two blocks each: 1-2, 3-4, 5-6, 7-8
    {
        FileUnderTest t(testing::KeyedDeclaration());
        ASSERT_EQ(OpenFile(t.file), 0);
        auto set_link = [&](std::uint32_t block, std::uint32_t link) {
            std::uint8_t b[4];
            PutDWord(b, link);
            WriteAt(t.file.memo_handle, MemoBlockOffset(block), b, 4, "test");
        };
        set_link(1, 99);  // record 1: past the end after its first block
        set_link(3, 6);   // record 2: into record 3's chain
        set_link(8, 7);   // record 4: a loop
        CloseAllFiles();
    }
    FileUnderTest t(testing::KeyedDeclaration());
    ASSERT_EQ(OpenFile(t.file), 0);
    ASSERT_FALSE(CheckMemoFile(t.file).empty());
    const std::vector<std::string> lines = RepairMemoFile(t.file);
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("record 1: its notes are cut after 252 characters"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("record 2"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("record 3"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("record 4"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("free list"), std::string::npos) << lines[3];
    EXPECT_EQ(CheckMemoFile(t.file), std::vector<std::string>{});
    EXPECT_EQ(RepairMemoFile(t.file), std::vector<std::string>{});
    for (std::uint32_t r = 1; r <= 4; ++r) {
        GetRecord(t.file, r);
        EXPECT_EQ(ErrorCode(), 0);
    }
    // The freed blocks are taken again before the file grows.
    const std::uint32_t size = static_cast<std::uint32_t>(ReadBytes("SMALL.MEM").size());
    t.Fill("R5");
    std::fill(t.memo.begin(), t.memo.begin() + 200, std::uint8_t{'z'});
    AddRecord(t.file);
    EXPECT_EQ(ReadBytes("SMALL.MEM").size(), size);
    EXPECT_EQ(CheckMemoFile(t.file), std::vector<std::string>{});
}

// A full disk and the file size limit are told apart beside the DOS error 5, and
// the size limit's signal does not end the program: the write fails instead.
TEST_F(FileSetSafety, AFullDiskAndTheFileSizeLimitAreNamed) {
    Make(2);
    {
        FileUnderTest t(testing::KeyedDeclaration());
        ASSERT_EQ(OpenFile(t.file), 0);
        dos::faults::DiskFullAfter(10);
        t.Fill("FULL");
        try {
            AddRecord(t.file);
            ADD_FAILURE() << "the disk was full";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), 5);
            EXPECT_NE(e.Extra().find("SMALL.DAT (disk full)"), std::string::npos) << e.Extra();
        }
        dos::faults::Clear();
        CloseAllFiles();
    }
    const int code = testing::RunSecondProgram([] {
        FileUnderTest t(testing::KeyedDeclaration());
        // The failed ADD above left its mark: the keys are rebuilt first.
        if (OpenFile(t.file) != kErrKeyMustBeRebuilt || BuildKeys(t.file) != 0) return 21;
        struct rlimit rl {};
        rl.rlim_cur = rl.rlim_max = 4096;
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 22;
        try {
            for (int i = 0; i < 100; ++i) {
                t.Fill("N" + std::to_string(i));
                std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{'m'});
                AddRecord(t.file);
            }
        } catch (const RuntimeError& e) {
            return e.Number() == 5 && e.Extra().find("(file too large)") != std::string::npos ? 0
                                                                                              : 23;
        }
        return 24;
    });
    EXPECT_EQ(code, 0);
}

// A key file swapped in from another set lacks the entries of this set's
// records: PUT and DELETE refuse with 46 before anything is written, instead of
// failing after the record was changed.
TEST_F(FileSetSafety, AKeyFileFromAnotherSetIsRefusedBeforeAnyWrite) {
    Make(5);
    const std::vector<std::uint8_t> other_key = [&] {
        testing::ScratchDirectory other;
        FileUnderTest t(testing::KeyedDeclaration());
        EXPECT_EQ(CreateFile(t.file), 0);
        for (const char* n : {"ZULU", "YANKEE", "XRAY", "WHISKEY", "VICTOR"}) {
            t.Fill(n);
            AddRecord(t.file);
        }
        CloseAllFiles();
        return ReadBytes("SMALL.K01");
    }();
    WriteBytes("SMALL.K01", other_key);
    const std::vector<std::uint8_t> dat = ReadBytes("SMALL.DAT"), mem = ReadBytes("SMALL.MEM");
    FileUnderTest t(testing::KeyedDeclaration());
    ASSERT_EQ(OpenFile(t.file), 0);
    GetRecord(t.file, 2);
    t.Fill("R2B");
    std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{'q'});
    try {
        PutRecord(t.file);
        ADD_FAILURE() << "PUT went through";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), kErrKeyMustBeRebuilt);
        EXPECT_NE(e.Extra().find("SMALL.K01"), std::string::npos) << e.Extra();
    }
    GetRecord(t.file, 3);
    EXPECT_EQ(Raised([&] { DeleteRecord(t.file); }), kErrKeyMustBeRebuilt);
    CloseAllFiles();
    EXPECT_EQ(ReadBytes("SMALL.DAT"), dat);
    EXPECT_EQ(ReadBytes("SMALL.MEM"), mem);
    EXPECT_FALSE(FileExists("SMALL.T00"));
}

}  // namespace
}  // namespace vdr::datafile
