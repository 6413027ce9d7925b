// Writers and readers on one file set at once, one writer killed at a time, and
// (the soak) the program and the data tool doing clerks' work beside each other,
// the program driven by vdr1-script.
#pragma once

#include <filesystem>
#include <string>

namespace vdr::crash {

struct SharedSettings {
    std::string self;    // this program, run again as each writer and reader
    std::string tool;    // vdr1-tool
    std::string script;  // vdr1-script
    double seconds = 0;
    unsigned seed = 1;
    bool kills = true;           // one writer killed at a random moment at a time
    bool kill_at_writes = true;  // every other writer also killed at a random write of its own
    enum Sync { kSyncMixed, kSyncOn, kSyncOff } sync = kSyncMixed;  // the writers' disk sync
};

// Three writers and two readers of the engine on a new set in `dir` for
// s.seconds. "" when every reader saw whole records in order and the set holds
// every acknowledged change at the end, else what went wrong; *summary says
// what ran.
std::string SharedRun(const SharedSettings& s, const std::filesystem::path& dir,
                      std::string* summary);

// Eight clerks on a new set in `dir` for s.seconds: five programs run by
// vdr1-script and three data tools, each logging what it was told was stored;
// with s.kills one clerk's program or tool killed every few tenths of a second.
std::string SoakRun(const SharedSettings& s, const std::filesystem::path& dir,
                    std::string* summary);

// The processes of a shared run (this program run again): a writer keeping
// its ledger, a reader checking what it reads. Their exit status: 0 when all
// went well, else a message on the standard error.
int SharedWriter(int id, const std::string& ledger, unsigned seed, long long until_ms, bool durable,
                 bool at_writes);
int SharedReader(int id, unsigned seed, long long until_ms);

// Milliseconds of the steady clock, which every process of the machine shares.
long long NowMs();

}  // namespace vdr::crash
