// The key file integrity walk.
//
// Node reads go around the range check of ReadNode (a bad node number is a
// finding, not a halt), and the walk stops early once the findings show the
// tree cannot be followed further.
#include "datafile/key_check.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/key_file.h"
#include "datafile/key_value.h"

namespace vdr::datafile {

namespace {

// Walks a key tree breadth first and collects what it finds as text instead of halting.
// CheckKeyFile first tests the header values that the walk relies on, then carries one level of
// nodes at a time, each with the parent and greatest value its parent entry promised.
// KeyNodeReader fetches the nodes, and what it raises is turned into a finding. Totals gathered at
// the leaf level are compared with the header last, and the set of visited nodes then shows which
// nodes lie outside the tree.
std::string NodeName(std::uint32_t n) {
    return "node " + std::to_string(n);
}

// An empty range counts as zero, so a node filled to its last byte passes.
bool AllZero(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

}  // namespace

// Asking for nodes 5, 6, 7, 8 reads 5 alone, then 6 and 7 together, serves 7 from the window, then
// reads up to four from 8. WriteNode does not refresh the window, so a reader must not be kept
// across a change to the tree.
void KeyNodeReader::Read(std::uint32_t n, std::uint8_t* buffer) {
    const bool in_order = n == next_;
    next_ = n + 1;
    // This also raises for n outside 1..node_count, which keeps count - n + 1 below from wrapping.
    if (NodeFromMemory(key_, n, buffer)) return;
    const std::uint32_t count = key_.header.node_count;
    if (n < first_ || n >= first_ + held_) {
        ahead_ = in_order ? std::min(ahead_ * 2, kMostNodes) : 1;
        // The read is cut at the last counted node: with 10 nodes and n = 8, at most 3 are taken.
        const std::uint32_t want = std::min(ahead_, count - n + 1);
        window_.resize(static_cast<std::size_t>(want) * kKeyNodeSize);
        const std::size_t got =
            ReadAt(key_.handle, NodeOffset(n), window_.data(), window_.size(), caption::kGetNode);
        first_ = n;
        // A node that came only in part is not counted as held.
        held_ = static_cast<std::uint32_t>(got / kKeyNodeSize);
        if (held_ == 0) RaiseKeyError(key_, kErrInvalidKeyFile, caption::kGetNode);
    }
    std::memcpy(buffer, window_.data() + static_cast<std::size_t>(n - first_) * kKeyNodeSize,
                kKeyNodeSize);
    // Only the node asked for is checked, so a damaged node further on in the window raises
    // nothing until its turn comes.
    CheckNodeRead(key_, buffer);
}

std::vector<std::string> CheckKeyFile(KeyControl& key) {
    std::vector<std::string> problems;
    auto report = [&](const std::string& s) { problems.push_back(s); };
    const KeyFileHeader& h = key.header;
    if (!key.open) {
        report("the key is not open");
        return problems;
    }
    // Entries are stepped with the declared size, even when the header names another one.
    const int es = key.EntrySize();
    const int kl = key.key_length;
    const int m = h.max_entries;
    if (h.entry_size != es)
        report("header entry size " + std::to_string(h.entry_size) +
               " differs from key length + 4 = " + std::to_string(es));
    if (m != MaxEntriesFor(kl))
        report("header maximum entries " + std::to_string(m) + " should be " +
               std::to_string(MaxEntriesFor(kl)));
    if (h.root == 0 || h.root > h.node_count) {
        report("root " + std::to_string(h.root) + " outside the node count " +
               std::to_string(h.node_count));
        return problems;
    }
    // Without a level the loop below would never run, and the header totals would be compared with
    // nothing.
    if (h.levels == 0) {
        report("level count is 0");
        return problems;
    }
    // Slots up to m must fit in one node, or NodeEntry would point past the end of buf.
    if (m < 1 || m * es + static_cast<int>(kKeyNodeHeaderSize) > static_cast<int>(kKeyNodeSize))
        return problems;

    KeyNodeReader nodes(key);
    auto read = [&](std::uint32_t n, std::uint8_t* buf) -> bool {
        if (n == 0 || n > h.node_count) {
            report("a link names " + NodeName(n) + ", outside 1.." + std::to_string(h.node_count));
            return false;
        }
        try {
            nodes.Read(n, buf);
        } catch (const RuntimeError& e) {
            report(NodeName(n) + " cannot be read (error " + std::to_string(e.Number()) + ")");
            return false;
        }
        return true;
    };

    // Stops a looping link during the walk, and afterwards tells tree nodes from unused ones.
    std::set<std::uint32_t> seen;
    struct Item {
        std::uint32_t node;
        std::uint32_t parent;
        std::vector<std::uint8_t> greatest;  // the value the parent's entry carries
        bool has_greatest;
    };
    // Kept in left to right order, because the sibling links are checked against the neighbours in
    // this list.
    std::vector<Item> level{{h.root, 0, {}, false}};
    KeyNodeBuffer buf;
    std::uint64_t leaf_entries = 0;
    std::uint32_t first_record = 0, last_record = 0, last_leaf = 0;
    bool first_seen = false;
    std::vector<std::uint8_t> prev_value(static_cast<std::size_t>(kl));
    std::uint32_t prev_record = 0;
    bool have_prev = false;

    for (int depth = 1; depth <= h.levels && !level.empty(); ++depth) {
        // Depth alone decides this: an entry's number is a record at the last level and a child
        // node above it.
        const bool leaf = depth == h.levels;
        std::vector<Item> next;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const Item& it = level[i];
            if (!seen.insert(it.node).second) {
                report(NodeName(it.node) + " is reached twice");
                return problems;
            }
            if (!read(it.node, buf.data())) return problems;
            const std::uint8_t* n = buf.data();
            const std::string name = NodeName(it.node);
            const int count = NodeEntryCount(n);
            // A node read from the file has passed this test in CheckNodeRead; the root and cached
            // nodes come from memory without it.
            if (count > m) {
                report(name + " holds " + std::to_string(count) +
                       " entries, more than m = " + std::to_string(m));
                return problems;
            }
            if (count == 0 && !(leaf && it.node == h.root))
                report(name + " is empty but still in the tree");
            if (NodeParent(n) != it.parent)
                report(name + " names parent " + std::to_string(NodeParent(n)) + " instead of " +
                       std::to_string(it.parent));
            // For a level of nodes 4, 7, 9, node 7 must link to 4 and 9, while 4 has left link 0
            // and 9 has right link 0.
            const std::uint32_t want_left = i > 0 ? level[i - 1].node : 0;
            const std::uint32_t want_right = i + 1 < level.size() ? level[i + 1].node : 0;
            if (NodeLeft(n) != want_left)
                report(name + " has left link " + std::to_string(NodeLeft(n)) + " instead of " +
                       std::to_string(want_left));
            if (NodeRight(n) != want_right)
                report(name + " has right link " + std::to_string(NodeRight(n)) + " instead of " +
                       std::to_string(want_right));
            const std::size_t used = kKeyNodeHeaderSize + static_cast<std::size_t>(count) * es;
            if (!AllZero(n + used, kKeyNodeSize - used))
                report(name + " has non-zero bytes after its last entry");
            for (int s = 0; s < count; ++s) {
                const std::uint8_t* e = NodeEntry(n, s, es);
                if (s > 0) {
                    const std::uint8_t* p = NodeEntry(n, s - 1, es);
                    int c = leaf ? CompareKeyEntries(EntryValue(p), EntryNumber(p), EntryValue(e),
                                                     EntryNumber(e), kl)
                                 : std::memcmp(EntryValue(p), EntryValue(e),
                                               static_cast<std::size_t>(kl));
                    // Leaf entries must strictly ascend, counting the record number, so the same
                    // value and record twice is an error. Entries above the leaves are compared by
                    // value alone and may be equal, since equal values can fill several children.
                    if (leaf ? c >= 0 : c > 0)
                        report(name + " slot " + std::to_string(s) + " is out of order");
                }
                if (leaf) {
                    // Only slot 0 needs this test, as later slots were compared with their
                    // neighbour above.
                    if (have_prev && s == 0 &&
                        CompareKeyEntries(prev_value.data(), prev_record, EntryValue(e),
                                          EntryNumber(e), kl) >= 0)
                        report(name + " starts below the end of the leaf before it");
                    // Copied because buf is overwritten by the next node; an empty leaf leaves the
                    // previous entry in force.
                    std::memcpy(prev_value.data(), EntryValue(e), static_cast<std::size_t>(kl));
                    prev_record = EntryNumber(e);
                    have_prev = true;
                    if (!first_seen) {
                        first_record = EntryNumber(e);
                        first_seen = true;
                    }
                    last_record = EntryNumber(e);
                    if (EntryNumber(e) == 0)
                        report(name + " slot " + std::to_string(s) + " names record 0");
                } else {
                    // Appending children slot by slot gives the next level its left to right
                    // order.
                    Item child{EntryNumber(e), it.node,
                               std::vector<std::uint8_t>(EntryValue(e), EntryValue(e) + kl), true};
                    next.push_back(std::move(child));
                }
            }
            // The root has no parent entry, and an empty node has no last entry to compare.
            if (it.has_greatest && count > 0 &&
                std::memcmp(EntryValue(NodeEntry(n, count - 1, es)), it.greatest.data(),
                            static_cast<std::size_t>(kl)) != 0)
                report("the entry for " + name + " in node " + std::to_string(it.parent) +
                       " does not carry its greatest value");
            if (leaf) {
                leaf_entries += static_cast<std::uint64_t>(count);
                last_leaf = it.node;
            }
        }
        if (!leaf && next.empty()) report("level " + std::to_string(depth + 1) + " has no nodes");
        level = std::move(next);
    }

    // For an empty key the expected count, first record and last record are all 0.
    if (leaf_entries != h.entries)
        report("the leaves hold " + std::to_string(leaf_entries) + " entries, the header says " +
               std::to_string(h.entries));
    if (h.first_record != first_record)
        report("header first record " + std::to_string(h.first_record) + " should be " +
               std::to_string(first_record));
    if (h.last_record != last_record)
        report("header last record " + std::to_string(h.last_record) + " should be " +
               std::to_string(last_record));
    // last_leaf stays 0 when the walk reached no leaf, and then there is nothing to compare with.
    if (last_leaf != 0 && h.last_leaf != last_leaf)
        report("header last leaf " + std::to_string(h.last_leaf) + " should be " +
               std::to_string(last_leaf));
    // The early returns above skip this sweep, since with an incomplete seen set live nodes would
    // be reported as stray.
    for (std::uint32_t n = 1; n <= h.node_count; ++n) {
        if (seen.count(n)) continue;
        if (!read(n, buf.data())) break;
        if (!AllZero(buf.data(), kKeyNodeSize))
            report(NodeName(n) + " is outside the tree but not zeroed");
    }
    return problems;
}

}  // namespace vdr::datafile
