// backup and restore: the whole file set as one gzip-compressed tar archive.
//
// A backup holds the data file, its memo and key files, and OPTIONS.CTL and
// Vdr1.hlp when they are present, each under its own name and nothing else. The
// files are read as they are on disk, byte for byte, while the writes of other
// programs that have the set open wait, so the archive holds one state of it. Without
// --force only a set that passes check is backed up; with --force every file of
// the set that exists is, whatever it holds, and what is missing or damaged is
// named (to keep a damaged set as it is before anything mends it). The archive is
// written under a private temporary name beside it (made anew, never an existing
// name or a link) and renamed when complete, so a failed backup never replaces a
// good one.
//
// A restore takes only those names from an archive (no paths, nothing else) into
// a private folder beside the set, and once every entry has been read whole it
// copies them over the set's files while it holds them all (restore_finish.h): a
// program starting meanwhile is refused, and a restore killed part way is
// finished by the next open that may write. Set files the archive lacks (a backup
// of a damaged set) are removed, so the set is the archived one. It refuses to
// replace an existing set unless --force, and refuses one another program has
// open. Check runs on the restored set.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/file_statements.h"
#include "datafile/restore_finish.h"
#include "datafile/set_sharing.h"
#include "platform/dos.h"
#include "tools/vdr1-tool/commands.h"
#include "tools/vdr1-tool/file_check.h"
#include "tools/vdr1-tool/tool_common.h"

namespace vdr::tool {

using namespace vdr::datafile;

namespace {

// The names of the set: those that must be there, then those taken when present.
std::vector<std::string> RequiredNames() {
    std::vector<std::string> names = {"VDR1.DAT", "VDR1.MEM"};
    for (std::size_t k = 1; k <= app::VendorFile().keys.size(); ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "VDR1.K%02zu", k);
        names.push_back(name);
    }
    return names;
}
const std::vector<std::string> kOptionalNames = {"OPTIONS.CTL", "Vdr1.hlp"};

bool IsSetName(const std::string& name) {
    for (const std::string& n : RequiredNames())
        if (n == name) return true;
    for (const std::string& n : kOptionalNames)
        if (n == name) return true;
    return false;
}

// libarchive's message, with the system's reason when there is one ("Failed to
// open 'x': No such file or directory").
std::string ArchiveError(archive* a) {
    std::string why = archive_error_string(a) ? archive_error_string(a) : "failed";
    const int err = archive_errno(a);
    if (err > 0 && why.find(std::strerror(err)) == std::string::npos)
        why += std::string(": ") + std::strerror(err);
    return why;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The set's check; false after printing its problems.
bool SetPassesCheck(const char* doing, const char* hint = "") {
    CheckResult result;
    {
        const ReadingHold hold;
        if (hold.LogWaits()) {
            Fail(std::string(doing) + ": " + kLogWaits);
            return false;
        }
        result = CheckFileSet(app::VendorFile());
    }
    for (const std::string& p : result.problems) std::cerr << p << "\n";
    if (result.problems.empty()) return true;
    Fail(std::string(doing) + ": the file set has " + std::to_string(result.problems.size()) +
         (result.problems.size() == 1 ? " problem" : " problems") +
         (result.key_problems > 0 ? " (vdr1-tool rebuild mends those in key files)" : "") + hint);
    return false;
}

const char kInUse[] = "in use by another program (the vendor directory is open)";

// An archive written under a private temporary name beside `target` and put in
// its place when complete.
class ArchiveOut {
  public:
    explicit ArchiveOut(std::string target) : target_(std::move(target)) {}
    ~ArchiveOut() {
        if (a_ != nullptr) archive_write_free(a_);
        if (fd_ >= 0) ::close(fd_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }
    ArchiveOut(const ArchiveOut&) = delete;
    ArchiveOut& operator=(const ArchiveOut&) = delete;

    bool Open() {
        // mkstemp makes the name anew (O_EXCL): a file or a link planted at a
        // guessed name is never written through.
        std::string name = target_ + ".part-XXXXXX";
        fd_ = ::mkstemp(name.data());
        if (fd_ < 0) return Failed(std::strerror(errno));
        temp_ = name;
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
        a_ = archive_write_new();
        archive_write_add_filter_gzip(a_);
        archive_write_set_format_pax_restricted(a_);
        if (archive_write_open_fd(a_, fd_) != ARCHIVE_OK) return Failed(ArchiveError(a_));
        return true;
    }
    // One file of the set, its bytes as they are on disk; false after a message.
    bool Add(const std::string& name) {
        std::string bytes;
        if (!ReadSetFile(name, &bytes)) return false;
        struct stat st {};
        ::stat(name.c_str(), &st);
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, st.st_mode & 0777);
        archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_mtime(e, st.st_mtime, 0);
        const bool ok = archive_write_header(a_, e) == ARCHIVE_OK &&
                        archive_write_data(a_, bytes.data(), bytes.size()) ==
                            static_cast<la_ssize_t>(bytes.size());
        archive_entry_free(e);
        if (!ok) return Failed(ArchiveError(a_));
        bytes_ += bytes.size();
        return true;
    }
    // The archive on the disk, then in the target's place (a link there is
    // replaced, not followed).
    bool Finish() {
        const bool closed = archive_write_close(a_) == ARCHIVE_OK;
        if (!closed) return Failed(ArchiveError(a_));
        archive_write_free(a_);
        a_ = nullptr;
        if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
            fd_ = -1;
            return Failed(std::strerror(errno));
        }
        fd_ = -1;
        if (std::rename(temp_.c_str(), target_.c_str()) != 0) return Failed(std::strerror(errno));
        temp_.clear();
        return true;
    }
    std::size_t Bytes() const { return bytes_; }

  private:
    bool Failed(const std::string& why) {
        Fail("cannot write " + target_ + ": " + why);
        return false;
    }
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    archive* a_ = nullptr;
    std::size_t bytes_ = 0;
};

// Opens the set to hold off other programs' writes while it is read; false when
// it cannot be opened (after the engine's message unless `quiet`).
bool OpenToHold(VendorData& hold, bool quiet) {
    try {
        if (quiet) return OpenFile(hold.file) == 0;
        return Open(hold, Access::kWrite);
    } catch (const RuntimeError& e) {
        if (!quiet) Fail(Describe(e.Number()) + ": " + e.Extra());
        return false;
    }
}

// Opens the set only to look, so that holding it for the read holds off other
// programs' writes but not their reads; false when it cannot be opened.
bool OpenToRead(VendorData& hold) {
    hold.file.inspect_only = true;
    try {
        const int err = OpenFile(hold.file);
        return err == 0 || err == kErrOpenedReadOnly;
    } catch (const RuntimeError&) {
        return false;
    }
}

}  // namespace

int BackupCommand(const Options& o) {
    if (o.positional.size() != 1) {
        Fail("backup needs the archive to write (FILE.tar.gz)");
        return kWrongCommandLine;
    }
    const std::string target = o.positional[0];
    const bool force = o.Has("force");
    if (!Exists("VDR1.DAT")) {
        Fail("no VDR1.DAT here");
        return kFileTrouble;
    }
    if (!force) {
        VendorData probe;
        if (!OpenToHold(probe, false)) {
            Fail("no backup written; --force backs it up as it is");
            return kFileTrouble;
        }
    }
    // A damaged set may still be worth keeping as it is before it is mended.
    if (!SetPassesCheck(force ? "backed up as it is (--force)" : "no backup written",
                        force ? "" : "; --force backs it up as it is") &&
        !force)
        return kRefused;
    // Other programs' writes wait while the files are read, so the archive holds
    // one state of the set. A set the engine cannot open is read as it is: then no
    // program can be writing it.
    VendorData hold;
    std::optional<datafile::SetStatement> reading;
    if (OpenToRead(hold)) reading.emplace(hold.file, false);
    std::vector<std::string> names;
    for (const std::string& n : RequiredNames()) {
        if (Exists(n))
            names.push_back(n);
        else
            Fail(n + ": missing, so not in the archive");
    }
    for (const std::string& n : kOptionalNames)
        if (Exists(n)) names.push_back(n);
    ArchiveOut out(target);
    if (!out.Open()) return kFileTrouble;
    for (const std::string& name : names)
        if (!out.Add(name)) return kFileTrouble;
    if (!out.Finish()) return kFileTrouble;
    std::cout << names.size() << " files (" << out.Bytes() << " bytes) backed up to " << target
              << "\n";
    return kOk;
}

namespace {

// A restore's steps; each false (or a status) after its message.
class Restore {
  public:
    Restore(std::string source, std::string dir, bool force)
        : source_(std::move(source)), dir_(std::move(dir)), force_(force) {}
    ~Restore() {
        if (a_ != nullptr) archive_read_free(a_);
        if (!folder_.empty()) RemoveFolder();
    }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

    int Run() {
        if (int status = OpenArchive()) return status;
        if (int status = EnterDirectory()) return status;
        if (int status = MayReplace()) return status;
        if (int status = Extract()) return status;
        if (int status = Complete()) return status;
        if (int status = PutInPlace()) return status;
        std::cout << restored_.size() << " files restored from " << source_ << " into " << dir_
                  << "\n";
        if (!SetPassesCheck("restored")) return kRefused;
        std::cout << "check: no problems found\n";
        return kOk;
    }

  private:
    int OpenArchive() {
        a_ = archive_read_new();
        archive_read_support_filter_all(a_);
        archive_read_support_format_tar(a_);
        if (archive_read_open_filename(a_, source_.c_str(), 1 << 16) != ARCHIVE_OK) {
            Fail("cannot read " + source_ + ": " + ArchiveError(a_));
            return kFileTrouble;
        }
        return kOk;
    }

    int EnterDirectory() {
        if (!Exists(dir_) && ::mkdir(dir_.c_str(), 0777) != 0) {
            Fail("cannot make " + dir_ + ": " + std::strerror(errno));
            return kFileTrouble;
        }
        if (::chdir(dir_.c_str()) != 0) {
            Fail("cannot change to " + dir_ + ": " + std::strerror(errno));
            return kFileTrouble;
        }
        return kOk;
    }

    // An earlier restore left unfinished is finished first; an existing set is
    // replaced only with --force, and not while another program has it open.
    int MayReplace() {
        const std::string unfinished = UnfinishedRestore("VDR1.DAT");
        std::string failed;
        if (!unfinished.empty()) {
            if (int err = FinishRestore("VDR1.DAT", unfinished, &failed)) {
                Fail("an unfinished restore in " + dir_ + " cannot be finished: " + failed + ": " +
                     Describe(err));
                return kFileTrouble;
            }
        }
        if (!Exists("VDR1.DAT")) return kOk;
        if (!force_) {
            Fail(dir_ + " holds a file set already (VDR1.DAT); --force replaces it");
            return kRefused;
        }
        // Not while another program has it open. A set the engine cannot open
        // (the damage a restore is for) is probed by its data file alone.
        {
            VendorData probe;
            if (OpenToHold(probe, true)) {
                if (!TakeSetWhole(probe)) return kFileTrouble;
            } else {
                dos::Handle h = -1;
                const int err = dos::Open("VDR1.DAT", dos::kReadWrite | dos::kDenyAll, &h,
                                          dos::Links::kRegular);
                if (err == 0) {
                    dos::Close(h);
                } else if (dos::ExtendedError() == dos::kSharingViolation) {
                    Fail("VDR1.DAT: " + Describe(err) + ": " + kInUse);
                    return kFileTrouble;
                }
            }
        }
        // Held from here to the end of the copy: a program that opens the set
        // meanwhile waits for the restore, then opens the restored set.
        if (const int others = whole_.Take("VDR1.DAT")) {
            FailInUse(others);
            return kFileTrouble;
        }
        return kOk;
    }

    // Every entry into the private folder, whole and on the disk.
    int Extract() {
        char name[] = ".restore-XXXXXX";
        if (::mkdtemp(name) == nullptr) {
            Fail("cannot write " + dir_ + ": " + std::strerror(errno));
            return kFileTrouble;
        }
        folder_ = name;
        archive_entry* e = nullptr;
        int r = 0;
        while ((r = archive_read_next_header(a_, &e)) == ARCHIVE_OK) {
            const std::string entry = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
            if (!IsSetName(entry) || archive_entry_filetype(e) != AE_IFREG) {
                Fail(source_ + " holds \"" + entry + "\", which is no file of the vendor file set");
                return kRefused;
            }
            if (Restored(entry)) {
                Fail(source_ + " holds " + entry + " twice");
                return kRefused;
            }
            const mode_t perm = archive_entry_perm(e) & 0666 ? archive_entry_perm(e) & 0666 : 0644;
            const int fd = ::open((folder_ + "/" + entry).c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm);
            if (fd < 0) {
                Fail("cannot write " + dir_ + "/" + entry + ": " + std::strerror(errno));
                return kFileTrouble;
            }
            restored_.push_back(entry);
            const bool written = archive_read_data_into_fd(a_, fd) == ARCHIVE_OK;
            const bool synced = written && ::fsync(fd) == 0;
            const std::string why = written ? std::strerror(errno) : ArchiveError(a_);
            ::close(fd);
            if (!synced) {
                Fail("cannot restore " + entry + ": " + why);
                return kFileTrouble;
            }
        }
        if (r != ARCHIVE_EOF) {
            Fail("cannot read " + source_ + ": " + ArchiveError(a_));
            return kFileTrouble;
        }
        return kOk;
    }

    // The data file must be there; any other set file may be missing (a backup
    // of a damaged set), and is then removed from the set.
    int Complete() {
        if (!Restored("VDR1.DAT")) {
            Fail(source_ + " is no backup of the vendor file set: it lacks VDR1.DAT");
            return kRefused;
        }
        for (const std::string& n : RequiredNames()) {
            if (Restored(n)) continue;
            absent_.push_back(n);
            Fail(source_ + " lacks " + n + (Exists(n) ? ", so it is removed" : ""));
        }
        return kOk;
    }

    int PutInPlace() {
        std::string failed;
        bool journaled = false;
        const int err =
            FinishRestore("VDR1.DAT", folder_, &failed, &absent_, &journaled, whole_.Held());
        // The programs that waited open the set from here (the check below too).
        whole_.Release();
        if (err == 0) {
            folder_.clear();  // gone with the restore
            return kOk;
        }
        if (!journaled) {
            Fail(failed + ": " + Describe(err) +
                 (err == dos::kSharingViolation ? std::string(": ") + kInUse : std::string()));
            return kFileTrouble;
        }
        Fail("the restore is not finished: " + failed + ": " + Describe(err) +
             "; the program or a command that writes finishes it once the trouble is mended");
        folder_.clear();  // the journal stays
        return kFileTrouble;
    }

    bool Restored(const std::string& name) const {
        return std::find(restored_.begin(), restored_.end(), name) != restored_.end();
    }

    void RemoveFolder() {
        for (const std::string& n : restored_) ::unlink((folder_ + "/" + n).c_str());
        ::rmdir(folder_.c_str());
    }

    std::string source_, dir_;
    bool force_;
    archive* a_ = nullptr;
    std::string folder_;  // the private folder while it is the restore's to remove
    std::vector<std::string> restored_;
    std::vector<std::string> absent_;
    datafile::WholeSet whole_;  // the set held to this restore, once it may be replaced
};

}  // namespace

int RestoreCommand(const Options& o) {
    if (o.positional.empty() || o.positional.size() > 2) {
        Fail("restore needs the archive (FILE.tar.gz) and may take a directory");
        return kWrongCommandLine;
    }
    Restore restore(o.positional[0], o.positional.size() == 2 ? o.positional[1] : ".",
                    o.Has("force"));
    return restore.Run();
}

constexpr cli::Option kBackupOptions[] = {
    {"force", 0, "", "back up a set that check finds damaged, as it is"},
};
constexpr cli::Option kRestoreOptions[] = {
    {"force", 0, "", "replace a file set that is there already"},
};

const Command kBackup{"backup", "FILE.tar.gz", "the whole file set as one archive", kBackupOptions,
                      BackupCommand};
const Command kRestore{"restore", "FILE.tar.gz [DIR]", "puts a backup back", kRestoreOptions,
                       RestoreCommand};

}  // namespace vdr::tool
