// SET, NEXT, PREVIOUS, SKIP, GET, ADD, PUT, DELETE, EOF, BOF, POINTER and RECORDS.
//
// File order walks record numbers and passes over deleted records; key order walks
// a key's leaf chain through the key files. The position flags say where the next
// NEXT or PREVIOUS starts: start pending (at the first or last record), resume
// (the record at the position itself), or a move of one. A read that runs off
// either end leaves the position where it was, so the record buffer and the
// position still describe the last record read.
//
// Every change is written in the order record, header, keys, so a failure part way
// leaves a data file whose header still describes records that are whole; the keys
// can then be rebuilt. Each change runs inside a `ChangeInProgress`, so a change
// that does not finish is known at the next OPEN (change_mark.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/change_mark.h"
#include "datafile/change_stamp.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "datafile/memo_file.h"
#include "datafile/record_io.h"
#include "datafile/record_keys.h"
#include "datafile/set_sharing.h"

namespace vdr::datafile {

namespace {

constexpr std::uint16_t kMoveFlags = kBof | kEof | kStartPending | kResumeForward | kResumeBackward;
// How far ahead of the record it reads a walk in key order asks for one: far
// enough that it has come from memory by the time the walk reaches it. The
// next one is asked for too, for the first steps of a walk; those between are
// on their way already.
constexpr int kFetchAhead = 4;

std::uint32_t PrefixLink(const DataFile& f) {
    return static_cast<std::uint32_t>(f.prefix[1]) |
           (static_cast<std::uint32_t>(f.prefix[2]) << 8) |
           (static_cast<std::uint32_t>(f.prefix[3]) << 16) |
           (static_cast<std::uint32_t>(f.prefix[4]) << 24);
}

void SetPrefix(DataFile& f, std::uint8_t status, std::uint32_t link) {
    f.prefix[0] = status;
    for (int i = 0; i < 4; ++i) f.prefix[1 + i] = static_cast<std::uint8_t>(link >> (8 * i));
}

// The implicit open of a statement; its failures are raised.
void EnsureOpen(DataFile& f, OpenMode mode) {
    if (!f.IsOpen()) OpenFile(f, mode);
}

// The file of a key symbol; a key of no file is a symbol of the wrong kind.
DataFile& FileOfKey(KeyRef key, std::string_view caption) {
    if (key.file == nullptr) RaiseWrongKind(caption);
    return *key.file;
}

// The key of a key symbol, opened when it is an index not yet used.
KeyControl& UsableKey(KeyRef key, std::string_view caption) {
    DataFile& f = FileOfKey(key, caption);
    if (key.index < 0 || static_cast<std::size_t>(key.index) >= f.keys.size())
        RaiseWrongKind(caption);
    KeyControl& k = f.keys[static_cast<std::size_t>(key.index)];
    if (!k.open) EnsureKeyOpen(k, f.SetMode());
    if (!k.open) Raise(kErrFileNotOpen, caption);
    return k;
}

// A live record was read whole: it becomes the record in the buffer, with its memo.
void BecomeCurrent(DataFile& f, const std::vector<std::uint8_t>& raw, std::uint32_t n,
                   std::string_view caption) {
    TakeRecord(f, raw);
    f.current_record = n;
    f.Set(kRecordCurrent);
    ReadMemo(f, PrefixLink(f), caption);
    if (f.share) f.read_stamp = f.share->Counter();
    if (!f.keys.empty()) {
        f.read_record.assign(f.record.begin(), f.record.end());
        SaveOldKeyValues(f.keys, f.read_record.data());
    }
}

bool ReadLive(DataFile& f, std::uint32_t n, std::vector<std::uint8_t>& raw,
              std::string_view caption) {
    ReadRecordRaw(f, n, raw, caption);
    return (raw[0] & kStatusDeleted) == 0;
}

// A write of ADD or PUT failed with `err`: error 5 on a file that could only be
// opened read-only is soft once after OPEN; everything else is raised. On a file
// open for writing, 5 means something else (a full disk) and is never soft.
void WriteFailed(DataFile& f, int err, std::string_view caption) {
    if (err == dos::kAccessDenied && f.IsReadOnly() && !f.Has(kWriteRefused)) {
        f.Set(kWriteRefused);
        SetErrorCode(dos::kAccessDenied);
        return;
    }
    if (err == kShortWrite) RaiseShortWrite(f.handle, caption);
    RaiseDosError(err, f.handle, caption);
}

void MoveFile(DataFile& f, bool forward) {
    const std::string_view caption = forward ? caption::kNext : caption::kPrevious;
    const std::uint32_t start = f.sequence_position;
    std::uint32_t pos = start;
    std::vector<std::uint8_t>& raw = f.record_work;
    for (;;) {
        if (f.Has(kStartPending)) {
            pos = forward ? 1 : f.highest_live;
        } else if (!f.Has(forward ? kResumeForward : kResumeBackward)) {
            pos = forward ? pos + 1 : (pos == 0 ? 0 : pos - 1);
        }
        f.Clear(kStartPending | kResumeForward | kResumeBackward);
        if (forward ? pos > f.record_count : pos < 1) {
            f.sequence_position = start;
            f.Set(forward ? kEof | kResumeBackward : kBof | kResumeForward);
            SetErrorCode(kErrRecordNotAvailable);
            return;
        }
        if (ReadLive(f, pos, raw, caption)) break;
    }
    f.Clear(kBof | kEof);
    f.sequence_position = pos;
    BecomeCurrent(f, raw, pos, caption);
    if (forward && pos == f.highest_live) f.Set(kEof);
    if (!forward && pos == f.lowest_live) f.Set(kBof);
}

void MoveKey(DataFile& f, bool forward) {
    const std::string_view caption = forward ? caption::kNext : caption::kPrevious;
    KeyControl& k = f.keys[static_cast<std::size_t>(f.sequence_key)];
    if (!k.open) Raise(kErrFileNotOpen, caption);
    std::vector<std::uint8_t>& raw = f.record_work;
    std::uint32_t rec = 0;
    for (;;) {
        KeyStep step = KeyStep::kMove;
        if (f.Has(kStartPending))
            step = KeyStep::kFromStart;
        else if (f.Has(forward ? kResumeForward : kResumeBackward))
            step = KeyStep::kCurrent;
        f.Clear(kStartPending | kResumeForward | kResumeBackward);
        rec = forward ? KeyNext(k, step) : KeyPrevious(k, step);
        if (rec == 0 || rec > f.record_count) {
            f.Set(forward ? kEof | kResumeBackward : kBof | kResumeForward);
            SetErrorCode(kErrRecordNotAvailable);
            return;
        }
        // The walk most likely goes on: records ahead, and the memo of the next
        // one (whose record came ahead at an earlier step), come from memory
        // while this one is read and handed over. At a walk's first step nothing
        // is on its way yet: every record up to the far one is asked for at
        // once, so that their reads overlap with this one's, and the next
        // one's memo only after this record is in (its link would wait for the
        // next record first).
        const bool first = step != KeyStep::kMove;
        const std::uint32_t next = KeyFollowingRecord(k, forward, 1);
        PrefetchRecord(f, next);
        for (int ahead = first ? 2 : kFetchAhead; ahead <= kFetchAhead; ++ahead)
            PrefetchRecord(f, KeyFollowingRecord(k, forward, ahead));
        if (!first) PrefetchMemo(f, next);
        // A key entry of a deleted record (keys out of step) is passed over.
        const bool live = ReadLive(f, rec, raw, caption);
        if (first) PrefetchMemo(f, next);
        if (live) break;
    }
    f.Clear(kBof | kEof);
    f.sequence_position = rec;
    BecomeCurrent(f, raw, rec, caption);
    if (forward && rec == k.header.last_record) f.Set(kEof);
    if (!forward && rec == k.header.first_record) f.Set(kBof);
}

void Move(DataFile& f, bool forward) {
    ResetErrorCode();
    SetStatement statement(f, false);
    if (!f.IsOpen() || f.LiveRecords() == 0) {
        f.Set(forward ? kEof : kBof);
        SetErrorCode(kErrRecordNotAvailable);
        return;
    }
    if (f.sequence_kind == SequenceKind::kKey)
        MoveKey(f, forward);
    else
        MoveFile(f, forward);
}

bool IsLive(DataFile& f, std::uint32_t n) {
    return (ReadStatus(f, n, caption::kSkip) & kStatusDeleted) == 0;
}

// The keys after a change: EOF and BOF follow the sequence key's ends.
void FollowSequenceKey(DataFile& f, std::uint32_t n, bool recompute) {
    if (f.sequence_kind != SequenceKind::kKey || f.sequence_key < 0) return;
    const KeyControl& k = f.keys[static_cast<std::size_t>(f.sequence_key)];
    if (recompute) f.Clear(kBof | kEof);
    if (n == k.header.last_record) f.Set(kEof);
    if (n == k.header.first_record) f.Set(kBof);
}

// Lowest/highest live record after `n` left the live records, scanning status
// bytes from n in `step` direction up to `limit` (inclusive).
std::uint32_t ScanLive(DataFile& f, std::uint32_t n, bool upward) {
    if (upward) {
        for (std::uint32_t i = n + 1; i <= f.record_count; ++i)
            if ((ReadStatus(f, i, caption::kDelete) & kStatusDeleted) == 0) return i;
    } else {
        for (std::uint32_t i = n - 1; i >= 1; --i)
            if ((ReadStatus(f, i, caption::kDelete) & kStatusDeleted) == 0) return i;
    }
    return 0;
}

}  // namespace

void RaiseWrongKind(std::string_view caption) {
    Raise(kErrInvalidRecordDeclaration, caption);
}

// --- SET --------------------------------------------------------------------------

void SetPosition(DataFile& f) {
    ResetErrorCode();
    EnsureOpen(f, kOpenImplicit);
    SetStatement statement(f, false);
    f.Clear(kMoveFlags);
    f.sequence_kind = SequenceKind::kFile;
    f.sequence_key = -1;
    if (f.LiveRecords() == 0) {
        f.sequence_position = 0;
        f.Set(kBof | kEof);
    } else {
        f.sequence_position = 1;
        f.Set(kStartPending | kResumeForward | kResumeBackward);
    }
}

void SetPosition(DataFile& f, std::uint32_t n) {
    ResetErrorCode();
    EnsureOpen(f, kOpenImplicit);
    SetStatement statement(f, false);
    f.Clear(kMoveFlags);
    f.sequence_kind = SequenceKind::kFile;
    f.sequence_key = -1;
    if (n > f.record_count) {
        n = f.record_count;
        f.Set(kEof);
    }
    if (n == 0) {
        n = 1;
        f.Set(kBof);
    }
    f.Set(kResumeForward | kResumeBackward);
    f.sequence_position = n;
}

namespace {
// SET from the record buffer's value of `key`, for file order (`key_order`
// false) or the key's own order.
void SetFromValue(DataFile& f, KeyControl& k, std::uint32_t record, bool key_order) {
    SearchResult r = KeySetFromRecord(k, f.record.data(), record != 0, record);
    if (r.outcome == kSearchBeyond) {
        f.Set(kEof | kResumeBackward);
        f.sequence_position = r.record != 0 ? r.record : k.header.last_record;
        return;
    }
    f.sequence_position = r.record;
    f.Set(kResumeForward);
    if (r.outcome == kSearchExact) {
        f.Set(kResumeBackward);
    } else {
        const std::uint32_t first = key_order ? k.header.first_record : f.lowest_live;
        if (r.record == first) f.Set(kBof);
    }
}
}  // namespace

void SetPosition(DataFile& f, KeyRef start_key, std::uint32_t record) {
    ResetErrorCode();
    if (start_key.file != &f) RaiseWrongKind(caption::kSet);
    EnsureOpen(f, kOpenImplicit);
    SetStatement statement(f, false);
    KeyControl& k = UsableKey(start_key, caption::kSet);
    f.Clear(kMoveFlags);
    f.sequence_kind = SequenceKind::kFile;
    f.sequence_key = -1;
    SetFromValue(f, k, record, false);
}

void SetPosition(KeyRef key) {
    ResetErrorCode();
    DataFile& f = FileOfKey(key, caption::kSet);
    EnsureOpen(f, kOpenImplicit);
    SetStatement statement(f, false);
    KeyControl& k = UsableKey(key, caption::kSet);
    f.Clear(kMoveFlags);
    f.sequence_kind = SequenceKind::kKey;
    f.sequence_key = key.index;
    if (!KeySetStart(k)) {
        f.sequence_position = 0;
        f.Set(kBof | kEof | kResumeForward | kResumeBackward);
    } else {
        f.Set(kStartPending | kResumeForward | kResumeBackward);
    }
}

void SetPosition(KeyRef key, StartValue start) {
    ResetErrorCode();
    DataFile& f = FileOfKey(key, caption::kSet);
    EnsureOpen(f, kOpenImplicit);
    SetStatement statement(f, false);
    KeyControl& k = UsableKey(key, caption::kSet);
    f.Clear(kMoveFlags);
    f.sequence_kind = SequenceKind::kKey;
    f.sequence_key = key.index;
    SetFromValue(f, k, start.record, true);
}

void SetPosition(KeyRef key, std::uint32_t ordinal) {
    ResetErrorCode();
    DataFile& f = FileOfKey(key, caption::kSet);
    EnsureOpen(f, kOpenImplicit);
    SetStatement statement(f, false);
    KeyControl& k = UsableKey(key, caption::kSet);
    f.Clear(kMoveFlags);
    f.sequence_kind = SequenceKind::kKey;
    f.sequence_key = key.index;
    KeyOrdinalPlace place = KeySetOrdinal(k, ordinal);
    if (place.record == 0) {
        f.sequence_position = 0;
        f.Set(kBof | kEof | kResumeForward | kResumeBackward);
        return;
    }
    if (place.clamped_high) f.Set(kEof);
    if (place.clamped_low) f.Set(kBof);
    f.sequence_position = place.record;
    f.Set(kResumeForward | kResumeBackward);
}

// --- NEXT, PREVIOUS, SKIP -----------------------------------------------------------

void NextRecord(DataFile& f) {
    Move(f, true);
}

void PreviousRecord(DataFile& f) {
    Move(f, false);
}

void SkipRecords(DataFile& f, std::int32_t count) {
    ResetErrorCode();
    if (count == 0) return;
    if (!f.IsOpen()) {
        SetErrorCode(kErrFileNotOpen);
        return;
    }
    SetStatement statement(f, false);
    const bool forward = count > 0;
    std::uint32_t remaining =
        forward ? static_cast<std::uint32_t>(count) : 0u - static_cast<std::uint32_t>(count);
    if (f.sequence_kind == SequenceKind::kKey) {
        KeyControl& k = f.keys[static_cast<std::size_t>(f.sequence_key)];
        if (!k.open) Raise(kErrFileNotOpen, caption::kSkip);
        KeySkipResult r = KeySkip(k, count, f.Has(kStartPending));
        f.Clear(kMoveFlags);
        if (r.start_pending) f.Set(kStartPending);
        if (forward && r.at_last) f.Set(kEof);
        if (!forward && r.at_first) f.Set(kBof);
        f.sequence_position = KeyPlaceRecord(k);
        return;
    }
    if (f.LiveRecords() == 0) {
        f.Clear(kMoveFlags);
        f.Set(kBof | kEof);
        f.sequence_position = 0;
        return;
    }
    std::uint32_t pos = f.sequence_position;
    bool ran_past = false;
    if (f.Has(kStartPending)) pos = forward ? 0 : f.highest_live;
    f.Clear(kMoveFlags);
    // A damaged header may give 0 as the lowest live record: there is no record 0
    // to read (its place is the header's).
    const std::uint32_t bound =
        forward ? f.highest_live : std::max<std::uint32_t>(f.lowest_live, 1);
    while (remaining > 0) {
        if (forward ? pos >= bound : pos <= bound) {
            ran_past = true;
            break;
        }
        pos = forward ? pos + 1 : pos - 1;
        if (IsLive(f, pos)) --remaining;
    }
    if (ran_past) {
        pos = bound;
        f.Set(kStartPending);
    }
    if (pos == bound) f.Set(forward ? kEof : kBof);
    f.sequence_position = pos;
}

// --- GET ----------------------------------------------------------------------------

namespace {
void GetNumber(DataFile& f, std::uint32_t n) {
    std::vector<std::uint8_t>& raw = f.record_work;
    if (n < 1 || n > f.record_count || !ReadLive(f, n, raw, caption::kGet)) {
        SetErrorCode(kErrRecordNotFound);
        return;
    }
    BecomeCurrent(f, raw, n, caption::kGet);
}
}  // namespace

void GetRecord(DataFile& f, std::uint32_t record) {
    ResetErrorCode();
    EnsureOpen(f, kOpenForGet);
    SetStatement statement(f, false);
    GetNumber(f, record);
}

void GetRecord(DataFile& f, KeyRef key) {
    ResetErrorCode();
    if (key.file != &f) RaiseWrongKind(caption::kGet);
    EnsureOpen(f, kOpenForGet);
    SetStatement statement(f, false);
    KeyControl& k = UsableKey(key, caption::kGet);
    std::uint32_t n = KeyFindRecord(k, f.record.data());
    if (n == 0) {
        SetErrorCode(kErrRecordNotFound);
        return;
    }
    GetNumber(f, n);
}

void GetRecord(KeyRef key, std::uint32_t ordinal) {
    ResetErrorCode();
    DataFile& f = FileOfKey(key, caption::kGet);
    EnsureOpen(f, kOpenForGet);
    SetStatement statement(f, false);
    KeyControl& k = UsableKey(key, caption::kGet);
    std::uint32_t n = KeyRecordAt(k, ordinal);
    if (n == 0) {
        SetErrorCode(kErrRecordNotFound);
        return;
    }
    GetNumber(f, n);
}

// --- ADD, PUT, DELETE ---------------------------------------------------------------

void AddRecord(DataFile& f) {
    ResetErrorCode();
    if (!f.IsOpen()) {
        try {
            OpenFile(f, kOpenImplicit);
        } catch (const RuntimeError& e) {
            throw RuntimeError(e.Number(), std::string(caption::kAdd), e.DosError());
        }
        ResetErrorCode();
    }
    SetStatement statement(f, true);
    if (TestDuplicatesForAdd(f.keys, f.record.data()) != 0) {
        SetErrorCode(kErrDuplicateKey);
        return;
    }
    // DOS refuses every write to a file it only opened read-only.
    if (f.IsReadOnly()) {
        WriteFailed(f, dos::kAccessDenied, caption::kAdd);
        return;
    }
    ChangeInProgress change(f);
    const std::uint32_t memo_block = WriteNewMemo(f, caption::kAdd);
    const AddPlace place = PlaceForAdd(f, caption::kAdd);
    const std::uint32_t n = place.number;
    const auto saved_prefix = f.prefix;
    SetPrefix(f, kStatusAdded, memo_block);
    int err = WriteRecord(f, n);
    if (err != 0) {
        f.prefix = saved_prefix;
        WriteFailed(f, err, caption::kAdd);
        return;
    }
    TakePlace(f, place);
    TakeChangeStamp(f);
    WriteHeader(f, caption::kAdd);
    AddRecordKeys(f.keys, f.record.data(), n);
    FollowSequenceKey(f, n, false);
    FlushFile(f.handle, caption::kAdd);
    change.Done();
}

namespace {

// PUT and DELETE work on the record the last read made current; without one (or
// on one deleted or held since) they leave 33 "RECORD NOT AVAILABLE".
bool HasLiveCurrentRecord(DataFile& f) {
    if (f.IsOpen() && f.Has(kRecordCurrent) && f.current_record != 0 &&
        (f.prefix[0] & (kStatusDeleted | kStatusHeld)) == 0) {
        return true;
    }
    SetErrorCode(kErrRecordNotAvailable);
    return false;
}

// Beside other copies, PUT and DELETE work only on a record no other copy
// holds (43), and that is still as this copy read it: one that another copy
// changed or deleted meanwhile is 33, so that a change is never written over
// another's unseen.
bool RecordStillAsRead(DataFile& f, std::string_view caption) {
    // A copy that stands alone has no one to hold or change the record.
    if (!f.share || f.share->Standing()) return true;
    const std::uint32_t n = f.current_record;
    if (f.share->Held() != n && f.share->HeldByOther(n)) {
        SetErrorCode(kErrRecordHeld);
        return false;
    }
    if (f.share->Counter() == f.read_stamp) return true;
    std::vector<std::uint8_t>& raw = f.record_work;
    const bool same =
        n <= f.record_count && ReadLive(f, n, raw, caption) &&
        std::equal(raw.begin() + 1, raw.begin() + kRecordPrefixSize, f.prefix.begin() + 1) &&
        (f.read_record.empty() ||
         std::equal(f.read_record.begin(), f.read_record.end(), raw.begin() + kRecordPrefixSize,
                    raw.begin() + kRecordPrefixSize +
                        std::min<std::ptrdiff_t>(
                            static_cast<std::ptrdiff_t>(f.read_record.size()),
                            static_cast<std::ptrdiff_t>(raw.size()) - kRecordPrefixSize)));
    if (!same) {
        SetErrorCode(kErrRecordNotAvailable);
        return false;
    }
    f.read_stamp = f.share->Counter();
    return true;
}

}  // namespace

void PutRecord(DataFile& f) {
    ResetErrorCode();
    SetStatement statement(f, true);
    if (!HasLiveCurrentRecord(f) || !RecordStillAsRead(f, caption::kPut)) return;
    if (TestDuplicatesForPut(f.keys, f.record.data()) != 0) {
        SetErrorCode(kErrDuplicateKey);
        return;
    }
    if (f.IsReadOnly()) {
        WriteFailed(f, dos::kAccessDenied, caption::kPut);
        return;
    }
    const bool keys_changed = KeyValuesChanged(f.keys, f.record.data());
    if (keys_changed)
        CheckOldEntries(f.keys, f.record.data(), f.current_record, caption::kPut.data());
    const auto old_prefix = f.prefix;
    ChangeInProgress change(f);
    // A memo that became blank is freed only once the record no longer names it:
    // were the record write to fail, its old chain would otherwise be on the free
    // list while the record still pointed at it.
    std::uint32_t memo_to_free = 0;
    const std::uint32_t memo_block = UpdateMemo(f, PrefixLink(f), caption::kPut, &memo_to_free);
    SetPrefix(f, static_cast<std::uint8_t>(old_prefix[0] | kStatusChanged), memo_block);
    int err = WriteRecord(f, f.current_record);
    if (err != 0) {
        f.prefix = old_prefix;
        WriteFailed(f, err, caption::kPut);
        return;
    }
    if (memo_to_free != 0) FreeMemo(f, memo_to_free, caption::kPut);
    if (keys_changed) {
        TakeChangeStamp(f);
        WriteHeader(f, caption::kPut);
    }
    PutRecordKeys(f.keys, f.record.data(), f.current_record);
    if (keys_changed) FollowSequenceKey(f, f.current_record, true);
    FlushFile(f.handle, caption::kPut);
    change.Done();
    // The record as read is now the one written (this statement moves the
    // counter by one when it ends).
    if (f.share) {
        if (!f.keys.empty()) f.read_record.assign(f.record.begin(), f.record.end());
        f.read_stamp = f.share->Counter() + 1;
    }
}

void DeleteRecord(DataFile& f) {
    ResetErrorCode();
    SetStatement statement(f, true);
    if (!HasLiveCurrentRecord(f) || !RecordStillAsRead(f, caption::kDelete)) return;
    const std::uint32_t n = f.current_record;
    CheckOldEntries(f.keys, nullptr, n, caption::kDelete.data());
    const auto saved_prefix = f.prefix;
    const std::uint32_t memo_block = PrefixLink(f);
    SetPrefix(f, static_cast<std::uint8_t>(f.prefix[0] | kStatusDeleted), f.chain_head);
    ChangeInProgress change(f);
    try {
        WritePrefix(f, n, caption::kDelete);
    } catch (...) {
        f.prefix = saved_prefix;
        throw;
    }
    f.chain_head = n;
    f.deleted_count += 1;
    if (n == f.highest_live) {
        f.highest_live = ScanLive(f, n, false);
        if (f.sequence_kind == SequenceKind::kFile && f.highest_live < f.sequence_position)
            f.Set(kEof);
    }
    if (n == f.lowest_live) {
        f.lowest_live = ScanLive(f, n, true);
        if (f.sequence_kind == SequenceKind::kFile &&
            (f.lowest_live == 0 || f.lowest_live > f.sequence_position))
            f.Set(kBof);
    }
    TakeChangeStamp(f);
    WriteHeader(f, caption::kDelete);
    FreeMemo(f, memo_block, caption::kDelete);
    DeleteRecordKeys(f.keys, n);
    f.Clear(kRecordCurrent);
    f.current_record = 0;
    FlushFile(f.handle, caption::kDelete);
    change.Done();
}

// --- EOF, BOF, POINTER, RECORDS -----------------------------------------------------

bool AtEndOfFile(DataFile& f) {
    ResetErrorCode();
    return !f.IsOpen() || f.LiveRecords() == 0 || f.Has(kEof);
}

bool AtStartOfFile(DataFile& f) {
    ResetErrorCode();
    return !f.IsOpen() || f.LiveRecords() == 0 || f.Has(kBof);
}

std::uint32_t RecordPointer(DataFile& f) {
    ResetErrorCode();
    if (!f.IsOpen() || !f.Has(kRecordCurrent)) return 0;
    return f.current_record;
}

std::uint32_t RecordPointer(KeyRef key) {
    ResetErrorCode();
    DataFile& f = FileOfKey(key, caption::kPointer);
    if (!f.IsOpen() || !f.Has(kRecordCurrent) || key.index < 0 ||
        static_cast<std::size_t>(key.index) >= f.keys.size())
        return 0;
    KeyControl& k = f.keys[static_cast<std::size_t>(key.index)];
    if (!k.open) {
        SetErrorCode(kErrFileNotOpen);
        return 0;
    }
    return KeyPointer(k, f.current_record);
}

std::uint32_t RecordCount(DataFile& f) {
    ResetErrorCode();
    EnsureOpen(f, kOpenImplicit);
    SetStatement statement(f, false);
    return f.LiveRecords();
}

std::uint32_t RecordCount(KeyRef) {
    ResetErrorCode();
    return 0;
}

// --- HOLD, RELEASE --------------------------------------------------------------------

int HoldRecord(DataFile& f) {
    ResetErrorCode();
    // Without other copies (or locks) there is no one to hold it against.
    if (!f.share) return 0;
    if (!f.IsOpen() || !f.Has(kRecordCurrent) || f.current_record == 0) {
        SetErrorCode(kErrRecordNotAvailable);
        return kErrRecordNotAvailable;
    }
    SetStatement statement(f, false);
    const std::uint32_t n = f.current_record;
    if (f.share->Hold(n) != 0) {
        SetErrorCode(kErrRecordHeld);
        return kErrRecordHeld;
    }
    // Held now: what is edited is the record as it is, not as it was read.
    if (f.share->Counter() != f.read_stamp) {
        GetNumber(f, n);
        if (ErrorCode() != 0) {
            f.share->Release();
            f.Clear(kRecordCurrent);
            SetErrorCode(kErrRecordNotAvailable);
            return kErrRecordNotAvailable;
        }
    }
    return 0;
}

void ReleaseRecord(DataFile& f) {
    if (f.share) f.share->Release();
}

}  // namespace vdr::datafile
