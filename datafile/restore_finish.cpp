// Finishing a restore: the prepared files copied into the set while it is held.
#include "datafile/restore_finish.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "datafile/commit_log.h"
#include "datafile/set_sharing.h"
#include "platform/dos.h"

namespace vdr::datafile {

namespace {

constexpr char kFolderPrefix[] = ".restore-";

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string NameOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "." ? name : folder + "/" + name;
}

bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// The plain files of `folder` but READY, the data file's first.
std::vector<std::string> PreparedFiles(const std::string& folder, const std::string& data_name) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != kRestoreReady && IsPlainFile(folder + "/" + name)) names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return (a == data_name) != (b == data_name) ? a == data_name : a < b;
    });
    return names;
}

// The set files READY says to remove.
std::vector<std::string> RemovedFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::ifstream in(folder + "/" + kRestoreReady);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("remove ", 0) == 0 && line.find('/') == std::string::npos)
            names.push_back(line.substr(7));
    return names;
}

// The set's files as the restore holds them; closed however it ends.
struct HeldFiles {
    std::vector<dos::Handle> handles;
    ~HeldFiles() {
        for (dos::Handle h : handles) dos::Close(h);
    }
};

// Takes `target` to itself: an existing plain file opened so that no other open
// may read or write it; anything else at the name (a link, a FIFO) removed and a
// plain file made in its place.
int Hold(const std::string& target, dos::Handle* h) {
    struct stat st {};
    const bool present = ::lstat(target.c_str(), &st) == 0;
    if (present && S_ISREG(st.st_mode)) {
        const int err = dos::Open(target, dos::kReadWrite | dos::kDenyAll, h, dos::Links::kRefuse);
        return err != 0 && dos::ExtendedError() == dos::kSharingViolation ? dos::kSharingViolation
                                                                          : err;
    }
    if (present) ::unlink(target.c_str());
    return dos::Create(target, h, dos::Links::kRefuse);
}

// Copies `source` over the held file: every byte, then the end of the file.
int CopyInto(const std::string& source, dos::Handle h) {
    const int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return dos::kFileNotFound;
    std::uint32_t position = 0;
    int err = dos::Seek(h, 0, dos::Whence::kStart, &position);
    char buf[1 << 16];
    while (err == 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = dos::kAccessDenied;
        if (n <= 0) break;
        std::size_t done = 0;
        err = dos::Write(h, buf, static_cast<std::size_t>(n), &done);
        if (err == 0 && done != static_cast<std::size_t>(n)) err = dos::kAccessDenied;
    }
    ::close(fd);
    std::size_t done = 0;
    if (err == 0) err = dos::Write(h, nullptr, 0, &done);
    if (err == 0) err = dos::Commit(h);
    return err;
}

// Writes READY into `folder`, whose files are on the disk, naming the set files
// to remove; false when it cannot be written and synced.
bool MarkReady(const std::string& folder, const std::vector<std::string>& remove) {
    std::string text;
    for (const std::string& name : remove) text += "remove " + name + "\n";
    const std::string path = folder + "/" + kRestoreReady;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                    ::fsync(fd) == 0;
    ::close(fd);
    return ok && SyncFolder(folder) && SyncFolder(FolderOf(folder));
}

}  // namespace

std::string UnfinishedRestore(const std::string& data_path) {
    const std::string folder = FolderOf(data_path);
    std::string found;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind(kFolderPrefix, 0) != 0) continue;
            const std::string path = Join(folder, name);
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                IsPlainFile(path + "/" + kRestoreReady)) {
                found = path;
                break;
            }
        }
        ::closedir(d);
    }
    return found;
}

int FinishRestore(const std::string& data_path, const std::string& folder, std::string* failed,
                  const std::vector<std::string>* mark, bool* journaled, bool whole_held) {
    if (journaled != nullptr) *journaled = mark == nullptr;
    WholeSet whole;
    if (!whole_held && whole.Take(data_path) != 0) {
        if (failed != nullptr) *failed = data_path;
        return dos::kSharingViolation;
    }
    const std::string set = FolderOf(data_path);
    const std::vector<std::string> names = PreparedFiles(folder, NameOf(data_path));
    HeldFiles held;
    for (const std::string& name : names) {
        dos::Handle h = -1;
        if (int err = Hold(Join(set, name), &h)) {
            if (failed != nullptr) *failed = Join(set, name);
            return err;
        }
        held.handles.push_back(h);
        // A data file the restore has just made is held whole from now on.
        if (!whole_held && !whole.Held() && held.handles.size() == 1) whole.Take(data_path);
    }
    if (mark != nullptr) {
        if (!MarkReady(folder, *mark)) {
            ::unlink((folder + "/" + kRestoreReady).c_str());
            if (failed != nullptr) *failed = folder + "/" + kRestoreReady;
            return dos::kAccessDenied;
        }
        if (journaled != nullptr) *journaled = true;
    }
    // A commit log left beside the set belongs to the files being replaced: a
    // replay of it over the restored ones would undo the restore.
    RemoveCommitLog(data_path);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (int err = CopyInto(folder + "/" + names[i], held.handles[i])) {
            if (failed != nullptr) *failed = Join(set, names[i]);
            return err;
        }
    }
    for (const std::string& name : RemovedFiles(folder)) {
        struct stat st {};
        if (::lstat(Join(set, name).c_str(), &st) == 0) ::unlink(Join(set, name).c_str());
    }
    // Every file is on the disk: the journal goes, READY last.
    for (const std::string& name : names) ::unlink((folder + "/" + name).c_str());
    ::unlink((folder + "/" + kRestoreReady).c_str());
    ::rmdir(folder.c_str());
    SyncFolder(set);
    return 0;
}

}  // namespace vdr::datafile
