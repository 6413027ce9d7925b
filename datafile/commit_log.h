// The commit log: a durable change made with one write and one sync.
//
// A change writes several files (the record, the header, each key's nodes, the
// memo), and making each durable on its own costs a write-back and a flush of
// the disk per file, and for a file that grew, its size too. While a copy has
// the set to itself with durable writes on, "<base>.T02" lies beside the data
// file instead: the change's writes still go straight to the files (every
// reader, the mapping and the other copies read the files, and a killed
// process loses nothing, its writes being in the kernel), and what each write
// put where (the file, the offset, the bytes) is gathered as well. At the end
// of the change the whole of it is written as one record at the log's end, in
// one write, and the log alone is synced: from then on the change is durable.
//
// The log has a fixed size, written with zeros and synced when it is made, so
// a record overwrites blocks that are on the disk already and its sync writes
// nothing of the file's size or place. Its first block holds a signature and the
// generation; each record holds the generation, a sequence number, the names of
// the set's files it wrote, the images and a CRC-32 over it all. A record
// counts only when its generation and checksum are right and its sequence
// follows the one before, so the tail of an earlier generation that a new one
// has not overwritten yet is never taken for one of its records.
//
// A checkpoint makes the files themselves durable (a sync of every file the
// log's records wrote), then writes the first block with the next generation
// and syncs it: the log is empty again and starts from its first record. It
// runs when a record would not fit, before the change mark is cleared after
// the pause of the changes, before a write that does not go through the log
// (a rebuild, the tools' bulk paths, a transaction, a change while others
// share the set) reaches any file while the log holds records, before a copy
// alone gives up its lock to another copy, and at CLOSE, which then removes the
// log: after every clean close the set's files are what they were before the
// log existed, and no log remains.
//
// A log found with records at an OPEN that is the set's first (a power loss or
// a crash of the machine) has its records written into the files in sequence,
// the files synced, then a checkpoint, before anything of the set is read. An
// open that only reads cannot do that and names the set as waiting for it.
//
// Invariants:
// - every write to a file of the set while the log holds records is one of a
//   record's, or follows a checkpoint;
// - the change mark is set on the disk while the log holds records (it is
//   cleared only after a checkpoint);
// - the log's records, replayed in sequence over the files as a checkpoint
//   left them, give the files as the last acknowledged change left them.
// A forked copy of the process leaves the logs it inherited alone.
// Thread use: Gather and Commit run on the program's thread; Checkpoint may
// also run on the change mark's clear thread and on the sharing watcher, under
// the log's own lock (taken after the mark's, never before it).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace vdr::datafile {

inline constexpr const char* kCommitLogExtension = ".T02";
// The log's size: its first block and the records.
inline constexpr std::size_t kCommitLogSize = std::size_t{4} << 20;

class CommitLog {
  public:
    // The log of the set of `data_path` for the copy that opened it first, to
    // write it; its file is made by Make. Null on a network file system.
    static std::unique_ptr<CommitLog> For(const std::string& data_path);
    // Makes the log's file (or takes over one left with a valid first block)
    // when it is not made yet; false where it cannot be (a folder that cannot
    // hold it, a file there that is no regular file), and from then on.
    bool Make();
    // Whether the file is made.
    bool Ready() const { return fd_ >= 0; }
    ~CommitLog();
    CommitLog(const CommitLog&) = delete;
    CommitLog& operator=(const CommitLog&) = delete;

    const std::string& Path() const { return path_; }

    // Inside a change: the write of `count` bytes at `offset` of `h` about to
    // be made is taken into the change's record (`count` 0: the file is cut
    // there). False for a file that is not one of the set's (not gathered).
    bool Gather(dos::Handle h, std::uint64_t offset, const void* data, std::size_t count);
    // Whether the change under way wrote `h` into its record (so its flush
    // has nothing left to do).
    bool Covers(dos::Handle h);
    // The change ends: its record is written and the log synced (or, when the
    // record does not fit, a checkpoint makes the change durable). False when
    // neither could be done: the change is not durable.
    bool Commit();
    // A change left by an error: what it gathered is dropped and its writes,
    // with every other since the last checkpoint, made durable in the files.
    void Abandon();
    // The files made durable and the log emptied; false when a sync failed
    // (the log keeps its records and the next checkpoint tries again).
    bool Checkpoint();
    // Whether records were written since the last checkpoint.
    bool Holds() const { return holds_.load(std::memory_order_acquire); }
    // Checkpoints taken since the log was opened (for the tests).
    std::uint64_t Checkpoints() const { return checkpoints_.load(); }
    // After a checkpoint: the log's file is removed.
    void Remove();

  private:
    struct File {
        std::string name;  // in the set's folder
        int fd = -1;       // read only: synced at checkpoints
    };
    explicit CommitLog(const std::string& data_path);
    bool CheckpointLocked();
    // The change under way is made durable by a checkpoint instead of a record.
    bool SyncFilesInstead();
    bool WriteFirstBlock(std::uint32_t generation);
    int FileIndex(dos::Handle h);
    std::string SetName(dos::Handle h) const;

    std::string stem_;    // the data file's path without its extension
    std::string folder_;  // the set's folder ("" for the current one)
    std::string path_;
    int fd_ = -1;
    bool unmakeable_ = false;  // Make failed
    // In a forked copy of the process that made it: never touched there (its
    // lock may have been held by a thread that did not come along, and its
    // records are the parent's).
    std::atomic<bool> foreign_{false};
    static void AfterForkInCopy();
    std::mutex lock_;
    std::uint32_t generation_ = 0;
    std::uint32_t sequence_ = 0;       // of the last record written
    std::uint64_t end_ = 0;            // where the next record goes
    bool first_block_unsure_ = false;  // a checkpoint failed writing it
    std::vector<File> files_;          // written by this generation's records
    std::atomic<bool> holds_{false};
    std::atomic<std::uint64_t> checkpoints_{0};
    // The change under way: its images, as they go into the record, and the
    // handles it wrote with their index in `files_`.
    std::vector<std::uint8_t> images_;
    std::uint32_t image_count_ = 0;
    bool too_large_ = false;  // more than the log holds: its bytes are not kept
    std::vector<std::pair<dos::Handle, int>> handles_;
};

// The write of `count` bytes (0: a cut) at the current position of `h` is about
// to be made: gathered into the change's record when a change with a log is
// under way and `h` is one of its files; otherwise every log that holds records
// is checkpointed first (raising 5 with the log's name when that fails), so the
// write cannot be undone by a later replay.
void NoteWrite(dos::Handle h, const void* data, std::size_t count);

// At the OPEN of a set no other copy has open, for writing: the records of a
// log left beside it are written into the files, the files synced and the log
// emptied. 0, or the DOS error (5) when the files could not be written.
int ReplayCommitLog(const std::string& data_path);
// Whether a log with records lies beside the set (an open that only reads
// cannot replay it).
bool CommitLogPending(const std::string& data_path);
// The log beside the set is removed (its files are replaced: CREATE, a restore).
void RemoveCommitLog(const std::string& data_path);

}  // namespace vdr::datafile
