// Recovery of an unfinished transaction, when a data file's header is read.
//
// A header with attribute bit 0x0001 or a non-zero transaction mark at offset 71
// says the file was being changed inside a transaction. When its ".LOG" exists
// too, the writer died before the end: every file of the transaction is rolled
// back from the before-image logs (layouts in transaction.h), last record first,
// each log cut behind the record undone, so a recovery that is itself cut short
// starts again where it stopped. Then the transaction bit is cleared on disk, the
// logs and the master log are deleted, and the change marks of the rolled-back data
// files go (the files are again as they were when the transaction began, when no
// change was in progress).
//
// A ".LOG" beside an unmarked header is what a BEGIN or an END cut short leaves,
// or a rollback cut short after this file was restored (SettleLeftoverLog).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "datafile/data_file_header.h"

namespace vdr::datafile {

enum class RecoveryOutcome {
    kNone,         // nothing to recover (no log, or one another program is using)
    kRolledBack,   // every file restored, logs deleted
    kMasterInUse,  // the master log cannot be opened: 59
};

// Whether a plain header marks an unfinished transaction.
bool HeaderMarksTransaction(const DataFileHeader& plain_or_stored);

// Rolls back the transaction of the data file at `data_path` when its log exists.
// `owner_key` is that file's when known, for the checksum of a scrambled header. Raises 65
// ("UNABLE TO ROLLBACK TRANSACTION") when a file of the transaction cannot be
// opened or written back; the text is the file's path or "ERROR FROM ROLLBACK".
RecoveryOutcome RecoverTransaction(const std::string& data_path,
                                   std::optional<std::uint16_t> owner_key);

// A ".LOG" beside an unmarked header: when nobody holds it and another data file
// of its transaction is still marked (a rollback was cut short after this file was
// restored), that rollback is finished; when none is, the logs and the master log
// are removed (a BEGIN or an END was cut short).
RecoveryOutcome SettleLeftoverLog(const std::string& data_path);

}  // namespace vdr::datafile
