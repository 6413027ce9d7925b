// `KeyControl`: the run-time record of one declared key or index, and the node
// input and output of its key file.
//
// A `KeyControl` is made from the program's declaration of the key and the path
// of its key file; opening fills it from the file's header and reads the root
// into the root buffer, which stays in memory while the key is open. Every node
// write goes to the disk at once (and refreshes the root buffer, a cached copy
// and the key position copy of the same node), so closing needs no writing.
//
// Invariants while open:
// - `header` equals the key file's header on disk after every completed add or
//   delete (the header is written and the file flushed after each);
// - `root` equals node `header.root` on disk;
// - node numbers read or written lie in 1..header.node_count, else 38 is raised;
// - `insert_hint` is 0 or a live leaf at or before the place of the next insert.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/virtual_memory.h"
#include "datafile/declaration.h"
#include "datafile/key_file.h"
#include "platform/dos.h"

namespace vdr::datafile {

using KeyNodeBuffer = std::array<std::uint8_t, kKeyNodeSize>;

// A node held by a key's node cache.
struct NodeCacheItem {
    std::uint32_t node = 0;
    bool changed = false;
    KeyNodeBuffer data{};
    // The memory manager's block standing for this item (node_cache.h), none for
    // an item added without one.
    MemoryHandle memory = kNoMemory;
};

// The place of the current entry of a key-order sequence: a copy of its leaf,
// the slot and the leaf's node number, with the entry's value and record so the
// place can be found again by a search once the copy has gone stale.
struct KeyPosition {
    enum State : std::uint8_t {
        kNone,   // no place (nothing chosen, or the key is empty)
        kEntry,  // on the entry at `slot` of `leaf`
        kEnd,    // just after the last entry of the last leaf
    };
    State state = kNone;
    // The leaf copy no longer matches the disk (an insert or split touched the
    // key): the next move searches for (value, record) first.
    bool stale = false;
    // Set by SET with a start value until the first read: the search for the
    // place uses the value alone.
    bool value_only = false;
    // The entry the place stood on was deleted: the place is the gap just after
    // `slot` (NEXT takes slot + 1, PREVIOUS slot itself).
    bool between = false;
    std::uint32_t node = 0;
    int slot = 0;
    KeyNodeBuffer leaf{};
    std::vector<std::uint8_t> value;  // key length
    std::uint32_t record = 0;
};

struct KeyControl {
    KeyControl() = default;
    KeyControl(const KeyDeclaration& declaration, std::string key_path);

    // From the program.
    KeyDeclaration declaration;
    std::string path;  // full path of the key file
    int key_length = 0;
    std::uint8_t declared_flags = 0;
    int symbol = 0;  // the key's symbol, entered with the file in the FileOpenTable

    // Of the open key file.
    dos::Handle handle = -1;
    bool open = false;
    KeyFileHeader header;  // flags, m, levels, root, counts ... as on disk
    std::uint32_t insert_hint = 0;
    KeyNodeBuffer root{};
    // The key value saved at the last read of the current record (the old value
    // that a later PUT or DELETE removes), and a work entry (number + value).
    std::vector<std::uint8_t> value;
    std::vector<std::uint8_t> entry;
    bool value_saved = false;
    bool value_left_out = false;  // the saved value is empty and not in the key
    // While set, `value` is still to be built from this copy of the record as it
    // was read: most reads are followed by another read, not by a PUT or DELETE,
    // so the old values are encoded only when one of those needs them.
    const std::uint8_t* value_basis = nullptr;

    // Node cache (CACHE on a key): capacity 0 when none; the items are kept in
    // ascending node order (AddCachedNode), so a lookup is a binary search.
    std::size_t node_cache_capacity = 0;
    std::vector<NodeCacheItem> node_cache;

    // Key-order place of the file's sequence when this key is its sequence key.
    KeyPosition position;

    // Work buffers of the tree operations, kept here so that searches and
    // updates never allocate.
    std::array<KeyNodeBuffer, 4> work{};
    std::vector<std::uint8_t> scratch_value;  // key length
    std::vector<std::uint8_t> scratch_entry;  // key length + 4
    // The tree change in progress, which decides how a write of the position's
    // leaf affects the key position copy.
    enum class Change : std::uint8_t { kNone, kAdd, kDelete };
    Change change = Change::kNone;

    bool IsIndex() const { return (declared_flags & kKeyKindMask) == kKeyKindIndex; }
    int EntrySize() const { return key_length + 4; }
    int MaxEntries() const { return header.max_entries; }
};

// Writes a new, empty key file (header block and one zero node). Returns 0 or the
// DOS error number. The key stays closed.
int CreateKeyFile(const KeyControl& key);

// Opens the key file in `dos_mode` (the data file's access and sharing mode) and
// enters it in the FileOpenTable. Returns 0, or the number to report: 46 when a
// KEY's file does not exist, the DOS error, 38 for an unreadable header, 27 for a
// wrong entry size, 51 when the path is already open (the key is then closed). Raises 42 (flags
// differ) and 38 (root unreadable, for a KEY); an INDEX whose root cannot be read is left closed
// and returns 38.
int OpenKeyFile(KeyControl& key, std::uint8_t dos_mode);

// Releases the node cache, closes the file and removes it from the
// FileOpenTable; nothing needs writing.
void CloseKeyFile(KeyControl& key);

// Node input and output; raise 38 for a node outside 1..node count and the DOS
// error of a failing read or write, with the key file's path as text.
void ReadNode(KeyControl& key, std::uint32_t n, std::uint8_t* buffer);
// ReadNode's steps around the file, for readers of nodes of their own: a node
// number outside the file raised, the root or a cached node copied into
// `buffer` (true; false when it is to be read from the file); and a node read
// from the file whose entry count is above m raised.
bool NodeFromMemory(KeyControl& key, std::uint32_t n, std::uint8_t* buffer);
void CheckNodeRead(const KeyControl& key, const std::uint8_t* buffer);
void WriteNode(KeyControl& key, const std::uint8_t* buffer, std::uint32_t n);
// The node cache: the item holding node n, or nullptr; and adding a node read
// from the file (a node already held is refreshed).
NodeCacheItem* FindCachedNode(KeyControl& key, std::uint32_t n);
void AddCachedNode(KeyControl& key, std::uint32_t n, const std::uint8_t* data);

// Hands out the next node number (node count + 1); the header is written later.
std::uint32_t NewNode(KeyControl& key);
// Writes the 35 header bytes at offset 0 and flushes the key file's buffers.
void WriteKeyHeader(KeyControl& key);

// Raises the DOS error `dos_error` of the key file, with its path (and the
// extended error) as the text.
[[noreturn]] void RaiseKeyDosError(const KeyControl& key, int dos_error);
// Raises `number` with the key file's path as the text, or `caption` when the
// key is not open.
[[noreturn]] void RaiseKeyError(const KeyControl& key, int number, std::string_view caption);

}  // namespace vdr::datafile
