// The data file engine's state for one run of the program, in one place.
//
// What the engine keeps between statements that belongs to no one file: the
// engine error code and the file its last OPEN failure concerns, the table of
// every DOS file the engines have open and the data files open now, the
// settings of durable writes and of the rebuild's sort batch, and the flushes
// gathered inside the changes under way. Each open file's own state (its
// header copies, caches, keys, its part in a shared set) stays in its
// `DataFile`; the transaction in progress stays in transaction.cpp, the change
// marks' deferred clears in change_mark.cpp (a thread of theirs may still run
// at the process's end).
//
// Invariants:
// - `error_code` is what the last statement left (every statement sets it to 0
//   first);
// - `open_data_files` holds exactly the files whose OPEN succeeded and that are
//   not closed since, in the order they were opened, each also entered in
//   `open_files`;
// - `change_depth` is 0 between statements, and `change_handles` empty then.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "datafile/file_open_table.h"
#include "platform/dos.h"

namespace vdr::datafile {

struct DataFile;
class CommitLog;

struct EngineState {
    int error_code = 0;
    std::string error_file;
    FileOpenTable open_files;
    std::vector<DataFile*> open_data_files;
    bool durable_writes = true;
    // Whether a copy alone with durable writes keeps a commit log (commit_log.h).
    bool commit_logs_on = true;
    std::size_t rebuild_batch_bytes = std::size_t{16} << 20;
    // The flushes gathered inside the changes under way (file_io.h): each file
    // once, with the caption its first flush named.
    int change_depth = 0;
    std::vector<dos::Handle> change_handles;
    std::vector<std::string> change_captions;
    // The commit logs of the sets open now (commit_log.h), and the one that
    // gathers the writes of the change under way (null when it has none).
    std::vector<CommitLog*> commit_logs;
    CommitLog* change_log = nullptr;

    // Back to a fresh run: the files still entered are closed, every setting
    // as at the start.
    void Reset();
};

// The engine's one state; reached without a call (a statement reads the error
// code and the durable setting every time).
extern EngineState g_engine;
inline EngineState& Engine() {
    return g_engine;
}

}  // namespace vdr::datafile
