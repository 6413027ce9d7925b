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
#include <vector>

#include "core/runtime_error.h"
#include "datafile/change_mark.h"
#include "datafile/change_stamp.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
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
#include "datafile/transaction.h"

namespace vdr::datafile {

namespace {

constexpr std::uint16_t kCheckedAttributes = kAttrMemo | kAttrOwner | kAttrEncrypt | kAttrReclaim;

std::uint8_t ReadWriteMode() {
    return dos::DosVersion().major >= 3 ? std::uint8_t(dos::kReadWrite | dos::kDenyWrite)
                                        : std::uint8_t(dos::kReadWrite);
}

// The keys' control records, made once the file's path is known.
void PrepareKeys(DataFile& f) {
    f.keys.clear();
    for (std::size_t i = 0; i < f.decl->keys.size(); ++i) {
        const KeyDeclaration& k = f.decl->keys[i];
        f.keys.emplace_back(
            k, CompanionPath(f.path, KeyExtension(static_cast<int>(i + 1), k.IsIndex())));
    }
}

// Undoes a partial open: every handle closed and removed from the table.
void Abandon(DataFile& f) {
    FreeRecordCache(f);
    CloseChangeMark(f);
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

// The outcome of an open failure that is soft under the OPEN statement.
int SoftOrRaise(DataFile& f, OpenMode mode, int number, const std::string& text) {
    Abandon(f);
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

int OpenChecked(DataFile& f, OpenMode mode, bool may_recover = true) {
    const FileDeclaration& d = *f.decl;
    // The program's side first: a declaration the engine cannot trust, or a record
    // buffer smaller than the record, would make every read overrun it.
    if (!CheckDeclaration(d).empty() || f.record.size() < d.record_size ||
        (d.memo && !f.memo.empty() && f.memo.size() < d.memo->length))
        Raise(47, caption::kOpen);
    int err = BuildDataFilePath(d.name, &f.path);
    if (err == 66) Raise(66, caption::kOpen);
    if (err != 0) return SoftOrRaise(f, mode, err, std::string(caption::kOpen));
    if (OpenFiles().Contains(f.path)) return SoftOrRaise(f, mode, 51, f.path);
    PrepareKeys(f);

    // Open for reading and writing, others denied write; read-only when refused.
    std::uint8_t dos_mode = ReadWriteMode();
    bool read_only = false;
    err = dos::Open(f.path, dos_mode, &f.handle);
    if (err != 0) {
        std::uint8_t ro_mode = static_cast<std::uint8_t>(dos_mode & ~dos::kAccessMask);
        if (dos::Open(f.path, ro_mode, &f.handle) == 0) {
            dos_mode = ro_mode;
            read_only = true;
        } else {
            f.handle = kNoHandle;
            return SoftOrRaise(f, mode, err, f.path);
        }
    }
    OpenFiles().Add(f.handle, f.path, f.symbol);

    // 1. The header: signature, owner and encrypt bits, checksum.
    DataFileHeader h{};
    if (!ReadExact(f, h.data(), h.size()) || Word(&h[header::kSignature]) != kDataFileSignature)
        RaiseAndAbandon(f, 36, f.path);
    std::uint16_t attrs = Word(&h[header::kAttributes]);
    if ((attrs & (kAttrOwner | kAttrEncrypt)) != (d.attributes & (kAttrOwner | kAttrEncrypt)))
        RaiseAndAbandon(f, 47, f.path);
    f.owner_key = d.owner ? OwnerKeyOf(*d.owner) : 0;
    if (attrs & kAttrOwner) {
        UnscrambleHeader(h, f.owner_key);
        if (Word(&h[header::kChecksum]) != HeaderChecksum(h)) RaiseAndAbandon(f, 36, f.path);
    }
    // A file left inside an unfinished transaction is rolled back first, then
    // opened as the rollback left it.
    if (may_recover && HeaderMarksTransaction(h)) {
        Abandon(f);
        if (RecoverTransaction(f.path, f.owner_key) == RecoveryOutcome::kMasterInUse)
            return SoftOrRaise(f, mode, kErrLogoutActive, f.path);
        return OpenChecked(f, mode, false);
    }
    // A log beside an unmarked header: what a transaction cut short left behind.
    if (may_recover && !read_only && !TransactionActive()) {
        dos::FindResult log;
        if (dos::FindFirst(CompanionPath(f.path, ".LOG"), &log) == 0 && log.exists &&
            !log.directory) {
            Abandon(f);
            if (SettleLeftoverLog(f.path) == RecoveryOutcome::kMasterInUse)
                return SoftOrRaise(f, mode, kErrLogoutActive, f.path);
            return OpenChecked(f, mode, false);
        }
    }
    // 2. A file marked refused.
    if (attrs & kAttrRefused) return SoftOrRaise(f, mode, 27, f.path);
    // 3, 4. Record length, key count, attributes.
    const std::uint16_t record_length = Word(&h[header::kRecordLength]);
    if (record_length != d.StoredRecordLength() || h[header::kKeyCount] != d.keys.size() ||
        (attrs & kCheckedAttributes) != (d.attributes & kCheckedAttributes))
        RaiseAndAbandon(f, 47, f.path);
    // 5. The field descriptors are skipped, but must be there.
    const std::uint16_t field_count = Word(&h[header::kFieldCount]);
    std::vector<std::uint8_t> skip(27u * field_count);
    if (!ReadExact(f, skip.data(), skip.size())) RaiseAndAbandon(f, 47, f.path);
    // 6. The memo.
    if (d.attributes & kAttrMemo) {
        if (!d.memo || Word(&h[header::kMemoLength]) != d.memo->length)
            RaiseAndAbandon(f, 47, f.path);
        const std::string memo_path = CompanionPath(f.path, ".MEM");
        if (OpenFiles().Contains(memo_path)) return SoftOrRaise(f, mode, 51, memo_path);
        err = dos::Open(memo_path, dos_mode, &f.memo_handle);
        if (err != 0) {
            f.memo_handle = kNoHandle;
            return SoftOrRaise(f, mode, err, memo_path);
        }
        OpenFiles().Add(f.memo_handle, memo_path, f.symbol);
        std::uint8_t mh[kMemoHeaderSize] = {};
        std::size_t done = 0;
        err = dos::Read(f.memo_handle, mh, sizeof mh, &done);
        if (err != 0 || done != sizeof mh || Word(mh) != kMemoSignature)
            return SoftOrRaise(f, mode, 60, memo_path);
    }
    // 7. The key descriptors.
    for (std::size_t i = 0; i < d.keys.size(); ++i) {
        const KeyDeclaration& k = d.keys[i];
        std::vector<std::uint8_t> unit(19);
        if (!ReadExact(f, unit.data(), unit.size())) RaiseAndAbandon(f, 38, f.keys[i].path);
        std::uint8_t count = unit[0];
        if (attrs & kAttrOwner) count ^= static_cast<std::uint8_t>(f.owner_key);
        unit.resize(19 + 6u * count);
        if (!ReadExact(f, unit.data() + 19, 6u * count)) RaiseAndAbandon(f, 38, f.keys[i].path);
        if (attrs & kAttrOwner) Scramble(unit, f.owner_key);
        constexpr std::uint8_t kCompared = kKeyDuplicates | kKeyCaseInsensitive | kKeyIncludeEmpty;
        if (unit[18] != k.Length() || (unit[17] & kCompared) != (k.flags & kCompared))
            RaiseAndAbandon(f, 42, f.keys[i].path);
    }
    // Records start after the descriptors: a damaged data offset pointing into them
    // would have the first ADD overwrite the file's own description.
    std::uint32_t descriptors_end = 0;
    {
        std::uint32_t pos = 0;
        if (dos::Seek(f.handle, 0, dos::Whence::kCurrent, &pos) == 0) descriptors_end = pos;
    }
    if (DWord(&h[header::kDataOffset]) < descriptors_end) RaiseAndAbandon(f, 36, f.path);
    // The keys' buffers.
    try {
        for (KeyControl& k : f.keys) {
            k.value.assign(k.key_length, 0);
            k.entry.assign(k.key_length + 4, 0);
        }
    } catch (const std::bad_alloc&) {
        RaiseAndAbandon(f, 8, f.path);
    }

    f.record_length = record_length;
    f.key_count = h[header::kKeyCount];
    f.field_count = field_count;
    f.picture_count = Word(&h[header::kPictureCount]);
    f.array_count = Word(&h[header::kArrayCount]);
    CopyHeaderFields(h, f);

    // A writer that died in the middle of a change left its mark: the keys may be
    // out of step with the records, so they must be rebuilt (a build opens all
    // the same, and clears the mark when it is done).
    // A file without keys has nothing to rebuild: its mark is simply cleared.
    bool cut = false;
    if (!read_only) {
        try {
            cut = OpenChangeMark(f);
        } catch (...) {
            Abandon(f);
            throw;
        }
    }
    if (cut && mode != kOpenForBuild) {
        const bool has_keys = std::any_of(f.keys.begin(), f.keys.end(),
                                          [](const KeyControl& k) { return !k.IsIndex(); });
        if (has_keys) {
            std::string text = f.path;
            return SoftOrRaise(f, mode, kErrKeyMustBeRebuilt, text);
        }
        try {
            ClearChangeMark(f);
        } catch (...) {
            Abandon(f);
            throw;
        }
    }

    // 8. The key files (left closed for a build).
    if (mode != kOpenForBuild) {
        try {
            err = OpenKeys(f.keys, dos_mode);
        } catch (...) {
            Abandon(f);
            throw;
        }
        if (err != 0) {
            std::string text = f.path;
            return SoftOrRaise(f, mode, err, text);
        }
    }

    f.open_state = static_cast<std::uint8_t>(kStateOpen | (read_only ? kStateReadOnly : 0));
    f.flags = kBof | kEof;
    f.current_record = 0;
    f.sequence_position = 0;
    f.sequence_kind = SequenceKind::kNone;
    f.sequence_key = -1;
    f.prefix.fill(0);
    OpenDataFiles().push_back(&f);
    if (read_only) SetErrorCode(67);
    return ErrorCode();
}

}  // namespace

std::vector<DataFile*>& OpenDataFiles() {
    static std::vector<DataFile*> files;
    return files;
}

int OpenFile(DataFile& file, OpenMode mode) {
    ResetErrorCode();
    if (file.IsOpen()) {
        if (mode == kOpenStatement) {
            SetErrorCode(51);
            return 51;
        }
        Raise(51, file.path);
    }
    return OpenChecked(file, mode);
}

int CreateFile(DataFile& f) {
    ResetErrorCode();
    const FileDeclaration& d = *f.decl;
    std::string path;
    int err = BuildDataFilePath(d.name, &path);
    if (err != 0) {
        SetErrorCode(err);
        return err;
    }
    if (!(d.attributes & kAttrCreate)) {
        SetErrorCode(54);
        return 54;
    }
    dos::FindResult log;
    if (TransactionActive() ||
        (dos::FindFirst(CompanionPath(path, ".LOG"), &log) == 0 && log.exists))
        Raise(59, caption::kCreate);
    if (f.IsOpen()) CloseFile(f);
    ResetErrorCode();
    // Another file of the program has this path open: never truncate it.
    if (OpenFiles().Contains(path)) {
        SetErrorCode(51);
        return 51;
    }
    f.path = path;
    PrepareKeys(f);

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
        if (CreateKeyFiles(f.keys) != 0) Raise(45, caption::kCreate);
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
        if (dos::Create(memo_path, &mh) != 0) Raise(45, memo_path);
        std::uint8_t header[kMemoHeaderSize] = {};
        PutWord(header, kMemoSignature);
        int werr = LoggedWrite(mh, header, sizeof header);
        dos::Close(mh);
        if (werr != 0) Raise(45, memo_path);
    }
    return OpenChecked(f, kOpenStatement);
}

int CloseFile(DataFile& f) {
    ResetErrorCode();
    if (!f.IsOpen()) {
        SetErrorCode(37);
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
