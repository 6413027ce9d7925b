// The run-time record of one declared data file.
//
// A `DataFile` joins the program's declaration to the open files on disk: the copies
// of the header fields, the DOS handles, the position of the file's sequence and
// the flags that NEXT, PREVIOUS, PUT and DELETE consult. The record buffer and the
// memo buffer belong to the caller (the program's global data area); the engine reads
// and writes them in place and never keeps a second copy of the record.
//
// Invariants:
// - `open_state` is 0 exactly when `handle` is kNoHandle;
// - while open, the header copies equal what was last read from or written to
//   the header on disk;
// - `current_record` is non-zero only while kRecordCurrent is set;
// - `mark_fd` is open exactly while the file is open for writing;
// - a record cache's block equals records first..last on disk.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/virtual_memory.h"
#include "datafile/declaration.h"
#include "datafile/key_control.h"
#include "platform/dos.h"

namespace vdr::datafile {

class CommitLog;
class SetShare;

constexpr dos::Handle kNoHandle = -1;
constexpr int kHeaderSize = 85;
constexpr int kRecordPrefixSize = 5;

// The 5-byte `RecordPrefix`: status, then the first memo block (live record) or
// the next deleted record (deleted record).
using RecordPrefix = std::array<std::uint8_t, kRecordPrefixSize>;

// Position flags (one word).
enum PositionFlag : std::uint16_t {
    kBof = 0x0001,
    kEof = 0x0002,
    kRecordCurrent = 0x0004,
    kStartPending = 0x0008,
    kResumeForward = 0x0010,
    kResumeBackward = 0x0020,
    kWriteRefused = 0x0040,
};

// `RecordStatus` bits of a record prefix.
enum RecordStatus : std::uint8_t {
    kStatusAdded = 0x01,
    kStatusChanged = 0x04,
    kStatusDeleted = 0x10,
    kStatusHeld = 0x40,
};

// Who opens a file decides whether its failures are soft or raised.
enum OpenMode : int {
    kOpenImplicit = 1,   // SET, ADD, RECORDS
    kOpenForGet = 2,     // GET
    kOpenStatement = 9,  // OPEN (and CREATE)
    kOpenForCache = 10,  // CACHE
    kOpenForBuild = 22,  // BUILD: the keys are left closed
};

// Open state bits.
constexpr std::uint8_t kStateOpen = 0x01;
constexpr std::uint8_t kStateReadOnly = 0x80;

enum class SequenceKind : std::uint8_t { kNone = 0, kFile = 1, kKey = 2 };

// A block of records held in memory, prefix included, as on disk (see
// record_cache.h). The block comes from the memory manager.
struct RecordCache {
    std::uint32_t capacity = 0;  // records; 0 = no cache
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    MemoryHandle block = kNoMemory;
};

struct DataFile {
    explicit DataFile(const FileDeclaration& declaration, std::span<std::uint8_t> record_buffer,
                      std::span<std::uint8_t> memo_buffer = {});
    // The engine keeps the address of an open file (for the end of the program), so
    // a DataFile stays where it was made; one destroyed while open is closed first.
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    ~DataFile();

    // Back to what the declaration says, counts at 0 and no position (CREATE).
    void ResetFromDeclaration();

    const FileDeclaration* decl;
    std::span<std::uint8_t> record;  // the record structure in memory (record_size bytes)
    std::span<std::uint8_t> memo;    // the memo variable (memo length bytes), may be empty
    int symbol = 0;                  // the file's symbol, recorded in the FileOpenTable

    // From the declaration, then from the header.
    std::uint16_t attributes = 0;
    std::uint32_t descriptor_length = 0;
    std::uint32_t data_offset = 0;
    std::uint16_t field_count = 0;
    std::uint16_t picture_count = 0;
    std::uint16_t array_count = 0;
    std::uint16_t record_length = 0;  // on disk: record_size + 5
    std::uint8_t key_count = 0;
    std::uint16_t memo_length = 0;
    std::uint16_t memo_word2 = 0;

    // Of the open files.
    std::string path;  // full path of the data file ("" until built)
    dos::Handle handle = kNoHandle;
    dos::Handle memo_handle = kNoHandle;
    std::uint16_t owner_key = 0;
    std::uint8_t open_state = 0;

    // Position.
    std::uint16_t flags = 0;
    RecordPrefix prefix{};
    std::uint32_t current_record = 0;
    std::uint32_t sequence_position = 0;
    SequenceKind sequence_kind = SequenceKind::kNone;
    int sequence_key = -1;  // index into keys, -1 none; its KeyControl holds the key position

    // Copies of the header fields.
    std::uint32_t record_count = 0;
    std::uint32_t deleted_count = 0;
    std::uint32_t chain_head = 0;
    std::uint32_t highest_live = 0;
    std::uint32_t lowest_live = 0;
    std::uint32_t change_time = 0;
    std::uint32_t change_date = 0;
    bool header_rolled_back = false;  // CLOSE writes the header back when set
    // Whether this run has stamped the file since OPEN (change_stamp.h).
    bool stamped_in_run = false;

    RecordCache cache;
    // The change-in-progress mark (change_mark.h): its descriptor while the file
    // is open for writing, and whether it says a change was cut short.
    int mark_fd = -1;
    bool change_cut = false;
    // Set by the caller before OPEN: open read-only and leave everything on disk as
    // it is (no rollback, no change mark); for the tools' looking commands.
    bool inspect_only = false;
    // Found by an inspecting OPEN: the file waits for a rollback that only an
    // OPEN for writing makes.
    bool rollback_pending = false;
    // Found by OPEN: the file's size does not hold exactly the header's records
    // (only a whole-file BUILD opens such a file; it counts them again).
    bool count_mismatch = false;
    // This copy's part in the set the other programs share (set_sharing.h), while
    // the file is open; null on a file system without locks.
    std::unique_ptr<SetShare> share;
    // The commit log (commit_log.h) while this copy writes the set alone with
    // durable writes; null otherwise.
    std::unique_ptr<CommitLog> commit_log;
    // Found by an open that only reads: a commit log beside the set holds
    // changes its files may lack (only an OPEN for writing puts them in).
    bool log_pending = false;
    // The set's change counter when the current record was read: a PUT or
    // DELETE after the counter moved finds out whether another copy changed the
    // record meanwhile.
    std::uint64_t read_stamp = 0;
    // One per declared key or index, in declaration order (filled by the key files).
    std::vector<KeyControl> keys;
    // The record as it was last read, from which the keys' old values are built
    // when a PUT or DELETE needs them.
    std::vector<std::uint8_t> read_record;
    // A record on its way between the disk and the buffers (prefix and data, as
    // on disk), kept so that reads and writes need no allocation.
    std::vector<std::uint8_t> record_work;
    // The bytes a record write spanning two pages overwrites (record_io.cpp).
    std::vector<std::uint8_t> image_work;

    bool IsOpen() const { return open_state != 0; }
    bool IsReadOnly() const { return (open_state & kStateReadOnly) != 0; }
    // The DOS open mode of the files of the set once it is open: read and write,
    // denying no one (`ReadWriteMode`); read only when the set was opened
    // read-only.
    std::uint8_t SetMode() const;
    bool Has(std::uint16_t flag) const { return (flags & flag) != 0; }
    void Set(std::uint16_t flag) { flags |= flag; }
    void Clear(std::uint16_t flag) { flags &= static_cast<std::uint16_t>(~flag); }
    std::uint32_t LiveRecords() const { return record_count - deleted_count; }
    // Byte offset of record n (1-based). Computed in 64 bits: a product that
    // wrapped at 4 GiB would land a record on the header.
    std::uint64_t RecordOffset(std::uint32_t n) const {
        assert(n >= 1);
        return data_offset + static_cast<std::uint64_t>(n - 1) * record_length;
    }
};

// The data files open now, in the order they were opened (the order of their
// entries in the FileOpenTable); the end of the program and the memory-release
// routine walk it.
std::vector<DataFile*>& OpenDataFiles();

// Read and write, denying no one: the copies that share a set keep order with
// its locks (set_sharing.h), not with sharing modes.
std::uint8_t ReadWriteMode();

}  // namespace vdr::datafile
