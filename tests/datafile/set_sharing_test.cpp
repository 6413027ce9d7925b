// Several programs on one file set: writers at once lose nothing, a held
// record and a record changed behind a reader's back are never written over, a
// writer killed inside its change is mended by the next statement of another,
// and a program alone leaves no trace of the sharing once it closes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "datafile/key_check.h"
#include "datafile/rebuild.h"
#include "datafile/set_sharing.h"
#include "platform/fault_injection.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;

class SetSharing : public testing::DataFileTest {
  protected:
    // A new file holding one record of each name.
    static void AddNamed(FileUnderTest& t, std::initializer_list<const char*> names) {
        ASSERT_EQ(CreateFile(t.file), 0);
        for (const char* n : names) {
            t.Fill(n);
            AddRecord(t.file);
            ASSERT_EQ(ErrorCode(), 0);
        }
    }
    // The names in key order, walked by the name key.
    static std::vector<std::string> NamesInKeyOrder(FileUnderTest& t) {
        std::vector<std::string> names;
        SetPosition(KeyRef{&t.file, 0});
        for (;;) {
            NextRecord(t.file);
            if (ErrorCode() != 0) break;
            names.push_back(t.Text(8));
        }
        return names;
    }
    // A second program that adds `name` and dies (exit 7) just before the
    // first `op` on a file whose name ends in `suffix`.
    static int AddAndDie(const char* name, dos::faults::Op op, const char* suffix, bool durable) {
        return testing::RunSecondProgram([=] {
            FileUnderTest c(testing::KeyedDeclaration());
            if (OpenFile(c.file) != 0) return 10;
            SetDurableWrites(durable);
            dos::faults::OnNth(op, suffix, 1, [] { _exit(7); });
            c.Fill(name);
            AddRecord(c.file);
            return 11;
        });
    }
    static void ExpectKeysWhole(FileUnderTest& t) {
        for (KeyControl& k : t.file.keys) EXPECT_TRUE(CheckKeyFile(k).empty()) << k.path;
    }
    // One program's share of the work: adds, and a change of every tenth
    // record it added, found again by its key.
    static int Work(FileUnderTest& u, char who, int count) {
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%c%07d", who, i);
            u.Fill(name);
            AddRecord(u.file);
            if (ErrorCode() != 0) return 1;
            if (i % 10 != 9) continue;
            std::snprintf(name, sizeof name, "%c%07d", who, i - 5);
            u.Fill(name);
            GetRecord(u.file, KeyRef{&u.file, 0});
            if (ErrorCode() != 0) return 2;
            u.record[11] = 'X';
            PutRecord(u.file);
            if (ErrorCode() != 0) return 3;
        }
        return 0;
    }
};

TEST_F(SetSharing, TwoProgramsAddAndChangeAtOnceWithNothingLost) {
    FileUnderTest t(testing::KeyedDeclaration());
    ASSERT_EQ(CreateFile(t.file), 0);
    constexpr int kEach = 1000;
    const int status = testing::RunSecondProgram(
        [] {
            FileUnderTest c(testing::KeyedDeclaration());
            if (OpenFile(c.file) != 0) return 10;
            return Work(c, 'B', kEach);
        },
        [&] { EXPECT_EQ(Work(t, 'A', kEach), 0); });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(RecordCount(t.file), 2u * kEach);
    std::vector<std::string> expected;
    for (char who : {'A', 'B'})
        for (int i = 0; i < kEach; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%c%07d", who, i);
            expected.push_back(name);
        }
    EXPECT_EQ(NamesInKeyOrder(t), expected);
    // Every change is there, on the record it was meant for.
    int changed = 0;
    SetPosition(KeyRef{&t.file, 1});
    for (NextRecord(t.file); ErrorCode() == 0; NextRecord(t.file)) {
        if (t.record[11] != 'X') continue;
        ++changed;
        const int i = std::stoi(t.Text(8).substr(1));
        EXPECT_EQ(i % 10, 4) << t.Text(8);
    }
    EXPECT_EQ(changed, 2 * (kEach / 10));
    ExpectKeysWhole(t);
}

// The first program holds record 2: the second is told 43 for a hold, a PUT
// and a DELETE. The first changes and stores it: the second's PUT of what it
// read before is refused (33), and once it has read the record again it
// changes it.
TEST_F(SetSharing, AHeldOrChangedRecordIsNeverWrittenOver) {
    FileUnderTest t(testing::KeyedDeclaration());
    AddNamed(t, {"ONE", "TWO", "THREE"});
    GetRecord(t.file, 2);
    ASSERT_EQ(HoldRecord(t.file), 0);
    std::optional<FileUnderTest> c;  // the second program's
    const int status = testing::RunSecondProgramAroundThis(
        [&] {
            c.emplace(testing::KeyedDeclaration());
            if (OpenFile(c->file) != 0) return 10;
            GetRecord(c->file, 2);
            if (HoldRecord(c->file) != kErrRecordHeld) return 11;
            c->record[11] = 'C';
            PutRecord(c->file);
            if (ErrorCode() != kErrRecordHeld) return 12;
            DeleteRecord(c->file);
            if (ErrorCode() != kErrRecordHeld) return 13;
            return 0;
        },
        [&] {
            t.record[4] = '2';
            PutRecord(t.file);
            EXPECT_EQ(ErrorCode(), 0);
            ReleaseRecord(t.file);
        },
        [&] {
            PutRecord(c->file);  // over a record the first changed since
            if (ErrorCode() != kErrRecordNotAvailable) return 15;
            GetRecord(c->file, 2);
            if (c->Text(5) != "TWO 2") return 16;
            if (HoldRecord(c->file) != 0) return 17;
            c->record[11] = 'C';
            PutRecord(c->file);
            if (ErrorCode() != 0) return 18;
            return 0;
        });
    EXPECT_EQ(status, 0);
    GetRecord(t.file, 2);
    EXPECT_EQ(t.Text(5), "TWO 2");
    EXPECT_EQ(t.record[11], 'C');
    ExpectKeysWhole(t);
}

// The second program dies inside its ADD, with the disk sync on: between its
// record and its key entries (the change is cut: the first program's next
// statement mends the set), or after its last write, in the syncs that follow
// (the change is whole: the first program takes it in). Either way the first
// program's next ADD goes after the killed one's record, never over it; before,
// a writer killed in its syncs left the others on the header and keys they had
// read before its change.
TEST_F(SetSharing, AWriterKilledInsideItsChangeIsMendedByTheNextStatement) {
    struct Case {
        const char* name;
        dos::faults::Op op;
        const char* suffix;
    };
    const Case cases[] = {{"at its first key write", dos::faults::Op::kWrite, ".K01"},
                          {"in its syncs", dos::faults::Op::kSync, ""}};
    for (const Case& at : cases) {
        // With the share page, and without one (the change mark tells then).
        for (bool page : {true, false}) {
            SCOPED_TRACE(std::string(at.name) + (page ? ", share page" : ", no share page"));
            testing::ScratchDirectory sub;
            if (!page) {
                ASSERT_EQ(::mkdir("SMALL.T01", 0777), 0);
            }
            FileUnderTest t(testing::KeyedDeclaration());
            AddNamed(t, {"ONE", "TWO"});
            ASSERT_EQ(AddAndDie("KILLED", at.op, at.suffix, true), 7);
            EXPECT_EQ(RecordCount(t.file), 3u);
            EXPECT_EQ(NamesInKeyOrder(t), (std::vector<std::string>{"KILLED", "ONE", "TWO"}));
            ExpectKeysWhole(t);
            t.Fill("AFTER");
            AddRecord(t.file);
            EXPECT_EQ(ErrorCode(), 0);
            EXPECT_EQ(RecordCount(t.file), 4u);
            EXPECT_EQ(NamesInKeyOrder(t),
                      (std::vector<std::string>{"AFTER", "KILLED", "ONE", "TWO"}));
            ExpectKeysWhole(t);
            CloseFile(t.file);
            // Mended: the mark was cleared, so the next start rebuilds nothing.
            EXPECT_FALSE(testing::FileExists("SMALL.T00"));
        }
    }
}

// A walk in progress when another program dies inside its change: the NEXT
// that mends the set goes on after the record the walk stood on, and the
// killed program's record, whose key entries the mend made, is walked in its
// place in the order. Before, the mend lost the place and the walk began again
// at the first record.
TEST_F(SetSharing, AWalkGoesOnAfterItsRecordWhenItsNextMendsTheSet) {
    FileUnderTest t(testing::KeyedDeclaration());
    AddNamed(t, {"A1", "B1", "C1", "D1"});
    SetPosition(KeyRef{&t.file, 0});
    NextRecord(t.file);
    NextRecord(t.file);
    ASSERT_EQ(t.Text(2), "B1");
    ASSERT_EQ(AddAndDie("BB", dos::faults::Op::kWrite, ".K01", false), 7);
    std::vector<std::string> rest;
    for (NextRecord(t.file); ErrorCode() == 0; NextRecord(t.file)) rest.push_back(t.Text(2));
    EXPECT_EQ(rest, (std::vector<std::string>{"BB", "C1", "D1"}));
    ExpectKeysWhole(t);
}

// A program that only looks (as the data tool's readers do) meets a killed
// writer's change and is told 46; a second program mends the set and is killed
// before its statement ends. The one that looks then reads the mended set: the
// rebuilt keys and the recounted header, not what it kept from before.
TEST_F(SetSharing, AProgramThatOnlyLooksReadsTheSetAMenderKilledAfterItsMendLeft) {
    FileUnderTest t(testing::KeyedDeclaration());
    AddNamed(t, {"ONE", "TWO"});
    CloseFile(t.file);
    t.file.inspect_only = true;
    OpenFile(t.file);
    ASSERT_TRUE(t.file.IsOpen());
    ASSERT_EQ(NamesInKeyOrder(t), (std::vector<std::string>{"ONE", "TWO"}));
    ASSERT_EQ(AddAndDie("KILLED", dos::faults::Op::kWrite, ".K01", false), 7);
    int told = 0;
    try {
        GetRecord(t.file, 1);
        told = ErrorCode();
    } catch (const RuntimeError& e) {
        told = e.Number();
    }
    EXPECT_EQ(told, kErrKeyMustBeRebuilt);
    ASSERT_EQ(testing::RunSecondProgram([] {
                  FileUnderTest c(testing::KeyedDeclaration());
                  if (OpenFile(c.file) != 0) return 10;
                  // The statement's start mends the set; the program dies in it.
                  SetStatement mending(c.file, false);
                  _exit(7);
              }),
              7);
    EXPECT_EQ(RecordCount(t.file), 3u);
    EXPECT_EQ(NamesInKeyOrder(t), (std::vector<std::string>{"KILLED", "ONE", "TWO"}));
}

// A change of the first program that an error cut (a key's write failed) is
// mended by the second; the first program's later changes then end as any
// change does. Before, the set stayed "writing" after each of them, and the
// second rebuilt every key again at its next statement.
TEST_F(SetSharing, AfterAnotherMendedItsCutChangeAProgramsChangesEndCleanly) {
    FileUnderTest t(testing::KeyedDeclaration());
    AddNamed(t, {"ONE", "TWO"});
    std::optional<FileUnderTest> c;  // the second program's
    const int status = testing::RunSecondProgramAroundThis(
        [&] {
            c.emplace(testing::KeyedDeclaration());
            if (OpenFile(c->file) != 0) return 10;
            dos::faults::FailNth(dos::faults::Op::kWrite, ".K01", 1, EIO);
            c->Fill("CUT");
            try {
                AddRecord(c->file);
                return 11;
            } catch (const RuntimeError&) {
            }
            dos::faults::Clear();
            return c->file.share->Torn() ? 0 : 12;
        },
        [&] {
            EXPECT_EQ(RecordCount(t.file), 3u);
            EXPECT_FALSE(t.file.share->Torn()) << "the first program mended it";
        },
        [&] {
            c->Fill("AFTER");
            AddRecord(c->file);
            if (ErrorCode() != 0) return 13;
            return c->file.share->Torn() ? 14 : 0;
        });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(t.file.share->Torn());
    EXPECT_EQ(NamesInKeyOrder(t), (std::vector<std::string>{"AFTER", "CUT", "ONE", "TWO"}));
    ExpectKeysWhole(t);
}

// A kill can cut a write between two of the kernel's pages. A writer dies so in
// the middle of a PUT of a record that spans two pages, leaving its first part
// new and its second part old: the record is put back whole as it was before
// the change, by the next statement of the program beside it, or by the next
// program to open the set when there was none.
TEST_F(SetSharing, ARecordCutBetweenTwoPagesByAKillIsPutBackWhole) {
    for (bool beside : {true, false}) {
        SCOPED_TRACE(beside ? "a program beside it" : "alone");
        testing::ScratchDirectory sub;
        FileUnderTest t(testing::KeyedDeclaration());
        ASSERT_EQ(CreateFile(t.file), 0);
        std::vector<std::string> names;
        for (int i = 0; i < 300; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "R%04d", i);
            names.push_back(name);
            t.Fill(name);
            AddRecord(t.file);
            ASSERT_EQ(ErrorCode(), 0);
        }
        std::uint32_t spanning = 0;
        for (std::uint32_t n = 1; n <= 300 && spanning == 0; ++n) {
            const std::uint64_t at = t.file.RecordOffset(n);
            if (at / 4096 != (at + t.file.record_length - 1) / 4096) spanning = n;
        }
        ASSERT_NE(spanning, 0u);
        const std::uint64_t at = t.file.RecordOffset(spanning);
        const std::size_t first_part = 4096 - at % 4096;
        if (!beside) CloseFile(t.file);
        const int status = testing::RunSecondProgram([&] {
            FileUnderTest c(testing::KeyedDeclaration());
            if (OpenFile(c.file) != 0) return 10;
            GetRecord(c.file, spanning);
            if (ErrorCode() != 0) return 11;
            dos::faults::OnNth(dos::faults::Op::kWrite, ".DAT", 1, [&] {
                const int fd = ::open(c.file.path.c_str(), O_RDWR);
                const std::string torn(first_part, 'X');
                if (::pwrite(fd, torn.data(), torn.size(), static_cast<off_t>(at)) < 0) _exit(12);
                _exit(7);
            });
            c.Fill("CHANGED");
            PutRecord(c.file);
            return 13;
        });
        ASSERT_EQ(status, 7);
        if (!beside) {
            // Alone, the start-up's mend of the cut change: the keys rebuilt.
            ASSERT_EQ(OpenFile(t.file), kErrKeyMustBeRebuilt);
            ASSERT_EQ(BuildKeys(t.file), 0);
        }
        GetRecord(t.file, spanning);
        ASSERT_EQ(ErrorCode(), 0);
        EXPECT_EQ(t.Text(8), names[spanning - 1]);
        EXPECT_EQ(NamesInKeyOrder(t), names);
        ExpectKeysWhole(t);
        CloseFile(t.file);
    }
}

// A program that may only read the set (its files read-only to it) cannot count
// itself in the share page; the program that had the set alone still lets it in,
// and it reads and sees the other's change. Before, the first program held the
// statement lock for good and the second waited for ever.
TEST_F(SetSharing, AProgramThatMayOnlyReadTheSetIsLetInBesideAWriterAlone) {
    FileUnderTest t(testing::KeyedDeclaration());
    AddNamed(t, {"ONE", "TWO"});
    ASSERT_EQ(::chmod(".", 0755), 0);
    ASSERT_EQ(::chmod(t.file.path.c_str(), 0444), 0);
    for (KeyControl& k : t.file.keys) ASSERT_EQ(::chmod(k.path.c_str(), 0444), 0);
    const int status = testing::RunSecondProgramAroundThis(
        [] {
            ::alarm(10);  // a wait for ever ends the test, not the suite
            // Whoever runs the tests, the second program may only read.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 9;
            FileUnderTest c(testing::KeyedDeclaration());
            if (OpenFile(c.file) != kErrOpenedReadOnly) return 10;
            return NamesInKeyOrder(c) == std::vector<std::string>{"ONE", "TWO"} ? 0 : 11;
        },
        [&] {
            t.Fill("THREE");
            AddRecord(t.file);
            EXPECT_EQ(ErrorCode(), 0);
        },
        [] {
            FileUnderTest c(testing::KeyedDeclaration());
            if (OpenFile(c.file) != kErrOpenedReadOnly) return 12;
            const std::vector<std::string> names = NamesInKeyOrder(c);
            return names == std::vector<std::string>{"ONE", "THREE", "TWO"} ? 0 : 13;
        });
    EXPECT_EQ(status, 0);
}

// Without a share page (a network mount keeps none; here a folder stands in its
// place) every statement reads the set's state again: each program still sees
// the other's adds and changes, and the two together lose nothing.
TEST_F(SetSharing, WithoutASharePageEveryStatementReadsTheStateAgain) {
    ASSERT_EQ(::mkdir("SMALL.T01", 0777), 0);
    FileUnderTest t(testing::KeyedDeclaration());
    AddNamed(t, {"ONE", "TWO"});
    std::optional<FileUnderTest> c;  // the second program's
    const int status = testing::RunSecondProgramAroundThis(
        [&] {
            c.emplace(testing::KeyedDeclaration());
            if (OpenFile(c->file) != 0) return 10;
            c->Fill("THREE");
            AddRecord(c->file);
            return ErrorCode() == 0 ? 0 : 11;
        },
        [&] {
            EXPECT_EQ(RecordCount(t.file), 3u);
            GetRecord(t.file, 1);
            t.record[11] = 'Z';
            PutRecord(t.file);
            EXPECT_EQ(ErrorCode(), 0);
        },
        [&] {
            GetRecord(c->file, 1);
            if (c->record[11] != 'Z') return 12;
            return Work(*c, 'B', 50);
        });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RecordCount(t.file), 53u);
    EXPECT_EQ(Work(t, 'A', 50), 0);
    EXPECT_EQ(RecordCount(t.file), 103u);
    ExpectKeysWhole(t);
}

// Alone, a program leaves the folder as it found it: the share page and the
// change mark go with its close.
TEST_F(SetSharing, TheSharePageGoesWithTheLastProgram) {
    FileUnderTest t(testing::KeyedDeclaration());
    ASSERT_EQ(CreateFile(t.file), 0);
    EXPECT_TRUE(testing::FileExists("SMALL.T01"));
    const int status = testing::RunSecondProgram([] {
        FileUnderTest c(testing::KeyedDeclaration());
        if (OpenFile(c.file) != 0) return 10;
        CloseFile(c.file);
        // The first program still has the set open.
        return testing::FileExists("SMALL.T01") && testing::FileExists("SMALL.T00") ? 0 : 11;
    });
    EXPECT_EQ(status, 0);
    CloseFile(t.file);
    EXPECT_FALSE(testing::FileExists("SMALL.T01"));
    EXPECT_FALSE(testing::FileExists("SMALL.T00"));
}

}  // namespace
}  // namespace vdr::datafile
