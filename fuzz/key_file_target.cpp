// Fuzz target: a key file as the key open, the integrity walk, the key-order
// moves, the searches and the tree updates read it.
#include <algorithm>
#include <vector>

#include "app/vendor_file.h"
#include "core/runtime_error.h"
#include "datafile/key_check.h"
#include "datafile/key_control.h"
#include "datafile/record_keys.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"

namespace vdr::fuzz {

int FuzzKeyFile(const std::uint8_t* data, std::size_t size) {
    using namespace datafile;
    const std::string path = ScratchPath("FUZZ.K01");
    WriteWholeFile(path, data, size);
    const KeyDeclaration& decl = app::VendorFile().keys[app::kByProduct];
    std::vector<KeyControl> keys;
    keys.emplace_back(decl, path);
    KeyControl& key = keys[0];
    // Record data for the searches and updates, taken from the input's end.
    std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 64); ++i)
        record[i % 55] = data[size - 1 - i];
    try {
        if (OpenKeyFile(key, dos::kReadWrite | dos::kDenyWrite) == 0) {
            CheckKeyFile(key);
            // The whole leaf chain, bounded by what the file could hold.
            const std::size_t most = (size / kKeyNodeSize + 1) * 8 + 2;
            std::uint32_t r = KeyNext(key, KeyStep::kFromStart);
            for (std::size_t i = 0; r != 0 && i < most; ++i) r = KeyNext(key, KeyStep::kMove);
            r = KeyPrevious(key, KeyStep::kFromStart);
            for (int i = 0; r != 0 && i < 10; ++i) r = KeyPrevious(key, KeyStep::kMove);
            KeySkip(key, 5, true);
            KeySkip(key, -7, false);
            KeySetFromRecord(key, record.data(), true, 3);
            KeyNext(key, KeyStep::kCurrent);
            KeySetOrdinal(key, 2);
            KeyRecordAt(key, key.header.entries);
            KeyPointer(key, 1);
            KeyFindRecord(key, record.data());
            // Updates of a damaged tree: adds (after the duplicate test that
            // sets the insert hint, as ADD does) and the delete of one of them.
            // Only where the node count fits the file: a new node goes to node
            // count + 1, and a damaged count would have every run write far out.
            const bool fits = key.header.node_count <= size / kKeyNodeSize;
            for (std::uint32_t n = 1; fits && n <= 3; ++n) {
                record[0] = static_cast<std::uint8_t>('A' + n);
                TestDuplicatesForAdd(keys, record.data());
                AddRecordKeys(keys, record.data(), 1000 + n);
            }
            if (fits) {
                DeleteRecordKeys(keys, 1003);
                CheckKeyFile(key);
            }
        }
    } catch (const RuntimeError&) {
        // A numbered error: an expected outcome for damaged bytes.
    }
    CloseKeyFile(key);
    return 0;
}

}  // namespace vdr::fuzz
