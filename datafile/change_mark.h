// The change-in-progress mark: a one-byte companion file that tells whether the
// last writer of a data file was cut short in the middle of a change.
//
// An ADD, PUT or DELETE is several writes (memo, record, header, then each key).
// While a data file is open for writing, the file "<base>.T00" lies beside it; its
// first byte is set to 1 before the first write of a change and back to 0 after the
// last (written in place on a handle kept open, so a change costs two one-byte
// writes). With durable writes on, the clear waits for a pause in the changes, so
// a run of changes writes and syncs the mark once; where the set has a commit log
// (commit_log.h), the clear follows a checkpoint of it, so the mark stays set
// while the files may lack what only the log holds. A clean CLOSE removes the file.
// When OPEN for writing finds the byte set (no other program can hold the file for
// writing then, the data file's sharing mode sees to that), the previous writer
// died inside a change (or inside the pause after one): the keys may be out of
// step with the records, and OPEN reports 46 so that the keys are rebuilt. BUILD
// of the whole file puts the header's counts right and clears the mark.
//
// ".T00" is one of the extensions a declared data file may not have, so a mark can
// never be taken for, or collide with, a data file or another companion.
//
// Invariants:
// - `mark_fd` is open exactly while the data file is open for writing;
// - the byte on disk is 1 from the start of a change until its end (and its
//   pause), and stays 1
//   after a change that did not end (an error unwound it) until the keys are
//   rebuilt, so a cut change is never forgotten by a later clean one.
#pragma once

#include <chrono>

#include "datafile/data_file.h"

namespace vdr::datafile {

inline constexpr const char* kChangeMarkExtension = ".T00";

// Opens (creating when missing) the mark of a file being opened for writing.
// Returns whether it was found set. A mark that cannot be made leaves the file
// without one (false).
bool OpenChangeMark(DataFile& file);
// With durable writes on, how long the clear at the end of a change waits for
// the next change (20 ms unless set): a change inside the pause finds the mark
// set on the disk and needs neither a write nor a sync of it.
void SetMarkClearPause(std::chrono::milliseconds pause);
// Closes the mark; the file is removed unless the mark is set, or `remove` is
// false (other copies that share the set still use it).
void CloseChangeMark(DataFile& file, bool remove = true);
// A deferred clear still waiting is written now (another copy is about to
// write the mark too, and a clear written later would wipe its set byte); with
// `clear` false it is dropped and the mark left set (the files may not be
// durable: a checkpoint of the commit log failed).
void SettleChangeMark(DataFile& file, bool clear = true);
// The keys were rebuilt: the mark is cleared.
void ClearChangeMark(DataFile& file);
// Whether the open file's mark says that a change was cut short.
bool ChangeWasCut(const DataFile& file);
// Whether the mark's byte on the disk is set now (by this program or another
// that shares the set); false for a file without a mark.
bool MarkIsSetOnDisk(const DataFile& file);

// The header after a change was cut, or of a file whose size does not hold the
// records it counts: the record count taken from the whole records the file holds
// (an ADD may have written its record without the header having followed; a part
// of a record at the end is no record), then the deleted count, the live bounds
// and the head of the deleted chain recounted from the record prefixes (a DELETE
// may have marked its record without the header having followed). Writes the
// header when it changed. A part of a record at the end that no count covers (an
// ADD cut in its write) is cut off, so the file holds whole records only.
void RecountHeader(DataFile& file);
// Whether the file ends with a part of a record after its last whole one.
bool EndsInPartRecord(DataFile& file);

// One change: sets the mark when made (raising 5 with the mark's path when it
// cannot, before anything of the change is written) and clears it at `Done`; a
// change left by an error keeps the mark set. Does nothing on a file without a
// mark (opened read-only).
class ChangeInProgress {
  public:
    explicit ChangeInProgress(DataFile& file);
    ~ChangeInProgress();
    ChangeInProgress(const ChangeInProgress&) = delete;
    ChangeInProgress& operator=(const ChangeInProgress&) = delete;
    void Done();

  private:
    DataFile& file_;
    bool active_ = false;
    bool done_ = false;
};

}  // namespace vdr::datafile
