// The memo file: chains of blocks, the free list, and the memo's place in ADD, PUT,
// DELETE and the reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "datafile/memo_check.h"
#include "datafile/memo_file.h"
#include "platform/fault_injection.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;
using testing::ReadBytes;

// The small file with a memo of 1000 bytes.
FileDeclaration WithMemo(std::uint16_t extra_attributes = 0) {
    FileDeclaration d = testing::SmallDeclaration("NOTED");
    d.attributes |= kAttrMemo | extra_attributes;
    d.memo = MemoDeclaration{"TEXT", 1000, 0, 50};
    if (extra_attributes & kAttrEncrypt) {
        d.attributes |= kAttrOwner;
        d.owner = "Owner";
    }
    return d;
}

class MemoFile : public testing::DataFileTest {
  protected:
    void SetMemo(FileUnderTest& t, std::size_t length, char c = 'x') {
        std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{' '});
        for (std::size_t i = 0; i < length; ++i) t.memo[i] = static_cast<std::uint8_t>(c + i % 7);
    }
    void Add(FileUnderTest& t, const std::string& name, std::size_t memo_length) {
        t.Fill(name);
        SetMemo(t, memo_length);
        AddRecord(t.file);
        ASSERT_EQ(ErrorCode(), 0) << ErrorText();
    }
    static std::uint32_t FreeHead() { return DWord(ReadBytes("NOTED.MEM").data() + 2); }
    static std::size_t Blocks() { return (ReadBytes("NOTED.MEM").size() - 6) / 256; }
    static std::uint32_t Link(std::uint32_t block) {
        return DWord(ReadBytes("NOTED.MEM").data() + 6 + (block - 1) * 256);
    }
    static std::uint32_t FirstBlock(const FileUnderTest& t, std::uint32_t record) {
        return DWord(ReadBytes("NOTED.DAT").data() + t.file.RecordOffset(record) + 1);
    }
    // The blocks of a chain (or of the free list) as the file on disk links them.
    static std::vector<std::uint32_t> Walk(std::uint32_t first) {
        std::vector<std::uint32_t> blocks;
        for (std::uint32_t n = first; n != 0 && blocks.size() < 100; n = Link(n))
            blocks.push_back(n);
        return blocks;
    }
    // Whether the text bytes of `block` from `used` on are all zero.
    static bool TailIsZero(std::uint32_t block, std::size_t used) {
        const auto mem = ReadBytes("NOTED.MEM");
        for (std::size_t i = used; i < 252; ++i)
            if (mem[6 + (block - 1) * 256 + 4 + i] != 0) return false;
        return true;
    }
};

// Counts the writes to the memo file while it lives (up to 200).
class MemoWriteCounter {
  public:
    MemoWriteCounter() {
        for (int n = 1; n <= 200; ++n)
            dos::faults::OnNth(dos::faults::Op::kWrite, "NOTED.MEM", n, [this] { ++count_; });
    }
    ~MemoWriteCounter() { dos::faults::Clear(); }
    int Count() const { return count_; }

  private:
    int count_ = 0;
};

TEST_F(MemoFile, OnlyTheMeaningfulTextIsStoredAndReadsBackBlankPadded) {
    FileUnderTest t(WithMemo());
    ASSERT_EQ(CreateFile(t.file), 0);
    Add(t, "SIX", 600);  // 252 + 252 + 96
    EXPECT_EQ(Blocks(), 3u);
    EXPECT_EQ(FirstBlock(t, 1), 1u);
    EXPECT_EQ(Link(1), 2u);
    EXPECT_EQ(Link(2), 3u);
    EXPECT_EQ(Link(3), 0u);
    const auto mem = ReadBytes("NOTED.MEM");
    EXPECT_EQ(mem[6 + 2 * 256 + 4 + 95], t.memo[599]);
    EXPECT_EQ(mem[6 + 2 * 256 + 4 + 96], 0);  // zeros after the text
    const auto written = t.memo;

    Add(t, "BLANK", 0);  // nothing stored, block number 0
    EXPECT_EQ(Blocks(), 3u);
    EXPECT_EQ(FirstBlock(t, 2), 0u);

    std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{'?'});
    GetRecord(t.file, 1);
    EXPECT_EQ(t.memo, written);  // 600 bytes and 400 blanks
    GetRecord(t.file, 2);
    EXPECT_EQ(t.memo, std::vector<std::uint8_t>(1000, ' '));
}

// A shortened memo is written as a new chain and its old chain freed whole (an
// in-place writer would keep block 1 and free only 2 and 3: a changed memo never
// overwrites the blocks the record still names, so a cut change cannot mix them).
TEST_F(MemoFile, ShorteningWritesANewChainFreesTheOldAndTheNextMemoReusesIt) {
    FileUnderTest t(WithMemo());
    ASSERT_EQ(CreateFile(t.file), 0);
    Add(t, "LONG", 600);
    Add(t, "OTHER", 10);  // block 4
    GetRecord(t.file, 1);
    SetMemo(t, 100);
    PutRecord(t.file);
    ASSERT_EQ(ErrorCode(), 0);
    EXPECT_EQ(FirstBlock(t, 1), 5u);
    EXPECT_EQ(Link(5), 0u);
    EXPECT_EQ(FreeHead(), 3u);  // the old chain's last block on top
    EXPECT_EQ(Link(3), 2u);
    EXPECT_EQ(Link(2), 1u);
    // A new memo of two blocks takes 3 and 2 before the file grows.
    Add(t, "NEW", 300);
    EXPECT_EQ(Blocks(), 5u);
    EXPECT_EQ(FirstBlock(t, 3), 3u);
    EXPECT_EQ(Link(3), 2u);
    EXPECT_EQ(FreeHead(), 1u);
    GetRecord(t.file, 3);
    std::vector<std::uint8_t> want(1000, ' ');
    for (std::size_t i = 0; i < 300; ++i) want[i] = static_cast<std::uint8_t>('x' + i % 7);
    EXPECT_EQ(t.memo, want);
    // Growing takes the free list and then appends; the old block 4 is freed after.
    GetRecord(t.file, 2);
    SetMemo(t, 900);
    PutRecord(t.file);
    EXPECT_EQ(Blocks(), 8u);
    EXPECT_EQ(FirstBlock(t, 2), 1u);
    EXPECT_EQ(Link(1), 6u);
    EXPECT_EQ(Link(8), 0u);
    EXPECT_EQ(FreeHead(), 4u);
}

TEST_F(MemoFile, PutWithoutAMemoChangeWritesNothingToTheMemoFile) {
    FileUnderTest t(WithMemo());
    ASSERT_EQ(CreateFile(t.file), 0);
    Add(t, "ONE", 300);
    const auto before = ReadBytes("NOTED.MEM");
    GetRecord(t.file, 1);
    t.record[11] = 'Z';
    PutRecord(t.file);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(ReadBytes("NOTED.MEM"), before);
    // Blanking the memo frees its chain and clears the block number.
    GetRecord(t.file, 1);
    SetMemo(t, 0);
    PutRecord(t.file);
    EXPECT_EQ(FirstBlock(t, 1), 0u);
    EXPECT_EQ(FreeHead(), 2u);
}

TEST_F(MemoFile, DeleteFreesTheBlocksWithTheLastOnTop) {
    FileUnderTest t(WithMemo());
    ASSERT_EQ(CreateFile(t.file), 0);
    Add(t, "ONE", 600);
    GetRecord(t.file, 1);
    DeleteRecord(t.file);
    EXPECT_EQ(FreeHead(), 3u);
    EXPECT_EQ(Link(3), 2u);
    EXPECT_EQ(Link(2), 1u);
    EXPECT_EQ(Link(1), 0u);
    // The prefix now links the deleted chain, not the memo.
    EXPECT_EQ(FirstBlock(t, 1), 0u);
}

TEST_F(MemoFile, ZeroBytesAtTheEndOfABlockReadAsBlanksAndLoopsEndTheMemo) {
    FileUnderTest t(WithMemo());
    ASSERT_EQ(CreateFile(t.file), 0);
    Add(t, "ONE", 600);
    CloseFile(t.file);
    auto mem = ReadBytes("NOTED.MEM");
    mem[6 + 4 + 251] = 0;  // the last text byte of block 1
    mem[6 + 4 + 250] = 0;
    mem[6 + 2 * 256] = 1;  // block 3 links back to block 1
    testing::WriteBytes("NOTED.MEM", mem);
    ASSERT_EQ(OpenFile(t.file), 0);
    GetRecord(t.file, 1);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(t.memo[250], ' ');
    EXPECT_EQ(t.memo[251], ' ');
    EXPECT_EQ(t.memo[252], 'x' + 252 % 7);
    EXPECT_EQ(t.memo[600], ' ');
    // A block cut short is a damaged memo file.
    CloseFile(t.file);
    mem.resize(6 + 2 * 256 + 100);
    testing::WriteBytes("NOTED.MEM", mem);
    ASSERT_EQ(OpenFile(t.file), 0);
    try {
        GetRecord(t.file, 1);
        FAIL() << "read a block cut short";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 60);
        EXPECT_EQ(e.Extra(), dir_.Path() + "/NOTED.MEM");
    }
}

TEST_F(MemoFile, EncryptScramblesTheTextButNotTheLinks) {
    FileUnderTest t(WithMemo(kAttrEncrypt));
    ASSERT_EQ(CreateFile(t.file), 0) << ErrorText();
    Add(t, "ONE", 300);
    const auto mem = ReadBytes("NOTED.MEM");
    EXPECT_EQ(DWord(mem.data() + 6), 2u);
    EXPECT_NE(mem[6 + 4], t.memo[0]);
    const auto written = t.memo;
    SetMemo(t, 0);
    GetRecord(t.file, 1);
    EXPECT_EQ(t.memo, written);
}

// Rewriting a memo: the changed text goes into new blocks (free ones first, then
// appended), the record names them, and then the whole old chain goes to the free
// list, its last block on top. An in-place writer would keep the first blocks and
// free only the tail; here no block the record still names is ever overwritten,
// so a change cut at any write leaves the old notes or the new ones, whole.
TEST_F(MemoFile, UpdateWritesANewChainAndThenFreesTheOld) {
    struct Case {
        const char* name;
        std::size_t from, to;
        std::vector<std::uint32_t> chain;  // of record 1 afterwards
        std::vector<std::uint32_t> free;   // the free list, top first
        std::size_t blocks;                // in the file
    };
    const Case cases[] = {
        // Record 1 starts in blocks 1-3, record 2 in block 4.
        {"shorter, ends inside the first block", 600, 100, {5}, {3, 2, 1}, 5},
        {"shorter, ends exactly at a block end", 600, 504, {5, 6}, {3, 2, 1}, 6},
        {"shorter, ends inside the second block", 600, 300, {5, 6}, {3, 2, 1}, 6},
        {"same length, other text", 600, 600, {5, 6, 7}, {3, 2, 1}, 7},
        {"blank", 600, 0, {}, {3, 2, 1}, 4},
        {"longer, appended after record 2", 600, 1000, {5, 6, 7, 8}, {3, 2, 1}, 8},
        // Record 1 starts in block 1, record 2 in block 2.
        {"longer by two blocks", 100, 505, {3, 4, 5}, {1}, 5},
        // Record 1 starts without a memo, record 2 in block 1.
        {"from nothing", 0, 253, {2, 3}, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileUnderTest t(WithMemo());
        ASSERT_EQ(CreateFile(t.file), 0);
        Add(t, "ONE", c.from);
        Add(t, "TWO", 10);
        GetRecord(t.file, 1);
        SetMemo(t, c.to, 'a');
        const auto wanted = t.memo;
        PutRecord(t.file);
        ASSERT_EQ(ErrorCode(), 0) << ErrorText();

        const std::uint32_t first = FirstBlock(t, 1);
        EXPECT_EQ(first, c.chain.empty() ? 0u : c.chain.front());
        EXPECT_EQ(Walk(first), c.chain);
        EXPECT_EQ(Walk(FreeHead()), c.free);
        EXPECT_EQ(Blocks(), c.blocks);
        if (!c.chain.empty()) {
            const std::size_t used = c.to - (c.chain.size() - 1) * 252;
            EXPECT_TRUE(TailIsZero(c.chain.back(), used));
        }
        EXPECT_EQ(CheckMemoFile(t.file), std::vector<std::string>{});
        std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{'?'});
        GetRecord(t.file, 1);
        EXPECT_EQ(t.memo, wanted);
        CloseFile(t.file);
    }
}

// A new memo takes the free list from the top; when the list runs out part way,
// the last block taken links to the first block appended.
TEST_F(MemoFile, NewMemoTakesTheFreeListThenAppends) {
    FileUnderTest t(WithMemo());
    ASSERT_EQ(CreateFile(t.file), 0);
    Add(t, "ONE", 600);  // 1-3
    Add(t, "TWO", 10);   // 4
    GetRecord(t.file, 1);
    SetMemo(t, 100);
    PutRecord(t.file);  // writes 5, then frees 1, 2 and 3 (on top)
    ASSERT_EQ(Walk(FreeHead()), (std::vector<std::uint32_t>{3, 2, 1}));

    Add(t, "THREE", 1000);
    EXPECT_EQ(FirstBlock(t, 3), 3u);
    EXPECT_EQ(Walk(3), (std::vector<std::uint32_t>{3, 2, 1, 6}));
    EXPECT_EQ(FreeHead(), 0u);
    EXPECT_EQ(Blocks(), 6u);
    EXPECT_EQ(CheckMemoFile(t.file), std::vector<std::string>{});

    // A list longer than the memo keeps its rest.
    GetRecord(t.file, 3);
    DeleteRecord(t.file);  // free: 6 1 2 3
    Add(t, "FOUR", 300);   // reclaims record 3
    EXPECT_EQ(Walk(FirstBlock(t, 3)), (std::vector<std::uint32_t>{6, 1}));
    EXPECT_EQ(Walk(FreeHead()), (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(Blocks(), 6u);
    EXPECT_EQ(CheckMemoFile(t.file), std::vector<std::string>{});
}

// "Unchanged" is decided without writing: PUT after GET or after ADD with the
// same memo leaves the memo file alone, even when the record itself changes.
TEST_F(MemoFile, AnUnchangedMemoCausesNoWriteToTheMemoFile) {
    for (std::uint16_t attributes : {std::uint16_t{0}, std::uint16_t{kAttrEncrypt}}) {
        SCOPED_TRACE(attributes ? "encrypted" : "plain");
        FileUnderTest t(WithMemo(attributes));
        ASSERT_EQ(CreateFile(t.file), 0);
        Add(t, "ONE", 600);
        {
            MemoWriteCounter writes;
            t.record[11] = 'Z';
            PutRecord(t.file);  // right after ADD
            ASSERT_EQ(ErrorCode(), 0);
            EXPECT_EQ(writes.Count(), 0);
        }
        {
            MemoWriteCounter writes;
            GetRecord(t.file, 1);
            t.record[11] = 'Y';
            PutRecord(t.file);
            ASSERT_EQ(ErrorCode(), 0);
            EXPECT_EQ(writes.Count(), 0);
        }
        {
            MemoWriteCounter writes;  // the counter itself sees a real change
            GetRecord(t.file, 1);
            t.memo[0] = '!';
            PutRecord(t.file);
            EXPECT_GT(writes.Count(), 0);
        }
        CloseFile(t.file);
    }
}

// A memo blanked by PUT can leave its chain to be freed once the record no longer
// names it: until then the chain stays out of the free list's reach.
TEST_F(MemoFile, ABlankedChainCanBeFreedAfterTheRecordIsWritten) {
    FileUnderTest t(WithMemo());
    ASSERT_EQ(CreateFile(t.file), 0);
    Add(t, "ONE", 600);
    GetRecord(t.file, 1);
    SetMemo(t, 0);
    std::uint32_t later = 99;
    {
        MemoWriteCounter writes;
        EXPECT_EQ(UpdateMemo(t.file, 1, caption::kPut, &later), 0u);
        EXPECT_EQ(writes.Count(), 0);
    }
    EXPECT_EQ(later, 1u);
    EXPECT_EQ(FreeHead(), 0u);
    FreeMemo(t.file, later, caption::kPut);
    EXPECT_EQ(Walk(FreeHead()), (std::vector<std::uint32_t>{3, 2, 1}));
    // Any other outcome hands back nothing.
    SetMemo(t, 300);
    EXPECT_EQ(UpdateMemo(t.file, 0, caption::kPut, &later), 3u);  // the list top
    EXPECT_EQ(later, 0u);
}

// NEXT and PREVIOUS read the memo of the record they land on, as GET does; a
// record without a memo leaves the variable blank.
TEST_F(MemoFile, NextAndPreviousReadTheMemo) {
    FileUnderTest t(WithMemo());
    ASSERT_EQ(CreateFile(t.file), 0);
    Add(t, "ONE", 300);
    const auto first = t.memo;
    Add(t, "TWO", 0);
    SetMemo(t, 700, 'A');
    const auto third = t.memo;
    t.Fill("THREE");
    AddRecord(t.file);
    const std::vector<std::uint8_t> blank(1000, ' ');

    SetPosition(t.file);
    for (const auto* want : {&first, &blank, &third}) {
        std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{'?'});
        NextRecord(t.file);
        ASSERT_EQ(ErrorCode(), 0);
        EXPECT_EQ(t.memo, *want);
    }
    SetPosition(t.file);
    for (const auto* want : {&third, &blank, &first}) {
        std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{'?'});
        PreviousRecord(t.file);
        ASSERT_EQ(ErrorCode(), 0);
        EXPECT_EQ(t.memo, *want);
    }
}

// CRC-16/ARC (reflected polynomial 0xA001, initial value 0, no final XOR), the
// checksum a PUT could be tempted to trust.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// Two texts with the same CRC-16: the change must still be stored.
TEST_F(MemoFile, AChangeThatKeepsTheCrcIsStillWritten) {
    FileUnderTest t(WithMemo());
    ASSERT_EQ(CreateFile(t.file), 0);
    Add(t, "ONE", 300);
    GetRecord(t.file, 1);
    // A byte followed by its own CRC has CRC 0; XORed into the memo it leaves the
    // memo's CRC as it was (the CRC is linear and starts from 0).
    std::uint8_t delta[3] = {0x41, 0, 0};
    const std::uint16_t c = Crc16(std::span<const std::uint8_t>(delta, 1));
    delta[1] = static_cast<std::uint8_t>(c & 0xFF);
    delta[2] = static_cast<std::uint8_t>(c >> 8);
    ASSERT_EQ(Crc16(delta), 0);
    const std::uint16_t before = Crc16(t.memo);
    for (int i = 0; i < 3; ++i) t.memo[10 + i] ^= delta[i];
    ASSERT_EQ(Crc16(t.memo), before);
    const auto wanted = t.memo;
    PutRecord(t.file);
    ASSERT_EQ(ErrorCode(), 0);
    std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{' '});
    GetRecord(t.file, 1);
    EXPECT_EQ(t.memo, wanted);
}

// A chain that names a block the file does not hold whole is a damaged memo file.
TEST_F(MemoFile, ABlockTheFileLacksReadsAsInvalidMemoFile) {
    struct Case {
        const char* name;
        std::size_t offset;  // in the memo file, or in the data file with `in_data`
        std::uint32_t value;
        bool in_data;
    };
    const Case cases[] = {
        {"a link beyond the end", 6 + 256, 9, false},
        {"a link to the block the file ends inside", 6 + 256, 4, false},
        {"a prefix beyond the end", 0, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileUnderTest t(WithMemo());
        ASSERT_EQ(CreateFile(t.file), 0);
        Add(t, "ONE", 600);
        CloseFile(t.file);
        auto mem = ReadBytes("NOTED.MEM");
        mem.resize(mem.size() + 100, 0);  // block 4 held only in part
        if (!c.in_data) PutDWord(mem.data() + c.offset, c.value);
        testing::WriteBytes("NOTED.MEM", mem);
        if (c.in_data) {
            auto dat = ReadBytes("NOTED.DAT");
            PutDWord(dat.data() + t.file.RecordOffset(1) + 1, c.value);
            testing::WriteBytes("NOTED.DAT", dat);
        }
        ASSERT_EQ(OpenFile(t.file), 0);
        try {
            GetRecord(t.file, 1);
            ADD_FAILURE() << "read a block the file lacks";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), 60);
            EXPECT_EQ(e.Extra(), dir_.Path() + "/NOTED.MEM");
        }
        CloseFile(t.file);
    }
}

// DELETE marks the record before it frees the memo; a damaged link then ends the
// freeing instead of stopping the statement half done. A memo that fills its
// variable is read without following its last link, so such a record reads fine.
TEST_F(MemoFile, DeleteCompletesOverADamagedChain) {
    FileUnderTest t(WithMemo());
    ASSERT_EQ(CreateFile(t.file), 0);
    Add(t, "ONE", 1000);  // blocks 1-4
    CloseFile(t.file);
    auto mem = ReadBytes("NOTED.MEM");
    PutDWord(mem.data() + 6 + 3 * 256, 77);  // block 4 links beyond the end
    testing::WriteBytes("NOTED.MEM", mem);
    ASSERT_EQ(OpenFile(t.file), 0);
    GetRecord(t.file, 1);
    ASSERT_EQ(ErrorCode(), 0);
    DeleteRecord(t.file);
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(Walk(FreeHead()), (std::vector<std::uint32_t>{4, 3, 2, 1}));
    EXPECT_EQ(CheckMemoFile(t.file), std::vector<std::string>{});
    GetRecord(t.file, 1);
    EXPECT_EQ(ErrorCode(), 35);
    EXPECT_EQ(RecordCount(t.file), 0u);
}

// A failed memo write raises the DOS error with the memo file's path before the
// record is written; blocks already written stay unreferenced, and the next
// append pads the file to whole blocks first.
TEST_F(MemoFile, AFailedMemoWriteLeavesTheRecordUnwrittenAndTheNextAppendPads) {
    FileUnderTest t(WithMemo());
    ASSERT_EQ(CreateFile(t.file), 0);
    t.Fill("ONE");
    SetMemo(t, 300);
    dos::faults::FailNth(dos::faults::Op::kWrite, "NOTED.MEM", 1, EACCES);
    try {
        AddRecord(t.file);
        ADD_FAILURE() << "the write was refused";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 5);
        EXPECT_EQ(e.Extra().rfind(dir_.Path() + "/NOTED.MEM", 0), 0u) << e.Extra();
    }
    EXPECT_EQ(RecordCount(t.file), 0u);
    EXPECT_EQ(ReadBytes("NOTED.MEM").size(), 6u);

    // A chain is written last block first: the second block is whole, the first
    // (which would link to it) comes out short.
    dos::faults::DiskFullAfter(256 + 10);
    try {
        AddRecord(t.file);
        ADD_FAILURE() << "the disk was full";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 5);
        EXPECT_EQ(e.Extra(), dir_.Path() + "/NOTED.MEM (disk full)");
    }
    dos::faults::Clear();
    EXPECT_EQ(RecordCount(t.file), 0u);
    EXPECT_EQ(ReadBytes("NOTED.MEM").size(), 6u + 2 * 256);
    EXPECT_EQ(CheckMemoFile(t.file),
              std::vector<std::string>{"blocks 1-2 are in no memo and not on the free list"});

    AddRecord(t.file);
    ASSERT_EQ(ErrorCode(), 0);
    EXPECT_EQ(FirstBlock(t, 1), 3u);
    EXPECT_EQ(ReadBytes("NOTED.MEM").size(), 6u + 4 * 256);
    const auto written = t.memo;
    SetMemo(t, 0);
    GetRecord(t.file, 1);
    EXPECT_EQ(t.memo, written);
}

// A PUT that blanks a memo and then fails to rewrite its record leaves the old
// chain where it was: the record still names it, so it must not be on the free
// list for the next memo to take.
TEST_F(MemoFile, APutThatBlanksTheMemoAndFailsKeepsTheChainOffTheFreeList) {
    FileUnderTest t(WithMemo());
    ASSERT_EQ(CreateFile(t.file), 0);
    Add(t, "ONE", 600);
    const auto first = t.memo;
    GetRecord(t.file, 1);
    SetMemo(t, 0);
    dos::faults::FailNth(dos::faults::Op::kWrite, "NOTED.DAT", 1, EIO);
    try {
        PutRecord(t.file);
        ADD_FAILURE() << "the record write was refused";
    } catch (const RuntimeError&) {
    }
    dos::faults::Clear();
    EXPECT_EQ(FreeHead(), 0u);
    EXPECT_EQ(FirstBlock(t, 1), 1u);
    Add(t, "TWO", 300);  // a new memo appends instead of taking record 1's blocks
    EXPECT_EQ(CheckMemoFile(t.file), std::vector<std::string>{});
    GetRecord(t.file, 1);
    EXPECT_EQ(t.memo, first);
}

}  // namespace
}  // namespace vdr::datafile
