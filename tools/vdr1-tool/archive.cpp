// backup and restore: the whole file set as one gzip-compressed tar archive.
//
// A backup holds the data file, its memo and key files, and OPTIONS.CTL and
// Vdr1.hlp when they are present, each under its own name and nothing else. It is
// taken only from a set that passes check, while the tool holds the set open for
// writing, so no other program changes it half way (a set that fails check only
// with --force, to keep it as it is before it is mended); the archive is written under
// a temporary name and renamed when complete, so a failed backup never replaces a
// good one.
//
// A restore takes only those names from an archive (no paths, nothing else), into
// temporary files first; only when every entry has been read whole are they
// renamed into place. It refuses to replace an existing set unless --force, and
// refuses one another program has open. Check runs on the restored set.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "datafile/file_statements.h"
#include "datafile/set_sharing.h"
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
    CheckResult result = CheckFileSet(app::VendorFile());
    for (const std::string& p : result.problems) std::cerr << p << "\n";
    if (result.problems.empty()) return true;
    Fail(std::string(doing) + ": the file set has " + std::to_string(result.problems.size()) +
         (result.problems.size() == 1 ? " problem" : " problems") +
         (result.key_problems > 0 ? " (vdr1-tool rebuild mends those in key files)" : "") + hint);
    return false;
}

}  // namespace

int BackupCommand(const Options& o) {
    if (o.positional.size() != 1) {
        Fail("backup needs the archive to write (FILE.tar.gz)");
        return kWrongCommandLine;
    }
    const std::string target = o.positional[0];
    if (!Exists("VDR1.DAT")) {
        Fail("no VDR1.DAT here");
        return kFileTrouble;
    }
    {
        // Refused while another program has the set open for writing.
        VendorData probe;
        if (!Open(probe, Access::kWrite)) return kFileTrouble;
    }
    // A damaged set may still be worth keeping as it is before it is mended.
    if (!SetPassesCheck(o.Has("force") ? "backed up as it is (--force)" : "no backup written",
                        o.Has("force") ? "" : "; --force backs it up as it is") &&
        !o.Has("force"))
        return kRefused;
    VendorData hold;  // keeps other programs from writing while the files are read
    if (!Open(hold, Access::kWrite)) return kFileTrouble;
    datafile::SetStatement reading(hold.file, false);

    const std::string part = target + ".part";
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    auto fail = [&](const std::string& why) {
        Fail("cannot write " + target + ": " + why);
        archive_write_free(a);
        std::remove(part.c_str());
        return kFileTrouble;
    };
    if (archive_write_open_filename(a, part.c_str()) != ARCHIVE_OK) return fail(ArchiveError(a));
    std::vector<std::string> names = RequiredNames();
    for (const std::string& n : kOptionalNames)
        if (Exists(n)) names.push_back(n);
    std::size_t bytes_total = 0;
    for (const std::string& name : names) {
        std::string bytes;
        if (!ReadSetFile(name, &bytes)) {
            archive_write_free(a);
            std::remove(part.c_str());
            return kFileTrouble;
        }
        struct stat st {};
        ::stat(name.c_str(), &st);
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, st.st_mode & 0777);
        archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_mtime(e, st.st_mtime, 0);
        const bool ok = archive_write_header(a, e) == ARCHIVE_OK &&
                        archive_write_data(a, bytes.data(), bytes.size()) ==
                            static_cast<la_ssize_t>(bytes.size());
        archive_entry_free(e);
        if (!ok) return fail(ArchiveError(a));
        bytes_total += bytes.size();
    }
    if (archive_write_close(a) != ARCHIVE_OK) return fail(ArchiveError(a));
    archive_write_free(a);
    // The archive reaches the disk before it takes the place of an older one.
    const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced || std::rename(part.c_str(), target.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::remove(part.c_str());
        Fail("cannot write " + target + ": " + why);
        return kFileTrouble;
    }
    std::cout << names.size() << " files (" << bytes_total << " bytes) backed up to " << target
              << "\n";
    return kOk;
}

int RestoreCommand(const Options& o) {
    if (o.positional.empty() || o.positional.size() > 2) {
        Fail("restore needs the archive (FILE.tar.gz) and may take a directory");
        return kWrongCommandLine;
    }
    const std::string source = o.positional[0];
    const std::string dir = o.positional.size() == 2 ? o.positional[1] : ".";

    archive* a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_tar(a);
    if (archive_read_open_filename(a, source.c_str(), 1 << 16) != ARCHIVE_OK) {
        Fail("cannot read " + source + ": " + ArchiveError(a));
        archive_read_free(a);
        return kFileTrouble;
    }
    if (!Exists(dir) && ::mkdir(dir.c_str(), 0777) != 0) {
        Fail("cannot make " + dir + ": " + std::strerror(errno));
        archive_read_free(a);
        return kFileTrouble;
    }
    if (::chdir(dir.c_str()) != 0) {
        Fail("cannot change to " + dir + ": " + std::strerror(errno));
        archive_read_free(a);
        return kFileTrouble;
    }
    if (Exists("VDR1.DAT")) {
        if (!o.Has("force")) {
            Fail(dir + " holds a file set already (VDR1.DAT); --force replaces it");
            archive_read_free(a);
            return kRefused;
        }
        VendorData probe;  // not while another program has it open
        if (!Open(probe, Access::kAlone)) {
            archive_read_free(a);
            return kFileTrouble;
        }
    }

    // Every entry into a temporary file first.
    std::vector<std::string> restored;
    auto temp_of = [](const std::string& name) { return ".restore." + name; };
    auto abandon = [&](int status) {
        for (const std::string& n : restored) std::remove(temp_of(n).c_str());
        archive_read_free(a);
        return status;
    };
    archive_entry* e = nullptr;
    int r = 0;
    while ((r = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
        const std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
        if (!IsSetName(name) || archive_entry_filetype(e) != AE_IFREG) {
            Fail(source + " holds \"" + name + "\", which is no file of the vendor file set");
            return abandon(kRefused);
        }
        for (const std::string& n : restored) {
            if (n == name) {
                Fail(source + " holds " + name + " twice");
                return abandon(kRefused);
            }
        }
        const std::string temp = temp_of(name);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                              archive_entry_perm(e) & 0666 ? archive_entry_perm(e) & 0666 : 0644);
        if (fd < 0) {
            Fail("cannot write " + dir + "/" + name + ": " + std::strerror(errno));
            return abandon(kFileTrouble);
        }
        restored.push_back(name);
        const bool written = archive_read_data_into_fd(a, fd) == ARCHIVE_OK;
        const bool synced = written && ::fsync(fd) == 0;
        const std::string why = written ? std::strerror(errno) : ArchiveError(a);
        ::close(fd);
        if (!synced) {
            Fail("cannot restore " + name + ": " + why);
            return abandon(kFileTrouble);
        }
    }
    if (r != ARCHIVE_EOF) {
        Fail("cannot read " + source + ": " + ArchiveError(a));
        return abandon(kFileTrouble);
    }
    for (const std::string& n : RequiredNames()) {
        bool found = false;
        for (const std::string& got : restored) found = found || got == n;
        if (!found) {
            Fail(source + " is no backup of the vendor file set: it lacks " + n);
            return abandon(kRefused);
        }
    }
    archive_read_free(a);
    for (const std::string& n : restored) {
        if (std::rename(temp_of(n).c_str(), n.c_str()) != 0) {
            Fail("cannot restore " + n + ": " + std::strerror(errno));
            for (const std::string& m : restored) std::remove(temp_of(m).c_str());
            return kFileTrouble;
        }
    }
    std::cout << restored.size() << " files restored from " << source << " into " << dir << "\n";
    if (!SetPassesCheck("restored")) return kRefused;
    std::cout << "check: no problems found\n";
    return kOk;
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
