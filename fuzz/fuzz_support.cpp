// Scratch files and shared state of the fuzz targets.
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/vendor_file.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"

namespace vdr::fuzz {

namespace {

// Keeps the files the targets work on under one temporary directory, whose path is fixed by the
// first call to ScratchDir. The empty vendor set is created through the engine once, held in
// memory as bytes, and copied back to disk before a run, with one file replaced by the input. A
// flag carried from run to run decides whether the key files need that copy.
std::string& Dir() {
    static std::string dir;
    return dir;
}

// Dir()'s string is constructed before this handler is registered, so it still exists when the
// handler runs. The error code overload keeps a failed removal from throwing during exit.
void RemoveScratch() {
    std::error_code ec;
    if (!Dir().empty()) std::filesystem::remove_all(Dir(), ec);
}

const char* kSetNames[] = {"VDR1.DAT", "VDR1.MEM", "VDR1.K01", "VDR1.K02", "VDR1.K03",
                           "VDR1.K04", "VDR1.K05", "VDR1.K06", "VDR1.K07"};

}  // namespace

const std::string& ScratchDir() {
    if (Dir().empty()) {
        char tmpl[] = "/tmp/vdr-fuzz-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) Fail("cannot make a scratch directory");
        Dir() = std::string(tmpl) + "/";
        std::atexit(RemoveScratch);
        // Nothing here needs to reach the disk itself.
        datafile::SetDurableWrites(false);
    }
    return Dir();
}

void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) Fail("cannot write a scratch file");
    if (size > 0 && std::fwrite(data, 1, size, f) != size) Fail("cannot write a scratch file");
    std::fclose(f);
}

void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    WriteWholeFile(path, bytes.data(), bytes.size());
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buf[4096];
        for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;)
            bytes.insert(bytes.end(), buf, buf + got);
        std::fclose(f);
    }
    return bytes;
}

const datafile::FileDeclaration& ScratchVendorFile() {
    static const datafile::FileDeclaration decl = [] {
        datafile::FileDeclaration d = app::VendorFile();
        d.name = ScratchDir() + "VDR1.DAT";
        return d;
    }();
    return decl;
}

std::string ScratchPath(const std::string& name) {
    return ScratchDir() + name;
}

namespace {
// Starts true so that the first PrepareSet writes the key files as well.
bool keys_changed = true;
}  // namespace

void MarkKeysChanged() {
    keys_changed = true;
}

void PrepareSet(const std::string& name, const std::uint8_t* data, std::size_t size) {
    // Runs on the first call only. The set is closed before its files are read back, so the kept
    // bytes are those of a finished CREATE.
    static const std::map<std::string, std::vector<std::uint8_t>> empty = [] {
        std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
        std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
        {
            datafile::DataFile f(ScratchVendorFile(), record, memo);
            if (datafile::CreateFile(f) != 0) Fail("CREATE of the empty set failed");
            datafile::CloseFile(f);
        }
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const char* set_name : kSetNames)
            files[set_name] = ReadWholeFile(ScratchPath(set_name));
        return files;
    }();
    // For "VDR1.MEM" with the flag clear, the memo gets the input, VDR1.DAT is restored and K01 to
    // K07 stay as they are.
    for (const auto& [file, bytes] : empty) {
        const bool key = file.find(".K") != std::string::npos;
        if (file == name)
            WriteWholeFile(ScratchPath(file), data, size);
        else if (!key || keys_changed)
            WriteWholeFile(ScratchPath(file), bytes);
    }
    // Cleared last, so a target must call MarkKeysChanged after PrepareSet, before it touches the
    // keys.
    keys_changed = false;
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    // abort skips the atexit handler, so the scratch files of a failing run stay on disk.
    std::abort();
}

void ResetEngine() {
    datafile::CloseAllFiles();
    datafile::ResetErrorCode();
}

}  // namespace vdr::fuzz
