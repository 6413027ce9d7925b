// OPEN, CREATE and CLOSE of a data file with its memo and key files.
//
// OPEN checks the file against the declaration in a fixed order and reports the
// first disagreement: 36 (not a data file of this engine, or a bad checksum), 47
// (owner/encrypt differ), 27 (refused bit), 47 (record length, key count,
// attributes, memo length, unreadable descriptors), 60 (memo file), 38 and 42 (key
// descriptors), 8 (memory), then the key files. Disagreements between program and
// file are always raised; failures to find or open a file are soft under the OPEN
// statement and raised under the implicit opens. Either way the file is left closed
// and nothing on disk is touched.
//
// Two things run before a file is opened as it stands: a header marked by an
// unfinished transaction whose log exists is rolled back first (recovery.h), and a
// file opened for writing gets its change-in-progress mark (change_mark.h), which
// makes OPEN report 46 when the previous writer died inside a change.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/change_mark.h"
#include "datafile/change_stamp.h"
#include "datafile/commit_log.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/engine_state.h"
#include "datafile/file_io.h"
#include "datafile/file_names.h"
#include "datafile/file_open_table.h"
#include "datafile/file_statements.h"
#include "datafile/memo_file.h"
#include "datafile/node_cache.h"
#include "datafile/record_cache.h"
#include "datafile/record_io.h"
#include "datafile/record_keys.h"
#include "datafile/recovery.h"
#include "datafile/restore_finish.h"
#include "datafile/set_sharing.h"
#include "datafile/transaction.h"

namespace vdr::datafile {

namespace {

constexpr std::uint16_t kCheckedAttributes = kAttrMemo | kAttrOwner | kAttrEncrypt | kAttrReclaim;

// The keys' control records, made once the file's path is known.
void PrepareKeys(DataFile& f) {
    f.keys.clear();
    for (std::size_t i = 0; i < f.decl->keys.size(); ++i) {
        const KeyDeclaration& k = f.decl->keys[i];
        f.keys.emplace_back(
            k, CompanionPath(f.path, KeyExtension(static_cast<int>(i + 1), k.IsIndex())));
    }
}

// The commit log's records are made durable in the files, and the log goes
// (`ended`: its file is removed when the checkpoint succeeded; a log that could
// not be emptied stays for the next OPEN to replay, and the mark stays set).
bool CheckpointCommitLog(DataFile& f) {
    if (!f.commit_log) return true;
    const bool clean = f.commit_log->Checkpoint();
    if (!clean) f.change_cut = true;
    return clean;
}
void EndCommitLog(DataFile& f, bool clean) {
    if (!f.commit_log) return;
    std::erase(Engine().commit_logs, f.commit_log.get());
    if (clean) f.commit_log->Remove();
    f.commit_log.reset();
}

// Undoes a partial open: every handle closed and removed from the table.
void Abandon(DataFile& f) {
    FreeRecordCache(f);
    const bool log_clean = CheckpointCommitLog(f);
    // The change mark goes with the last copy that has the set open: the others
    // still write it.
    if (f.share) {
        bool last = false;
        f.share->Leave([&] {
            last = true;
            CloseChangeMark(f);
        });
        if (!last) CloseChangeMark(f, false);
        f.share.reset();
    } else {
        CloseChangeMark(f);
    }
    // The mark's clear is settled (its thread no longer refers to the log).
    EndCommitLog(f, log_clean);
    CloseKeys(f.keys);
    for (dos::Handle* h : {&f.memo_handle, &f.handle}) {
        if (*h == kNoHandle) continue;
        OpenFiles().Remove(*h);
        dos::Close(*h);
        *h = kNoHandle;
    }
    f.open_state = 0;
}

// Closes what was opened and raises.
[[noreturn]] void RaiseAndAbandon(DataFile& f, int number, std::string text) {
    Abandon(f);
    throw RuntimeError(number, std::move(text));
}

// The outcome of an open failure that is soft under the OPEN statement. `file` is
// the file the failure concerns (the data file, its memo or one of its keys).
int SoftOrRaise(DataFile& f, OpenMode mode, int number, const std::string& text,
                const std::string& file = {}) {
    Abandon(f);
    SetErrorFile(file);
    if (mode == kOpenStatement) {
        SetErrorCode(number);
        return number;
    }
    throw RuntimeError(number, text);
}

// Reads exactly `count` bytes at the current position; false when short.
bool ReadExact(DataFile& f, void* buffer, std::size_t count) {
    std::size_t done = 0;
    int err = dos::Read(f.handle, buffer, count, &done);
    if (err != 0) {
        // Closing first keeps the table clean; the message still needs the path.
        std::string text = FileText(f.handle, caption::kOpen);
        int extended = dos::ExtendedError();
        Abandon(f);
        throw RuntimeError(err, text + " :" + std::to_string(extended), err);
    }
    return done == count;
}

// Runs `step` on the open file; whatever it throws first closes what is open.
template <typename Step>
auto Guarded(DataFile& f, Step step) {
    try {
        return step();
    } catch (...) {
        Abandon(f);
        throw;
    }
}

// One OPEN in progress: what its steps share.
struct Opening {
    DataFile& f;
    OpenMode mode;
    bool may_recover;
    std::uint8_t dos_mode = 0;
    bool read_only = false;
    DataFileHeader h{};
    std::uint16_t attrs = 0;
};

// A step's result: empty to go on, or the outcome of the OPEN.
using Outcome = std::optional<int>;

int OpenChecked(DataFile& f, OpenMode mode, bool may_recover = true);

// The program's side first: a declaration the engine cannot trust, or a record
// buffer smaller than the record, would make every read overrun it. Then the path.
Outcome CheckProgramSide(Opening& o) {
    DataFile& f = o.f;
    const FileDeclaration& d = *f.decl;
    if (!CheckDeclaration(d).empty() || f.record.size() < d.record_size ||
        (d.memo && !f.memo.empty() && f.memo.size() < d.memo->length))
        Raise(kErrInvalidRecordDeclaration, caption::kOpen);
    int err = BuildDataFilePath(d.name, &f.path);
    if (err == kErrInvalidExtension) Raise(kErrInvalidExtension, caption::kOpen);
    if (err != 0) return SoftOrRaise(f, o.mode, err, std::string(caption::kOpen));
    if (OpenFiles().Contains(f.path))
        return SoftOrRaise(f, o.mode, kErrFileAlreadyOpen, f.path, f.path);
    PrepareKeys(f);
    // A restore under way is waited for (its journal is no cut restore); one
    // killed part way is finished before the set is trusted; an open that only
    // looks leaves it for its caller to name.
    { const SetGate restore_done(f.path); }
    if (!f.inspect_only) {
        const std::string restore = UnfinishedRestore(f.path);
        std::string failed;
        if (!restore.empty())
            if (int e = FinishRestore(f.path, restore, &failed))
                return SoftOrRaise(f, o.mode, e, failed, failed);
    }
    return {};
}

// The first copy of the set to open it: changes a commit log holds (the files
// may have lost them to a power loss) are put into the files before anything of
// them is read; an open that only reads notes them instead. The copy then gets
// a log of its own (used while it writes alone with durable writes).
Outcome TakeCommitLog(Opening& o) {
    DataFile& f = o.f;
    f.log_pending = false;
    const bool first = !f.share || f.share->First();
    if (!first) return {};
    if (o.read_only) {
        f.log_pending = CommitLogPending(f.path);
        return {};
    }
    if (f.share) f.share->BecomeExclusive();
    if (int err = ReplayCommitLog(f.path)) return SoftOrRaise(f, o.mode, err, f.path, f.path);
    dos::Refresh(f.handle);
    if (!CommitLogs()) return {};
    // Its file is made now with durable writes on, else when they are turned on.
    f.commit_log = CommitLog::For(f.path);
    if (!f.commit_log) return {};
    Engine().commit_logs.push_back(f.commit_log.get());
    if (DurableWrites()) f.commit_log->Make();
    return {};
}

// Opens for reading and writing, others denied write; read-only when refused (or
// asked for).
Outcome OpenDataHandle(Opening& o) {
    DataFile& f = o.f;
    // A program that holds the whole set (a restore copying its files in) is
    // waited for before any file of the set is opened: its own opens deny all.
    const SetGate gate(f.path);
    o.dos_mode = ReadWriteMode();
    const std::uint8_t ro_mode = static_cast<std::uint8_t>(o.dos_mode & ~dos::kAccessMask);
    int err = f.inspect_only ? dos::kAccessDenied
                             : dos::Open(f.path, o.dos_mode, &f.handle, dos::Links::kRegular);
    if (err != 0) {
        const int ro_err = dos::Open(f.path, ro_mode, &f.handle, dos::Links::kRegular);
        if (ro_err != 0) {
            f.handle = kNoHandle;
            return SoftOrRaise(f, o.mode, f.inspect_only ? ro_err : err, f.path, f.path);
        }
        o.dos_mode = ro_mode;
        o.read_only = true;
    }
    OpenFiles().Add(f.handle, f.path, f.symbol);
    // Joined to the other copies before anything of the set is read, and the
    // open is one statement that reads: no writer of another copy is half way.
    bool refused = false;
    f.share = SetShare::Join(f, &refused);
    // Where locks do not work, a second program is not let in unguarded.
    if (refused) return SoftOrRaise(f, o.mode, kErrSharingViolation, f.path, f.path);
    if (f.share) {
        f.share->Begin(false);
        // Another copy may have written between the handle's open and the lock.
        dos::Refresh(f.handle);
    }
    if (Outcome r = TakeCommitLog(o)) return *r;
    if (f.share) {
        DataFile* file = &f;
        CommitLog* log = f.commit_log.get();
        // The log is emptied before another copy may write (its statements
        // sync the files themselves); the mark's clear follows a checkpoint.
        f.share->BeforeGivingUp(
            [file, log] { SettleChangeMark(*file, log == nullptr || log->Checkpoint()); });
    }
    return {};
}

// 1. The header: signature, owner and encrypt bits, checksum.
void ReadHeader(Opening& o) {
    DataFile& f = o.f;
    const FileDeclaration& d = *f.decl;
    if (!ReadExact(f, o.h.data(), o.h.size()) ||
        Word(&o.h[header::kSignature]) != kDataFileSignature)
        RaiseAndAbandon(f, 36, f.path);
    o.attrs = Word(&o.h[header::kAttributes]);
    if ((o.attrs & (kAttrOwner | kAttrEncrypt)) != (d.attributes & (kAttrOwner | kAttrEncrypt)))
        RaiseAndAbandon(f, 47, f.path);
    f.owner_key = d.owner ? OwnerKeyOf(*d.owner) : 0;
    if (o.attrs & kAttrOwner) {
        UnscrambleHeader(o.h, f.owner_key);
        if (Word(&o.h[header::kChecksum]) != HeaderChecksum(o.h)) RaiseAndAbandon(f, 36, f.path);
    }
}

bool LogBeside(const DataFile& f) {
    dos::FindResult log;
    return dos::FindFirst(CompanionPath(f.path, ".LOG"), &log) == 0 && log.exists && !log.directory;
}

// A file left inside an unfinished transaction is rolled back first, then opened
// as the rollback left it; a log beside an unmarked header is what a transaction
// cut short left behind. An inspecting open only notes that a rollback waits.
Outcome Recover(Opening& o) {
    DataFile& f = o.f;
    f.rollback_pending = false;
    if (!o.may_recover) return {};
    if (f.inspect_only) {
        f.rollback_pending = HeaderMarksTransaction(o.h) && LogBeside(f);
        return {};
    }
    RecoveryOutcome outcome;
    if (HeaderMarksTransaction(o.h)) {
        Abandon(f);
        outcome = RecoverTransaction(f.path, f.owner_key);
    } else if (!o.read_only && !TransactionActive() && LogBeside(f)) {
        Abandon(f);
        outcome = SettleLeftoverLog(f.path);
    } else {
        return {};
    }
    if (outcome == RecoveryOutcome::kMasterInUse)
        return SoftOrRaise(f, o.mode, kErrLogoutActive, f.path, f.path);
    return OpenChecked(f, o.mode, false);
}

// 2.-4. A file marked refused; record length, key count and attributes.
Outcome CheckAgainstDeclaration(Opening& o) {
    DataFile& f = o.f;
    const FileDeclaration& d = *f.decl;
    if (o.attrs & kAttrRefused) return SoftOrRaise(f, o.mode, kErrDataFileMismatch, f.path, f.path);
    if (Word(&o.h[header::kRecordLength]) != d.StoredRecordLength() ||
        o.h[header::kKeyCount] != d.keys.size() ||
        (o.attrs & kCheckedAttributes) != (d.attributes & kCheckedAttributes))
        RaiseAndAbandon(f, 47, f.path);
    return {};
}

// 5. The field descriptors are skipped, but must be there.
void SkipFieldDescriptors(Opening& o) {
    std::vector<std::uint8_t> skip(27u * Word(&o.h[header::kFieldCount]));
    if (!ReadExact(o.f, skip.data(), skip.size())) RaiseAndAbandon(o.f, 47, o.f.path);
}

// 6. The memo file, in the data file's mode. One that cannot be opened or read
// (missing, a dangling link, not a memo file) is 60: an error 2 from OPEN always
// means the data file itself is missing, which the program answers with CREATE,
// and CREATE would empty the data file.
Outcome OpenMemo(Opening& o) {
    DataFile& f = o.f;
    const FileDeclaration& d = *f.decl;
    if (!(d.attributes & kAttrMemo)) return {};
    if (!d.memo || Word(&o.h[header::kMemoLength]) != d.memo->length)
        RaiseAndAbandon(f, 47, f.path);
    const std::string memo_path = CompanionPath(f.path, ".MEM");
    if (OpenFiles().Contains(memo_path))
        return SoftOrRaise(f, o.mode, kErrFileAlreadyOpen, memo_path, memo_path);
    if (dos::Open(memo_path, o.dos_mode, &f.memo_handle, dos::Links::kRegular) != 0) {
        f.memo_handle = kNoHandle;
        return SoftOrRaise(f, o.mode, kErrInvalidMemoFile, memo_path, memo_path);
    }
    OpenFiles().Add(f.memo_handle, memo_path, f.symbol);
    std::uint8_t mh[kMemoHeaderSize] = {};
    std::size_t done = 0;
    const int err = dos::Read(f.memo_handle, mh, sizeof mh, &done);
    if (err != 0 || done != sizeof mh || Word(mh) != kMemoSignature)
        return SoftOrRaise(f, o.mode, kErrInvalidMemoFile, memo_path, memo_path);
    return {};
}

// 7. The key descriptors against the declaration.
void CheckKeyDescriptors(Opening& o) {
    DataFile& f = o.f;
    const FileDeclaration& d = *f.decl;
    for (std::size_t i = 0; i < d.keys.size(); ++i) {
        const KeyDeclaration& k = d.keys[i];
        std::vector<std::uint8_t> unit(19);
        if (!ReadExact(f, unit.data(), unit.size())) RaiseAndAbandon(f, 38, f.keys[i].path);
        std::uint8_t count = unit[0];
        if (o.attrs & kAttrOwner) count ^= static_cast<std::uint8_t>(f.owner_key);
        unit.resize(19 + 6u * count);
        if (!ReadExact(f, unit.data() + 19, 6u * count)) RaiseAndAbandon(f, 38, f.keys[i].path);
        if (o.attrs & kAttrOwner) Scramble(unit, f.owner_key);
        constexpr std::uint8_t kCompared = kKeyDuplicates | kKeyCaseInsensitive | kKeyIncludeEmpty;
        if (unit[18] != k.Length() || (unit[17] & kCompared) != (k.flags & kCompared))
            RaiseAndAbandon(f, 42, f.keys[i].path);
    }
}

// Records start after the descriptors (a damaged data offset pointing into them
// would have the first ADD overwrite the file's own description), and the file
// holds exactly the records the header counts: more whole records would be
// overwritten by the next ADD, fewer read as records that do not exist. A part of
// a record at the end (an ADD cut in its write) is no record and harmless.
void CheckRecordArea(Opening& o) {
    DataFile& f = o.f;
    std::uint32_t descriptors_end = 0;
    if (dos::Seek(f.handle, 0, dos::Whence::kCurrent, &descriptors_end) != 0) descriptors_end = 0;
    const std::uint32_t data_offset = DWord(&o.h[header::kDataOffset]);
    if (data_offset < descriptors_end) RaiseAndAbandon(f, 36, f.path);
    std::uint32_t size = 0;
    if (dos::Seek(f.handle, 0, dos::Whence::kEnd, &size) != 0) RaiseAndAbandon(f, 36, f.path);
    const std::uint64_t expected = data_offset + std::uint64_t{DWord(&o.h[header::kRecordCount])} *
                                                     Word(&o.h[header::kRecordLength]);
    f.count_mismatch = size < expected || size >= expected + Word(&o.h[header::kRecordLength]);
}

void AllocateKeyBuffers(DataFile& f) {
    try {
        for (KeyControl& k : f.keys) {
            k.value.assign(k.key_length, 0);
            k.entry.assign(k.key_length + 4, 0);
        }
    } catch (const std::bad_alloc&) {
        RaiseAndAbandon(f, 8, f.path);
    }
}

// The header's fields become the file's.
void TakeHeader(Opening& o) {
    DataFile& f = o.f;
    f.record_length = Word(&o.h[header::kRecordLength]);
    f.key_count = o.h[header::kKeyCount];
    f.field_count = Word(&o.h[header::kFieldCount]);
    f.picture_count = Word(&o.h[header::kPictureCount]);
    f.array_count = Word(&o.h[header::kArrayCount]);
    CopyHeaderFields(o.h, f);
    f.stamped_in_run = false;
    // Looking only: the records the file really holds are the ones shown.
    if (f.inspect_only && f.count_mismatch) {
        std::uint32_t size = 0;
        dos::Seek(f.handle, 0, dos::Whence::kEnd, &size);
        const std::uint32_t whole =
            size > f.data_offset ? (size - f.data_offset) / f.record_length : 0;
        f.record_count = std::min(f.record_count, whole);
    }
}

// A writer that died in the middle of a change left its mark: the keys may be out
// of step with the records, so they must be rebuilt (a build opens all the same,
// and clears the mark when it is done). A file without keys has nothing to
// rebuild: its mark is simply cleared. Only then is a record count that does not
// match the file's size refused: a cut ADD is mended by the rebuild.
Outcome CheckChangeMark(Opening& o) {
    DataFile& f = o.f;
    // A mark found set while other copies have the set open may be one of
    // theirs, in the middle of a change or of the pause after it: a writer of
    // theirs that died is found by the next statement (set_sharing.h).
    bool cut = !o.read_only && Guarded(f, [&] { return OpenChangeMark(f); });
    if (cut && f.share && !f.share->First()) {
        cut = false;
        f.change_cut = false;
    }
    if (cut && o.mode != kOpenForBuild) {
        const bool has_keys = std::any_of(f.keys.begin(), f.keys.end(),
                                          [](const KeyControl& k) { return !k.IsIndex(); });
        if (has_keys) return SoftOrRaise(f, o.mode, kErrKeyMustBeRebuilt, f.path, f.path);
        Guarded(f, [&] { ClearChangeMark(f); });
    }
    if (f.count_mismatch && o.mode != kOpenForBuild && !f.inspect_only)
        RaiseAndAbandon(f, 36, f.path);
    return {};
}

// 8. The key files (left closed for a build).
Outcome OpenKeyFiles(Opening& o) {
    DataFile& f = o.f;
    if (o.mode == kOpenForBuild) return {};
    std::string failed;
    const int err = Guarded(f, [&] { return OpenKeys(f.keys, o.dos_mode, &failed); });
    if (err != 0) return SoftOrRaise(f, o.mode, err, f.path, failed);
    return {};
}

// The file is open: nothing current, no sequence.
int FinishOpen(Opening& o) {
    DataFile& f = o.f;
    f.open_state = static_cast<std::uint8_t>(kStateOpen | (o.read_only ? kStateReadOnly : 0));
    f.flags = kBof | kEof;
    f.current_record = 0;
    f.sequence_position = 0;
    f.sequence_kind = SequenceKind::kNone;
    f.sequence_key = -1;
    f.prefix.fill(0);
    OpenDataFiles().push_back(&f);
    if (o.read_only) SetErrorCode(kErrOpenedReadOnly);
    return ErrorCode();
}

// The open's statement ends however the open does (a failure has left the set
// already, with the statement).
struct OpenStatement {
    DataFile& f;
    ~OpenStatement() {
        if (f.share && f.share->InStatement()) f.share->End();
    }
};

int OpenChecked(DataFile& f, OpenMode mode, bool may_recover) {
    Opening o{f, mode, may_recover};
    OpenStatement statement{f};
    if (Outcome r = CheckProgramSide(o)) return *r;
    if (Outcome r = OpenDataHandle(o)) return *r;
    ReadHeader(o);
    if (Outcome r = Recover(o)) return *r;
    if (Outcome r = CheckAgainstDeclaration(o)) return *r;
    SkipFieldDescriptors(o);
    if (Outcome r = OpenMemo(o)) return *r;
    CheckKeyDescriptors(o);
    CheckRecordArea(o);
    AllocateKeyBuffers(f);
    TakeHeader(o);
    if (Outcome r = CheckChangeMark(o)) return *r;
    if (Outcome r = OpenKeyFiles(o)) return *r;
    return FinishOpen(o);
}

}  // namespace

std::vector<DataFile*>& OpenDataFiles() {
    return Engine().open_data_files;
}

int OpenFile(DataFile& file, OpenMode mode) {
    ResetErrorCode();
    SetErrorFile({});
    if (file.IsOpen()) {
        if (mode == kOpenStatement) {
            SetErrorCode(kErrFileAlreadyOpen);
            return 51;
        }
        Raise(kErrFileAlreadyOpen, file.path);
    }
    return OpenChecked(file, mode);
}

int CreateFile(DataFile& f) {
    ResetErrorCode();
    SetErrorFile({});
    const FileDeclaration& d = *f.decl;
    std::string path;
    int err = BuildDataFilePath(d.name, &path);
    if (err != 0) {
        SetErrorCode(err);
        return err;
    }
    if (!(d.attributes & kAttrCreate)) {
        SetErrorCode(kErrNoCreateAttribute);
        return kErrNoCreateAttribute;
    }
    dos::FindResult log;
    if (TransactionActive() ||
        (dos::FindFirst(CompanionPath(path, ".LOG"), &log) == 0 && log.exists))
        Raise(kErrLogoutActive, caption::kCreate);
    if (f.IsOpen()) CloseFile(f);
    ResetErrorCode();
    // Another file of the program has this path open: never truncate it.
    if (OpenFiles().Contains(path)) {
        SetErrorCode(kErrFileAlreadyOpen);
        return 51;
    }
    f.path = path;
    PrepareKeys(f);
    // The files are made anew: a log left beside them is not theirs.
    RemoveCommitLog(f.path);

    // A fresh start from the declaration.
    f.ResetFromDeclaration();
    f.owner_key = d.owner ? OwnerKeyOf(*d.owner) : 0;

    err = dos::Create(f.path, &f.handle);
    if (err != 0) {
        f.handle = kNoHandle;
        SetErrorCode(err);
        return err;
    }
    OpenFiles().Add(f.handle, f.path, f.symbol);
    try {
        TakeChangeStamp(f);
        WriteHeader(f, caption::kCreate);
        std::vector<std::uint8_t> desc =
            EncodeDescriptors(d, d.HasAttribute(kAttrOwner), f.owner_key);
        // Pictures carry their terminating zero on disk: the descriptors as
        // encoded end exactly at the data offset.
        WriteAt(f.handle, kHeaderSize, desc.data(), desc.size(), caption::kCreate);
        if (CreateKeyFiles(f.keys) != 0) Raise(kErrInvalidFilename, caption::kCreate);
    } catch (...) {
        Abandon(f);
        throw;
    }
    OpenFiles().Remove(f.handle);
    dos::Close(f.handle);
    f.handle = kNoHandle;

    if (d.attributes & kAttrMemo) {
        const std::string memo_path = CompanionPath(f.path, ".MEM");
        dos::Handle mh = kNoHandle;
        if (dos::Create(memo_path, &mh, dos::Links::kRefuse) != 0)
            Raise(kErrInvalidFilename, memo_path);
        std::uint8_t header[kMemoHeaderSize] = {};
        PutWord(header, kMemoSignature);
        int werr = LoggedWrite(mh, header, sizeof header);
        dos::Close(mh);
        if (werr != 0) Raise(kErrInvalidFilename, memo_path);
    }
    return OpenChecked(f, kOpenStatement);
}

int CloseFile(DataFile& f) {
    ResetErrorCode();
    if (!f.IsOpen()) {
        SetErrorCode(kErrFileNotOpen);
        return 37;
    }
    FreeRecordCache(f);
    LeaveTransaction(f);
    if (f.header_rolled_back && !f.IsReadOnly()) WriteHeader(f, caption::kClose);
    f.header_rolled_back = false;
    bool registered = OpenFiles().Find(f.handle) != nullptr;
    if (f.memo_handle != kNoHandle) registered = registered && OpenFiles().Find(f.memo_handle);
    std::erase(OpenDataFiles(), &f);
    Abandon(f);
    f.flags = 0;
    f.current_record = 0;
    f.sequence_kind = SequenceKind::kNone;
    f.sequence_key = -1;
    if (!registered) Raise(kInternalHandleMissing, caption::kClose);
    return 0;
}

void CloseAllFiles() {
    std::vector<DataFile*> files = OpenDataFiles();
    for (DataFile* f : files) {
        try {
            CloseFile(*f);
        } catch (const RuntimeError&) {
            // Program end: close what can be closed.
        }
    }
    OpenFiles().CloseAll();
}

}  // namespace vdr::datafile
