// Removing an entry from a key's B+-tree.
//
// The entry is found with the record tie-break; later entries of its leaf shift
// left and the freed slot is zeroed. A leaf that empties is unlinked from its
// neighbours and zeroed on disk, and its entry leaves the parent in turn; a root
// left with one child gives way to that child. Nothing is merged or borrowed.
//
// Invariants after every delete: the header on disk matches the `KeyControl`
// (written and flushed), unless the caller said that an add to the same key
// follows in the same statement and writes it (a PUT that moves an entry writes
// the header once, not twice); the last-leaf field names a live leaf; an insert hint
// naming a zeroed node is cleared; the key position copy follows an entry removed
// from its own leaf (the slot moves back when the removed entry lay at or before
// it) and goes stale when its leaf was emptied.
#pragma once

#include <cstdint>

#include "datafile/key_control.h"

namespace vdr::datafile {

// Whether a delete writes the key's header itself, or leaves it to the add of
// the same statement that follows it at once.
enum class KeyHeaderWrite { kNow, kByTheAdd };

// Removes (value, record); raises 46 with the key file's path ("UNABLE TO DELETE
// KEY" when the key is not registered) when the entry is missing. With
// `KeyHeaderWrite::kByTheAdd` the header on disk lags the `KeyControl` until the
// caller's AddEntry writes it; a statement cut in between leaves the change
// mark set, so the keys are rebuilt before they are used again.
void DeleteEntry(KeyControl& key, const std::uint8_t* value, std::uint32_t record,
                 KeyHeaderWrite header = KeyHeaderWrite::kNow);

}  // namespace vdr::datafile
