// BEGIN and END of a transaction and the before-image half of the logged write.
#include "datafile/transaction.h"

#include <algorithm>
#include <cstring>

#include "core/runtime_error.h"
#include "datafile/change_mark.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_names.h"
#include "datafile/file_open_table.h"
#include "datafile/record_io.h"

namespace vdr::datafile {

namespace {

// One handle whose writes are logged. `log` is an index because the vector of logs grows during
// BEGIN, and a pointer into it would not survive that.
struct LoggedFile {
    dos::Handle handle = kNoHandle;
    std::uint16_t number = 0;
    std::size_t log = 0;  // index into Transaction::logs
};

struct Log {
    std::string path;
    dos::Handle handle = kNoHandle;
};

// A file closed before END: the header END writes for it.
struct ClosedFile {
    std::string path;
    // In stored form and with the transaction bit already off, so END can write it out as it
    // stands.
    DataFileHeader header{};
};

// State of the one transaction the process can have. `files` borrows its pointers: END goes
// through each of them, so a DataFile must stay alive until then or be taken out by
// LeaveTransaction.
struct Transaction {
    bool active = false;
    std::vector<ClosedFile> closed;
    std::string master_path;
    dos::Handle master = kNoHandle;
    std::vector<DataFile*> files;
    std::vector<Log> logs;
    std::vector<LoggedFile> logged;
};

Transaction& Current() {
    static Transaction t;
    return t;
}

bool Exists(const std::string& path) {
    dos::FindResult found;
    return dos::FindFirst(path, &found) == 0 && found.exists && !found.directory;
}

// Closes and deletes whatever BEGIN made so far.
void Discard(Transaction& t) {
    for (Log& log : t.logs) {
        if (log.handle != kNoHandle) {
            OpenFiles().Remove(log.handle);
            dos::Close(log.handle);
        }
        dos::Delete(log.path);
    }
    // A master log counts as made only once its handle is set, so one whose creation failed is not
    // deleted here. Logs follow the same rule by entering the list after creation.
    if (t.master != kNoHandle) {
        OpenFiles().Remove(t.master);
        dos::Close(t.master);
        dos::Delete(t.master_path);
    }
    // Also clears `active` and the participant list, so the next BEGIN numbers from 1 again.
    t = Transaction{};
}

// Writes all of `data` at the end of `h`; the DOS error or kShortWrite.
int Append(dos::Handle h, const void* data, std::size_t size) {
    std::uint32_t pos = 0;
    int err = dos::Seek(h, 0, dos::Whence::kEnd, &pos);
    if (err != 0) return err;
    return LoggedWrite(h, data, size);
}

// Used only before the first header is marked, when dropping the new logs is all that is needed to
// take BEGIN back.
[[noreturn]] void StartFailed(Transaction& t, const std::string& text) {
    Discard(t);
    throw RuntimeError(kErrUnableToLog, text);
}

// A name that fills the whole field has no terminating zero, so readers must bound their scan by
// the field size, as recovery does with strnlen.
void PutName(std::uint8_t* out, std::size_t room, const std::string& name) {
    std::memset(out, 0, room);
    std::memcpy(out, name.data(), std::min(name.size(), room));
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Counterpart of ResolveStoredName: "data/orders.dat" with directory "data" is stored as
// "orders.dat", while a file elsewhere keeps its path as given.
std::string StoredName(const std::string& path, const std::string& directory) {
    if (!directory.empty() && DirectoryOf(path) == directory)
        return path.substr(directory.size() + 1);
    return path;
}

std::string ResolveStoredName(const std::string& stored, const std::string& directory) {
    // A leading slash or a drive such as "C:" marks a full path, which is not joined to the
    // directory.
    if (stored.empty() || stored[0] == '/' || stored[0] == '\\' ||
        (stored.size() > 1 && stored[1] == ':') || directory.empty())
        return stored;
    return directory + "/" + stored;
}

bool TransactionActive() {
    return Current().active;
}

void BeginTransaction(const std::vector<DataFile*>& files, const std::string& master_path) {
    ResetErrorCode();
    Transaction& t = Current();
    if (t.active) Raise(kErrLogoutActive, caption::kStartLog);
    // All files are checked before anything is created, so a refusal here leaves nothing to clean
    // up.
    for (DataFile* f : files) {
        if (!f->IsOpen() || f->IsReadOnly()) Raise(dos::kAccessDenied, caption::kStartLog);
        if (ChangeWasCut(*f)) Raise(kErrKeyMustBeRebuilt, f->path);
        // An existing log may hold the only before-images of an unfinished transaction, so it is
        // not created over.
        if (Exists(CompanionPath(f->path, ".LOG"))) Raise(kErrLogoutActive, f->path);
    }
    if (Exists(master_path)) Raise(kErrLogoutActive, master_path);
    t.master_path = master_path;

    // Every file that takes part, numbered from 1.
    std::vector<std::uint8_t> entries;
    auto take_part = [&](dos::Handle h, LoggedFileKind kind, const std::string& path,
                         std::size_t log) {
        // Relative to the master log's directory, because ReadMaster resolves it against that one.
        // The master's name in a log's head is relative to the log's directory instead.
        const std::string name = StoredName(path, DirectoryOf(master_path));
        if (name.size() > kMasterPathSize) StartFailed(t, path);
        LoggedFile lf;
        lf.handle = h;
        // Numbers start at 1 because 0 marks the empty record at which an undo stops. A data file
        // with a memo and two open keys takes 1 to 4, and the next data file is 5.
        lf.number = static_cast<std::uint16_t>(t.logged.size() + 1);
        lf.log = log;
        t.logged.push_back(lf);
        std::uint8_t entry[kMasterEntrySize];
        entry[0] = static_cast<std::uint8_t>(kind);
        PutWord(entry + 1, lf.number);
        PutName(entry + 3, kMasterPathSize, name);
        entries.insert(entries.end(), entry, entry + kMasterEntrySize);
    };

    for (DataFile* f : files) {
        Log log;
        log.path = CompanionPath(f->path, ".LOG");
        const std::string master_name = StoredName(master_path, DirectoryOf(log.path));
        if (master_name.size() > kLogPathSize) StartFailed(t, log.path);
        if (dos::Create(log.path, &log.handle) != 0) StartFailed(t, log.path);
        // Listed before the steps that can still fail, so that Discard closes and deletes this log
        // too.
        t.logs.push_back(log);
        if (OpenFiles().Add(log.handle, log.path, f->symbol) != 0) StartFailed(t, log.path);
        // The head, then the empty record that ends every undo.
        std::uint8_t head[kLogHeadSize + kLogTrailerSize] = {};
        PutWord(head, kLogSignature);
        PutName(head + 2, kLogPathSize, master_name);
        if (LoggedWrite(log.handle, head, sizeof head) != 0) StartFailed(t, log.path);
        const std::size_t li = t.logs.size() - 1;
        take_part(f->handle, LoggedFileKind::kData, f->path, li);
        if (f->memo_handle != kNoHandle)
            take_part(f->memo_handle, LoggedFileKind::kMemo, CompanionPath(f->path, ".MEM"), li);
        for (KeyControl& k : f->keys)
            if (k.open) take_part(k.handle, LoggedFileKind::kKey, k.path, li);
    }
    if (dos::Create(master_path, &t.master) != 0) {
        t.master = kNoHandle;
        StartFailed(t, master_path);
    }
    if (OpenFiles().Add(t.master, master_path, 0) != 0) StartFailed(t, master_path);
    if (LoggedWrite(t.master, entries.data(), entries.size()) != 0) StartFailed(t, master_path);
    try {
        // Logs and master log must be flushed before a header is marked, since a marked header is
        // what makes recovery rely on them.
        for (Log& log : t.logs) FlushFile(log.handle, log.path);
        FlushFile(t.master, master_path);
    } catch (const RuntimeError&) {
        StartFailed(t, master_path);
    }

    // From here on every write of the files is logged; the header marks go first.
    t.files = files;
    t.active = true;
    for (DataFile* f : files) {
        f->attributes = static_cast<std::uint16_t>(f->attributes | kAttrTransaction);
        WriteHeader(*f, caption::kStartLog);
        FlushFile(f->handle, caption::kStartLog);
    }
}

void EndTransaction() {
    ResetErrorCode();
    Transaction& t = Current();
    if (!t.active) return;
    // Cutting the logs back to their empty record is the point of no return.
    for (Log& log : t.logs) {
        std::uint32_t pos = 0;
        // Keeps the head and the empty record; the write of 0 bytes then cuts off the images
        // behind them. An undo of such a log meets number 0 at once and restores nothing.
        int err = dos::Seek(log.handle, kLogHeadSize + kLogTrailerSize, dos::Whence::kStart, &pos);
        if (err == 0) err = LoggedWrite(log.handle, nullptr, 0);
        if (err != 0) RaiseDosError(err, log.handle, log.path);
        FlushFile(log.handle, log.path);
    }
    // Switched off before the headers are written, so clearing the marks adds no new images to the
    // logs just cut.
    t.active = false;
    for (DataFile* f : t.files) {
        if (!f->IsOpen()) continue;
        f->attributes = static_cast<std::uint16_t>(f->attributes & ~kAttrTransaction);
        WriteHeader(*f, caption::kStartLog);
        FlushFile(f->handle, caption::kStartLog);
    }
    for (const ClosedFile& c : t.closed) {
        dos::Handle h = kNoHandle;
        if (dos::Open(c.path, dos::kReadWrite | dos::kDenyWrite, &h) != 0) continue;
        TryWriteAt(h, 0, c.header.data(), c.header.size());
        dos::Commit(h);
        dos::Close(h);
    }
    // The logs go last: if END is cut short earlier, a header still marked has its log beside it,
    // and recovery finds nothing to undo.
    Discard(t);
}

// Must run while the file's handles are still set, because participants are found by handle. A
// stale entry could match a later file given the same handle number. The file's log stays, since a
// rollback still needs its images.
void LeaveTransaction(DataFile& f) {
    Transaction& t = Current();
    if (!t.active) return;
    const auto it = std::find(t.files.begin(), t.files.end(), &f);
    if (it == t.files.end()) return;
    t.files.erase(it);
    std::erase_if(t.logged, [&](const LoggedFile& lf) {
        if (lf.handle == f.handle || lf.handle == f.memo_handle) return true;
        return std::any_of(f.keys.begin(), f.keys.end(),
                           [&](const KeyControl& k) { return k.open && k.handle == lf.handle; });
    });
    const std::uint16_t marked = f.attributes;
    // The bit is off only while the header for END is built. It is then put back, because the file
    // stays marked until the transaction ends.
    f.attributes = static_cast<std::uint16_t>(f.attributes & ~kAttrTransaction);
    t.closed.push_back(ClosedFile{f.path, StoredHeader(f)});
    f.attributes = marked;
}

// Expects the file position to be where the coming write starts, and leaves it there.
void LogBeforeWrite(dos::Handle h, std::size_t count) {
    Transaction& t = Current();
    if (!t.active || h == kNoHandle) return;
    const auto it = std::find_if(t.logged.begin(), t.logged.end(),
                                 [h](const LoggedFile& lf) { return lf.handle == h; });
    if (it == t.logged.end()) return;
    const Log& log = t.logs[it->log];
    auto fail = [&](int err) {
        SetErrorCode(kErrUnableToLog);
        if (err == kShortWrite) RaiseShortWrite(log.handle, log.path);
        RaiseDosError(err, log.handle, log.path);
    };

    std::uint32_t pos = 0, size = 0, back = 0;
    int err = dos::Seek(h, 0, dos::Whence::kCurrent, &pos);
    if (err == 0) err = dos::Seek(h, 0, dos::Whence::kEnd, &size);
    if (err != 0) fail(err);
    // The records, each its bytes and trailer, written in one piece.
    std::vector<std::uint8_t> records;
    // The trailer follows its bytes so that an undo can read the log backwards from its end.
    auto add = [&](std::uint32_t at, const std::uint8_t* bytes, std::uint16_t length) {
        records.insert(records.end(), bytes, bytes + length);
        std::uint8_t trailer[kLogTrailerSize];
        PutDWord(trailer, at);
        PutWord(trailer + 4, length);
        PutWord(trailer + 6, it->number);
        records.insert(records.end(), trailer, trailer + kLogTrailerSize);
    };
    // A write of 0 bytes cuts the file at the position: everything after it is
    // what it overwrites.
    const std::size_t reach = count == 0 ? size - std::min(pos, size) : count;
    // The old size is logged before the old bytes, so the undo, running backwards, cuts the file
    // last. Writing 300 bytes at 900 in a file of 1000 logs a cut to 1000, then the 100 bytes from
    // 900.
    if (static_cast<std::uint64_t>(pos) + count > size) add(size, nullptr, 0);
    if (pos < size && reach > 0) {
        const std::size_t overlap = std::min<std::size_t>(reach, size - pos);
        std::vector<std::uint8_t> old(overlap);
        std::size_t done = 0;
        err = dos::Seek(h, pos, dos::Whence::kStart, &back);
        if (err == 0) err = dos::Read(h, old.data(), overlap, &done);
        if (err == 0 && done != overlap) err = dos::kAccessDenied;
        if (err != 0) fail(err);
        // A record's length is a 16-bit word, so 70000 old bytes become records of 65535 and 4465.
        for (std::size_t off = 0; off < overlap; off += 0xFFFF) {
            const std::size_t piece = std::min<std::size_t>(0xFFFF, overlap - off);
            add(static_cast<std::uint32_t>(pos + off), old.data() + off,
                static_cast<std::uint16_t>(piece));
        }
    }
    if (!records.empty()) {
        err = Append(log.handle, records.data(), records.size());
        if (err != 0) fail(err);
        // The images must be flushed before the caller overwrites the file, or a crash in between
        // could leave changed bytes with no record of the old ones.
        FlushFile(log.handle, log.path);
    }
    // The seeks and the read above moved the position, and the caller's write goes to wherever it
    // now stands.
    err = dos::Seek(h, pos, dos::Whence::kStart, &back);
    if (err != 0) fail(err);
}

}  // namespace vdr::datafile
