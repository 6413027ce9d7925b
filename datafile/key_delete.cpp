// Removing an entry: shifting within the node, unlinking and zeroing emptied
// nodes up the tree, and collapsing a root left with a single child.
#include "datafile/key_delete.h"

#include <cstring>

#include "core/runtime_error.h"
#include "datafile/key_search.h"

namespace vdr::datafile {

namespace {

constexpr const char* kDeleteCaption = "UNABLE TO DELETE KEY";
// Raised for each mismatch between the tree's shape and its stored links: a child its parent does
// not list, a slot outside the node, or a climb longer than the tree is high.
constexpr int kParentLacksChild = 1019;

// The destructor clears the mark on every way out of the scope, a return or an exception alike.
struct ChangeScope {
    explicit ChangeScope(KeyControl& k) : key(k) { key.change = KeyControl::Change::kDelete; }
    ~ChangeScope() { key.change = KeyControl::Change::kNone; }
    KeyControl& key;
};

// Carries a node's new greatest value upward. `value` points into the caller's node buffer, so the
// parents are read into a separate one.
void FollowGreatest(KeyControl& key, std::uint32_t node, std::uint32_t parent,
                    const std::uint8_t* value) {
    KeyNodeBuffer buf;
    std::uint32_t steps = 0;
    while (parent != 0) {
        // Bounds the climb, so parent fields that form a loop end in an error. With 3 levels, the
        // fourth step raises.
        if (++steps > key.header.levels) RaiseKeyError(key, kParentLacksChild, kDeleteCaption);
        ReadNode(key, parent, buf.data());
        const int count = NodeEntryCount(buf.data());
        int slot = 0;
        // Matched by child number, because duplicate values can make several entries of a parent
        // look alike.
        while (slot < count && EntryNumber(NodeEntry(buf.data(), slot, key.EntrySize())) != node)
            ++slot;
        if (slot == count) RaiseKeyError(key, kParentLacksChild, kDeleteCaption);
        // An entry that already holds the value (the new greatest is a duplicate
        // of the old) is not written again.
        std::uint8_t* e = NodeEntry(buf.data(), slot, key.EntrySize()) + 4;
        const std::size_t kl = static_cast<std::size_t>(key.key_length);
        if (std::memcmp(e, value, kl) != 0) {
            std::memcpy(e, value, kl);
            WriteNode(key, buf.data(), parent);
        }
        // Only a node's last entry is its greatest value, so a change in an earlier slot means
        // nothing to the levels above.
        if (slot != count - 1) return;
        node = parent;
        parent = NodeParent(buf.data());
    }
}

// Removes the entry at slot `d` of `node`.
void RemoveEntry(KeyControl& key, std::uint32_t node, int d, bool leaf, int depth,
                 const std::uint8_t* have = nullptr) {
    const int es = key.EntrySize();
    const std::size_t ues = static_cast<std::size_t>(es);
    KeyNodeBuffer buf;
    if (have != nullptr)
        std::memcpy(buf.data(), have, kKeyNodeSize);
    else
        ReadNode(key, node, buf.data());
    std::uint8_t* n = buf.data();
    const int count = NodeEntryCount(n);
    // The leaf is depth 1, so in a tree of 3 levels the root is depth 3 and a fourth call raises.
    if (d < 0 || d >= count || depth > key.header.levels)
        RaiseKeyError(key, kParentLacksChild, kDeleteCaption);

    // The root may drop to zero entries and keeps its node; any other node must hold at least one
    // entry or be unlinked below.
    if (count > 1 || node == key.header.root) {
        // With 5 entries and d = 1, slots 2 to 4 move to 1 to 3 and slot 4 is zeroed.
        std::memmove(NodeEntry(n, d, es), NodeEntry(n, d + 1, es),
                     static_cast<std::size_t>(count - d - 1) * ues);
        std::memset(NodeEntry(n, count - 1, es), 0, ues);
        SetNodeEntryCount(n, count - 1);
        WriteNode(key, n, node);
        KeyPosition& pos = key.position;
        if (leaf && pos.state != KeyPosition::kNone && pos.node == node && !pos.stale &&
            d <= pos.slot) {
            // A position at slot 3 moves to 2 and still names its entry when slot 1 goes. When
            // slot 3 itself goes, `between` is set and the entry that followed is now at slot 3.
            // Removing slot 0 from under the position leaves the slot at -1.
            if (d == pos.slot && pos.state == KeyPosition::kEntry) pos.between = true;
            --pos.slot;
        }
        // Slot count - 2 is the last entry left after the shift. An emptied root has none, hence
        // the test on count.
        if (d == count - 1 && count > 1)
            FollowGreatest(key, node, NodeParent(n), EntryValue(NodeEntry(n, count - 2, es)));
        return;
    }

    // The node empties: join its neighbours, zero it, and remove it from its parent.
    const std::uint32_t left = NodeLeft(n);
    const std::uint32_t right = NodeRight(n);
    const std::uint32_t parent = NodeParent(n);
    KeyNodeBuffer nb;
    if (left != 0) {
        ReadNode(key, left, nb.data());
        SetNodeRight(nb.data(), right);
        WriteNode(key, nb.data(), left);
    }
    if (right != 0) {
        ReadNode(key, right, nb.data());
        SetNodeLeft(nb.data(), left);
        WriteNode(key, nb.data(), right);
    }
    // AddEntry raises when an append position is not in `last_leaf`, so the field must move off
    // the leaf being dropped.
    if (leaf && key.header.last_leaf == node && left != 0) key.header.last_leaf = left;
    // Both links and the parent number were copied out above, since this wipes them.
    std::memset(n, 0, kKeyNodeSize);
    WriteNode(key, n, node);
    // A hint may name the node just zeroed.
    key.insert_hint = 0;
    if (parent == 0) RaiseKeyError(key, kParentLacksChild, kDeleteCaption);
    ReadNode(key, parent, nb.data());
    const int pcount = NodeEntryCount(nb.data());
    int slot = 0;
    while (slot < pcount && EntryNumber(NodeEntry(nb.data(), slot, es)) != node) ++slot;
    if (slot == pcount) RaiseKeyError(key, kParentLacksChild, kDeleteCaption);
    // The parent takes the same path: it shrinks and passes on a changed greatest value, or
    // empties and leaves its own parent in turn.
    RemoveEntry(key, parent, slot, false, depth + 1);
}

// A root left with one child gives way to it, while more than one level remains.
void CollapseRoot(KeyControl& key) {
    // As nodes are never merged, the child moved up may itself hold a single entry, so one delete
    // can drop several levels.
    while (key.header.levels > 1 && NodeEntryCount(key.root.data()) == 1) {
        const std::uint32_t old_root = key.header.root;
        // Read before the old root is overwritten, while `key.root` still describes it.
        const std::uint32_t child = EntryNumber(NodeEntry(key.root.data(), 0, key.EntrySize()));
        KeyNodeBuffer zero{};
        WriteNode(key, zero.data(), old_root);
        key.insert_hint = 0;
        KeyNodeBuffer buf;
        ReadNode(key, child, buf.data());
        SetNodeLeft(buf.data(), 0);
        SetNodeRight(buf.data(), 0);
        // Parent 0 marks the root: FollowGreatest stops there, and a split or append there makes a
        // new root.
        SetNodeParent(buf.data(), 0);
        key.header.root = child;
        key.header.levels = static_cast<std::uint16_t>(key.header.levels - 1);
        WriteNode(key, buf.data(), child);
    }
}

}  // namespace

void DeleteEntry(KeyControl& key, const std::uint8_t* value, std::uint32_t record,
                 KeyHeaderWrite header) {
    if (!key.open) RaiseKeyError(key, kErrFileNotOpen, kDeleteCaption);
    SearchResult r = SearchKey(key, value, true, record);
    if (r.outcome != kSearchExact) RaiseKeyError(key, kErrKeyMustBeRebuilt, kDeleteCaption);
    // Set after the search, so a missing entry raises before the key is marked as changing.
    ChangeScope scope(key);

    const int es = key.EntrySize();
    const std::uint8_t* leaf = r.node_buffer;
    const int count = NodeEntryCount(leaf);
    KeyNodeBuffer nb;
    // The leaf stays in the search's work buffer; neighbours go to a buffer of
    // their own.
    if (key.header.last_record == record) {
        std::uint32_t before = 0;
        if (r.slot > 0) {
            before = EntryNumber(NodeEntry(leaf, r.slot - 1, es));
        } else if (NodeLeft(leaf) != 0) {
            ReadNode(key, NodeLeft(leaf), nb.data());
            const int lc = NodeEntryCount(nb.data());
            if (lc > 0) before = EntryNumber(NodeEntry(nb.data(), lc - 1, es));
        }
        key.header.last_record = before;
    }
    if (key.header.first_record == record) {
        std::uint32_t after = 0;
        if (r.slot + 1 < count) {
            after = EntryNumber(NodeEntry(leaf, r.slot + 1, es));
        } else if (NodeRight(leaf) != 0) {
            ReadNode(key, NodeRight(leaf), nb.data());
            if (NodeEntryCount(nb.data()) > 0) after = EntryNumber(NodeEntry(nb.data(), 0, es));
        }
        key.header.first_record = after;
    }
    key.header.entries -= 1;
    RemoveEntry(key, r.node, r.slot, true, 1, leaf);
    // Runs after the removal has climbed as far as it will, when the root's entry count is final.
    CollapseRoot(key);
    if (key.header.entries == 0) {
        key.header.first_record = 0;
        key.header.last_record = 0;
    }
    // Comes last because the steps above may change the root, levels, last leaf and entry count.
    if (header == KeyHeaderWrite::kNow) WriteKeyHeader(key);
}

}  // namespace vdr::datafile
