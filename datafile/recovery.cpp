// Rolling back an unfinished transaction from its before-image logs.
#include "datafile/recovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/change_mark.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_names.h"
#include "datafile/file_open_table.h"
#include "datafile/transaction.h"

namespace vdr::datafile {

namespace {

constexpr std::uint8_t kExclusive = dos::kReadWrite | dos::kDenyAll;
// How long a log held by another program is waited for.
constexpr int kLogWaitTries = 20;
constexpr useconds_t kLogWaitStep = 50000;

bool Exists(const std::string& path) {
    dos::FindResult found;
    return dos::FindFirst(path, &found) == 0 && found.exists && !found.directory;
}

struct Participant {
    LoggedFileKind kind = LoggedFileKind::kData;
    std::uint16_t number = 0;
    std::string path;
    std::string log_path;
    dos::Handle handle = kNoHandle;
    bool undone = false;  // an image of it was written back
};

struct OpenLog {
    std::string path;
    dos::Handle handle = kNoHandle;
};

// Everything a rollback opened, closed on every way out.
struct Opened {
    dos::Handle master = kNoHandle;
    std::vector<Participant> files;
    std::vector<OpenLog> logs;
    ~Opened() {
        for (Participant& p : files)
            if (p.handle != kNoHandle) dos::Close(p.handle);
        for (OpenLog& l : logs)
            if (l.handle != kNoHandle) dos::Close(l.handle);
        if (master != kNoHandle) dos::Close(master);
    }
};

int ReadExactAt(dos::Handle h, std::uint32_t at, void* out, std::size_t count);

[[noreturn]] void RollbackFailed(const std::string& text) {
    throw RuntimeError(kErrUnableToRollback, text);
}

// Every file a rollback opens is named by a log or a master log, which anyone may
// have prepared (a copied or downloaded directory). So a name is only followed
// when it lies in the directory of the file being opened, names a file of the
// kind its entry says (a data file's extension is any the engine does not keep
// for itself, a memo's ".MEM", a key's "K" or "I" and two characters), and is
// opened without following a link: nothing outside the directory is ever written.
bool InDirectory(const std::string& path, const std::string& dir) {
    if (DirectoryOf(path) != dir) return false;
    const std::string name = path.substr(dir.size() + 1);
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

bool FitsItsKind(const Participant& p) {
    const std::string ext = ExtensionOf(p.path);
    switch (p.kind) {
        case LoggedFileKind::kData:
            return !ext.empty() && !IsReservedExtension(ext) && ext != ".BLD" && ext != ".KTP";
        case LoggedFileKind::kMemo:
            return ext == ".MEM";
        case LoggedFileKind::kKey:
            return ext.size() == 4 && (ext[1] == 'K' || ext[1] == 'I') &&
                   std::isalnum(static_cast<unsigned char>(ext[2])) &&
                   std::isalnum(static_cast<unsigned char>(ext[3]));
    }
    return false;
}

int OpenInSet(const std::string& path, std::uint8_t mode, dos::Handle* out) {
    return dos::Open(path, mode, out, dos::Links::kRefuse);
}

// A file an entry names is, when it exists, a plain file and no link, checked
// before anything of the rollback is written (so no earlier file is written
// back before a later entry is refused).
bool PlainOrAbsent(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

// A data file named by a master log must be one: its header's signature is
// checked before anything is written back.
bool IsDataFile(const std::string& path) {
    dos::Handle h = kNoHandle;
    if (OpenInSet(path, dos::kRead | dos::kDenyNone, &h) != 0) return false;
    std::uint8_t sig[2] = {};
    const bool ok = ReadExactAt(h, 0, sig, sizeof sig) == 0 && Word(sig) == kDataFileSignature;
    dos::Close(h);
    return ok;
}

int ReadExactAt(dos::Handle h, std::uint32_t at, void* out, std::size_t count) {
    std::uint32_t pos = 0;
    int err = dos::Seek(h, at, dos::Whence::kStart, &pos);
    std::size_t done = 0;
    if (err == 0) err = dos::Read(h, out, count, &done);
    if (err == 0 && done != count) err = dos::kAccessDenied;
    return err;
}

int WriteExactAt(dos::Handle h, std::uint32_t at, const void* data, std::size_t count) {
    std::uint32_t pos = 0;
    int err = dos::Seek(h, at, dos::Whence::kStart, &pos);
    std::size_t done = 0;
    if (err == 0) err = dos::Write(h, data, count, &done);
    if (err == 0 && done != count) err = dos::kAccessDenied;
    return err;
}

// The master log named by a log's head, "" when the head cannot be read.
std::string MasterOf(dos::Handle log, const std::string& log_path) {
    std::uint8_t head[kLogHeadSize];
    if (ReadExactAt(log, 0, head, sizeof head) != 0 || Word(head) != kLogSignature) return "";
    const char* name = reinterpret_cast<const char*>(head + 2);
    const std::string stored(name, strnlen(name, kLogPathSize));
    return stored.empty() ? "" : ResolveStoredName(stored, DirectoryOf(log_path));
}

// The entries of an open master log; 65 for one that names anything but a file
// of the set's directory of the kind it says.
std::vector<Participant> ReadMaster(dos::Handle master, const std::string& master_path,
                                    const std::string& dir) {
    std::vector<Participant> out;
    std::uint8_t entry[kMasterEntrySize];
    for (std::uint32_t at = 0;; at += kMasterEntrySize) {
        if (ReadExactAt(master, at, entry, sizeof entry) != 0) break;
        Participant p;
        p.kind = static_cast<LoggedFileKind>(entry[0]);
        p.number = Word(entry + 1);
        const char* name = reinterpret_cast<const char*>(entry + 3);
        p.path = ResolveStoredName(std::string(name, strnlen(name, kMasterPathSize)),
                                   DirectoryOf(master_path));
        p.log_path = CompanionPath(p.path, ".LOG");
        if (p.number == 0 || p.path.empty()) RollbackFailed(master_path);
        if (!InDirectory(p.path, dir) || !FitsItsKind(p) || !PlainOrAbsent(p.path) ||
            !PlainOrAbsent(p.log_path) || (p.kind == LoggedFileKind::kData && !IsDataFile(p.path)))
            RollbackFailed(p.path);
        out.push_back(std::move(p));
    }
    return out;
}

// Opens a file of the transaction for writing back, when not yet open: files
// are opened as their first image is undone, so a file whose log is already empty
// (another program may be using it again) is left alone.
void OpenForRollback(Participant& p) {
    if (p.handle != kNoHandle) return;
    if (OpenInSet(p.path, dos::kReadWrite | dos::kDenyWrite, &p.handle) != 0 &&
        OpenInSet(p.path, dos::kReadWrite | dos::kDenyNone, &p.handle) != 0) {
        p.handle = kNoHandle;
        RollbackFailed(p.path);
    }
}

// Undoes one log, last record first, cutting it behind every record undone.
void Undo(OpenLog& log, std::vector<Participant>& files) {
    for (;;) {
        std::uint32_t size = 0;
        if (dos::Seek(log.handle, 0, dos::Whence::kEnd, &size) != 0)
            RollbackFailed(std::string(caption::kRollback));
        if (size < kLogHeadSize + kLogTrailerSize) return;
        std::uint8_t trailer[kLogTrailerSize];
        if (ReadExactAt(log.handle, size - kLogTrailerSize, trailer, sizeof trailer) != 0)
            RollbackFailed(std::string(caption::kRollback));
        const std::uint32_t position = DWord(trailer);
        const std::uint16_t length = Word(trailer + 4);
        const std::uint16_t number = Word(trailer + 6);
        if (number == 0) return;
        if (size < static_cast<std::uint32_t>(kLogHeadSize + kLogTrailerSize) + length)
            RollbackFailed(std::string(caption::kRollback));
        const std::uint32_t start = size - kLogTrailerSize - length;
        auto file = std::find_if(files.begin(), files.end(), [&](const Participant& p) {
            return p.number == number && p.log_path == log.path;
        });
        if (file == files.end()) RollbackFailed(std::string(caption::kRollback));
        OpenForRollback(*file);
        file->undone = true;
        int err = 0;
        if (length == 0) {
            // The write extended the file: cut it back.
            err = WriteExactAt(file->handle, position, nullptr, 0);
        } else {
            std::vector<std::uint8_t> bytes(length);
            err = ReadExactAt(log.handle, start, bytes.data(), bytes.size());
            if (err == 0) err = WriteExactAt(file->handle, position, bytes.data(), bytes.size());
        }
        if (err == 0) err = WriteExactAt(log.handle, start, nullptr, 0);
        if (err != 0) RollbackFailed(std::string(caption::kRollback));
    }
}

// Clears bit 0x0001 of the attribute word left set after the undo. A scrambled
// header's checksum counts that byte, so it is only put right with the file's key.
void ClearTransactionBit(Participant& p, std::optional<std::uint16_t> owner_key) {
    DataFileHeader h{};
    if (p.handle == kNoHandle) {
        // Looked at first without asking to write, which is never refused.
        dos::Handle look = kNoHandle;
        if (OpenInSet(p.path, dos::kRead | dos::kDenyNone, &look) != 0) RollbackFailed(p.path);
        const int err = ReadExactAt(look, 0, h.data(), h.size());
        dos::Close(look);
        if (err != 0 || (Word(&h[header::kAttributes]) & kAttrTransaction) == 0) return;
        OpenForRollback(p);
    }
    if (ReadExactAt(p.handle, 0, h.data(), h.size()) != 0) RollbackFailed(p.path);
    if (Word(&h[header::kSignature]) != kDataFileSignature) return;
    const std::uint16_t attrs = Word(&h[header::kAttributes]);
    if ((attrs & kAttrTransaction) == 0) return;
    const std::uint16_t cleared = static_cast<std::uint16_t>(attrs & ~kAttrTransaction);
    if (attrs & kAttrOwner) {
        if (!owner_key) return;
        UnscrambleHeader(h, *owner_key);
        PutWord(&h[header::kAttributes], cleared);
        PutWord(&h[header::kChecksum], HeaderChecksum(h));
        UnscrambleHeader(h, *owner_key);  // scrambling is its own inverse
    } else {
        PutWord(&h[header::kAttributes], cleared);
    }
    if (WriteExactAt(p.handle, 0, h.data(), h.size()) != 0) RollbackFailed(p.path);
}

}  // namespace

bool HeaderMarksTransaction(const DataFileHeader& h) {
    return (Word(&h[header::kAttributes]) & kAttrTransaction) != 0 ||
           DWord(&h[header::kTransactionMark]) != 0;
}

RecoveryOutcome RecoverTransaction(const std::string& data_path,
                                   std::optional<std::uint16_t> owner_key) {
    const std::string log_path = CompanionPath(data_path, ".LOG");
    if (!Exists(log_path)) return RecoveryOutcome::kNone;
    const std::string dir = DirectoryOf(data_path);
    Opened opened;
    // 1. The log, exclusively: a program still inside its transaction holds it.
    dos::Handle first_log = kNoHandle;
    for (int tries = 0;; ++tries) {
        if (OpenInSet(log_path, kExclusive, &first_log) == 0) break;
        first_log = kNoHandle;
        if (tries + 1 >= kLogWaitTries) return RecoveryOutcome::kNone;
        ::usleep(kLogWaitStep);
        // The other program may have finished meanwhile.
        if (!Exists(log_path)) return RecoveryOutcome::kNone;
    }
    opened.logs.push_back(OpenLog{log_path, first_log});
    const std::string master_path = MasterOf(first_log, log_path);
    if (master_path.empty()) return RecoveryOutcome::kNone;
    // A master log outside the directory is never opened: 59, as for one in use.
    if (!InDirectory(master_path, dir) || OpenInSet(master_path, kExclusive, &opened.master) != 0) {
        opened.master = kNoHandle;
        return RecoveryOutcome::kMasterInUse;
    }
    // 2. Every file of the transaction, and its log.
    opened.files = ReadMaster(opened.master, master_path, dir);
    for (Participant& p : opened.files) {
        const bool have = std::any_of(opened.logs.begin(), opened.logs.end(),
                                      [&](const OpenLog& l) { return l.path == p.log_path; });
        if (have || !Exists(p.log_path)) continue;
        OpenLog l{p.log_path, kNoHandle};
        if (OpenInSet(l.path, kExclusive, &l.handle) != 0) RollbackFailed(l.path);
        opened.logs.push_back(l);
    }
    // 3. The undo.
    for (OpenLog& l : opened.logs) Undo(l, opened.files);
    // 4. The marks, then the logs.
    for (Participant& p : opened.files) {
        if (p.kind != LoggedFileKind::kData) continue;
        ClearTransactionBit(p, p.path == data_path ? owner_key : std::nullopt);
        // The file is as it was when the transaction began, with no change in
        // progress; a file this program has open keeps its own mark.
        if (p.undone && !OpenFiles().Contains(p.path))
            ::unlink(CompanionPath(p.path, kChangeMarkExtension).c_str());
    }
    for (OpenLog& l : opened.logs) {
        dos::Close(l.handle);
        l.handle = kNoHandle;
        dos::Delete(l.path);
    }
    dos::Close(opened.master);
    opened.master = kNoHandle;
    dos::Delete(master_path);
    return RecoveryOutcome::kRolledBack;
}

RecoveryOutcome SettleLeftoverLog(const std::string& data_path) {
    const std::string log_path = CompanionPath(data_path, ".LOG");
    if (!Exists(log_path)) return RecoveryOutcome::kNone;
    const std::string dir = DirectoryOf(data_path);
    std::string master_path;
    std::vector<std::string> logs{log_path};
    std::string marked;
    {
        Opened opened;
        dos::Handle log = kNoHandle;
        if (OpenInSet(log_path, kExclusive, &log) != 0) return RecoveryOutcome::kNone;  // in use
        opened.logs.push_back(OpenLog{log_path, log});
        master_path = MasterOf(log, log_path);
        // A master log outside the directory is neither read nor removed.
        if (!master_path.empty() && !InDirectory(master_path, dir)) return RecoveryOutcome::kNone;
        if (!master_path.empty() && Exists(master_path)) {
            if (OpenInSet(master_path, kExclusive, &opened.master) != 0) {
                opened.master = kNoHandle;
                return RecoveryOutcome::kNone;
            }
            std::vector<Participant> files;
            try {
                files = ReadMaster(opened.master, master_path, dir);
            } catch (const RuntimeError&) {
                return RecoveryOutcome::kNone;
            }
            for (const Participant& p : files) {
                if (p.kind != LoggedFileKind::kData) continue;
                if (std::find(logs.begin(), logs.end(), p.log_path) == logs.end())
                    logs.push_back(p.log_path);
                dos::Handle h = kNoHandle;
                if (OpenInSet(p.path, dos::kRead | dos::kDenyNone, &h) != 0) continue;
                DataFileHeader hd{};
                const bool read = ReadExactAt(h, 0, hd.data(), hd.size()) == 0;
                dos::Close(h);
                if (read && (Word(&hd[header::kAttributes]) & kAttrTransaction) && marked.empty())
                    marked = p.path;
            }
        } else {
            master_path.clear();
        }
    }
    // Another file of the transaction is still marked: its rollback, which this
    // file's log is part of, is finished now.
    if (!marked.empty()) return RecoverTransaction(marked, std::nullopt);
    for (const std::string& l : logs) dos::Delete(l);
    if (!master_path.empty()) dos::Delete(master_path);
    return RecoveryOutcome::kNone;
}

}  // namespace vdr::datafile
