// Bulk ADD: many records added in one run, the keys built once at its end.
//
// Each Add stores the record buffer and the memo variable exactly as ADD stores
// them (the same record number, prefix, memo chain and header counts: a deleted
// record is taken before the file grows, free memo blocks before the memo file
// grows), but keeps no key. New records at the end of the data file and new
// blocks at the end of the memo file are gathered and written in runs; a deleted
// record or a free memo block is written where it lies, as ADD writes it. Finish
// then BUILDs every key (or, for a few records, the keys are kept entry by entry
// as ADD keeps them, and Finish builds nothing). So the data and memo files end up byte for byte as
// a run of ADDs leaves them (only the header's last-change stamp differs: one stamp per header
// write), and the key files as BUILD writes them for those records.
//
// The change mark is set before the first write and cleared once the keys are
// built: a run cut anywhere (a kill, a power loss) leaves files that the next
// OPEN for writing answers with 46 and BUILD mends, every record that reached
// the disk kept. A run that fails is taken back with Abandon: both files cut back
// to their sizes, the deleted records and free blocks it took written back, both
// headers restored and, when any key was written (Finish had started on them, or
// they were kept as the records came), the keys built again for the records that
// were there; the mark is then cleared.
//
// Invariants: memo blocks reach the disk before the records that name them, and
// records before the header that counts them; no key file is written before
// Finish; the gathered runs hold at most a few hundred KiB.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "datafile/change_mark.h"
#include "datafile/data_file.h"
#include "datafile/data_file_header.h"
#include "datafile/set_sharing.h"

namespace vdr::datafile {

class BulkAdd {
  public:
    // When the keys are made: once, by BUILD in Finish (many records), or entry
    // by entry as each record is added, as ADD keeps them (a few records into a
    // large file, where building every key would cost more than the adds).
    enum class Keys { kBuiltAtFinish, kKeptAsItGoes };

    // `file` open for writing, every key of it allowing duplicates (BUILD would
    // otherwise keep entries ADD refuses); raises 47 when not.
    explicit BulkAdd(DataFile& file, Keys keys = Keys::kBuiltAtFinish);
    // Without Finish or Abandon (an error unwinds the caller): what is gathered is
    // written as far as it goes and the mark stays set, for the next OPEN.
    ~BulkAdd();
    BulkAdd(const BulkAdd&) = delete;
    BulkAdd& operator=(const BulkAdd&) = delete;

    // Adds the record buffer and the memo variable; returns the record's number.
    // Write failures are raised, with the file's path, as ADD raises them.
    std::uint32_t Add();
    std::uint32_t Added() const { return added_; }

    // Writes what is gathered and the header, then BUILD of every key; the mark
    // is cleared. Returns BUILD's error code. Failures are raised.
    int Finish();
    // Takes the run back after a failure of Add or Finish (see above); raises
    // when that fails too, the mark then left set.
    void Abandon();

    // Runs, for a long import beside other programs: EndRun finishes the run so
    // far as Finish does (its records written, their keys built or kept, the
    // mark cleared) and ends its statement, so that other programs' statements
    // get in; the next Add (or BeginRun) begins a new run with a statement of its
    // own, and an Abandon then takes back that run only. Returns BUILD's error
    // code. `Keys` may change between two runs.
    int EndRun();
    void BeginRun();
    bool InRun() const { return statement_.has_value(); }
    void SetKeys(Keys keys) { keys_ = keys; }
    Keys KeysMade() const { return keys_; }
    // Records added in the run in progress.
    std::uint32_t AddedInRun() const { return added_ - added_before_run_; }

  private:
    void Begin();
    void FlushMemo();
    void FlushAll();
    std::uint32_t AddMemo();
    void KeepFreeBlocks(std::size_t pieces);

    DataFile& file_;
    Keys keys_;
    // A run is one statement that writes: other programs that share the set
    // wait until it ends (it ends after the change below).
    std::optional<SetStatement> statement_;
    std::optional<ChangeInProgress> change_;
    bool keys_started_ = false;
    bool header_due_ = false;  // a record is written that the header on disk does not count
    std::uint32_t added_ = 0;
    std::uint32_t added_before_run_ = 0;

    // What the files were before the run, for Abandon.
    DataFileHeader data_header_{};   // as stored
    DataFileHeader plain_header_{};  // as EncodeHeader gives it
    std::uint64_t data_size_ = 0;
    std::uint64_t memo_size_ = 0;
    std::vector<std::uint8_t> memo_header_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> taken_records_;  // as stored
    std::map<std::uint32_t, std::vector<std::uint8_t>> taken_blocks_;
    std::uint32_t whole_blocks_ = 0;  // of the memo file before the run

    // Records gathered for the end of the data file, from record `first_record_`.
    std::vector<std::uint8_t> records_;
    std::uint32_t first_record_ = 0;
    // Memo blocks gathered for the end of the memo file, from block `first_block_`;
    // `next_block_` is 0 until the free list is found empty.
    std::vector<std::uint8_t> blocks_;
    std::uint32_t first_block_ = 0;
    std::uint32_t next_block_ = 0;
};

}  // namespace vdr::datafile
