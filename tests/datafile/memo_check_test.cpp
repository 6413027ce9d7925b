// The memo file integrity walk: each kind of damage named in words, and a long
// random run of ADD, PUT and DELETE against a model that the walk finds sound
// after every step.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "datafile/memo_check.h"
#include "datafile/memo_file.h"
#include "platform/dos.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;
using testing::ReadBytes;
using testing::WriteBytes;
using Findings = std::vector<std::string>;

// The attribute and the memo declaration are set together. A block holds 252 bytes of text, so a
// full memo of 1000 bytes takes four: 3 x 252 = 756, and 244 more in the last.
FileDeclaration WithMemo() {
    FileDeclaration d = testing::SmallDeclaration("CHECKED");
    d.attributes |= kAttrMemo;
    d.memo = MemoDeclaration{"TEXT", 1000, 0, 50};
    return d;
}

class MemoCheck : public testing::DataFileTest {
  protected:
    // Trailing blanks are not stored, so `length` alone decides the number of blocks: 600 gives
    // three, 300 two and 10 one. It must not exceed the 1000 bytes of the memo variable, since
    // fill_n does not check. A failed assertion only leaves this helper, not the test that called
    // it.
    void Add(FileUnderTest& t, const std::string& name, std::size_t length) {
        t.Fill(name);
        std::fill(t.memo.begin(), t.memo.end(), std::uint8_t{' '});
        std::fill_n(t.memo.begin(), length, std::uint8_t{'m'});
        AddRecord(t.file);
        ASSERT_EQ(ErrorCode(), 0) << ErrorText();
    }
};

// Record 1 holds blocks 1-3, record 2 blocks 4-5; records 3 (block 6) and 4
// (block 7) are deleted, so the free list is 7, 6 and record 4's prefix links the
// deleted chain to record 3, which the walk must not take for a memo.
TEST_F(MemoCheck, NamesEachKindOfDamage) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> links;  // block, new link
        std::size_t cut_to = 0;                                      // memo file size, 0 = as it is
        // Zero cannot stand for "as it is" here, because a head of 0 is a real value: the empty
        // free list.
        std::uint32_t free_head = ~0u;  // new free-list head, ~0 = as it is
        // Without this, a chain led from record 1 into block 4 would be reported as shared before
        // it could be found too long.
        bool clear_record2 = false;     // record 2's prefix names no memo
        Findings findings;
    };
    // Linking 2 to 4 makes record 1 run 1, 2, 4, so block 3 is orphaned; only the first shared
    // block is reported, not block 5 as well. A free head of 5 ends there, since 5 is the last
    // block of its memo, and strands 6 and 7. The cut leaves six whole blocks and 10 bytes of the
    // seventh; the free list starts at 7, so block 6 behind it is lost too. Linking 3 to 4 gives
    // 1-2-3-4-5, one block more than a memo can fill.
    const Case cases[] = {
        {"sound", {}, 0, ~0u, false, {}},
        {"a chain runs into another memo",
         {{2, 4}},
         0,
         ~0u,
         false,
         {"block 4 is in the memo of record 1 and in the memo of record 2",
          "block 3 is in no memo and not on the free list"}},
        {"a chain loops", {{3, 1}}, 0, ~0u, false, {"record 1 loops back to block 1"}},
        {"the free list runs into a memo",
         {},
         0,
         5,
         false,
         {"block 5 is in the memo of record 2 and on the free list",
          "blocks 6-7 are in no memo and not on the free list"}},
        {"the free list loops", {{6, 6}}, 0, ~0u, false, {"the free list loops back to block 6"}},
        {"a link beyond the end",
         {{3, 99}},
         0,
         ~0u,
         false,
         {"record 1 names block 99 beyond the end of the file (7 blocks)"}},
        {"the file ends inside a named block",
         {},
         6 + 6 * 256 + 10,
         ~0u,
         false,
         {"the free list names block 7, which the file holds only in part",
          "block 6 is in no memo and not on the free list"}},
        {"a chain cut short",
         {{4, 0}},
         0,
         ~0u,
         false,
         {"block 5 is in no memo and not on the free list"}},
        {"a chain longer than its memo",
         {{3, 4}},
         0,
         ~0u,
         true,
         {"record 1 has a chain of 5 blocks, more than the 4 a memo of 1000 bytes fills"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileUnderTest t(WithMemo());
        ASSERT_EQ(CreateFile(t.file), 0);
        Add(t, "ONE", 600);
        Add(t, "TWO", 300);
        Add(t, "THREE", 10);
        Add(t, "FOUR", 10);
        // The order matters: freed blocks go on top, so deleting 3 and then 4 puts block 7 before
        // block 6. DeleteRecord acts on the record that GetRecord has just read.
        for (std::uint32_t r : {3u, 4u}) {
            GetRecord(t.file, r);
            DeleteRecord(t.file);
            ASSERT_EQ(ErrorCode(), 0);
        }
        // The bytes are edited while the file is closed and it is opened again before the walk, so
        // the walk meets the damage as it lies on disk.
        CloseFile(t.file);
        auto mem = ReadBytes("CHECKED.MEM");
        // Blocks count from 1 behind a 6-byte header and begin with their link, so the link of
        // block 4 is at 6 + 3 x 256 = 774. The free-list head is at offset 2, after the signature.
        for (auto [block, link] : c.links) PutDWord(mem.data() + 6 + (block - 1) * 256, link);
        if (c.free_head != ~0u) PutDWord(mem.data() + 2, c.free_head);
        if (c.cut_to != 0) mem.resize(c.cut_to);
        WriteBytes("CHECKED.MEM", mem);
        if (c.clear_record2) {
            auto dat = ReadBytes("CHECKED.DAT");
            PutDWord(dat.data() + t.file.RecordOffset(2) + 1, 0);
            WriteBytes("CHECKED.DAT", dat);
        }
        ASSERT_EQ(OpenFile(t.file), 0);
        // The vectors are compared whole, so the wording, the number and the order of the findings
        // all count.
        EXPECT_EQ(CheckMemoFile(t.file), c.findings);
        CloseFile(t.file);
    }
}

TEST_F(MemoCheck, AHeaderItCannotTrust) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Findings findings;
    };
    // The header takes 6 bytes. The first file stops short of that; the second is just long
    // enough, so that only its signature is wrong.
    const Case cases[] = {
        {"too short", {'M', '3', 0}, {"the header cannot be read: the file has 3 bytes"}},
        {"another signature", {'X', 'X', 0, 0, 0, 0}, {"the signature is not \"M3\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("LOOSE.MEM", c.bytes);
        dos::Handle h = -1;
        ASSERT_EQ(dos::Open("LOOSE.MEM", dos::kRead, &h), 0);
        // This entry point works on a bare handle and an empty list in place of records, so no
        // data file is needed.
        EXPECT_EQ(CheckMemoChains(h, 1000, {}), c.findings);
        dos::Close(h);
    }
}

// A memo file larger than the walk reads in one piece: chains that cross from one
// piece to the next are followed as they lie, and damage past the first piece is
// found. 1,100 blocks; record 1's chain runs 1023, 1024, 1025, 1026 and loops
// back to 1024; record 2 holds 1100 alone; the free list is 1 and 2.
TEST_F(MemoCheck, ChainsAcrossTheWalksReadsAreFollowed) {
    const std::uint32_t blocks = 1100;
    std::vector<std::uint8_t> bytes(kMemoHeaderSize + blocks * kMemoBlockSize, 'x');
    MemoFileHeader{kMemoSignature, 1}.Encode(bytes.data());
    auto link = [&](std::uint32_t n, std::uint32_t to) {
        PutDWord(&bytes[MemoBlockOffset(n)], to);
    };
    for (std::uint32_t n = 1; n <= blocks; ++n) link(n, 0);
    link(1, 2);
    link(1023, 1024);
    link(1024, 1025);
    link(1025, 1026);
    link(1026, 1024);
    WriteBytes("LONG.MEM", bytes);
    dos::Handle h = -1;
    ASSERT_EQ(dos::Open("LONG.MEM", dos::kRead, &h), 0);
    const MemoChainStart chains[] = {{1, 1023}, {2, 1100}};
    EXPECT_EQ(CheckMemoChains(h, 100000, chains),
              (Findings{"record 1 loops back to block 1024",
                        "blocks 3-1022 are in no memo and not on the free list",
                        "blocks 1027-1099 are in no memo and not on the free list"}));
    dos::Close(h);
}

// A random run of ADD, PUT (with and without a memo change) and DELETE, and now
// and then a close and reopen. After every step the walk finds nothing; every
// memo reads back as the model holds it; and a new memo grows the file only by
// the blocks the free list could not give.
TEST_F(MemoCheck, RandomRunAgainstAModel) {
    // Lengths on both sides of one block (252) and two blocks (504), exactly three blocks (756),
    // and the empty and the full memo.
    const std::size_t boundaries[] = {0, 1, 251, 252, 253, 503, 504, 505, 756, 999, 1000};
    // Fixed seeds make a failing step repeatable with the same standard library; another library
    // may draw different values, as the distribution's algorithm is not standardised.
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // Gives 0 to n - 1. `n` must not be 0, because n - 1 would wrap around.
        auto below = [&](std::size_t n) {
            return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
        };
        auto random_memo = [&]() {
            const std::size_t length =
                below(2) ? boundaries[below(std::size(boundaries))] : below(1001);
            std::vector<std::uint8_t> memo(1000, ' ');
            for (std::size_t i = 0; i < length; ++i)
                memo[i] = below(10) == 0 ? ' ' : static_cast<std::uint8_t>('a' + below(26));
            // Random text may end in blanks, which would shorten the stored memo; the '#' keeps
            // the chosen length exact, so the boundary lengths are really met.
            if (length > 0) memo[length - 1] = '#';
            return memo;
        };
        auto blocks_of = [](const std::vector<std::uint8_t>& memo) {
            std::size_t n = memo.size();
            while (n > 0 && memo[n - 1] == ' ') --n;
            return MemoPieces(n);
        };

        FileUnderTest t(WithMemo());
        ASSERT_EQ(CreateFile(t.file), 0);
        std::map<std::uint32_t, std::vector<std::uint8_t>> model;
        auto used = [&]() {
            std::size_t n = 0;
            for (const auto& [r, memo] : model) n += blocks_of(memo);
            return n;
        };
        auto file_size = [] { return std::filesystem::file_size("CHECKED.MEM"); };
        auto file_blocks = [&] { return (file_size() - 6) / 256; };
        // The model must not be empty; the choice of `op` below sees to that.
        auto pick = [&]() {
            auto it = model.begin();
            std::advance(it, static_cast<std::ptrdiff_t>(below(model.size())));
            return it->first;
        };

        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            // An empty model forces an ADD, as there is nothing to pick. Otherwise about 40% of
            // the steps are ADD, 40% PUT, 10% DELETE and 10% a reopen.
            const std::size_t op = model.empty() ? 0 : below(10);
            if (op < 4) {  // ADD
                const auto memo = random_memo();
                const std::size_t before = file_blocks();
                // This holds because the walk after the previous step showed that each block is
                // either in a memo or on the free list.
                const std::size_t free_blocks = before - used();
                std::copy(memo.begin(), memo.end(), t.memo.begin());
                t.Fill("R" + std::to_string(step));
                AddRecord(t.file);
                ASSERT_EQ(ErrorCode(), 0) << ErrorText();
                // An ADD can take over the number of a deleted record, so the key comes from
                // RecordPointer and not from a count.
                model[RecordPointer(t.file)] = memo;
                const std::size_t need = blocks_of(memo);
                // With 4 blocks needed and 1 free, the file grows by 3; with enough free blocks it
                // does not grow at all.
                EXPECT_EQ(file_blocks(), before + (need > free_blocks ? need - free_blocks : 0));
            } else if (op < 8) {  // PUT
                const std::uint32_t r = pick();
                GetRecord(t.file, r);
                ASSERT_EQ(ErrorCode(), 0);
                ASSERT_EQ(t.memo, model[r]);
                // One PUT in four keeps its memo, while the record byte below is drawn anew each
                // time.
                if (below(4) != 0) {
                    model[r] = random_memo();
                    std::copy(model[r].begin(), model[r].end(), t.memo.begin());
                }
                t.record[11] = static_cast<std::uint8_t>('A' + below(26));
                PutRecord(t.file);
                ASSERT_EQ(ErrorCode(), 0) << ErrorText();
            } else if (op < 9) {  // DELETE
                const std::uint32_t r = pick();
                GetRecord(t.file, r);
                DeleteRecord(t.file);
                ASSERT_EQ(ErrorCode(), 0);
                // From here on the memo's blocks count as free in used(), so a later ADD is
                // expected to reuse them.
                model.erase(r);
            } else {
                ASSERT_EQ(CloseFile(t.file), 0);
                ASSERT_EQ(OpenFile(t.file), 0);
            }
            // Stops at the first unsound step, since later steps would only build on the damage.
            ASSERT_EQ(CheckMemoFile(t.file), Findings{});
            // file_blocks() rounds down, so this catches a partial block at the end of the file.
            EXPECT_EQ(file_blocks() * 256 + 6, file_size());
        }
        // A PUT checks only the record it picks; this also reads the memos that no step has
        // touched since they were added.
        for (const auto& [r, memo] : model) {
            GetRecord(t.file, r);
            EXPECT_EQ(t.memo, memo) << "record " << r;
        }
        CloseFile(t.file);
    }
}

}  // namespace
}  // namespace vdr::datafile
