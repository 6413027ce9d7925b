// The fuzz targets: one body per reader of outside bytes, each a plain function
// so that libFuzzer (one entry per target, see libfuzzer_entry.cpp) and the smoke
// test without clang run the very same code.
//
// Every body takes any bytes: it must not crash, trip a sanitizer or hang, and
// numbered errors (`vdr::RuntimeError`) are expected outcomes that it catches.
// Where a reader promises a property (a round trip, a bound), the body checks it
// and calls `Fail` when it does not hold. Each returns 0, as libFuzzer wants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vdr::fuzz {

using Body = int (*)(const std::uint8_t* data, std::size_t size);

// The data file: OPEN of these bytes as VDR1.DAT with the vendor declaration
// (empty key and memo files beside it), then reads in file and key order, GETs
// and, on a small file, an ADD, a PUT and a DELETE.
int FuzzDataFile(const std::uint8_t* data, std::size_t size);
// A key file: these bytes as the key file of BY_PRODUCT, opened, checked with
// CheckKeyFile, walked along the leaf chain, searched, and changed by adds and
// deletes.
int FuzzKeyFile(const std::uint8_t* data, std::size_t size);
// The memo file: these bytes as VDR1.MEM beside an empty data file, its chains
// read, checked, freed and written.
int FuzzMemoFile(const std::uint8_t* data, std::size_t size);
// OPTIONS.CTL: validity, and a replaced language block in use.
int FuzzOptionsFile(const std::uint8_t* data, std::size_t size);
// The command line: the bytes as a command tail, and split at zero bytes as
// the Linux arguments that JoinCommandTail turns into one.
int FuzzCommandLine(const std::uint8_t* data, std::size_t size);
// The terminal input decoder: Feed in pieces, then Expire.
int FuzzTermInput(const std::uint8_t* data, std::size_t size);
// The key map file of the input decoder.
int FuzzKeyMap(const std::uint8_t* data, std::size_t size);
// The data tool's CSV import: the parser and the column conversions.
int FuzzCsvImport(const std::uint8_t* data, std::size_t size);
// The data tool's vCard cards and JSON Lines, and its strict UTF-8 check.
int FuzzRecordFormats(const std::uint8_t* data, std::size_t size);
// A help file: its header, index and topic records in both formats, the run
// coding, and the help viewer showing its topics with keys.
int FuzzHelpFile(const std::uint8_t* data, std::size_t size);

// The rollback's logs: these bytes as the before-image log (or the master log)
// of a data file marked inside a transaction; OPEN must never write outside the
// set's directory.
int FuzzTransactionLog(const std::uint8_t* data, std::size_t size);
int FuzzMasterLog(const std::uint8_t* data, std::size_t size);

struct Target {
    std::string_view name;  // also the corpus folder: fuzz/corpus/NAME/
    Body body;
};

inline constexpr Target kTargets[] = {
    {"data_file", FuzzDataFile},       {"key_file", FuzzKeyFile},
    {"memo_file", FuzzMemoFile},       {"options_file", FuzzOptionsFile},
    {"command_line", FuzzCommandLine}, {"term_input", FuzzTermInput},
    {"key_map", FuzzKeyMap},           {"csv_import", FuzzCsvImport},
    {"help_file", FuzzHelpFile},       {"transaction_log", FuzzTransactionLog},
    {"master_log", FuzzMasterLog},     {"record_formats", FuzzRecordFormats},
};

}  // namespace vdr::fuzz
