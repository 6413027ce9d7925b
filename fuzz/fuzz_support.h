// What the fuzz targets share: a scratch directory for the file readers, the
// vendor declaration pointed into it, and the failure of a stated property.
//
// Invariants: the scratch directory is made once per process and removed at
// exit; the targets write only inside it. The engine's global state (open
// files, error code) is back to nothing open after every run of a body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "datafile/declaration.h"

namespace vdr::fuzz {

// The per-process scratch directory, with a trailing '/'.
const std::string& ScratchDir();

// Writes `size` bytes to `path` (created or emptied).
void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size);
void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// The vendor file's declaration with its name in the scratch directory.
const datafile::FileDeclaration& ScratchVendorFile();
// The path of one file of that set: "VDR1.DAT", "VDR1.K01", "VDR1.MEM" ...
std::string ScratchPath(const std::string& name);

// Puts the vendor file set in the scratch directory as CREATE made it empty
// (the data file, the seven key files and the memo file), except for the file
// `name` ("VDR1.DAT" or "VDR1.MEM"), which gets the bytes given. The key files
// are only written again after a run that may have changed them.
void PrepareSet(const std::string& name, const std::uint8_t* data, std::size_t size);
// The run about to end may have written to the key files.
void MarkKeysChanged();

// A property the reader promises does not hold for this input: prints `what`
// and aborts, which both libFuzzer and the smoke test report with the input.
[[noreturn]] void Fail(const char* what);

// Engine state back to nothing open after a run.
void ResetEngine();

}  // namespace vdr::fuzz
