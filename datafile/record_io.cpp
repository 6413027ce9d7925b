// Header and record input and output of an open data file.
#include "datafile/record_io.h"

#include <algorithm>
#include <cstring>

#include "core/runtime_error.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/record_cache.h"

namespace vdr::datafile {

void WriteHeader(DataFile& file, std::string_view caption) {
    DataFileHeader h = StoredHeader(file);
    WriteAt(file.handle, 0, h.data(), h.size(), caption);
}

void ReadRecordRaw(DataFile& file, std::uint32_t n, std::vector<std::uint8_t>& out,
                   std::string_view caption) {
    out.resize(file.record_length);
    if (!ReadCachedRecord(file, n, out.data(), file.record_length)) {
        std::size_t got =
            ReadAt(file.handle, file.RecordOffset(n), out.data(), out.size(), caption);
        if (got != out.size()) RaiseFileError(kErrInvalidDataFile, file.handle, caption);
    }
    if (file.attributes & kAttrEncrypt)
        Scramble(std::span<std::uint8_t>(out).subspan(kRecordPrefixSize), file.owner_key);
}

std::uint8_t ReadStatus(DataFile& file, std::uint32_t n, std::string_view caption) {
    std::uint8_t status = 0;
    if (ReadCachedRecord(file, n, &status, 1)) return status;
    std::size_t got = ReadAt(file.handle, file.RecordOffset(n), &status, 1, caption);
    if (got != 1) RaiseFileError(kErrInvalidDataFile, file.handle, caption);
    return status;
}

void TakeRecord(DataFile& file, const std::vector<std::uint8_t>& raw) {
    std::memcpy(file.prefix.data(), raw.data(), kRecordPrefixSize);
    std::size_t n = std::min(file.record.size(), raw.size() - kRecordPrefixSize);
    std::memcpy(file.record.data(), raw.data() + kRecordPrefixSize, n);
}

int WriteRecord(DataFile& file, std::uint32_t n) {
    std::vector<std::uint8_t>& raw = file.record_work;
    raw.assign(file.record_length, 0);
    std::memcpy(raw.data(), file.prefix.data(), kRecordPrefixSize);
    std::size_t data = std::min(file.record.size(), raw.size() - kRecordPrefixSize);
    std::memcpy(raw.data() + kRecordPrefixSize, file.record.data(), data);
    if (file.attributes & kAttrEncrypt)
        Scramble(std::span<std::uint8_t>(raw).subspan(kRecordPrefixSize), file.owner_key);
    int err = TryWriteAt(file.handle, file.RecordOffset(n), raw.data(), raw.size());
    if (err == 0) UpdateCachedRecord(file, n, raw.data(), file.record_length);
    return err;
}

void WritePrefix(DataFile& file, std::uint32_t n, std::string_view caption) {
    WriteAt(file.handle, file.RecordOffset(n), file.prefix.data(), kRecordPrefixSize, caption);
    UpdateCachedRecord(file, n, file.prefix.data(), kRecordPrefixSize);
}

}  // namespace vdr::datafile
