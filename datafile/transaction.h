// Transactions: the before-image logs that let a group of changes be undone.
//
// The program itself never starts a transaction; the engine's own tools and tests
// do, and the recovery (recovery.h) rolls back what a writer left unfinished.
//
// Layouts (all integers little-endian):
// - A data file's before-image log "<base>.LOG" holds the images of the data file,
//   its memo and its keys (they share the base name). Bytes 0-1: the word 0x4C54
//   ("TL"); bytes 2-80: the path of the transaction's master log, zero-padded (a
//   bare name when the master lies in the log's own directory). Then, from offset
//   81, the log records: the L bytes a write was about to overwrite, then the
//   8-byte trailer: file position (4), L (2), file number within the transaction
//   (2). The first record is an empty one with file number 0, which ends an undo.
//   A write that extends a file is logged as L = 0 at the old end (undone by cutting
//   the file there); a write longer than 65535 bytes is logged in pieces.
// - The master log: one 83-byte entry per file that takes part: kind (1: 'D' data,
//   'M' memo, 'K' key), file number (2, from 1), path (80, zero-padded; a bare
//   name when the file lies in the master's own directory). Its before-image log
//   is the ".LOG" of the same base name.
//
// Order: BEGIN writes every log head and the master log, then marks each data
// file's header (attribute bit 0x0001) through the logged write, so the header's
// before-image is the unmarked one; END first cuts every log back to its empty
// record (the point after which nothing is undone), then writes the unmarked
// headers and deletes the logs and the master log.
//
// Invariants while a transaction is active: every write of a taking-part file is
// preceded on disk by its before-image; a log record is only counted once its
// trailer has been written behind its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "datafile/data_file.h"
#include "platform/dos.h"

namespace vdr::datafile {

constexpr std::uint16_t kLogSignature = 0x4C54;
constexpr int kLogHeadSize = 81;
constexpr int kLogPathSize = kLogHeadSize - 2;
constexpr int kLogTrailerSize = 8;
constexpr int kMasterEntrySize = 83;
constexpr int kMasterPathSize = kMasterEntrySize - 3;

enum class LoggedFileKind : std::uint8_t { kData = 'D', kMemo = 'M', kKey = 'K' };

// Starts a transaction over open, writable data files (each with its memo and its
// open keys), with its master log at `master_path`. Raises 59 while one is active
// or a file's log exists, 49 ("UNABLE TO START LOG") when a log cannot be made
// (nothing is left behind), 46 when a file has a change cut short.
void BeginTransaction(const std::vector<DataFile*>& files, const std::string& master_path);
// Ends it: the changes stay, the logs go.
void EndTransaction();
// CLOSE of a file taking part: its handles leave the logging (they are about to
// be closed, and their numbers may be reused); its log stays with the
// transaction, and END writes its unmarked header. A file reopened before END is
// not logged again.
void LeaveTransaction(DataFile& file);
bool TransactionActive();

// The logged write's part: when `h` takes part in the active transaction, logs
// the `count` bytes at its current position that a write is about to overwrite.
// A failure leaves 49 in the engine error code and raises the DOS error with the
// log's name. Does nothing outside a transaction.
void LogBeforeWrite(dos::Handle h, std::size_t count);

// The name stored for `path` in a log or master entry written in `directory`.
std::string StoredName(const std::string& path, const std::string& directory);
// The path a stored name stands for, read from a file in `directory`.
std::string ResolveStoredName(const std::string& stored, const std::string& directory);
std::string DirectoryOf(const std::string& path);

}  // namespace vdr::datafile
