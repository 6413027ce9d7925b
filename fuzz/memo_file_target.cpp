// Fuzz target: a memo file as its chain reads, its integrity walk, and the
// frees and writes that follow damaged links and a damaged free list read it.
#include <algorithm>
#include <vector>

#include "app/vendor_file.h"
#include "core/runtime_error.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "datafile/memo_check.h"
#include "datafile/memo_file.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"

namespace vdr::fuzz {

int FuzzMemoFile(const std::uint8_t* data, std::size_t size) {
    using namespace datafile;
    PrepareSet("VDR1.MEM", data, size);
    std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
    constexpr std::string_view kCaption = "ERROR IN NEXT";
    {
        DataFile f(ScratchVendorFile(), record, memo);
        try {
            if (OpenFile(f) == 0) {
                const std::uint32_t blocks =
                    size > kMemoHeaderSize
                        ? static_cast<std::uint32_t>((size - kMemoHeaderSize) / kMemoBlockSize)
                        : 0;
                std::vector<MemoChainStart> chains;
                for (std::uint32_t n = 1; n <= std::min<std::uint32_t>(blocks + 1, 6); ++n) {
                    chains.push_back({n, n});
                    try {
                        ReadMemo(f, n, kCaption);
                    } catch (const RuntimeError&) {
                    }
                }
                CheckMemoChains(f.memo_handle, app::kVendorMemoSize, chains);
                // Writes over what the damaged links and free list say.
                FreeMemo(f, 1, "ERROR IN DELETE");
                std::fill(memo.begin(), memo.end(), std::uint8_t{' '});
                std::copy_n(data, std::min<std::size_t>(size, memo.size()), memo.begin());
                const std::uint32_t first = WriteNewMemo(f, "ERROR IN ADD");
                std::fill(memo.begin() + 300, memo.end(), std::uint8_t{' '});
                UpdateMemo(f, first, "ERROR IN PUT");
                ReadMemo(f, first, kCaption);
            }
        } catch (const RuntimeError&) {
            // A numbered error: an expected outcome for damaged bytes.
        }
    }
    ResetEngine();
    return 0;
}

}  // namespace vdr::fuzz
