// The key halves of the record operations and the moves in key order.
//
// The key position is a copy of the current entry's leaf; moves along the chain
// read only the neighbour leaf they enter. A copy gone stale (an insert or a
// split wrote its leaf, or its leaf was emptied) is found again by searching for
// the entry's (value, record) before the next move.
#include "datafile/record_keys.h"

#include <cstring>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/key_delete.h"
#include "datafile/key_insert.h"
#include "datafile/key_value.h"

namespace vdr::datafile {

namespace {

// Carries record changes into the keys of a file and walks a key's entries in order. The record
// half compares each key's saved old value with one built from the new record, then deletes or
// adds entries to match. The order half works on key.position: PlaceAt sets it, MoveTo crosses
// leaves, and Reestablish must run before the slot of a stale place is used. Both halves share the
// key's work buffers and scratch_value, so one call may overwrite what an earlier one left there.
// The duplicate and old-entry tests belong before the record is written, the entry changes after
// it.
bool IsMaintained(const KeyControl& key) {
    return !key.IsIndex() && key.open;
}

std::size_t Len(const KeyControl& key) {
    return static_cast<std::size_t>(key.key_length);
}

// Puts the place on slot `slot` of `node`, whose contents are in `buf`.
void PlaceAt(KeyControl& key, std::uint32_t node, const std::uint8_t* buf, int slot) {
    KeyPosition& pos = key.position;
    // MoveTo passes the position's own leaf when the target lies in the same leaf; memcpy must not
    // be given overlapping buffers.
    if (buf != pos.leaf.data()) std::memcpy(pos.leaf.data(), buf, kKeyNodeSize);
    pos.node = node;
    pos.slot = slot;
    pos.stale = false;
    pos.value_only = false;
    pos.between = false;
    const int count = NodeEntryCount(pos.leaf.data());
    // A slot equal to the entry count means just past the last entry. The value and record of the
    // earlier place are left as they were.
    if (slot >= count) {
        pos.state = KeyPosition::kEnd;
        return;
    }
    pos.state = KeyPosition::kEntry;
    const std::uint8_t* e = NodeEntry(pos.leaf.data(), slot, key.EntrySize());
    // The value and record are kept apart from the leaf copy because Reestablish searches for them
    // once that copy is stale.
    std::memcpy(pos.value.data(), EntryValue(e), Len(key));
    pos.record = EntryNumber(e);
}

void PlaceAtLastLeafEnd(KeyControl& key) {
    std::uint8_t* buf = key.work[1].data();
    ReadNode(key, key.header.last_leaf, buf);
    // The slot equals the entry count, so PlaceAt sets kEnd, and a step back from there lands on
    // the last entry.
    PlaceAt(key, key.header.last_leaf, buf, NodeEntryCount(buf));
}

// Finds a stale place again. Returns true when the entry it stood on has gone
// (the place is then the entry found after it).
bool Reestablish(KeyControl& key) {
    KeyPosition& pos = key.position;
    if (!pos.stale) return false;
    // An end place has no entry to search for, so it is put at the end of whatever leaf is last
    // now.
    if (pos.state == KeyPosition::kEnd) {
        PlaceAtLastLeafEnd(key);
        return false;
    }
    const bool value_only = pos.value_only;
    // A place that stands on an entry is searched by value and record, which tells apart entries
    // with equal values. A value-only place is searched by value alone.
    SearchResult r = SearchKey(key, pos.value.data(), !value_only, pos.record);
    if (value_only) {
        // Keep the searched value: the place still stands for the start value.
        std::uint8_t searched[256];
        // PlaceAt overwrites pos.value with the value of the entry it finds and clears value_only,
        // so both are put back afterwards.
        std::memcpy(searched, pos.value.data(), Len(key));
        PlaceAt(key, r.node, r.node_buffer, r.slot);
        std::memcpy(pos.value.data(), searched, Len(key));
        pos.value_only = true;
        return false;
    }
    PlaceAt(key, r.node, r.node_buffer, r.slot);
    // When the exact entry is missing, the slot already holds its successor. Callers need to know
    // this, or a forward move would step over that successor.
    return r.outcome != kSearchExact;
}

std::uint32_t PlaceRecord(const KeyControl& key) {
    const KeyPosition& pos = key.position;
    if (pos.state != KeyPosition::kEntry || pos.slot < 0 ||
        pos.slot >= NodeEntryCount(pos.leaf.data()))
        return 0;
    return EntryNumber(NodeEntry(pos.leaf.data(), pos.slot, key.EntrySize()));
}

// Moves the place to the entry `slot` steps from the current leaf, following the
// right links (slot beyond the leaf) or left links (slot below 0). Returns false
// and leaves the place as it was when the chain ends first.
bool MoveTo(KeyControl& key, int slot) {
    KeyPosition& pos = key.position;
    const std::uint8_t* buf = pos.leaf.data();
    std::uint32_t node = pos.node;
    std::uint8_t* work = key.work[1].data();
    std::uint32_t steps = 0;
    // The slot is carried over from leaf to leaf: slot 12 in a leaf of 10 entries becomes slot 2
    // of the right neighbour. An empty leaf takes nothing off and is passed through.
    while (slot >= NodeEntryCount(buf)) {
        slot -= NodeEntryCount(buf);
        const std::uint32_t right = NodeRight(buf);
        if (right == 0) return false;
        // A sound chain cannot have more links than the file has nodes, so a higher count means
        // the links run in a circle. Without this check the loop might not end.
        if (++steps > key.header.node_count)
            RaiseKeyError(key, kErrInvalidKeyFile, caption::kGetNode);
        // Neighbours are read into the work buffer and not into the position, so returning false
        // later still leaves the old place whole.
        ReadNode(key, right, work);
        buf = work;
        node = right;
    }
    while (slot < 0) {
        const std::uint32_t left = NodeLeft(buf);
        if (left == 0) return false;
        if (++steps > key.header.node_count)
            RaiseKeyError(key, kErrInvalidKeyFile, caption::kGetNode);
        ReadNode(key, left, work);
        buf = work;
        node = left;
        // Counts back from the end of the left leaf: slot -1 with 8 entries there becomes slot 7.
        slot += NodeEntryCount(buf);
    }
    PlaceAt(key, node, buf, slot);
    return true;
}

bool PlaceFirst(KeyControl& key) {
    const std::uint32_t leaf = FirstLeaf(key);
    // Relies on FirstLeaf having left the leaf's contents in work[0]. With no entries the place is
    // not touched.
    if (NodeEntryCount(key.work[0].data()) == 0) return false;
    PlaceAt(key, leaf, key.work[0].data(), 0);
    return true;
}

bool PlaceLast(KeyControl& key) {
    std::uint8_t* buf = key.work[1].data();
    ReadNode(key, key.header.last_leaf, buf);
    const int count = NodeEntryCount(buf);
    if (count == 0) return false;
    PlaceAt(key, key.header.last_leaf, buf, count - 1);
    return true;
}

// Builds the value of `record` into `out`; returns whether the key leaves it out.
bool BuildValue(const KeyControl& key, const std::uint8_t* record, std::uint8_t* out) {
    // The value is built even when the key leaves the record out, so ValueChanged has defined
    // bytes to compare.
    BuildKeyValue(key.declaration, record, out);
    return KeyLeavesOut(key.declaration, record);
}

// Builds the old value a read left to be built.
void MaterialiseValue(KeyControl& key) {
    // A null basis means that key.value is already built or that nothing is pending, so repeated
    // calls cost nothing.
    if (key.value_basis == nullptr) return;
    key.value_left_out = BuildValue(key, key.value_basis, key.value.data());
    key.value_basis = nullptr;
}

bool ValueChanged(KeyControl& key, const std::uint8_t* value, bool left_out) {
    MaterialiseValue(key);
    // With no saved value the answer is yes. A record that moves into or out of the key also
    // counts as changed, even if the value bytes are the same.
    return !key.value_saved || left_out != key.value_left_out ||
           std::memcmp(value, key.value.data(), Len(key)) != 0;
}

}  // namespace

// --- Opening and closing -------------------------------------------------------

int CreateKeyFiles(const std::vector<KeyControl>& keys) {
    for (const KeyControl& key : keys) {
        if (key.IsIndex()) continue;
        int err = CreateKeyFile(key);
        // Stops at the first failure; the key files created before it are not removed here.
        if (err != 0) return err;
    }
    return 0;
}

int OpenKeys(std::vector<KeyControl>& keys, std::uint8_t dos_mode, std::string* failed) {
    try {
        for (KeyControl& key : keys) {
            if (key.IsIndex()) continue;
            int err = OpenKeyFile(key, dos_mode);
            if (err != 0) {
                // The path is noted before every key is closed again, so the caller gets either
                // all keys open or none.
                if (failed != nullptr) *failed = key.path;
                CloseKeys(keys);
                return err;
            }
        }
    } catch (...) {
        // An error raised by OpenKeyFile gets the same cleanup as a returned one before it travels
        // on.
        CloseKeys(keys);
        throw;
    }
    return 0;
}

bool EnsureKeyOpen(KeyControl& key, std::uint8_t dos_mode) {
    // The returned number is dropped and key.open alone tells the outcome, though an error that is
    // raised still reaches the caller.
    if (!key.open) OpenKeyFile(key, dos_mode);
    return key.open;
}

void CloseKeys(std::vector<KeyControl>& keys) {
    for (KeyControl& key : keys) CloseKeyFile(key);
}

// --- Record operations ---------------------------------------------------------

void SaveOldKeyValues(std::vector<KeyControl>& keys, const std::uint8_t* record) {
    for (KeyControl& key : keys) {
        // Only the pointer is stored, which keeps reads cheap. The bytes behind it must stay valid
        // and unchanged until MaterialiseValue has used them.
        key.value_basis = record;
        key.value_saved = true;
    }
}

int TestDuplicatesForAdd(std::vector<KeyControl>& keys, const std::uint8_t* record) {
    // All hints are cleared before the first test, so an early return cannot leave one from an
    // earlier operation.
    for (KeyControl& key : keys) key.insert_hint = 0;
    for (KeyControl& key : keys) {
        if (!IsMaintained(key) || (key.declared_flags & kKeyDuplicates)) continue;
        // A record the key leaves out gets no entry and so cannot clash.
        if (BuildValue(key, record, key.scratch_value.data())) continue;
        if (DuplicateTest(key, key.scratch_value.data())) return kErrDuplicateKey;
    }
    return 0;
}

int TestDuplicatesForPut(std::vector<KeyControl>& keys, const std::uint8_t* record) {
    for (KeyControl& key : keys) key.insert_hint = 0;
    for (KeyControl& key : keys) {
        if (!IsMaintained(key) || (key.declared_flags & kKeyDuplicates)) continue;
        const bool left_out = BuildValue(key, record, key.scratch_value.data());
        // An unchanged value must be skipped, since the test would find the record's own entry and
        // report a duplicate.
        if (left_out || !ValueChanged(key, key.scratch_value.data(), left_out)) continue;
        if (DuplicateTest(key, key.scratch_value.data())) return kErrDuplicateKey;
    }
    return 0;
}

bool KeyValuesChanged(std::vector<KeyControl>& keys, const std::uint8_t* record) {
    std::uint8_t value[256];
    for (KeyControl& key : keys) {
        // Closed keys are compared too, unlike in the duplicate tests, because only indexes are
        // passed over.
        if (key.IsIndex()) continue;
        const bool left_out = BuildValue(key, record, value);
        if (ValueChanged(key, value, left_out)) return true;
    }
    return false;
}

void AddRecordKeys(std::vector<KeyControl>& keys, const std::uint8_t* record,
                   std::uint32_t number) {
    for (KeyControl& key : keys) {
        // Drops a pending old record, which would otherwise be built over the new value at the
        // next comparison.
        key.value_basis = nullptr;
        key.value_left_out = BuildValue(key, record, key.value.data());
        key.value_saved = true;
        // Indexes and closed keys get their saved value refreshed but no entry.
        if (IsMaintained(key) && !key.value_left_out) AddEntry(key, key.value.data(), number);
        // A hint belongs to one insert, so it ends with this record.
        key.insert_hint = 0;
    }
}

void PutRecordKeys(std::vector<KeyControl>& keys, const std::uint8_t* record,
                   std::uint32_t number) {
    for (KeyControl& key : keys) {
        std::uint8_t* fresh = key.scratch_value.data();
        const bool left_out = BuildValue(key, record, fresh);
        if (!ValueChanged(key, fresh, left_out)) continue;
        if (IsMaintained(key)) {
            // An entry that moves has its key's header written once, by the add.
            if (key.value_saved && !key.value_left_out)
                DeleteEntry(key, key.value.data(), number,
                            left_out ? KeyHeaderWrite::kNow : KeyHeaderWrite::kByTheAdd);
            // The delete searched with the work buffers, not the scratch value.
            if (!left_out) AddEntry(key, fresh, number);
        }
        std::memcpy(key.value.data(), fresh, Len(key));
        key.value_left_out = left_out;
        key.value_saved = true;
        key.insert_hint = 0;
    }
}

void CheckOldEntries(std::vector<KeyControl>& keys, const std::uint8_t* record,
                     std::uint32_t number, const char* caption) {
    for (KeyControl& key : keys) {
        if (!IsMaintained(key)) continue;
        MaterialiseValue(key);
        if (!key.value_saved || key.value_left_out) continue;
        // For a rewrite only the keys whose value changes will lose an entry, so the others need
        // no search. For a delete, with a null record, every saved entry is checked.
        if (record != nullptr) {
            const bool left_out = BuildValue(key, record, key.scratch_value.data());
            if (!ValueChanged(key, key.scratch_value.data(), left_out)) continue;
        }
        // The record number is part of the search, so an equal value that belongs to another
        // record does not pass as this entry.
        if (SearchKey(key, key.value.data(), true, number).outcome != kSearchExact)
            RaiseKeyError(key, kErrKeyMustBeRebuilt, caption);
    }
}

void DeleteRecordKeys(std::vector<KeyControl>& keys, std::uint32_t number) {
    for (KeyControl& key : keys) {
        MaterialiseValue(key);
        if (IsMaintained(key) && key.value_saved && !key.value_left_out)
            DeleteEntry(key, key.value.data(), number);
        // Once cleared, a second call deletes nothing, and ValueChanged reports a change until a
        // value is saved again.
        key.value_saved = false;
    }
}

// --- Key order ------------------------------------------------------------------

bool KeySetStart(KeyControl& key) {
    // With kNone the next move starts from the first or last entry, whatever slot and leaf the
    // position still holds.
    key.position.state = KeyPosition::kNone;
    key.position.stale = false;
    key.position.value_only = false;
    return key.open && key.header.entries > 0;
}

SearchResult KeySetFromRecord(KeyControl& key, const std::uint8_t* record, bool with_record,
                              std::uint32_t record_number) {
    KeyPosition& pos = key.position;
    pos.state = KeyPosition::kNone;
    BuildKeyValue(key.declaration, record, key.scratch_value.data());
    SearchResult r = SearchKey(key, key.scratch_value.data(), with_record, record_number);
    // The value sorts after every entry. The place goes on the last entry, so a kMove step forward
    // finds nothing; for an empty key the state stays kNone.
    if (r.outcome == kSearchBeyond) {
        r.record = key.header.last_record;
        if (key.header.entries > 0) PlaceLast(key);
        return r;
    }
    PlaceAt(key, r.node, r.node_buffer, r.slot);
    // The searched value stands for the place until the first read.
    std::memcpy(pos.value.data(), key.scratch_value.data(), Len(key));
    // If the leaf goes stale before the first read, Reestablish searches for the start value
    // again, so an entry inserted at that point meanwhile is not missed.
    pos.value_only = true;
    return r;
}

KeyOrdinalPlace KeySetOrdinal(KeyControl& key, std::uint32_t n) {
    KeyOrdinalPlace out;
    // Forgotten first, so a search that raises leaves no old place behind.
    key.position.state = KeyPosition::kNone;
    if (key.header.entries == 0) {
        out.clamped_high = out.clamped_low = true;
        return out;
    }
    // With 50 entries, 80 becomes 50 with clamped_high set and 0 becomes 1 with clamped_low set.
    // An empty key sets both flags and returns record 0.
    if (n > key.header.entries) {
        n = key.header.entries;
        out.clamped_high = true;
    }
    if (n == 0) {
        n = 1;
        out.clamped_low = true;
    }
    SearchResult r = SearchOrdinal(key, n);
    PlaceAt(key, r.node, r.node_buffer, r.slot);
    out.record = r.record;
    return out;
}

std::uint32_t KeyNext(KeyControl& key, KeyStep step) {
    if (!key.open) RaiseKeyError(key, kErrFileNotOpen, caption::kNext);
    KeyPosition& pos = key.position;
    if (key.header.entries == 0) return 0;
    if (step == KeyStep::kFromStart || pos.state == KeyPosition::kNone)
        return PlaceFirst(key) ? PlaceRecord(key) : 0;
    // Has to precede any use of pos.slot, which counts within the old leaf copy until the place is
    // found again.
    const bool gone = Reestablish(key);
    if (pos.state == KeyPosition::kEnd) return 0;
    int target = pos.slot + 1;
    // Stays on the slot when resuming, or when it already holds the successor of a vanished entry.
    // A between place lies after its slot, so from slot 4 the next entry is 5.
    if ((step == KeyStep::kCurrent || gone) && !pos.between) target = pos.slot;
    return MoveTo(key, target) ? PlaceRecord(key) : 0;
}

std::uint32_t KeyPrevious(KeyControl& key, KeyStep step) {
    if (!key.open) RaiseKeyError(key, kErrFileNotOpen, caption::kPrevious);
    KeyPosition& pos = key.position;
    if (key.header.entries == 0) return 0;
    if (step == KeyStep::kFromStart || pos.state == KeyPosition::kNone)
        return PlaceLast(key) ? PlaceRecord(key) : 0;
    const bool gone = Reestablish(key);
    // From a between place the entry at the slot itself is the previous one. After a vanished
    // entry the slot holds its successor, so one less is right there as well.
    int target = pos.between ? pos.slot : pos.slot - 1;
    if (step == KeyStep::kCurrent && !gone && pos.state == KeyPosition::kEntry) target = pos.slot;
    return MoveTo(key, target) ? PlaceRecord(key) : 0;
}

KeySkipResult KeySkip(KeyControl& key, std::int32_t count, bool start_pending) {
    KeySkipResult out;
    if (count == 0) {
        out.start_pending = start_pending;
        return out;
    }
    if (!key.open) RaiseKeyError(key, kErrFileNotOpen, caption::kSkip);
    if (key.header.entries == 0) {
        out.at_first = out.at_last = true;
        out.start_pending = true;
        return out;
    }
    KeyPosition& pos = key.position;
    // Held in 64 bits and counted towards zero, so a negative count never has to be negated.
    std::int64_t left = count;
    if (count > 0) {
        if (start_pending || pos.state == KeyPosition::kNone) {
            PlaceFirst(key);
            // Reaching the first entry uses up one step: a skip of 3 from a pending start ends on
            // the third entry.
            --left;
        } else if (Reestablish(key)) {
            --left;  // the entry after a vanished one is the first step
        }
        // Nothing follows the place, so it is set back on the last entry and the remaining steps
        // are dropped.
        if (pos.state == KeyPosition::kEnd) {
            PlaceLast(key);
            out.start_pending = true;
            left = 0;
        }
        for (; left > 0; --left) {
            // A failed move keeps the last entry reached, which is the one the flags below are
            // tested against.
            if (!MoveTo(key, pos.slot + 1)) {
                out.start_pending = true;
                break;
            }
        }
    } else {
        if (start_pending || pos.state == KeyPosition::kNone)
            PlaceLast(key);
        else
            Reestablish(key);
        for (; left < 0; ++left) {
            // Chosen anew on each pass, because the first successful move clears between and later
            // steps must then go one slot lower.
            if (!MoveTo(key, pos.between ? pos.slot : pos.slot - 1)) {
                out.start_pending = true;
                break;
            }
        }
    }
    const std::uint32_t rec = PlaceRecord(key);
    // Zero means no entry at the place, so it must not match a header field. In a key with a
    // single entry both flags are set.
    out.at_last = rec != 0 && rec == key.header.last_record;
    out.at_first = rec != 0 && rec == key.header.first_record;
    return out;
}

std::uint32_t KeyFollowingRecord(const KeyControl& key, bool forward, int ahead) {
    const KeyPosition& pos = key.position;
    if (pos.state != KeyPosition::kEntry || pos.stale) return 0;
    const std::uint8_t* leaf = pos.leaf.data();
    const int slot = pos.slot + (forward ? ahead : -ahead);
    const int count = NodeEntryCount(leaf);
    const int es = key.EntrySize();
    if (slot >= 0 && slot < count) return EntryNumber(NodeEntry(leaf, slot, es));
    const std::uint32_t next = forward ? NodeRight(leaf) : NodeLeft(leaf);
    if (next < 1 || next > key.header.node_count) return 0;
    // Past the leaf: the entry lies in the neighbour leaf, looked at where the
    // file is mapped (a leaf holds a few entries, so a walk that fetched only
    // inside its leaf would go without most of the time). The neighbour is
    // fetched ahead once, when the look first reaches past the leaf. Forward,
    // its entry count is not read: a slot past it holds zeros, and any number
    // found is only a hint, checked before it is fetched; backward, the count
    // says where its last entries lie.
    const std::uint64_t at = NodeOffset(next);
    const int over = forward ? slot - count : -1 - slot;
    if (over == 0) dos::Prefetch(key.handle, static_cast<std::uint32_t>(at), kKeyNodeSize);
    int next_slot = over;
    if (!forward) {
        std::uint8_t next_count = 0;
        if (!dos::Peek(key.handle, static_cast<std::uint32_t>(at), &next_count, 1) ||
            over >= next_count)
            return 0;
        next_slot = next_count - 1 - over;
    }
    const std::uint64_t entry =
        at + kKeyNodeHeaderSize +
        static_cast<std::uint64_t>(next_slot) * static_cast<std::uint64_t>(es);
    std::uint8_t number[4];
    if (entry + sizeof number > at + kKeyNodeSize ||
        !dos::Peek(key.handle, static_cast<std::uint32_t>(entry), number, sizeof number))
        return 0;
    return LoadU32(number);
}

std::uint32_t KeyPlaceRecord(const KeyControl& key) {
    // Answers from the leaf copy alone and does not look for a stale place again.
    return PlaceRecord(key);
}

std::uint32_t KeyFindRecord(KeyControl& key, const std::uint8_t* record) {
    if (!key.open) return 0;
    BuildKeyValue(key.declaration, record, key.scratch_value.data());
    // Searches by value without the record tie-break and sets no place, so a walk in key order is
    // not moved to the entry found.
    SearchResult r = SearchKey(key, key.scratch_value.data(), false, 0);
    return r.outcome == kSearchExact ? r.record : 0;
}

std::uint32_t KeyRecordAt(KeyControl& key, std::uint32_t n) {
    // An ordinal out of range gives 0 here, where KeySetOrdinal would clamp it.
    if (!key.open || n == 0 || n > key.header.entries) return 0;
    SearchResult r = SearchOrdinal(key, n);
    return r.outcome == kSearchExact ? r.record : 0;
}

std::uint32_t KeyPointer(KeyControl& key, std::uint32_t record) {
    // Zero is free to mean absent, because ordinals count from 1.
    if (!key.open) return 0;
    return OrdinalOfRecord(key, record);
}

}  // namespace vdr::datafile
