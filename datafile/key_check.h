// An integrity walk over an open key: every inconsistency of the tree, in words.
//
// The walk goes level by level from the root, along the entries of each node,
// and checks what the tree operations promise: entry counts within 1..m (0 only
// for an empty root leaf), entries in ascending order, unused slots zero, each
// parent entry carrying its child's greatest value, parent fields naming the
// parent, left and right links forming each level's chain in order, every leaf
// at the same depth, the header's counts, first and last records and last leaf,
// and nodes outside the tree zeroed. It only reads.
#pragma once

#include <string>
#include <vector>

#include "datafile/key_control.h"

namespace vdr::datafile {

// The problems found, each one line of text; empty when the key is sound.
std::vector<std::string> CheckKeyFile(KeyControl& key);

}  // namespace vdr::datafile
