// The commit log of a copy alone with durable writes: what a power loss keeps
// from the files comes back from the log at the next OPEN, a torn or stale tail
// is never replayed, a full log checkpoints and starts again, a second copy
// finds the log emptied, and a clean CLOSE leaves the files as a run without
// durable writes leaves them, with no log beside them.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "core/runtime_error.h"
#include "datafile/change_mark.h"
#include "datafile/commit_log.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "datafile/key_check.h"
#include "datafile/memo_check.h"
#include "datafile/rebuild.h"
#include "platform/fault_injection.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;
using testing::ReadBytes;
using testing::WriteBytes;

const std::vector<std::string> kSetFiles = {"SMALL.DAT", "SMALL.MEM", "SMALL.K01", "SMALL.K02"};
constexpr const char* kLog = "SMALL.T02";
constexpr std::size_t kLogSize = std::size_t{4} << 20;

class CommitLogTest : public testing::DataFileTest {
  protected:
    void SetUp() override {
        DataFileTest::SetUp();
        SetDurableWrites(true);
        // The mark's clear (and the checkpoint before it) only when a test asks.
        SetMarkClearPause(std::chrono::hours(1));
    }
    void TearDown() override {
        SetDurableWrites(false);
        SetMarkClearPause(std::chrono::milliseconds(20));
        DataFileTest::TearDown();
    }
};

// The record's name and a notes text made from it, `size` bytes long.
void Fill(FileUnderTest& t, const std::string& name, std::size_t size = 300) {
    t.Fill(name);
    std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{' '});
    for (std::size_t i = 0; i < size && i < t.memo.size(); ++i)
        t.memo[i] = static_cast<std::uint8_t>(name[i % name.size()]);
}

std::string Trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The records in the name key's order, each as "NAME:notes" (the notes
// trimmed), read whole.
std::vector<std::string> Records(FileUnderTest& t) {
    std::vector<std::string> out;
    SetPosition(KeyRef{&t.file, 0});
    for (NextRecord(t.file); ErrorCode() == 0; NextRecord(t.file))
        out.push_back(Trimmed(t.Text(8)) + ":" +
                      Trimmed(std::string(t.memo.begin(), t.memo.end())));
    return out;
}

std::string Notes(const std::string& name, std::size_t size = 300) {
    std::string s;
    for (std::size_t i = 0; i < size; ++i) s += name[i % name.size()];
    return name + ":" + s;
}

// A record of that name and notes added.
void Add(FileUnderTest& t, const std::string& name, std::size_t notes = 300) {
    Fill(t, name, notes);
    AddRecord(t.file);
}

// A keyed file with ALPHA and BRAVO, closed.
void MakeTwoRecords() {
    FileUnderTest t(testing::KeyedDeclaration());
    ASSERT_EQ(CreateFile(t.file), 0);
    Add(t, "ALPHA");
    Add(t, "BRAVO");
    EXPECT_EQ(ErrorCode(), 0);
    CloseAllFiles();
}

// The second program as a writer with durable writes whose mark's clear waits
// (so its log keeps its records): the file opened.
bool OpenAsWriter(FileUnderTest& c) {
    SetDurableWrites(true);
    SetMarkClearPause(std::chrono::hours(1));
    return OpenFile(c.file) == 0;
}

// The three changes a writer makes on the file of MakeTwoRecords, one record
// of the log each, and the records after the first n of them.
void ChangeOne(FileUnderTest& t, int i) {
    if (i == 0) {
        Add(t, "CHARLIE", 900);
    } else if (i == 1) {
        GetRecord(t.file, 1);
        Fill(t, "ZULU", 40);
        PutRecord(t.file);
    } else {
        GetRecord(t.file, 2);
        DeleteRecord(t.file);
    }
}
const std::vector<std::vector<std::string>>& AfterChanges() {
    static const std::vector<std::vector<std::string>> after = {
        {Notes("ALPHA"), Notes("BRAVO")},
        {Notes("ALPHA"), Notes("BRAVO"), Notes("CHARLIE", 900)},
        {Notes("BRAVO"), Notes("CHARLIE", 900), Notes("ZULU", 40)},
        {Notes("CHARLIE", 900), Notes("ZULU", 40)},
    };
    return after;
}

std::uint32_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
void PutWord(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    return static_cast<std::uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}
// The log's first block: the signature, version, generation (at 20), the
// number of the machine's boot that wrote it (16 bytes at 24), its checksum
// (at 40).
void ResealFirstBlock(std::vector<std::uint8_t>& log) {
    PutWord(log, 40, Crc32(log.data(), 40));
}
// The log as a machine that lost its power and started again finds it: written
// in an earlier boot, so the files may lack what the kernel held.
void FromAnEarlierBoot() {
    std::vector<std::uint8_t> log = ReadBytes(kLog);
    ASSERT_GE(log.size(), 4096u);
    log[24] ^= 0xFF;
    ResealFirstBlock(log);
    WriteBytes(kLog, log);
}

using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;
Snapshot TakeSnapshot() {
    Snapshot s;
    for (const std::string& name : kSetFiles) s[name] = ReadBytes(name);
    return s;
}

// A writer opens the set (its log empty: the files are what the disk holds),
// the files are copied, the three changes are made and acknowledged, and the
// machine loses its power: the writes that only the kernel held are gone, the
// log and the mark (both synced) stay, and the machine starts again.
void PowerCutAfterChanges() {
    MakeTwoRecords();
    const int code = testing::RunSecondProgram([] {
        FileUnderTest c(testing::KeyedDeclaration());
        if (!OpenAsWriter(c)) return 20;
        const Snapshot before = TakeSnapshot();
        for (int i = 0; i < 3; ++i) {
            ChangeOne(c, i);
            if (ErrorCode() != 0) return 21;
        }
        for (const auto& [name, bytes] : before) WriteBytes(name, bytes);
        _exit(9);
    });
    ASSERT_EQ(code, 9);
    ASSERT_TRUE(testing::FileExists(kLog));
    ASSERT_NO_FATAL_FAILURE(FromAnEarlierBoot());
}

// Opens the set as the program does after a cut (46 answered by the rebuild)
// and checks it: the records `expected`, every key and the memo file whole.
void ExpectSet(const std::vector<std::string>& expected) {
    FileUnderTest t(testing::KeyedDeclaration());
    const int err = OpenFile(t.file);
    ASSERT_TRUE(err == 0 || err == kErrKeyMustBeRebuilt) << err;
    if (err != 0) {
        ASSERT_EQ(BuildKeys(t.file), 0);
    }
    EXPECT_EQ(Records(t), expected);
    for (KeyControl& k : t.file.keys) EXPECT_EQ(CheckKeyFile(k), std::vector<std::string>{});
    EXPECT_TRUE(CheckMemoFile(t.file).empty());
    CloseAllFiles();
    EXPECT_FALSE(testing::FileExists(kLog));
}

// The log's records: offset and length of each, as laid out from its second
// block on (each begins "VDCR", generation, sequence, length).
std::vector<std::pair<std::size_t, std::size_t>> LogRecords(const std::vector<std::uint8_t>& log) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const std::uint32_t generation = Word(log, 20);
    for (std::size_t at = 4096; at + 24 <= log.size();) {
        if (std::string(log.begin() + at, log.begin() + at + 4) != "VDCR" ||
            Word(log, at + 4) != generation)
            break;
        const std::size_t len = Word(log, at + 12);
        out.emplace_back(at, len);
        at += len;
    }
    return out;
}
// The record's checksum made right again after a change of its fields.
void Reseal(std::vector<std::uint8_t>& log, std::size_t at, std::size_t len) {
    PutWord(log, at + len - 4, Crc32(log.data() + at, len - 4));
}

TEST_F(CommitLogTest, APowerLossLosesNoAcknowledgedChange) {
    ASSERT_NO_FATAL_FAILURE(PowerCutAfterChanges());
    // Without the log the files are as before the changes: the loss is real.
    const std::vector<std::uint8_t> log = ReadBytes(kLog);
    ASSERT_EQ(LogRecords(log).size(), 3u);
    ExpectSet(AfterChanges()[3]);
}

TEST_F(CommitLogTest, ATornOrStaleTailIsNotReplayed) {
    // How the log's tail is spoilt, and how many of the changes then count.
    const std::vector<std::pair<const char*, std::function<int(std::vector<std::uint8_t>&)>>>
        spoilt = {
            {"the last record torn",
             [](std::vector<std::uint8_t>& log) {
                 const auto r = LogRecords(log);
                 log[r[2].first + r[2].second / 2] ^= 0x55;
                 return 2;
             }},
            {"the second of an earlier generation",
             [](std::vector<std::uint8_t>& log) {
                 const auto r = LogRecords(log);
                 PutWord(log, r[1].first + 4, Word(log, 20) - 1);
                 Reseal(log, r[1].first, r[1].second);
                 return 1;
             }},
            {"the second out of sequence",
             [](std::vector<std::uint8_t>& log) {
                 const auto r = LogRecords(log);
                 PutWord(log, r[1].first + 8, 3);
                 Reseal(log, r[1].first, r[1].second);
                 return 1;
             }},
            {"the first block of another generation",
             [](std::vector<std::uint8_t>& log) {
                 PutWord(log, 20, Word(log, 20) + 1);
                 ResealFirstBlock(log);
                 return 0;
             }},
        };
    for (const auto& [what, spoil] : spoilt) {
        SCOPED_TRACE(what);
        testing::ScratchDirectory sub;
        ASSERT_NO_FATAL_FAILURE(PowerCutAfterChanges());
        std::vector<std::uint8_t> log = ReadBytes(kLog);
        const int counted = spoil(log);
        WriteBytes(kLog, log);
        ExpectSet(AfterChanges()[static_cast<std::size_t>(counted)]);
    }
}

TEST_F(CommitLogTest, AFullLogCheckpointsAndNoOlderRecordIsReplayed) {
    constexpr int kPuts = 6000;
    const auto Size = [](int i) { return 400 + static_cast<std::size_t>(i % 601); };
    // Changes with large notes fill the log and go on into the next generation,
    // whose tail ends before the records the last one left; the writer is
    // killed after the last one with its writes in the kernel. Should a record
    // of an earlier generation be replayed, it would put older notes back.
    MakeTwoRecords();
    const int code = testing::RunSecondProgram([&] {
        FileUnderTest c(testing::KeyedDeclaration());
        if (!OpenAsWriter(c)) return 20;
        for (int i = 0; i < kPuts; ++i) {
            GetRecord(c.file, 1 + static_cast<std::uint32_t>(i % 2));
            Fill(c, i % 2 == 0 ? "ALPHA" : "BRAVO", Size(i));
            PutRecord(c.file);
            if (ErrorCode() != 0) return 21;
        }
        if (c.file.commit_log->Checkpoints() < 1) return 22;
        if (!c.file.commit_log->Holds()) return 23;
        _exit(9);
    });
    ASSERT_EQ(code, 9);
    ASSERT_NO_FATAL_FAILURE(FromAnEarlierBoot());
    ExpectSet({Notes("ALPHA", Size(kPuts - 2)), Notes("BRAVO", Size(kPuts - 1))});
}

// A record the log cannot take (here the process's file size limit stops its
// write past 16 KiB, a failing disk would too) is no failed change: its files
// are synced by a checkpoint instead, and the log starts again from its start.
TEST_F(CommitLogTest, AChangeWhoseRecordCannotBeWrittenIsSyncedInTheFiles) {
    MakeTwoRecords();
    const int code = testing::RunSecondProgram([] {
        FileUnderTest c(testing::KeyedDeclaration());
        if (!OpenAsWriter(c)) return 20;
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16384, 16384};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 21;
        for (int i = 0; i < 40; ++i) {
            GetRecord(c.file, 1 + static_cast<std::uint32_t>(i % 2));
            Fill(c, i % 2 == 0 ? "ALPHA" : "BRAVO", 300 + static_cast<std::size_t>(i));
            PutRecord(c.file);
            if (ErrorCode() != 0) return 22;
        }
        return c.file.commit_log->Checkpoints() >= 2 ? 0 : 23;
    });
    EXPECT_EQ(code, 0);
    ExpectSet({Notes("ALPHA", 338), Notes("BRAVO", 339)});
}

// A writer killed inside a change (its machine still running) lost nothing the
// kernel held: the log is not written over the files again (that would put its
// older bytes over part of the change that was cut), and the rebuild mends the
// cut change, which is then there whole or not at all.
TEST_F(CommitLogTest, AWriterKilledInsideAChangeKeepsTheChangesBefore) {
    int kills = 0;
    for (int nth = 1; nth < 40; nth += 3) {
        SCOPED_TRACE(nth);
        testing::ScratchDirectory sub;
        MakeTwoRecords();
        const int code = testing::RunSecondProgram([&] {
            FileUnderTest c(testing::KeyedDeclaration());
            if (!OpenAsWriter(c)) return 20;
            ChangeOne(c, 0);
            ChangeOne(c, 1);
            if (ErrorCode() != 0) return 21;
            dos::faults::OnNth(dos::faults::Op::kWrite, "", nth, [] { _exit(9); });
            GetRecord(c.file, 2);
            Fill(c, "YANKEE", 700);
            PutRecord(c.file);
            return ErrorCode() == 0 ? 0 : 22;
        });
        ASSERT_TRUE(code == 0 || code == 9) << code;
        if (code == 0) break;
        ++kills;
        FileUnderTest t(testing::KeyedDeclaration());
        const int err = OpenFile(t.file);
        ASSERT_EQ(err, kErrKeyMustBeRebuilt);
        ASSERT_EQ(BuildKeys(t.file), 0);
        const std::vector<std::string> records = Records(t);
        const std::vector<std::string> put = {Notes("CHARLIE", 900), Notes("YANKEE", 700),
                                              Notes("ZULU", 40)};
        EXPECT_TRUE(records == AfterChanges()[2] || records == put)
            << ::testing::PrintToString(records);
        for (KeyControl& k : t.file.keys) EXPECT_EQ(CheckKeyFile(k), std::vector<std::string>{});
        CloseAllFiles();
    }
    EXPECT_GE(kills, 3);
}

TEST_F(CommitLogTest, ALoneCopyEmptiesItsLogBeforeASecondCopyWrites) {
    MakeTwoRecords();
    FileUnderTest t(testing::KeyedDeclaration());
    ASSERT_EQ(OpenFile(t.file), 0);
    ChangeOne(t, 0);
    ASSERT_EQ(ErrorCode(), 0);
    ASSERT_NE(t.file.commit_log, nullptr);
    EXPECT_TRUE(t.file.commit_log->Holds());
    const std::uint64_t checkpoints = t.file.commit_log->Checkpoints();
    // The second copy waits for this one to give up its lock, which empties the
    // log first; its change then syncs the files itself.
    const int code = testing::RunSecondProgram([] {
        SetDurableWrites(true);
        FileUnderTest c(testing::KeyedDeclaration());
        if (OpenFile(c.file) != 0) return 20;
        if (c.file.commit_log != nullptr) return 22;
        Fill(c, "DELTA");
        AddRecord(c.file);
        if (ErrorCode() != 0) return 21;
        CloseFile(c.file);
        return 0;
    });
    ASSERT_EQ(code, 0);
    EXPECT_FALSE(t.file.commit_log->Holds());
    EXPECT_GT(t.file.commit_log->Checkpoints(), checkpoints);
    ChangeOne(t, 1);
    ASSERT_EQ(ErrorCode(), 0);
    CloseAllFiles();
    ExpectSet({Notes("BRAVO"), Notes("CHARLIE", 900), Notes("DELTA"), Notes("ZULU", 40)});
}

// The names in the current folder.
std::set<std::string> FolderNames() {
    std::set<std::string> names;
    if (DIR* d = ::opendir(".")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

TEST_F(CommitLogTest, ACleanCloseLeavesTheFilesOfARunWithoutDurableWrites) {
    std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
    auto run = [&](bool durable) {
        SetDurableWrites(durable);
        DataFile file(app::VendorFile(), record, memo);
        ASSERT_EQ(CreateFile(file), 0);
        for (int i = 0; i < 300; ++i) {
            std::fill(record.begin(), record.end(), std::uint8_t{' '});
            const std::string name = "VENDOR " + std::to_string((i * 7919) % 1000);
            std::copy(name.begin(), name.end(),
                      record.begin() + app::VendorFile().fields[0].offset);
            std::fill(memo.begin(), memo.end(), std::uint8_t{' '});
            std::fill_n(memo.begin(), static_cast<std::size_t>(i * 13 % 700),
                        static_cast<std::uint8_t>('a' + i % 26));
            AddRecord(file);
            ASSERT_EQ(ErrorCode(), 0);
            const std::uint32_t added = file.current_record;
            if (i % 3 == 2) {
                GetRecord(file, added);
                DeleteRecord(file);
            } else if (i % 5 == 4) {
                GetRecord(file, added);
                memo[0] = 'Z';
                PutRecord(file);
            }
            ASSERT_EQ(ErrorCode(), 0);
            if (durable && i == 150) {
                ASSERT_NE(file.commit_log, nullptr);
                EXPECT_TRUE(file.commit_log->Holds());
                EXPECT_TRUE(testing::FileExists("VDR1.T02"));
            }
        }
        CloseFile(file);
    };
    testing::FileSetBytes without, with;
    std::set<std::string> names_without, names_with;
    {
        testing::ScratchDirectory sub;
        run(false);
        without = testing::VendorFileSet();
        names_without = FolderNames();
    }
    {
        testing::ScratchDirectory sub;
        run(true);
        with = testing::VendorFileSet();
        names_with = FolderNames();
    }
    EXPECT_EQ(names_with, names_without);
    EXPECT_EQ(names_with.count("VDR1.T02"), 0u);
    for (const auto& [name, bytes] : without) EXPECT_TRUE(with[name] == bytes) << name;
}

TEST_F(CommitLogTest, AReadingOpenNamesALogThatWaitsAndAWritingOneEmptiesIt) {
    ASSERT_NO_FATAL_FAILURE(PowerCutAfterChanges());
    {
        FileUnderTest t(testing::KeyedDeclaration());
        t.file.inspect_only = true;
        const int err = OpenFile(t.file);
        ASSERT_TRUE(err == 0 || err == kErrOpenedReadOnly) << err;
        EXPECT_TRUE(t.file.log_pending);
        CloseAllFiles();
    }
    ExpectSet(AfterChanges()[3]);
    FileUnderTest t(testing::KeyedDeclaration());
    t.file.inspect_only = true;
    OpenFile(t.file);
    EXPECT_FALSE(t.file.log_pending);
}

// A log of an earlier boot with one record writing `bytes` at offset 0 of the
// file `name`, as a planted one would be made.
std::vector<std::uint8_t> CraftedLog(const std::string& name, const std::string& bytes) {
    std::vector<std::uint8_t> log(kLogSize, 0);
    const std::string signature = "VDR1 commit log\x1a";
    std::copy(signature.begin(), signature.end(), log.begin());
    PutWord(log, 16, 1);
    PutWord(log, 20, 7);
    ResealFirstBlock(log);
    std::vector<std::uint8_t> r = {'V', 'D', 'C', 'R'};
    r.resize(24, 0);
    PutWord(r, 4, 7);
    PutWord(r, 8, 1);
    r[16] = 1;
    PutWord(r, 20, 1);
    r.push_back(static_cast<std::uint8_t>(name.size()));
    r.insert(r.end(), name.begin(), name.end());
    r.resize(r.size() + 16, 0);
    PutWord(r, r.size() - 4, static_cast<std::uint32_t>(bytes.size()));
    r.insert(r.end(), bytes.begin(), bytes.end());
    PutWord(r, 12, static_cast<std::uint32_t>(r.size() + 4));
    r.resize(r.size() + 4, 0);
    PutWord(r, r.size() - 4, Crc32(r.data(), r.size() - 4));
    std::copy(r.begin(), r.end(), log.begin() + 4096);
    return log;
}

TEST_F(CommitLogTest, APlantedLogWritesNothingOutsideTheSet) {
    MakeTwoRecords();
    WriteBytes("OTHER.DAT", {'k', 'e', 'e', 'p'});
    ::mkdir("sub", 0777);
    WriteBytes("sub/SMALL.DAT", {'k', 'e', 'e', 'p'});
    const Snapshot set = TakeSnapshot();
    // Names of another set, of a path, of the set's own data file (the one that
    // counts, so the crafting is right), and a log that is a link.
    for (const char* name : {"OTHER.DAT", "sub/SMALL.DAT", "../SMALL.DAT", "SMALL.DAT", "link"}) {
        SCOPED_TRACE(name);
        for (const auto& [file, bytes] : set) WriteBytes(file, bytes);
        ::unlink(kLog);
        if (std::string(name) == "link") {
            WriteBytes("target", CraftedLog("SMALL.DAT", "XXXX"));
            ASSERT_EQ(::symlink("target", kLog), 0);
        } else {
            WriteBytes(kLog, CraftedLog(name, "XXXX"));
        }
        FileUnderTest t(testing::KeyedDeclaration());
        int err = 0;
        try {
            err = OpenFile(t.file);
        } catch (const RuntimeError& e) {
            err = e.Number();  // the set's own header written over: 36
        }
        CloseAllFiles();
        EXPECT_EQ(ReadBytes("OTHER.DAT"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
        EXPECT_EQ(ReadBytes("sub/SMALL.DAT"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
        const bool replayed = ReadBytes("SMALL.DAT").at(0) == 'X';
        EXPECT_EQ(replayed, std::string(name) == "SMALL.DAT") << err;
        if (std::string(name) == "link") {
            EXPECT_EQ(ReadBytes("target"), CraftedLog("SMALL.DAT", "XXXX"));
        }
    }
}

TEST_F(CommitLogTest, TheMarkIsClearedOnlyAfterACheckpoint) {
    MakeTwoRecords();
    FileUnderTest t(testing::KeyedDeclaration());
    ASSERT_EQ(OpenFile(t.file), 0);
    SetMarkClearPause(std::chrono::milliseconds(1));
    ChangeOne(t, 0);
    ASSERT_EQ(ErrorCode(), 0);
    const auto mark = [&] { return ReadBytes("SMALL.T00").at(0); };
    for (int i = 0; i < 500 && mark() != 0; ++i) usleep(10000);
    EXPECT_EQ(mark(), 0);
    // The clear came after the files were made durable and the log emptied.
    EXPECT_FALSE(t.file.commit_log->Holds());
    EXPECT_GE(t.file.commit_log->Checkpoints(), 1u);
}

}  // namespace
}  // namespace vdr::datafile
