// The record cache of a data file: sizing, loading, reads and writes, release.
#include "datafile/record_cache.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "datafile/node_cache.h"

namespace vdr::datafile {

// Loads the leading records of a data file into one memory block and serves later reads from it.
// CacheRecords drives the sequence: it frees the old block, measures memory, turns the requested
// value into a record count, reads the records and only then fills f.cache. ReadCachedRecord and
// UpdateCachedRecord work from that state and treat a record outside first..last as not cached.
std::uint32_t RecordMemoryLimit(const DataFile& f) {
    if (f.record_length == 0) return 0;
    const std::uint64_t free = VirtualMemoryStatistics().all.largest;
    if (free <= kCacheReserve) return 0;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>((free - kCacheReserve) / f.record_length, UINT32_MAX));
}

std::uint32_t RecordCapacityFor(double value, std::uint32_t limit, std::uint16_t record_length) {
    // Written as a negation so that NaN, which fails every comparison, also ends here and never
    // reaches the integer conversion.
    if (!(value > 0)) return 0;
    double n;
    // With a limit of 200 and 100-byte records, 0.5 gives 100 records, 150 gives 150, and 2000
    // counts as bytes and gives 20.
    if (value <= 1)
        n = std::trunc(limit * value);
    else if (value <= 1000)
        n = std::trunc(value);
    else
        n = record_length == 0 ? 0 : std::trunc(value / record_length);
    return n >= UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n);
}

void FreeRecordCache(DataFile& f) {
    if (f.cache.block != kNoMemory) FreeBlock(f.cache.block);
    f.cache = RecordCache{};
}

void CacheRecords(DataFile& f, double value) {
    ResetErrorCode();
    if (!f.IsOpen()) {
        try {
            OpenFile(f, kOpenForCache);
        } catch (const RuntimeError& e) {
            throw RuntimeError(e.Number(), std::string(caption::kCache), e.DosError());
        }
        ResetErrorCode();
    }
    InstallCacheRelease();
    // Returns before the release below, so an existing cache survives such a call.
    if (!(value > 0) || f.record_count == 0) return;
    // Must come before the limit is taken, so that the old block's memory can count as free again.
    FreeRecordCache(f);
    const std::uint32_t limit = RecordMemoryLimit(f);
    std::uint32_t n = RecordCapacityFor(value, limit, f.record_length);
    n = std::min({n, f.record_count, limit});
    if (n == 0) return;
    // Multiplied in 64 bits, because the product can pass the 32-bit size AllocateBlock takes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(n) * f.record_length;
    if (bytes > UINT32_MAX) return;
    const MemoryHandle block = AllocateBlock(static_cast<std::uint32_t>(bytes));
    if (block == kNoMemory) Raise(kErrInsufficientMemory, caption::kCache);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
    try {
        const std::size_t got =
            ReadAt(f.handle, f.RecordOffset(1), data.data(), data.size(), caption::kCache);
        if (got != data.size()) RaiseFileError(kErrInvalidDataFile, f.handle, caption::kCache);
    } catch (...) {
        FreeBlock(block);
        throw;
    }
    TransferBlock(block, 0, static_cast<std::uint32_t>(bytes), data.data(),
                  TransferDirection::kWrite);
    // Set only after the load, so a failed read leaves the cache empty and not half described.
    f.cache.block = block;
    f.cache.capacity = n;
    f.cache.first = 1;
    f.cache.last = n;
}

bool ReadCachedRecord(const DataFile& f, std::uint32_t n, std::uint8_t* out, std::uint32_t count) {
    const RecordCache& c = f.cache;
    if (c.capacity == 0 || c.block == kNoMemory || n < c.first || n > c.last) return false;
    count = std::min<std::uint32_t>(count, f.record_length);
    // With first = 1 and 100-byte records, record 3 starts at offset 200. A short transfer returns
    // false, which sends the callers to the disk.
    const std::uint32_t offset = (n - c.first) * f.record_length;
    return TransferBlock(c.block, offset, count, out, TransferDirection::kRead) ==
           static_cast<std::int64_t>(count);
}

void UpdateCachedRecord(DataFile& f, std::uint32_t n, const std::uint8_t* data,
                        std::uint32_t count) {
    RecordCache& c = f.cache;
    if (c.capacity == 0 || c.block == kNoMemory || n < c.first || n > c.last) return;
    count = std::min<std::uint32_t>(count, f.record_length);
    std::uint8_t* bytes = const_cast<std::uint8_t*>(data);  // only read from
    TransferBlock(c.block, (n - c.first) * f.record_length, count, bytes,
                  TransferDirection::kWrite);
}

}  // namespace vdr::datafile
