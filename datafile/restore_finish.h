// A restore of a backup into a file set, in two steps that a kill cannot mix.
//
// The data tool's restore first writes every file of the archive whole into a
// private folder beside the set (".restore-" and six random characters, made by
// mkdtemp, so nothing planted can stand at its names), syncs them, and then writes
// "READY" into the folder: from then on the folder is the restore's journal. Only
// then are the set's files overwritten in place, byte for byte, while the restore
// holds every one of them to itself, the data file first (its sharing mode denies
// every other open, so a program starting meanwhile is refused instead of opening
// files that are about to change, and one that has the set open makes the restore
// refuse). Before it holds them it takes the set whole by its "open" lock, so that a
// copy starting meanwhile waits for the restore to end and then opens the restored
// set. When every file is on the disk the folder is removed.
//
// A restore killed after READY leaves the folder behind. The next OPEN that may
// write (the program's start, a command of the tool that writes) copies it in
// again before anything else: the same bytes again, so a copy cut short and done
// anew gives the same set. An OPEN that only looks never takes such a set for a
// good one: the tool's looking commands and check name the unfinished restore. A
// folder without READY is an extraction that never finished; the set was not
// touched and the folder is ignored.
//
// READY names, one a line as "remove NAME", the files of the set that the
// archive lacks: they are deleted, so the set is the archived one exactly.
#pragma once

#include <string>
#include <vector>

namespace vdr::datafile {

// The name of the journal file that makes a folder a restore to finish.
inline constexpr const char kRestoreReady[] = "READY";

// The folder of an unfinished restore beside `data_path` (one with READY), or ""
// when there is none.
std::string UnfinishedRestore(const std::string& data_path);

// Copies the restore prepared in `folder` into the set's folder (beside
// `data_path`), holding every file it overwrites, and removes `folder`. 0 when
// done; otherwise the DOS error (32, the sharing violation, when another program
// has a file of the set open) and `failed` names the file concerned.
//
// With `mark`, the folder is not yet a journal: READY is written (naming the set
// files in *mark to remove) only once every file of the set is held, so that no
// other program can start to finish it meanwhile. `*journaled` tells whether
// READY is there: if not, the set was not touched and the folder may go; if so,
// a failure may have left the set part copied, and the folder must stay for the
// next OPEN that may write to finish.
//
// The set is held whole (WholeSet) while its files are copied in, so that a copy
// that opens it meanwhile waits for the restore instead of meeting its files held;
// `whole_held` says the caller holds it already (for the whole of its restore).
int FinishRestore(const std::string& data_path, const std::string& folder, std::string* failed,
                  const std::vector<std::string>* mark = nullptr, bool* journaled = nullptr,
                  bool whole_held = false);

}  // namespace vdr::datafile
