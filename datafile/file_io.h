// The engine's reads and writes of its own files.
//
// Every write of the data, key and memo files goes through `LoggedWrite`; outside a
// transaction (this program never starts one) it is a plain DOS write, which hands
// the bytes to the kernel; inside one, the bytes it overwrites go to the file's
// before-image log first (transaction.h). `FlushFile` is the flush after each change: the data
// already sits in the kernel, so it only has work to do when durable writes are on,
// where it asks the disk itself to hold the data (fdatasync). Durable writes are on
// unless turned off: the program keeps them, bulk tools and tests turn them off.
//
// Inside a change (between `BeginChangeSyncs` and `EndChangeSyncs`, which the
// change mark's `ChangeInProgress` calls) the flushes are gathered instead, one
// per file however often it was flushed, and `EndChangeSyncs` makes them all at
// once: the change mark, set and on the disk before the change's first write and
// cleared after its last, covers a cut between the files, so their order on the
// disk within one change does not matter. Flushes inside a transaction stay
// immediate (its logs must reach the disk before what they guard).
//
// While a program has a set to itself, a change on it names the set's commit
// log at its Begin (commit_log.h): every write of the change to the set's files
// is then gathered into one record of the log as it is made, and End writes and
// syncs that record instead of the files, which are synced at the log's
// checkpoints. A write that the log does not take first has every log that
// holds records checkpointed.
//
// Every failing call raises the DOS error with the file's path; a short read is
// reported to the caller, who knows which error a short read means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos.h"

namespace vdr::datafile {

// Durability to the disk after every change (on until turned off).
void SetDurableWrites(bool on);
bool DurableWrites();
// Whether a copy alone that writes durably keeps a commit log (on unless turned
// off; taken at OPEN): off, each change syncs its files itself, as with several
// copies on the set.
void SetCommitLogs(bool on);
bool CommitLogs();

// What LoggedWrite returns for a write that came back short (the disk is full).
// DOS reports that as a successful short write; the engine must not take it for
// success, and it is raised as error 5 with the file's path, never soft.
constexpr int kShortWrite = 1000 + 5;

// Raises error 5 for a write that came back short, with the file's path (or
// `fallback`) and what stopped it: " (disk full)" or " (file too large)".
[[noreturn]] void RaiseShortWrite(dos::Handle h, std::string_view fallback);

// Writes `count` bytes at the current position; the DOS error or kShortWrite comes
// back as the result. Only a failure to log a before-image is raised (49 left in
// the error code, the DOS error raised with the log's name).
int LoggedWrite(dos::Handle h, const void* buffer, std::size_t count);

// Seeks to `offset` and writes; raises the DOS error with the file's path
// (`fallback` when unregistered).
void WriteAt(dos::Handle h, std::uint64_t offset, const void* buffer, std::size_t count,
             std::string_view fallback);
// As WriteAt but returns the DOS error instead of raising it (ADD and PUT decide
// themselves what an error 5 means).
int TryWriteAt(dos::Handle h, std::uint64_t offset, const void* buffer, std::size_t count);

// Seeks to `offset` and reads up to `count` bytes; returns how many were read.
// DOS errors are raised with the file's path.
std::size_t ReadAt(dos::Handle h, std::uint64_t offset, void* buffer, std::size_t count,
                   std::string_view fallback);

// The flush after a change.
void FlushFile(dos::Handle h, std::string_view fallback);

class CommitLog;

// A change starts: its flushes are gathered until the matching End. Changes
// may nest; the outermost one's End makes the flushes. With `log` (the set's
// commit log, commit_log.h), the outermost change's writes to the set's files
// are gathered into one record of it instead, and End writes and syncs that
// record in place of their flushes.
void BeginChangeSyncs(CommitLog* log = nullptr);
// The change is over: every file it flushed is made durable, together, before
// this returns (its record in the log, when it has one); the first failure is
// raised with its file's path (the log's when its record could not be made
// durable). With
// `raise` false (an error already unwinds the change) failures are let be.
void EndChangeSyncs(bool raise = true);

}  // namespace vdr::datafile
