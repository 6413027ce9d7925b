// CACHE and FREE on a data file: a block of records kept in memory.
//
// The block holds records first..last (1..capacity after loading) exactly as they
// lie on disk, prefix included, in one memory-manager block of capacity × record
// length bytes; it is loaded with one read. While it exists, every record read in
// its range is served from it and every record or prefix write in its range also
// goes into it, so the block never disagrees with the disk. Releasing it (FREE,
// CLOSE, the memory-release routine) writes nothing.
//
// The memory limit of a cache is (the largest free piece the memory manager
// reports − 5000) div record length; the 5000 bytes stay for the rest of the
// runtime.
#pragma once

#include <cstdint>

#include "datafile/data_file.h"

namespace vdr::datafile {

// Bytes kept back from every cache's memory limit.
constexpr std::uint64_t kCacheReserve = 5000;

// The largest number of records of this file a cache may hold now.
std::uint32_t RecordMemoryLimit(const DataFile& file);

// The capacity that CACHE(file, value) asks for, before the limits: a share of the
// memory limit for value ≤ 1, a record count up to 1000, a byte count above.
std::uint32_t RecordCapacityFor(double value, std::uint32_t memory_limit,
                                std::uint16_t record_length);

// CACHE(file, value): opens the file when closed (failures raised with "ERROR IN
// CACHE"), releases an existing cache and loads the new one. No memory: capacity
// 0 and error 8 raised. Nothing happens for value ≤ 0 or a file without records.
void CacheRecords(DataFile& file, double value);
// FREE(file), and CLOSE: the cache is released.
void FreeRecordCache(DataFile& file);

// Copies record n as on disk (`count` bytes from its start, at most a record) from
// the cache; false when n is not cached.
bool ReadCachedRecord(const DataFile& file, std::uint32_t n, std::uint8_t* out,
                      std::uint32_t count);
// A write of `count` bytes (a record as on disk, or its prefix) at the start of
// record n: the cached copy follows when n is cached.
void UpdateCachedRecord(DataFile& file, std::uint32_t n, const std::uint8_t* data,
                        std::uint32_t count);

}  // namespace vdr::datafile
