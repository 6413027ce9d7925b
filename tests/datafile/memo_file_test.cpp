// The memo file: chains of blocks, the free list, and the memo's place in ADD, PUT,
// DELETE and the reads.
#include <gtest/gtest.h>

#include <string>

#include "core/runtime_error.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "datafile/memo_file.h"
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

TEST_F(MemoFile, ShorteningFreesTheTailAndTheNextMemoReusesIt) {
    FileUnderTest t(WithMemo());
    ASSERT_EQ(CreateFile(t.file), 0);
    Add(t, "LONG", 600);
    Add(t, "OTHER", 10);  // block 4
    GetRecord(t.file, 1);
    SetMemo(t, 100);
    PutRecord(t.file);
    ASSERT_EQ(ErrorCode(), 0);
    EXPECT_EQ(FirstBlock(t, 1), 1u);
    EXPECT_EQ(Link(1), 0u);
    EXPECT_EQ(FreeHead(), 3u);  // the chain's last block on top
    EXPECT_EQ(Link(3), 2u);
    // A new memo of two blocks takes 3 and 2 before the file grows.
    Add(t, "NEW", 300);
    EXPECT_EQ(Blocks(), 4u);
    EXPECT_EQ(FirstBlock(t, 3), 3u);
    EXPECT_EQ(Link(3), 2u);
    EXPECT_EQ(FreeHead(), 0u);
    GetRecord(t.file, 3);
    std::vector<std::uint8_t> want(1000, ' ');
    for (std::size_t i = 0; i < 300; ++i) want[i] = static_cast<std::uint8_t>('x' + i % 7);
    EXPECT_EQ(t.memo, want);
    // Growing past the old chain appends; a free list taken half-way then appends.
    GetRecord(t.file, 2);
    SetMemo(t, 900);
    PutRecord(t.file);
    EXPECT_EQ(Blocks(), 7u);
    EXPECT_EQ(Link(4), 5u);
    EXPECT_EQ(Link(7), 0u);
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

TEST(MemoCrcValue, IsCrc16Arc) {
    const std::string check = "123456789";
    EXPECT_EQ(MemoCrc(std::span<const std::uint8_t>(
                  reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
              0xBB3D);
    EXPECT_EQ(MemoCrc({}), 0);
}

}  // namespace
}  // namespace vdr::datafile
