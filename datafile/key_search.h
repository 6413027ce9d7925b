// Searching a key: by value (with or without the record tie-break), by ordinal,
// the ordinal of a record, and the duplicate test that precedes an insert.
//
// A descending search starts at the in-memory root, descends through the first
// entry whose value is not less than the target (values only above the leaves)
// and scans the leaf chain from there. The leaf holding the result is left in
// `SearchResult::node_buffer`, one of the key's own work buffers (or its root
// buffer), valid until the next operation on the key.
//
// Invariants: searches never write and never allocate; an empty key gives
// outcome 4 at slot 0 of the root.
#pragma once

#include <cstdint>

#include "datafile/key_control.h"

namespace vdr::datafile {

enum SearchOutcome : int {
    kSearchExact = 1,    // the entry at the position matches
    kSearchGreater = 2,  // positioned at the first greater entry
    kSearchBeyond = 4,   // beyond the last entry
};

struct SearchResult {
    int outcome = kSearchBeyond;
    std::uint32_t record = 0;  // of the entry at the position, 0 beyond the end
    std::uint32_t node = 0;
    int slot = 0;
    const std::uint8_t* node_buffer = nullptr;
};

// Searches `value` (key length bytes). With `with_record`, the target is
// (value, record) and an exact match needs both equal; without it the first
// entry whose value is not less than `value` is found.
SearchResult SearchKey(KeyControl& key, const std::uint8_t* value, bool with_record,
                       std::uint32_t record);

// The place of the n-th entry in key order (from 1); outcome 4 past the end.
SearchResult SearchOrdinal(KeyControl& key, std::uint32_t n);

// Position (from 1) of the record's entry in key order, walking the leaf chain
// from the leftmost leaf; 0 when absent.
std::uint32_t OrdinalOfRecord(KeyControl& key, std::uint32_t record);

// Whether an entry with exactly this value exists; remembers the leaf where the
// value belongs as the insert hint.
bool DuplicateTest(KeyControl& key, const std::uint8_t* value);

// The leftmost leaf of the tree (descending along first entries).
std::uint32_t FirstLeaf(KeyControl& key);

}  // namespace vdr::datafile
