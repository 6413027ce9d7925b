// Adding an entry: append at the last leaf, insert before an entry, the shift
// into a left neighbour, the left split and new roots.
//
// Each level works on node buffers of its own on the stack, so the recursion up
// the tree needs no allocation. A node made by a split or an append starts with
// the parent of the node it came from, which is where its entry goes next; a
// child whose entry moves to another node gets its parent field rewritten at
// once, so every node's parent names the node whose entry points at it.
#include "datafile/key_insert.h"

#include <cstring>

#include "core/runtime_error.h"
#include "datafile/key_search.h"
#include "datafile/key_value.h"

namespace vdr::datafile {

namespace {

constexpr const char* kAddCaption = "ERROR IN ADDKEY ";
// Longest entry: a key length fits a byte.
constexpr int kMaxEntrySize = 255 + 4;

struct ChangeScope {
    explicit ChangeScope(KeyControl& k) : key(k) { key.change = KeyControl::Change::kAdd; }
    ~ChangeScope() { key.change = KeyControl::Change::kNone; }
    KeyControl& key;
};

// Rewrites a child's parent field; a child that already names `parent` is left
// as it is on disk.
void SetParentOf(KeyControl& key, std::uint32_t child, std::uint32_t parent) {
    KeyNodeBuffer buf;
    ReadNode(key, child, buf.data());
    if (NodeParent(buf.data()) == parent) return;
    SetNodeParent(buf.data(), parent);
    WriteNode(key, buf.data(), child);
}

int SlotOfChild(KeyControl& key, const std::uint8_t* parent, std::uint32_t child) {
    const int count = NodeEntryCount(parent);
    for (int i = 0; i < count; ++i)
        if (EntryNumber(NodeEntry(parent, i, key.EntrySize())) == child) return i;
    RaiseKeyError(key, kErrInvalidKeyFile, kAddCaption);
}

// Node `node`'s greatest value became `value`: its entry in the parent follows,
// and upward while that entry is the last of its node. An entry that already
// holds the value (a duplicate became the greatest) is not written again.
void FollowGreatest(KeyControl& key, std::uint32_t node, const std::uint8_t* node_buf,
                    const std::uint8_t* value) {
    std::uint32_t parent = NodeParent(node_buf);
    KeyNodeBuffer buf;
    std::uint32_t steps = 0;
    const std::size_t kl = static_cast<std::size_t>(key.key_length);
    while (parent != 0) {
        if (++steps > key.header.levels) RaiseKeyError(key, kErrInvalidKeyFile, kAddCaption);
        ReadNode(key, parent, buf.data());
        const int slot = SlotOfChild(key, buf.data(), node);
        std::uint8_t* e = NodeEntry(buf.data(), slot, key.EntrySize());
        if (std::memcmp(e + 4, value, kl) != 0) {
            std::memcpy(e + 4, value, kl);
            WriteNode(key, buf.data(), parent);
        }
        if (slot != NodeEntryCount(buf.data()) - 1) return;
        node = parent;
        parent = NodeParent(buf.data());
    }
}

// Makes a new root over `left` and `right` (both already written with their
// final contents except the parent field).
void NewRoot(KeyControl& key, std::uint32_t left, const std::uint8_t* left_greatest,
             std::uint32_t right, const std::uint8_t* right_greatest) {
    const int es = key.EntrySize();
    const std::size_t kl = static_cast<std::size_t>(key.key_length);
    KeyNodeBuffer root{};
    const std::uint32_t r = NewNode(key);
    SetNodeEntryCount(root.data(), 2);
    StoreU32(NodeEntry(root.data(), 0, es), left);
    std::memcpy(NodeEntry(root.data(), 0, es) + 4, left_greatest, kl);
    StoreU32(NodeEntry(root.data(), 1, es), right);
    std::memcpy(NodeEntry(root.data(), 1, es) + 4, right_greatest, kl);
    key.header.root = r;
    key.header.levels = static_cast<std::uint16_t>(key.header.levels + 1);
    WriteNode(key, root.data(), r);
    SetParentOf(key, left, r);
    SetParentOf(key, right, r);
}

// Fills `buf` with node `n`: from `have` when the caller already holds it.
void LoadNode(KeyControl& key, std::uint32_t n, const std::uint8_t* have, std::uint8_t* buf) {
    if (have != nullptr)
        std::memcpy(buf, have, kKeyNodeSize);
    else
        ReadNode(key, n, buf);
}

// Appends `entry` after the last entry of `node`, the rightmost node of its level.
void AppendEntry(KeyControl& key, std::uint32_t node, const std::uint8_t* entry, bool leaf,
                 const std::uint8_t* have = nullptr, int depth = 1) {
    // A parent chain longer than the tree is high means damaged parent fields.
    if (depth > key.header.levels) RaiseKeyError(key, kErrInvalidKeyFile, kAddCaption);
    const int es = key.EntrySize();
    const int m = key.MaxEntries();
    KeyNodeBuffer buf;
    LoadNode(key, node, have, buf.data());
    const int count = NodeEntryCount(buf.data());
    if (count < m) {
        std::memcpy(NodeEntry(buf.data(), count, es), entry, static_cast<std::size_t>(es));
        SetNodeEntryCount(buf.data(), count + 1);
        WriteNode(key, buf.data(), node);
        FollowGreatest(key, node, buf.data(), EntryValue(entry));
        return;
    }
    // Full: a new right-hand node starts with the entry alone.
    const std::uint32_t fresh = NewNode(key);
    const std::uint32_t parent = NodeParent(buf.data());
    KeyNodeBuffer next{};
    SetNodeEntryCount(next.data(), 1);
    SetNodeLeft(next.data(), node);
    SetNodeParent(next.data(), parent);
    std::memcpy(NodeEntry(next.data(), 0, es), entry, static_cast<std::size_t>(es));
    WriteNode(key, next.data(), fresh);
    SetNodeRight(buf.data(), fresh);
    WriteNode(key, buf.data(), node);
    if (leaf) key.header.last_leaf = fresh;
    if (!leaf) SetParentOf(key, EntryNumber(entry), fresh);
    if (parent == 0) {
        NewRoot(key, node, EntryValue(NodeEntry(buf.data(), count - 1, es)), fresh,
                EntryValue(entry));
        return;
    }
    std::uint8_t up[kMaxEntrySize];
    StoreU32(up, fresh);
    std::memcpy(up + 4, EntryValue(entry), static_cast<std::size_t>(key.key_length));
    AppendEntry(key, parent, up, false, nullptr, depth + 1);
}

// The entry shift of every insert: the `count` entries of `n` from slot `d` on
// move one slot right and `entry` takes slot `d`.
void PutAt(std::uint8_t* n, int count, int d, const std::uint8_t* entry, int es) {
    const std::size_t ues = static_cast<std::size_t>(es);
    std::memmove(NodeEntry(n, d + 1, es), NodeEntry(n, d, es),
                 static_cast<std::size_t>(count - d) * ues);
    std::memcpy(NodeEntry(n, d, es), entry, ues);
}

// Makes room at the front of a full node: its first entry leaves for `out`, the
// entries before slot `d` move one slot left and `entry` takes slot d - 1 (d > 0).
void ShiftOutFirst(std::uint8_t* n, int d, const std::uint8_t* entry, std::uint8_t* out, int es) {
    const std::size_t ues = static_cast<std::size_t>(es);
    std::memcpy(out, NodeEntry(n, 0, es), ues);
    std::memmove(NodeEntry(n, 0, es), NodeEntry(n, 1, es), static_cast<std::size_t>(d - 1) * ues);
    std::memcpy(NodeEntry(n, d - 1, es), entry, ues);
}

// 2. A full node whose left neighbour has room hands it one entry instead of
// splitting: its first (when d > 0) or the new entry itself (d = 0). False when
// there is no such neighbour.
bool ShiftIntoLeft(KeyControl& key, std::uint32_t node, std::uint8_t* n, int d,
                   const std::uint8_t* entry, bool leaf) {
    const std::uint32_t left = NodeLeft(n);
    if (left == 0) return false;
    const int es = key.EntrySize();
    KeyNodeBuffer lbuf;
    ReadNode(key, left, lbuf.data());
    std::uint8_t* l = lbuf.data();
    const int lcount = NodeEntryCount(l);
    if (lcount >= key.MaxEntries()) return false;
    std::uint8_t* dest = NodeEntry(l, lcount, es);
    if (d > 0)
        ShiftOutFirst(n, d, entry, dest, es);
    else
        std::memcpy(dest, entry, static_cast<std::size_t>(es));
    SetNodeEntryCount(l, lcount + 1);
    WriteNode(key, n, node);
    WriteNode(key, l, left);
    if (!leaf) SetParentOf(key, EntryNumber(dest), left);
    FollowGreatest(key, left, l, EntryValue(dest));
    return true;
}

// 3. The split's share-out between the new left node `l` and the full node `n`
// of `count` entries. A leaf gives its first m div 2 entries to `l`, the new entry
// going to whichever side its slot falls in; an internal node gives `l` a single
// entry, the new one (d = 0) or its own first.
void ShareOut(KeyControl& key, std::uint8_t* l, std::uint8_t* n, int count, int d,
              const std::uint8_t* entry, bool leaf) {
    const int es = key.EntrySize();
    const int m = key.MaxEntries();
    const std::size_t ues = static_cast<std::size_t>(es);
    if (!leaf) {
        if (d == 0)
            std::memcpy(NodeEntry(l, 0, es), entry, ues);
        else
            ShiftOutFirst(n, d, entry, NodeEntry(l, 0, es), es);
        SetNodeEntryCount(l, 1);
        return;
    }
    const int h = m / 2;
    std::memcpy(NodeEntry(l, 0, es), NodeEntry(n, 0, es), static_cast<std::size_t>(h) * ues);
    std::memmove(NodeEntry(n, 0, es), NodeEntry(n, h, es),
                 static_cast<std::size_t>(count - h) * ues);
    int lcount = h;
    int ncount = count - h;
    if (d <= h)
        PutAt(l, lcount++, d, entry, es);
    else
        PutAt(n, ncount++, d - h, entry, es);
    std::memset(NodeEntry(n, ncount, es), 0, static_cast<std::size_t>(m - ncount) * ues);
    SetNodeEntryCount(l, lcount);
    SetNodeEntryCount(n, ncount);
}

void InsertEntry(KeyControl& key, std::uint32_t node, int d, const std::uint8_t* entry, bool leaf,
                 const std::uint8_t* have, int depth);

// 3. Splits the full node `n`: a new node on its left takes the first part,
// is linked in, and its entry goes into the parent before `node`'s (or the two
// make a new root).
void SplitLeft(KeyControl& key, std::uint32_t node, std::uint8_t* n, int count, int d,
               const std::uint8_t* entry, bool leaf, int depth) {
    const int es = key.EntrySize();
    const std::uint32_t left = NodeLeft(n);
    const std::uint32_t fresh = NewNode(key);
    KeyNodeBuffer lbuf{};
    std::uint8_t* l = lbuf.data();
    SetNodeLeft(l, left);
    SetNodeRight(l, node);
    SetNodeParent(l, NodeParent(n));
    SetNodeLeft(n, fresh);
    ShareOut(key, l, n, count, d, entry, leaf);
    WriteNode(key, l, fresh);
    WriteNode(key, n, node);
    if (left != 0) {
        KeyNodeBuffer nb;
        ReadNode(key, left, nb.data());
        SetNodeRight(nb.data(), fresh);
        WriteNode(key, nb.data(), left);
    }
    if (!leaf) SetParentOf(key, EntryNumber(NodeEntry(l, 0, es)), fresh);
    const std::uint8_t* lgreatest = EntryValue(NodeEntry(l, NodeEntryCount(l) - 1, es));
    const std::uint32_t parent = NodeParent(n);
    if (parent == 0) {
        NewRoot(key, fresh, lgreatest, node, EntryValue(NodeEntry(n, NodeEntryCount(n) - 1, es)));
        return;
    }
    KeyNodeBuffer pbuf;
    ReadNode(key, parent, pbuf.data());
    const int pslot = SlotOfChild(key, pbuf.data(), node);
    std::uint8_t up[kMaxEntrySize];
    StoreU32(up, fresh);
    std::memcpy(up + 4, lgreatest, static_cast<std::size_t>(key.key_length));
    InsertEntry(key, parent, pslot, up, false, nullptr, depth + 1);
}

// Inserts `entry` at slot `d` of `node` (before the entry there): 1. into a node
// with room, 2. shifting one entry into the left neighbour, 3. splitting.
void InsertEntry(KeyControl& key, std::uint32_t node, int d, const std::uint8_t* entry, bool leaf,
                 const std::uint8_t* have = nullptr, int depth = 1) {
    if (depth > key.header.levels) RaiseKeyError(key, kErrInvalidKeyFile, kAddCaption);
    KeyNodeBuffer buf;
    LoadNode(key, node, have, buf.data());
    std::uint8_t* n = buf.data();
    const int count = NodeEntryCount(n);
    if (d < 0 || d >= count) RaiseKeyError(key, kErrInvalidKeyFile, kAddCaption);
    // 1. Room: nothing above changes, as the node's greatest value stays.
    if (count < key.MaxEntries()) {
        PutAt(n, count, d, entry, key.EntrySize());
        SetNodeEntryCount(n, count + 1);
        WriteNode(key, n, node);
        return;
    }
    if (ShiftIntoLeft(key, node, n, d, entry, leaf)) return;
    SplitLeft(key, node, n, count, d, entry, leaf, depth);
}

}  // namespace

void AddEntry(KeyControl& key, const std::uint8_t* value, std::uint32_t record) {
    if (!key.open) RaiseKeyError(key, kErrFileNotOpen, kAddCaption);
    if (key.MaxEntries() < 2) RaiseKeyError(key, kErrInvalidKeyFile, kAddCaption);
    ChangeScope scope(key);

    // The insert place: from the hint leaf when the duplicate test left one.
    SearchResult r;
    const std::uint32_t hint = key.insert_hint;
    key.insert_hint = 0;
    if (hint != 0 && hint <= key.header.node_count) {
        std::uint8_t* buf = key.work[0].data();
        ReadNode(key, hint, buf);
        r = SearchResult{};
        // Scan from the hint along the chain, as the leaf part of a search.
        const int es = key.EntrySize();
        std::uint32_t node = hint;
        std::uint32_t steps = 0;
        for (bool found = false; !found;) {
            const int count = NodeEntryCount(buf);
            for (int i = 0; i < count; ++i) {
                const std::uint8_t* e = NodeEntry(buf, i, es);
                int c =
                    CompareKeyEntries(EntryValue(e), EntryNumber(e), value, record, key.key_length);
                if (c < 0) continue;
                r = SearchResult{c == 0 ? kSearchExact : kSearchGreater, EntryNumber(e), node, i,
                                 buf};
                found = true;
                break;
            }
            if (found) break;
            const std::uint32_t right = NodeRight(buf);
            if (right == 0) {
                r = SearchResult{kSearchBeyond, 0, node, count, buf};
                break;
            }
            if (++steps > key.header.node_count)
                RaiseKeyError(key, kErrInvalidKeyFile, kAddCaption);
            ReadNode(key, right, buf);
            node = right;
        }
    } else {
        r = SearchKey(key, value, true, record);
    }
    if (r.outcome == kSearchExact) RaiseKeyError(key, kErrInvalidKeyFile, kAddCaption);

    std::uint8_t* entry = key.scratch_entry.data();
    StoreU32(entry, record);
    std::memcpy(entry + 4, value, static_cast<std::size_t>(key.key_length));

    const bool first_place = r.slot == 0 && NodeLeft(r.node_buffer) == 0;
    key.header.entries += 1;
    if (r.outcome == kSearchBeyond) {
        if (r.node != key.header.last_leaf) RaiseKeyError(key, kErrInvalidKeyFile, kAddCaption);
        if (first_place) key.header.first_record = record;
        key.header.last_record = record;
        AppendEntry(key, key.header.last_leaf, entry, true, r.node_buffer);
    } else {
        if (first_place) key.header.first_record = record;
        InsertEntry(key, r.node, r.slot, entry, true, r.node_buffer);
    }
    WriteKeyHeader(key);
}

}  // namespace vdr::datafile
