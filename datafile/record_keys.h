// The key halves of the record operations: what CREATE, OPEN, CLOSE, the reads,
// ADD, PUT and DELETE do to the keys of a file, and the key-order moves of SET,
// NEXT, PREVIOUS, SKIP, GET and POINTER.
//
// The data file keeps one `KeyControl` per declared key and index, in
// declaration order (`keys`), and calls these at the points named below. The
// position flags (BOF, EOF, start pending, resume) stay with the data file; the
// key-order place itself (the leaf copy, slot and current entry) lives in the
// sequence key's `KeyControl::position`.
//
// Invariants: a KEY that is open holds exactly one entry per live record whose
// value it does not leave out (empty values without the include-empty flag);
// `KeyControl::value` holds the value saved at the last read, add or put of the
// current record; INDEXes are never changed here, only by a rebuild.
#pragma once

#include <cstdint>
#include <vector>

#include "datafile/key_control.h"
#include "datafile/key_search.h"

namespace vdr::datafile {

// --- Opening and closing -------------------------------------------------------

// CREATE: writes an empty key file for every KEY (not INDEX). Returns 0, or the
// DOS error of the first that failed (the caller raises 45 "ERROR IN CREATE").
int CreateKeyFiles(const std::vector<KeyControl>& keys);

// OPEN: opens every KEY in `dos_mode`; INDEXes stay closed until first used.
// Returns 0 or the number to report (46 missing, a DOS error, 38, 27), with all
// keys closed again (`failed`, when given, names the key file that failed);
// raises 42 and 38 as `OpenKeyFile` does.
int OpenKeys(std::vector<KeyControl>& keys, std::uint8_t dos_mode, std::string* failed = nullptr);

// An INDEX (or a closed KEY) about to be used: opens it when closed. Returns
// whether it is open afterwards.
bool EnsureKeyOpen(KeyControl& key, std::uint8_t dos_mode);

// CLOSE: closes every open key and index.
void CloseKeys(std::vector<KeyControl>& keys);

// --- Record operations ---------------------------------------------------------

// After every read into the record buffer (NEXT, PREVIOUS, GET): saves each key's
// value of `record` as the old value for a later PUT or DELETE.
void SaveOldKeyValues(std::vector<KeyControl>& keys, const std::uint8_t* record);

// Before ADD writes anything: 40 when a KEY without duplicates already holds the
// record's value, else 0. Leaves the insert hints for the adds that follow.
int TestDuplicatesForAdd(std::vector<KeyControl>& keys, const std::uint8_t* record);

// Before PUT writes anything: as above, for the keys whose value changed.
int TestDuplicatesForPut(std::vector<KeyControl>& keys, const std::uint8_t* record);

// Whether any KEY's value of `record` differs from its saved old value (PUT then
// writes the header).
bool KeyValuesChanged(std::vector<KeyControl>& keys, const std::uint8_t* record);

// After ADD wrote record `number`: adds its entry to every KEY and saves the values.
void AddRecordKeys(std::vector<KeyControl>& keys, const std::uint8_t* record, std::uint32_t number);

// After PUT rewrote record `number`: for every KEY whose value changed, deletes the
// old entry (46 raised when it is missing) and adds the new one; saves the values.
void PutRecordKeys(std::vector<KeyControl>& keys, const std::uint8_t* record, std::uint32_t number);

// Before PUT (`record` the new record) or DELETE (`record` null) of record
// `number` writes anything: every entry it will delete is in its key. A key that
// lacks one (a key file swapped in from another set, or out of step) raises 46
// "KEY FILE MUST BE REBUILT" with the key file's path, and nothing is written.
void CheckOldEntries(std::vector<KeyControl>& keys, const std::uint8_t* record,
                     std::uint32_t number, const char* caption);

// After DELETE of record `number`: removes the entry with the saved old value from
// every KEY.
void DeleteRecordKeys(std::vector<KeyControl>& keys, std::uint32_t number);

// --- Key order ------------------------------------------------------------------

// SET(key) without a start: forgets the place. Returns false when the key has no
// entries (the caller sets BOF and EOF).
bool KeySetStart(KeyControl& key);

// SET(key) or SET(file, key) from the record buffer: builds the value and searches
// (with the record tie-break when `with_record`); the found place becomes the key
// position. Outcome 4 leaves the place just after the last entry; `record` of the
// result is then the key's last record.
SearchResult KeySetFromRecord(KeyControl& key, const std::uint8_t* record, bool with_record,
                              std::uint32_t record_number);

// SET(key, n): the place of the n-th entry, n clamped to 1..entry count. Returns
// its record, 0 for an empty key; `clamped_high`/`clamped_low` tell EOF and BOF.
struct KeyOrdinalPlace {
    std::uint32_t record = 0;
    bool clamped_high = false;
    bool clamped_low = false;
};
KeyOrdinalPlace KeySetOrdinal(KeyControl& key, std::uint32_t n);

// How NEXT or PREVIOUS moves in key order.
enum class KeyStep {
    kFromStart,  // start pending: the first (NEXT) or last (PREVIOUS) entry
    kCurrent,    // resume: the entry at the place itself
    kMove,       // the next (previous) entry along the leaf chain
};

// NEXT and PREVIOUS: moves the place and returns the record of the entry reached,
// or 0 at the end (start) of the chain, the place then left where it was. A stale
// place is found again first; when its entry has gone, NEXT returns the entry
// found after it.
std::uint32_t KeyNext(KeyControl& key, KeyStep step);
std::uint32_t KeyPrevious(KeyControl& key, KeyStep step);

// SKIP in key order over `count` entries (negative: backward).
struct KeySkipResult {
    bool start_pending = false;  // ran past the end or the start
    bool at_last = false;        // ended on the key's last record (EOF)
    bool at_first = false;       // ended on the key's first record (BOF)
};
KeySkipResult KeySkip(KeyControl& key, std::int32_t count, bool start_pending);

// The record of the entry `ahead` entries after (`forward`) or before the place,
// for a walk to fetch ahead: from its leaf copy, or past the leaf's end from the
// neighbour leaf where the key file is mapped (never a read; the neighbour is
// fetched ahead instead). 0 when it cannot be had so. A hint only: a number it
// gives may be stale or out of range, and is checked before it is used.
std::uint32_t KeyFollowingRecord(const KeyControl& key, bool forward, int ahead);

// The record of the entry at the place, 0 when none.
std::uint32_t KeyPlaceRecord(const KeyControl& key);

// GET(file, key): the record whose value equals the record buffer's, 0 when none.
std::uint32_t KeyFindRecord(KeyControl& key, const std::uint8_t* record);
// GET(key, n): the record of the n-th entry, 0 when n is out of range.
std::uint32_t KeyRecordAt(KeyControl& key, std::uint32_t n);
// POINTER(key): ordinal of `record` in the key's order, 0 when absent.
std::uint32_t KeyPointer(KeyControl& key, std::uint32_t record);

}  // namespace vdr::datafile
