// Fuzz target: OPTIONS.CTL as the start-up reads it, and the language block it
// gives as every user of the block reads it.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "core/language_block.h"
#include "datafile/key_value.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"
#include "runtime/options_file.h"

namespace vdr::fuzz {

int FuzzOptionsFile(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::uint8_t* block_bytes = nullptr;
    const bool valid = runtime::ValidOptionsFile(bytes, &block_bytes);

    // The file as start-up finds and loads it, from a directory on the path.
    const std::string dir = ScratchPath("options");
    static const bool made = ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
    if (!made) Fail("cannot make the options directory");
    WriteWholeFile(dir + "/" + runtime::kOptionsFileName, data, size);
    LanguageBlock block;
    const LanguageBlock built_in;
    const bool loaded = runtime::LoadOptionsFile(block, dir.c_str());
    // The current directory is looked at first: only without a file there does
    // the one in the scratch directory decide alone.
    static const bool none_here = !runtime::FindOptionsFile(nullptr).has_value();
    if (none_here && loaded != valid) Fail("LoadOptionsFile and ValidOptionsFile disagree");
    if (!loaded && block.Bytes() != built_in.Bytes()) Fail("an invalid file changed the block");
    if (!valid) return 0;

    for (int c = 0; c < 256; ++c) {
        const auto ch = static_cast<std::uint8_t>(c);
        block.ToUpper(ch);
        block.ToLower(ch);
        block.IsUpper(ch);
        block.IsLower(ch);
        block.Weight(ch);
    }
    block.UpperText(bytes.substr(0, 200));
    block.LowerText(bytes.substr(0, 200));
    for (int m = 1; m <= 12; ++m) {
        block.MonthAbbrev(m);
        block.MonthName(m);
    }
    for (int t = LanguageBlock::kGeneralFailure; t <= LanguageBlock::kPrinterOutOfPaper; ++t)
        block.DeviceErrorText(static_cast<LanguageBlock::DeviceText>(t));
    for (int c = LanguageBlock::kAbortLine; c <= LanguageBlock::kFailLine; ++c) {
        block.ChoiceLine(static_cast<LanguageBlock::Choice>(c));
        block.ChoiceLetter(c);
    }
    block.Am();
    block.Pm();
    // Key values weighted and upper-cased through the block.
    std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
    for (std::size_t i = 0; i < record.size() && i < size; ++i) record[i] = data[size - 1 - i];
    for (const datafile::KeyDeclaration& key : app::VendorFile().keys) {
        std::vector<std::uint8_t> value(static_cast<std::size_t>(key.Length()));
        datafile::BuildKeyValue(key, record.data(), value.data(), block);
    }
    return 0;
}

}  // namespace vdr::fuzz
