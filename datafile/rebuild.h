// Key rebuild: BUILD(file) and BUILD(key).
//
// A rebuild reads every live record of the data file once, in file order, sorts
// the (key value, record number) work entries in memory batches (spilling sorted
// runs to the ".KTP" scratch file when a batch fills and merging them), and
// writes a completely packed tree bottom-up in one pass: leaves 100 % full but
// the last, the root as node 1, the levels numbered from the root down. Equal
// values in a KEY without duplicates are listed in the ".BLD" report and make
// BUILD end with 40; their entries are written all the same.
//
// Invariants: every node is written exactly once; memory holds one sort batch
// and one node per level; on any failure the scratch file is deleted, the key
// file is left closed and the error raised with the caption "ERROR IN BUILD".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "datafile/data_file.h"
#include "datafile/file_statements.h"

namespace vdr::datafile {

// BUILD(file): rebuilds every KEY of the file in declaration order (indexes are
// not touched), opening the file for a build when it is closed. Returns the
// engine error code left: 0, or 40 when duplicates were reported.
int BuildKeys(DataFile& file);
// BUILD(key): rebuilds that one key or index.
int BuildKeys(KeyRef key);

// The size of a sort batch in bytes (how much memory a rebuild may hold before
// it spills a sorted run to the scratch file).
void SetRebuildBatchBytes(std::size_t bytes);
std::size_t RebuildBatchBytes();

// The duplicates report of one BUILD statement.
class BuildReport {
  public:
    explicit BuildReport(std::string path) : path_(std::move(path)) {}
    ~BuildReport();
    BuildReport(const BuildReport&) = delete;
    BuildReport& operator=(const BuildReport&) = delete;

    // A run of equal values in the key file `key_path`: `earlier` is the entry
    // before, `record` the duplicate; `first_of_run` for the first duplicate of
    // the run.
    void Duplicate(const std::string& key_path, std::uint32_t earlier, std::uint32_t record,
                   bool first_of_run);
    bool Any() const { return any_; }
    // Closes the report file (the statement ends).
    void Close();

  private:
    void Write(const std::string& text);
    std::string path_;
    dos::Handle handle_ = -1;
    std::string last_key_;
    bool any_ = false;
};

// Rebuilds one key of an open data file and reopens it. Duplicates go to `report`.
void RebuildKey(DataFile& file, KeyControl& key, BuildReport& report);

}  // namespace vdr::datafile
