// The stored layout of a key file: 512-byte nodes, node 0 the header.
//
// Node n lies at byte n x 512. Node 0 holds the 35-byte `KeyFileHeader` followed
// by zeros; nodes from 1 on are `KeyNode`s: a 13-byte node header (entry count,
// right link, left link, parent) and then m entries of (4-byte number, encoded
// key value). In a leaf the number is a record number, in an internal node the
// child node whose greatest value the entry carries. All integers little-endian.
//
// Invariants: these helpers only read and write bytes in place; they never
// allocate, and every accessor stays inside the 512 bytes of its node as long as
// slot < m and m x entry size <= 499.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>

#include "datafile/little_endian.h"

namespace vdr::datafile {

constexpr std::uint32_t kKeyNodeSize = 512;
// The byte offset of node n, in 64 bits: node numbers run to 2^32 - 1, and a
// product taken in 32 bits would wrap onto the header from node 2^23 on.
constexpr std::uint64_t NodeOffset(std::uint32_t n) {
    return std::uint64_t{n} * kKeyNodeSize;
}
constexpr std::uint32_t kKeyNodeHeaderSize = 13;
constexpr std::uint32_t kKeyFileHeaderSize = 35;
// Bytes of a node available to entries: m = kKeyNodeRoom div entry size.
constexpr std::uint32_t kKeyNodeRoom = 499;

// The first 35 bytes of node 0.
struct KeyFileHeader {
    std::uint32_t root = 1;
    std::uint32_t entries = 0;
    std::uint32_t node_count = 1;  // highest node number ever handed out
    std::uint32_t last_leaf = 1;
    std::uint32_t last_record = 0;
    std::uint32_t first_record = 0;
    std::uint32_t zero = 0;
    std::uint8_t flags = 0;
    std::uint8_t max_entries = 0;  // m
    std::uint8_t components = 0;
    std::uint16_t entry_size = 0;  // key length + 4
    std::uint16_t levels = 1;

    void Decode(const std::uint8_t* p);
    void Encode(std::uint8_t* p) const;
};

// m for a key of this length: 499 div (key length + 4).
inline int MaxEntriesFor(int key_length) {
    return static_cast<int>(kKeyNodeRoom) / (key_length + 4);
}

// Node header fields and entries, read and written in a node buffer.
inline int NodeEntryCount(const std::uint8_t* node) {
    return node[0];
}
inline void SetNodeEntryCount(std::uint8_t* node, int n) {
    // At most m entries, and every entry is at least 5 bytes (a number and a byte).
    assert(n >= 0 && static_cast<std::uint32_t>(n) * 5 <= kKeyNodeRoom);
    node[0] = static_cast<std::uint8_t>(n);
}
inline std::uint32_t NodeRight(const std::uint8_t* node) {
    return LoadU32(node + 1);
}
inline std::uint32_t NodeLeft(const std::uint8_t* node) {
    return LoadU32(node + 5);
}
inline std::uint32_t NodeParent(const std::uint8_t* node) {
    return LoadU32(node + 9);
}
inline void SetNodeRight(std::uint8_t* node, std::uint32_t n) {
    StoreU32(node + 1, n);
}
inline void SetNodeLeft(std::uint8_t* node, std::uint32_t n) {
    StoreU32(node + 5, n);
}
inline void SetNodeParent(std::uint8_t* node, std::uint32_t n) {
    StoreU32(node + 9, n);
}

// Slot `slot` may be one past the last entry (the end of a range), never beyond the
// node.
inline std::uint8_t* NodeEntry(std::uint8_t* node, int slot, int entry_size) {
    assert(slot >= 0 &&
           kKeyNodeHeaderSize + static_cast<std::uint32_t>(slot * entry_size) <= kKeyNodeSize);
    return node + kKeyNodeHeaderSize + slot * entry_size;
}
inline const std::uint8_t* NodeEntry(const std::uint8_t* node, int slot, int entry_size) {
    assert(slot >= 0 &&
           kKeyNodeHeaderSize + static_cast<std::uint32_t>(slot * entry_size) <= kKeyNodeSize);
    return node + kKeyNodeHeaderSize + slot * entry_size;
}
// The number (record or child) of an entry, and its encoded value.
inline std::uint32_t EntryNumber(const std::uint8_t* entry) {
    return LoadU32(entry);
}
inline const std::uint8_t* EntryValue(const std::uint8_t* entry) {
    return entry + 4;
}

}  // namespace vdr::datafile
