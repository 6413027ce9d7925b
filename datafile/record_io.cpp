// Header and record input and output of an open data file.
#include "datafile/record_io.h"

#include <algorithm>
#include <cstring>

#include "core/runtime_error.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/record_cache.h"
#include "datafile/set_sharing.h"

namespace vdr::datafile {

void WriteHeader(DataFile& file, std::string_view caption) {
    DataFileHeader h = StoredHeader(file);
    WriteAt(file.handle, 0, h.data(), h.size(), caption);
}

// The buffer may come from the cache or from disk; both hold the same stored bytes, so the
// unscrambling below serves either source.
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

void PrefetchRecord(const DataFile& file, std::uint32_t n) {
    // Record numbers start at 1, so a walk may pass 0 or a number past the end and the hint is
    // simply dropped.
    if (n >= 1 && n <= file.record_count)
        dos::Prefetch(file.handle, static_cast<std::uint32_t>(file.RecordOffset(n)),
                      file.record_length);
}

std::uint8_t ReadStatus(DataFile& file, std::uint32_t n, std::string_view caption) {
    std::uint8_t status = 0;
    // One byte is enough because the status leads the prefix, which is stored unscrambled even
    // with the encrypt attribute.
    if (ReadCachedRecord(file, n, &status, 1)) return status;
    std::size_t got = ReadAt(file.handle, file.RecordOffset(n), &status, 1, caption);
    if (got != 1) RaiseFileError(kErrInvalidDataFile, file.handle, caption);
    return status;
}

void TakeRecord(DataFile& file, const std::vector<std::uint8_t>& raw) {
    std::memcpy(file.prefix.data(), raw.data(), kRecordPrefixSize);
    // The shorter length wins, so neither buffer is overrun. `raw` must hold at least the prefix,
    // or the unsigned subtraction wraps.
    std::size_t n = std::min(file.record.size(), raw.size() - kRecordPrefixSize);
    std::memcpy(file.record.data(), raw.data() + kRecordPrefixSize, n);
}

void EncodeRecord(const DataFile& file, std::uint8_t* out) {
    // Zeroes fill the tail when the record buffer is shorter than the data area, so no stale bytes
    // of the reused work buffer reach the disk.
    std::memset(out, 0, file.record_length);
    std::memcpy(out, file.prefix.data(), kRecordPrefixSize);
    const std::size_t room = file.record_length - kRecordPrefixSize;
    std::memcpy(out + kRecordPrefixSize, file.record.data(), std::min(file.record.size(), room));
    // The whole data area is scrambled, zero tail included, because ReadRecordRaw unscrambles that
    // same range.
    if (file.attributes & kAttrEncrypt)
        Scramble(std::span<std::uint8_t>(out + kRecordPrefixSize, room), file.owner_key);
}

namespace {

// A write that spans two of the kernel's pages can be cut between them by a
// kill; while it runs, the bytes it overwrites are kept in the share page, so
// that the mend puts the record back whole. A write within one page, or past
// the end of the file (an append, whose cut tail the mend cuts off), needs none.
class KeptImage {
  public:
    KeptImage(DataFile& file, std::uint64_t offset, std::size_t count) : file_(file) {
        constexpr std::uint64_t kPage = 4096;
        // Compares the pages of the first and last byte: 10 bytes at offset 4090 end at 4099,
        // pages 0 and 1, so an image is kept; 6 bytes end at 4095 and need none. The zero test
        // comes first because count - 1 would wrap.
        if (!file.share || count == 0 || offset / kPage == (offset + count - 1) / kPage) return;
        std::vector<std::uint8_t>& old = file.image_work;
        old.resize(count);
        // A short read means the range runs past the end of the file, the append case, so `kept_`
        // stays false.
        if (ReadAt(file.handle, offset, old.data(), count, "") != count) return;
        kept_ = file.share->KeepImage(offset, old.data(), count);
    }
    ~KeptImage() {
        if (kept_) file_.share->DropImage();
    }
    KeptImage(const KeptImage&) = delete;
    KeptImage& operator=(const KeptImage&) = delete;

  private:
    DataFile& file_;
    bool kept_ = false;
};

}  // namespace

int WriteRecord(DataFile& file, std::uint32_t n) {
    std::vector<std::uint8_t>& raw = file.record_work;
    raw.resize(file.record_length);
    EncodeRecord(file, raw.data());
    const std::uint64_t offset = file.RecordOffset(n);
    int err;
    {
        // The inner block ends the image's life right after the write, before the cache is
        // touched.
        const KeptImage image(file, offset, raw.size());
        err = TryWriteAt(file.handle, offset, raw.data(), raw.size());
    }
    // The cache follows only a successful write and receives the encoded bytes, scrambled if the
    // file is, as ReadCachedRecord's callers expect.
    if (err == 0) UpdateCachedRecord(file, n, raw.data(), file.record_length);
    return err;
}

// Only works out the place; `f` keeps its counts until TakePlace, so an add that fails in between
// leaves them as they were.
AddPlace PlaceForAdd(DataFile& f, std::string_view caption) {
    // Starts as an append: with 10 records the place is number 11 and the new count 11, chain and
    // deleted count unchanged.
    AddPlace place{f.record_count + 1, f.chain_head, f.deleted_count, f.record_count + 1};
    if ((f.attributes & kAttrReclaim) && f.chain_head != 0 && f.chain_head <= f.record_count) {
        std::uint8_t p[kRecordPrefixSize] = {};
        std::size_t got = ReadAt(f.handle, f.RecordOffset(f.chain_head), p, sizeof p, caption);
        if (got != sizeof p) RaiseFileError(kErrInvalidDataFile, f.handle, caption);
        if (p[0] & kStatusDeleted) {
            place.number = f.chain_head;
            // A deleted record's prefix holds the next chain link after the status byte. With head
            // 4 linking to 7, 3 deleted and 10 records, the place is number 4, head 7, 2 deleted,
            // still 10 records.
            place.chain_head = DWord(p + 1);
            place.record_count = f.record_count;
            // The guard keeps a count already at 0 from wrapping.
            if (place.deleted_count > 0) --place.deleted_count;
        }
    }
    return place;
}

void TakePlace(DataFile& f, const AddPlace& place) {
    const std::uint32_t n = place.number;
    f.record_count = place.record_count;
    f.deleted_count = place.deleted_count;
    f.chain_head = place.chain_head;
    if (n > f.highest_live) f.highest_live = n;
    // A lowest_live of 0 means none is known yet, so any number replaces it.
    if (f.lowest_live == 0 || n < f.lowest_live) f.lowest_live = n;
    f.current_record = n;
    f.Set(kRecordCurrent);
}

void WritePrefix(DataFile& file, std::uint32_t n, std::string_view caption) {
    {
        const KeptImage image(file, file.RecordOffset(n), kRecordPrefixSize);
        // If this raises, the image is dropped during unwinding and the cache update is skipped.
        WriteAt(file.handle, file.RecordOffset(n), file.prefix.data(), kRecordPrefixSize, caption);
    }
    UpdateCachedRecord(file, n, file.prefix.data(), kRecordPrefixSize);
}

}  // namespace vdr::datafile
