// Reading and writing the header and the records of an open data file.
//
// A record on disk is its 5-byte prefix followed by the record data; with the
// encrypt attribute the data (never the prefix) is scrambled with the OwnerKey.
// Reads go to a work buffer first, so the caller's record buffer changes only when
// a live record has been read whole. Records held by the file's record cache are
// read from it, and writes of them update it (record_cache.h). A short read of a record or prefix
// means the file is damaged: 36 is raised with the file's path.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "datafile/data_file.h"

namespace vdr::datafile {

// Writes the header from `file` (checksum and scrambling with an owner); raises
// the DOS error with the file's path on failure.
void WriteHeader(DataFile& file, std::string_view caption);

// Reads record n (prefix and plain data) into `out` (record_length bytes).
void ReadRecordRaw(DataFile& file, std::uint32_t n, std::vector<std::uint8_t>& out,
                   std::string_view caption);
// A hint that record n is read soon (the next one of a key-order walk): its bytes
// start coming into the processor's caches meanwhile.
void PrefetchRecord(const DataFile& file, std::uint32_t n);
// The status byte of record n alone.
std::uint8_t ReadStatus(DataFile& file, std::uint32_t n, std::string_view caption);

// Makes a raw record (from ReadRecordRaw) the record in the buffer: prefix into the
// prefix buffer, data into the record buffer.
void TakeRecord(DataFile& file, const std::vector<std::uint8_t>& raw);

// The prefix buffer and the record buffer as they lie on disk (record_length
// bytes at `out`, scrambled with the encrypt attribute).
void EncodeRecord(const DataFile& file, std::uint8_t* out);
// Writes the prefix buffer and the record buffer as record n. Returns 0, or the
// DOS error (kShortWrite for a short write) for the caller's rules.
int WriteRecord(DataFile& file, std::uint32_t n);
// Where ADD puts a new record: the head of the deleted chain when the file
// reclaims deleted records and the head really is deleted, else a new record at
// the end; and the header's counts once it is there.
struct AddPlace {
    std::uint32_t number = 0;
    std::uint32_t chain_head = 0;
    std::uint32_t deleted_count = 0;
    std::uint32_t record_count = 0;
};
AddPlace PlaceForAdd(DataFile& file, std::string_view caption);
// The record is written at `place`: the header copies count it and it is the
// current record.
void TakePlace(DataFile& file, const AddPlace& place);

// Writes the prefix buffer alone over record n's prefix; raises on failure.
void WritePrefix(DataFile& file, std::uint32_t n, std::string_view caption);

}  // namespace vdr::datafile
