// Key file input and output: create, open, close, nodes and the header.
//
// Errors: a DOS failure is raised with the key file's path (and, from DOS 3 on,
// " :" and the extended error); a node outside 1..node count raises 38. Opening
// reports its soft outcomes as numbers and raises only what means the program
// and the file disagree.
#include "datafile/key_control.h"

#include <algorithm>
#include <cstring>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_open_table.h"

namespace vdr::datafile {

namespace {

bool AllZero(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Reads `size` bytes at `offset` without raising: the DOS error, or 0 with
// *complete telling whether all of them came. Used where failures are soft.
int ReadSoft(dos::Handle h, std::uint32_t offset, std::uint8_t* data, std::size_t size,
             bool* complete) {
    std::uint32_t pos = 0;
    *complete = false;
    int err = dos::Seek(h, offset, dos::Whence::kStart, &pos);
    if (err != 0) return err;
    std::size_t done = 0;
    err = dos::Read(h, data, size, &done);
    if (err != 0) return err;
    *complete = done == size;
    return 0;
}

}  // namespace

KeyControl::KeyControl(const KeyDeclaration& decl, std::string key_path)
    : declaration(decl),
      path(std::move(key_path)),
      key_length(decl.Length()),
      declared_flags(decl.flags) {
    value.assign(static_cast<std::size_t>(key_length), 0);
    entry.assign(static_cast<std::size_t>(key_length) + 4, 0);
    scratch_value.assign(static_cast<std::size_t>(key_length), 0);
    scratch_entry.assign(static_cast<std::size_t>(key_length) + 4, 0);
    position.value.assign(static_cast<std::size_t>(key_length), 0);
}

void RaiseKeyDosError(const KeyControl& key, int dos_error) {
    if (key.open) RaiseDosError(dos_error, key.handle, key.path);
    RaiseDosError(dos_error, -1, key.path);
}

void RaiseKeyError(const KeyControl& key, int number, std::string_view caption) {
    if (key.open) RaiseFileError(number, key.handle, caption);
    Raise(number, caption);
}

int CreateKeyFile(const KeyControl& key) {
    KeyFileHeader h;
    h.flags = key.declared_flags;
    h.max_entries = static_cast<std::uint8_t>(MaxEntriesFor(key.key_length));
    h.components = static_cast<std::uint8_t>(key.declaration.components.size());
    h.entry_size = static_cast<std::uint16_t>(key.EntrySize());
    std::uint8_t blocks[2 * kKeyNodeSize] = {};
    h.Encode(blocks);
    dos::Handle handle = -1;
    int err = dos::Create(key.path, &handle, dos::Links::kRefuse);
    if (err != 0) return err;
    err = TryWriteAt(handle, 0, blocks, sizeof blocks);
    if (err == kShortWrite) err = dos::kAccessDenied;
    int close_err = dos::Close(handle);
    return err != 0 ? err : close_err;
}

int OpenKeyFile(KeyControl& key, std::uint8_t dos_mode) {
    if (key.open) return 0;
    dos::Handle handle = -1;
    int err = dos::Open(key.path, dos_mode, &handle, dos::Links::kRegular);
    if (err != 0) {
        if (err == dos::kFileNotFound && !key.IsIndex()) return kErrKeyMustBeRebuilt;
        return err;
    }
    std::uint8_t raw[kKeyFileHeaderSize];
    bool complete = false;
    err = ReadSoft(handle, 0, raw, sizeof raw, &complete);
    if (err != 0 || !complete) {
        dos::Close(handle);
        return err != 0 ? err : static_cast<int>(kErrInvalidKeyFile);
    }
    KeyFileHeader h;
    h.Decode(raw);
    if (h.entry_size != key.EntrySize()) {
        dos::Close(handle);
        return kErrDataFileMismatch;
    }
    constexpr std::uint8_t kCompared = kKeyDuplicates | kKeyCaseInsensitive | kKeyIncludeEmpty;
    if ((h.flags & kCompared) != (key.declared_flags & kCompared)) {
        dos::Close(handle);
        throw RuntimeError(kErrInvalidKeyDeclaration, key.path);
    }
    // A header whose shape cannot be right would let node accesses run outside
    // their buffers; such a file is treated like an unreadable one. So is a node
    // count the file cannot hold: every node handed out is written before the
    // header that counts it, and the count bounds every walk along the tree's
    // links, which a damaged file could otherwise send round a loop for billions
    // of steps.
    std::uint32_t file_size = 0;
    const bool sized = dos::Seek(handle, 0, dos::Whence::kEnd, &file_size) == 0;
    const bool sane = h.max_entries == MaxEntriesFor(key.key_length) && h.max_entries >= 2 &&
                      h.root >= 1 && h.root <= h.node_count && h.last_leaf >= 1 &&
                      h.last_leaf <= h.node_count && h.levels >= 1 && sized &&
                      NodeOffset(h.node_count) + kKeyNodeSize <= file_size;
    key.handle = handle;
    key.header = h;
    key.insert_hint = 0;
    key.value_saved = false;
    key.value_basis = nullptr;
    key.position = KeyPosition{};
    key.position.value.assign(static_cast<std::size_t>(key.key_length), 0);
    key.change = KeyControl::Change::kNone;
    complete = false;
    err = OpenFiles().Add(handle, key.path, key.symbol);
    if (err != 0) {
        dos::Close(handle);
        key.handle = -1;
        return err;
    }
    err = sane ? ReadSoft(handle, NodeOffset(h.root), key.root.data(), kKeyNodeSize, &complete) : 0;
    if (err == 0 && complete && NodeEntryCount(key.root.data()) > h.max_entries) complete = false;
    if (err != 0 || !complete) {
        OpenFiles().Remove(handle);
        dos::Close(handle);
        key.handle = -1;
        if (key.IsIndex()) return kErrInvalidKeyFile;
        throw RuntimeError(kErrInvalidKeyFile, key.path);
    }
    key.open = true;
    return 0;
}

void CloseKeyFile(KeyControl& key) {
    for (NodeCacheItem& item : key.node_cache)
        if (item.memory != kNoMemory) FreeBlock(item.memory);
    key.node_cache.clear();
    key.node_cache_capacity = 0;
    if (key.open) {
        OpenFiles().Remove(key.handle);
        dos::Close(key.handle);
    }
    key.open = false;
    key.handle = -1;
    key.insert_hint = 0;
    key.position.state = KeyPosition::kNone;
}

bool NodeFromMemory(KeyControl& key, std::uint32_t n, std::uint8_t* buffer) {
    if (n == 0 || n > key.header.node_count)
        RaiseKeyError(key, kErrInvalidKeyFile, caption::kGetNode);
    if (n == key.header.root) {
        std::memcpy(buffer, key.root.data(), kKeyNodeSize);
        return true;
    }
    if (const NodeCacheItem* item = FindCachedNode(key, n)) {
        std::memcpy(buffer, item->data.data(), kKeyNodeSize);
        return true;
    }
    return false;
}

void CheckNodeRead(const KeyControl& key, const std::uint8_t* buffer) {
    // An entry count above m would send every scan past the end of the node.
    if (NodeEntryCount(buffer) > key.header.max_entries)
        RaiseKeyError(key, kErrInvalidKeyFile, caption::kGetNode);
}

void ReadNode(KeyControl& key, std::uint32_t n, std::uint8_t* buffer) {
    if (NodeFromMemory(key, n, buffer)) return;
    if (ReadAt(key.handle, NodeOffset(n), buffer, kKeyNodeSize, caption::kGetNode) != kKeyNodeSize)
        RaiseKeyError(key, kErrInvalidKeyFile, caption::kGetNode);
    CheckNodeRead(key, buffer);
}

void WriteNode(KeyControl& key, const std::uint8_t* buffer, std::uint32_t n) {
    if (n == 0 || n > key.header.node_count)
        RaiseKeyError(key, kErrInvalidKeyFile, caption::kPutNode);
    if (n == key.header.root) std::memcpy(key.root.data(), buffer, kKeyNodeSize);
    if (NodeCacheItem* item = FindCachedNode(key, n)) {
        std::memcpy(item->data.data(), buffer, kKeyNodeSize);
        item->changed = true;
    }
    KeyPosition& pos = key.position;
    if (pos.state != KeyPosition::kNone && pos.node == n) {
        if (key.change == KeyControl::Change::kAdd || AllZero(buffer, kKeyNodeSize)) {
            pos.stale = true;
        } else if (!pos.stale) {
            std::memcpy(pos.leaf.data(), buffer, kKeyNodeSize);
        }
    }
    WriteAt(key.handle, NodeOffset(n), buffer, kKeyNodeSize, caption::kPutNode);
}

NodeCacheItem* FindCachedNode(KeyControl& key, std::uint32_t n) {
    auto it = std::lower_bound(
        key.node_cache.begin(), key.node_cache.end(), n,
        [](const NodeCacheItem& item, std::uint32_t node) { return item.node < node; });
    return it != key.node_cache.end() && it->node == n ? &*it : nullptr;
}

void AddCachedNode(KeyControl& key, std::uint32_t n, const std::uint8_t* data) {
    auto it = std::lower_bound(
        key.node_cache.begin(), key.node_cache.end(), n,
        [](const NodeCacheItem& item, std::uint32_t node) { return item.node < node; });
    if (it == key.node_cache.end() || it->node != n)
        it = key.node_cache.insert(it, NodeCacheItem{});
    it->node = n;
    it->changed = false;
    std::memcpy(it->data.data(), data, kKeyNodeSize);
}

std::uint32_t NewNode(KeyControl& key) {
    return ++key.header.node_count;
}

void WriteKeyHeader(KeyControl& key) {
    std::uint8_t raw[kKeyFileHeaderSize];
    key.header.Encode(raw);
    WriteAt(key.handle, 0, raw, sizeof raw, caption::kPutNode);
    FlushFile(key.handle, caption::kPutNode);
}

}  // namespace vdr::datafile
