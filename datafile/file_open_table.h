// The table of every DOS file the engines have open.
//
// Data, memo, key and index files, and the files the report engine opens, are
// entered here with their handle, full path and owning symbol. The table gives a
// raised error its file name, refuses a second open of the same path (51), and is
// walked at program end to close whatever is still open: through the entry's own
// close routine when it has one (a report marks itself closed), else by its handle.
//
// Invariants: a handle appears at most once; a path appears at most once. Paths are
// kept whole: on DOS they fitted 79 characters, but two long Linux paths that only
// differ after the 79th character are different files and must not collide.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace vdr::datafile {

class FileOpenTable {
  public:
    struct Entry {
        dos::Handle handle = -1;
        std::string path;               // full path
        int symbol = 0;                 // the file or key symbol it belongs to
        std::function<void()> close{};  // run at program end instead of closing the handle
    };

    // Whether a file with this path is entered.
    bool Contains(const std::string& path) const;
    // Enters an open file. Returns 0, or 51 when the path is already entered.
    int Add(dos::Handle handle, const std::string& path, int symbol,
            std::function<void()> close = {});
    // Removes the entry of `handle`; false when it was not entered.
    bool Remove(dos::Handle handle);
    const Entry* Find(dos::Handle handle) const;
    const std::vector<Entry>& Entries() const { return entries_; }
    // Closes every file still entered and empties the table (program end).
    void CloseAll();

  private:
    std::vector<Entry> entries_;
};

// The program's one table.
FileOpenTable& OpenFiles();

}  // namespace vdr::datafile
