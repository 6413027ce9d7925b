// Fuzz target: the data file's header, descriptors and records as OPEN and the
// record statements read them.
#include <algorithm>
#include <vector>

#include "app/vendor_file.h"
#include "core/runtime_error.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"

namespace vdr::fuzz {

namespace {

// Reads are bounded by the file, but a run must stay short whatever it holds.
constexpr int kMostSteps = 2000;

void ReadAround(datafile::DataFile& f) {
    using namespace datafile;
    SetPosition(f);
    for (int i = 0; i < kMostSteps && ErrorCode() == 0; ++i) NextRecord(f);
    SetPosition(f);
    PreviousRecord(f);
    SkipRecords(f, -3);
    for (int k = 0; k < static_cast<int>(f.keys.size()); ++k) {
        SetPosition(KeyRef{&f, k});
        for (int i = 0; i < 20 && ErrorCode() == 0; ++i) NextRecord(f);
    }
    for (std::uint32_t n : {0u, 1u, 2u, f.record_count, f.record_count + 1, f.highest_live})
        GetRecord(f, n);
    RecordCount(f);
    AtEndOfFile(f);
    AtStartOfFile(f);
}

// Changes only on a file whose record count the file itself bears out, so
// that an ADD never reaches for a record far beyond the end of the bytes.
void ChangeSmallFile(datafile::DataFile& f, std::size_t size) {
    using namespace datafile;
    if (f.record_length == 0 || f.data_offset > size) return;
    if (f.record_count > (size - f.data_offset) / f.record_length + 1) return;
    std::fill(f.record.begin(), f.record.end(), std::uint8_t{'A'});
    AddRecord(f);
    GetRecord(f, 1);
    if (ErrorCode() == 0) {
        f.record[0] = 'B';
        PutRecord(f);
        DeleteRecord(f);
    }
}

}  // namespace

int FuzzDataFile(const std::uint8_t* data, std::size_t size) {
    PrepareSet("VDR1.DAT", data, size);
    std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
    {
        datafile::DataFile f(ScratchVendorFile(), record, memo);
        try {
            const int err = datafile::OpenFile(f);
            if (err == 0 || err == 67) {
                MarkKeysChanged();
                ReadAround(f);
                ChangeSmallFile(f, size);
            }
        } catch (const RuntimeError&) {
            // A numbered error: an expected outcome for damaged bytes.
        }
    }
    ResetEngine();
    return 0;
}

}  // namespace vdr::fuzz
