// Fuzz targets: the logs a rollback follows. The bytes become the before-image
// log VDR1.LOG of a data file marked inside a transaction (transaction_log), or
// the master log VDR1.MST that a sound VDR1.LOG names (master_log). OPEN then
// rolls back, or refuses with 59 or 65; an inspecting OPEN only looks. Whatever
// the names in the bytes, nothing outside the set's directory is written: a
// data file in a folder below it (which crafted names aim at, directly, by an
// absolute path or through the link VDR1.TXT beside the set) keeps its bytes.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "app/vendor_file.h"
#include "core/runtime_error.h"
#include "datafile/data_file.h"
#include "datafile/data_file_header.h"
#include "datafile/file_statements.h"
#include "datafile/transaction.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"

namespace vdr::fuzz {

namespace {

using namespace datafile;

std::string OutsideVictim() {
    return ScratchDir() + "outside/VICTIM.DAT";
}

// The empty set with its header marked, and the victim and the link to it.
void PrepareMarkedSet() {
    const std::uint8_t memo_header[] = {0x4D, 0x33, 0, 0, 0, 0};
    PrepareSet("VDR1.MEM", memo_header, sizeof memo_header);
    std::vector<std::uint8_t> dat = ReadWholeFile(ScratchPath("VDR1.DAT"));
    if (dat.size() < kHeaderSize) Fail("the empty data file is short");
    const std::vector<std::uint8_t> clean = dat;
    PutWord(&dat[header::kAttributes], Word(&dat[header::kAttributes]) | kAttrTransaction);
    WriteWholeFile(ScratchPath("VDR1.DAT"), dat);
    std::filesystem::create_directories(ScratchDir() + "outside");
    WriteWholeFile(OutsideVictim(), clean);
    ::unlink(ScratchPath("VDR1.TXT").c_str());
    if (::symlink(OutsideVictim().c_str(), ScratchPath("VDR1.TXT").c_str()) != 0)
        Fail("no link could be made");
    ::unlink(ScratchPath("VDR1.T00").c_str());
}

void OpenAndCheck() {
    const std::vector<std::uint8_t> victim = ReadWholeFile(OutsideVictim());
    std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
    for (bool look : {true, false}) {
        DataFile f(ScratchVendorFile(), record, memo);
        f.inspect_only = look;
        try {
            OpenFile(f);
        } catch (const RuntimeError&) {
            // 59, 65 or a damaged file: expected outcomes.
        }
        ResetEngine();
        if (ReadWholeFile(OutsideVictim()) != victim)
            Fail("a rollback wrote outside the set's directory");
    }
    MarkKeysChanged();
}

}  // namespace

int FuzzTransactionLog(const std::uint8_t* data, std::size_t size) {
    PrepareMarkedSet();
    std::vector<std::uint8_t> entry(kMasterEntrySize, 0);
    entry[0] = 'D';
    PutWord(&entry[1], 1);
    std::memcpy(&entry[3], "VDR1.DAT", 8);
    WriteWholeFile(ScratchPath("VDR1.MST"), entry);
    WriteWholeFile(ScratchPath("VDR1.LOG"), data, size);
    OpenAndCheck();
    return 0;
}

int FuzzMasterLog(const std::uint8_t* data, std::size_t size) {
    PrepareMarkedSet();
    std::vector<std::uint8_t> log(kLogHeadSize + kLogTrailerSize, 0);
    PutWord(log.data(), kLogSignature);
    std::memcpy(log.data() + 2, "VDR1.MST", 8);
    // One image: five bytes at offset 0 of file 1.
    const std::uint8_t image[] = {'O', 'W', 'N', 'E', 'D', 0, 0, 0, 0, 5, 0, 1, 0};
    log.insert(log.end(), image, image + sizeof image);
    WriteWholeFile(ScratchPath("VDR1.LOG"), log);
    WriteWholeFile(ScratchPath("VDR1.MST"), data, size);
    OpenAndCheck();
    return 0;
}

}  // namespace vdr::fuzz
