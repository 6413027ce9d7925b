// Adding an entry to a key's B+-tree.
//
// Appends after the last entry fill the last leaf and then start a new right-hand
// node, so ascending values never split; an insert into a full node first moves
// one entry into a left neighbour with room, and otherwise splits off a new left
// node (m div 2 entries in a leaf, one in an internal node). Parent entries follow
// every change of a node's greatest value; a split or an append at the root makes
// a new root.
//
// Invariants after every add: the header on disk matches `KeyControl::header`
// (written and flushed), new nodes take node count + 1, and the key position copy
// is marked stale whenever its leaf was written.
#pragma once

#include <cstdint>

#include "datafile/key_control.h"

namespace vdr::datafile {

// Adds (value, record). The caller has built the value and decided that the
// record belongs in the key (not an empty value left out). Raises 38 with
// "ERROR IN ADDKEY " when no insert position is found.
void AddEntry(KeyControl& key, const std::uint8_t* value, std::uint32_t record);

}  // namespace vdr::datafile
