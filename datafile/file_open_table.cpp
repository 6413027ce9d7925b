// The table of open engine files: registration, lookup and the closing at the end.
#include "datafile/file_open_table.h"

#include <algorithm>
#include <utility>

#include "datafile/engine_state.h"

namespace vdr::datafile {

bool FileOpenTable::Contains(const std::string& path) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.path == path; });
}

int FileOpenTable::Add(dos::Handle handle, const std::string& path, int symbol,
                       std::function<void()> close) {
    if (Contains(path)) return 51;
    Remove(handle);  // a reused handle number replaces a stale entry
    entries_.push_back(Entry{handle, path, symbol, std::move(close)});
    return 0;
}

bool FileOpenTable::Remove(dos::Handle handle) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.handle == handle; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

const FileOpenTable::Entry* FileOpenTable::Find(dos::Handle handle) const {
    for (const Entry& e : entries_)
        if (e.handle == handle) return &e;
    return nullptr;
}

void FileOpenTable::CloseAll() {
    // The routines run on a copy: the table is empty by the time they return.
    std::vector<Entry> entries = std::move(entries_);
    entries_.clear();
    for (const Entry& e : entries) {
        if (e.close) {
            e.close();
        } else {
            dos::Close(e.handle);
        }
    }
}

FileOpenTable& OpenFiles() {
    return Engine().open_files;
}

}  // namespace vdr::datafile
