// An integrity walk over an open key: every inconsistency of the tree, in words.
//
// The walk goes level by level from the root, along the entries of each node,
// and checks what the tree operations promise: entry counts within 1..m (0 only
// for an empty root leaf), entries in ascending order, unused slots zero, each
// parent entry carrying its child's greatest value, parent fields naming the
// parent, left and right links forming each level's chain in order, every leaf
// at the same depth, the header's counts, first and last records and last leaf,
// and nodes outside the tree zeroed. It only reads, through a KeyNodeReader.
#pragma once

#include <string>
#include <vector>

#include "datafile/key_control.h"

namespace vdr::datafile {

// The problems found, each one line of text; empty when the key is sound.
std::vector<std::string> CheckKeyFile(KeyControl& key);

// Reads the nodes of an open key for a walk over a whole tree, as ReadNode
// reads them (the root and cached nodes from memory, a node number outside the
// file or an entry count above m raised as an invalid key file), with read-ahead:
// while the walk asks for the nodes in file order, as BUILD lays out each level,
// each read takes twice as many nodes as the one before, up to 64 KiB; a jump
// elsewhere starts again from one node, so a scattered tree costs no more than
// reading node by node. It only reads, and holds at most one window of nodes.
class KeyNodeReader {
  public:
    explicit KeyNodeReader(KeyControl& key) : key_(key) {}
    void Read(std::uint32_t n, std::uint8_t* buffer);

  private:
    static constexpr std::uint32_t kMostNodes = 128;
    KeyControl& key_;
    std::vector<std::uint8_t> window_;
    std::uint32_t first_ = 0;  // the first node held (0: none)
    std::uint32_t held_ = 0;   // how many nodes the window holds
    std::uint32_t next_ = 0;   // the node after the last one asked for
    std::uint32_t ahead_ = 1;  // nodes the next read of the file takes
};

}  // namespace vdr::datafile
