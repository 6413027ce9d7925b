// Bulk ADD against ADD on the vendor file: the same data and memo files (the
// deleted records and free memo blocks taken first, as ADD takes them) and the
// keys as BUILD writes them; a run whose write fails taken back to the files as
// they were; a run cut off at any write left for the next open to mend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "core/packed_decimal.h"
#include "core/runtime_error.h"
#include "datafile/bulk_add.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "datafile/key_check.h"
#include "datafile/memo_check.h"
#include "datafile/rebuild.h"
#include "platform/fault_injection.h"
#include "support/datafile_fixture.h"
#include "support/write_faults.h"

namespace vdr {
namespace {

using datafile::BulkAdd;
namespace faults = dos::faults;

using testing::FileSetBytes;
using testing::VendorFileSet;
using testing::WriteFileSet;

class BulkAddTest : public testing::DataFileTest {
  protected:
    // Row i: text fields, numbers and a notes page of 0 to 5 blocks that differ
    // from row to row, and every seventh row the same values as the one before
    // (duplicates in every key).
    void Fill(int i) {
        const int v = i % 7 == 6 ? i - 1 : i;
        for (const datafile::FieldDeclaration& f : app::VendorFile().fields) {
            std::uint8_t* at = record_.data() + f.offset;
            if (f.type == datafile::kFieldDecimal) {
                PackWhole(static_cast<std::uint64_t>(v) * 7919u % 100000u, f.digits, at);
                continue;
            }
            std::fill(at, at + f.length, std::uint8_t{' '});
            const std::string text = f.name.substr(4, 2) + std::to_string((v * 31) % 997);
            std::copy_n(text.begin(), std::min<std::size_t>(text.size(), f.length), at);
        }
        std::fill(memo_.begin(), memo_.end(), std::uint8_t{' '});
        const std::size_t length = static_cast<std::size_t>(v * 97) % 1201;
        for (std::size_t k = 0; k < length; ++k) memo_[k] = static_cast<std::uint8_t>('a' + k % 26);
    }

    // A set of 40 records, every third deleted (most with notes, so their memo
    // blocks are free), keys as BUILD writes them; closed.
    void MakeSet() {
        ASSERT_EQ(datafile::CreateFile(file_), 0);
        for (int i = 0; i < 40; ++i) {
            Fill(10000 + i);
            datafile::AddRecord(file_);
        }
        for (std::uint32_t n = 3; n <= 40; n += 3) {
            datafile::GetRecord(file_, n);
            datafile::DeleteRecord(file_);
        }
        ASSERT_EQ(datafile::BuildKeys(file_), 0);
        datafile::CloseFile(file_);
    }

    // Whether the open file's keys and memo chains are whole.
    void ExpectWhole() {
        for (datafile::KeyControl& k : file_.keys) {
            EXPECT_TRUE(datafile::CheckKeyFile(k).empty()) << k.path;
            EXPECT_EQ(k.header.entries, file_.LiveRecords()) << k.path;
        }
        EXPECT_TRUE(datafile::CheckMemoFile(file_).empty());
    }

    std::vector<std::uint8_t> record_ = std::vector<std::uint8_t>(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo_ = std::vector<std::uint8_t>(app::kVendorMemoSize, ' ');
    datafile::DataFile file_{app::VendorFile(), record_, memo_};
};

constexpr int kRows = 3000;

// A run leaves the files as ADD of each record leaves them: followed by BUILD
// when the run builds the keys at its end, the key files as ADD keeps them when
// the run keeps them as the records come (the data file's last-change stamp,
// taken once per header write, and the header's checksum over it aside).
TEST_F(BulkAddTest, GivesTheFilesOfAdd) {
    MakeSet();
    const FileSetBytes before = VendorFileSet();
    for (const BulkAdd::Keys keys : {BulkAdd::Keys::kBuiltAtFinish, BulkAdd::Keys::kKeptAsItGoes}) {
        const bool built = keys == BulkAdd::Keys::kBuiltAtFinish;
        SCOPED_TRACE(built ? "keys built at the end" : "keys kept as it goes");
        WriteFileSet(before);
        ASSERT_EQ(datafile::OpenFile(file_), 0);
        for (int i = 0; i < kRows; ++i) {
            Fill(i);
            datafile::AddRecord(file_);
            ASSERT_EQ(datafile::ErrorCode(), 0);
        }
        if (built) {
            ASSERT_EQ(datafile::BuildKeys(file_), 0);
        }
        datafile::CloseFile(file_);
        FileSetBytes by_add = VendorFileSet();

        WriteFileSet(before);
        ASSERT_EQ(datafile::OpenFile(file_), 0);
        {
            BulkAdd bulk(file_, keys);
            // The deleted records first, in the order of the chain, then the end.
            std::vector<std::uint32_t> numbers;
            for (int i = 0; i < kRows; ++i) {
                Fill(i);
                numbers.push_back(bulk.Add());
            }
            EXPECT_EQ(numbers[0], 39u);
            EXPECT_EQ(numbers[13], 41u);
            EXPECT_EQ(bulk.Finish(), 0);
        }
        EXPECT_EQ(file_.LiveRecords(), 27u + kRows);
        ExpectWhole();
        datafile::CloseFile(file_);
        FileSetBytes by_bulk = VendorFileSet();
        for (FileSetBytes* set : {&by_add, &by_bulk}) {
            std::vector<std::uint8_t>& data = set->at("VDR1.DAT");
            std::fill(data.begin() + datafile::header::kChangeTime,
                      data.begin() + datafile::header::kChecksum + 2, std::uint8_t{0});
        }
        for (const auto& [name, bytes] : by_add)
            EXPECT_TRUE(by_bulk.at(name) == bytes) << name << " differs";
        EXPECT_FALSE(testing::FileExists("VDR1.T00"));  // the mark is gone with a clean close
    }
}

// Every write of the run failing in turn, once: the run is taken back and the
// files are what they were, byte for byte (keys that BUILD had started on are
// built again for the records there were, which is what they held).
TEST_F(BulkAddTest, AFailedRunIsTakenBack) {
    MakeSet();
    const FileSetBytes before = VendorFileSet();
    for (const testing::WriteFault& fault : testing::kWriteFaults) {
        if (fault.lasting) continue;  // the take-back writes too: see the cut runs below
        bool got_through = false;
        for (int k = 1; k < testing::kSweepLimit && !got_through; k += 2) {
            WriteFileSet(before);
            ASSERT_EQ(datafile::OpenFile(file_), 0);
            BulkAdd bulk(file_);
            fault.arm(k);
            try {
                for (int i = 0; i < kRows; ++i) {
                    Fill(i);
                    bulk.Add();
                }
                bulk.Finish();
                got_through = true;
            } catch (const RuntimeError& e) {
                faults::Clear();
                bulk.Abandon();
                EXPECT_EQ(file_.LiveRecords(), 27u) << fault.name << " at write " << k;
                ExpectWhole();
            }
            faults::Clear();
            datafile::CloseFile(file_);
            if (!got_through) {
                const FileSetBytes after = VendorFileSet();
                for (const auto& [name, bytes] : before)
                    EXPECT_TRUE(after.at(name) == bytes)
                        << fault.name << " at write " << k << ": " << name << " differs";
            }
        }
        EXPECT_TRUE(got_through) << fault.name;
    }
}

// A run killed at its k-th write: the next open finds the mark (46), BUILD mends
// the set, and what it holds is the set before and the first rows of the run.
TEST_F(BulkAddTest, ARunCutOffIsMendedByTheNextOpen) {
    MakeSet();
    const FileSetBytes before = VendorFileSet();
    bool got_through = false;
    for (int k = 1; k < testing::kSweepLimit && !got_through; ++k) {
        WriteFileSet(before);
        const int status = testing::RunSecondProgram([&] {
            faults::OnNth(faults::Op::kWrite, "", k, [] { _exit(9); });
            if (datafile::OpenFile(file_) != 0) return 1;
            BulkAdd bulk(file_);
            for (int i = 0; i < kRows; ++i) {
                Fill(i);
                bulk.Add();
            }
            bulk.Finish();
            return 0;
        });
        ASSERT_TRUE(status == 9 || status == 0) << status;
        got_through = status == 0;
        int err = 0;
        try {
            err = datafile::OpenFile(file_);
        } catch (const RuntimeError& e) {
            err = e.Number();
        }
        if (status == 9) {
            EXPECT_EQ(err, kErrKeyMustBeRebuilt) << "killed at write " << k;
        }
        datafile::CloseFile(file_);
        ASSERT_EQ(datafile::BuildKeys(file_), 0);
        ExpectWhole();
        const std::uint32_t live = file_.LiveRecords();
        EXPECT_GE(live, 27u);
        EXPECT_LE(live, 27u + kRows);
        // The records kept are the first rows of the run, in the places ADD gives
        // them: the deleted records from the head of the chain, then the end.
        std::vector<std::uint32_t> places;
        for (std::uint32_t n = 39; n >= 3; n -= 3) places.push_back(n);
        for (std::uint32_t n = 41; places.size() < live - 27; ++n) places.push_back(n);
        for (std::size_t j = 0; j < live - 27; ++j) {
            datafile::GetRecord(file_, places[j]);
            ASSERT_EQ(datafile::ErrorCode(), 0) << "killed at write " << k;
            const std::vector<std::uint8_t> stored = record_, stored_memo = memo_;
            Fill(static_cast<int>(j));
            EXPECT_TRUE(stored == record_ && stored_memo == memo_)
                << "killed at write " << k << ": record " << places[j];
        }
        datafile::CloseFile(file_);
    }
}

}  // namespace
}  // namespace vdr
