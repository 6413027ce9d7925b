// Searches over a key's B+-tree.
//
// Every walk along a chain of links is bounded by the node count, so a damaged
// file with a cycle in its links raises 38 instead of looping.
#include "datafile/key_search.h"

#include <cstring>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/key_value.h"

namespace vdr::datafile {

namespace {

// Does not return, so a caller can go straight on to the next node after its step check.
[[noreturn]] void RaiseBadChain(const KeyControl& key) {
    RaiseKeyError(key, kErrInvalidKeyFile, caption::kGetNode);
}

// Scans the leaf chain from `node` (already in `buf`) for the first entry not
// less than the target.
SearchResult ScanLeaves(KeyControl& key, std::uint32_t node, std::uint8_t* buf,
                        const std::uint8_t* value, bool with_record, std::uint32_t record) {
    const int es = key.EntrySize();
    const int kl = key.key_length;
    std::uint32_t steps = 0;
    for (;;) {
        const int count = NodeEntryCount(buf);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* e = NodeEntry(buf, i, es);
            // With a record, equal values are ordered by record number: for target (A, 5) over
            // entries (A, 3) and (A, 7) the scan passes the first and stops on the second as
            // greater. Without one, the first entry of the value is an exact match.
            int c = with_record
                        ? CompareKeyEntries(EntryValue(e), EntryNumber(e), value, record, kl)
                        : std::memcmp(EntryValue(e), value, static_cast<std::size_t>(kl));
            if (c < 0) continue;
            return SearchResult{c == 0 ? kSearchExact : kSearchGreater, EntryNumber(e), node, i,
                                buf};
        }
        const std::uint32_t right = NodeRight(buf);
        // The slot is one past the last entry, and the buffer still holds the last leaf of the
        // chain.
        if (right == 0) return SearchResult{kSearchBeyond, 0, node, count, buf};
        if (++steps > key.header.node_count) RaiseBadChain(key);
        ReadNode(key, right, buf);
        node = right;
    }
}

}  // namespace

SearchResult SearchKey(KeyControl& key, const std::uint8_t* value, bool with_record,
                       std::uint32_t record) {
    std::uint8_t* buf = key.work[0].data();
    // The walk runs on a copy, because later nodes are read into the same buffer and must not
    // overwrite the root held in memory.
    std::memcpy(buf, key.root.data(), kKeyNodeSize);
    std::uint32_t node = key.header.root;
    const int es = key.EntrySize();
    const std::size_t kl = static_cast<std::size_t>(key.key_length);
    std::uint32_t steps = 0;
    // The level falls only on a step down to a child. A step to the right stays on the same level,
    // so the loop header does not count it.
    for (int level = key.header.levels; level > 1;) {
        const int count = NodeEntryCount(buf);
        // Finds the first child whose value is not less than the target: with values 10, 20, 30
        // and target 15, i ends at 1. Record numbers are not compared here; ScanLeaves settles
        // ties.
        int i = 0;
        while (i < count && std::memcmp(EntryValue(NodeEntry(buf, i, es)), value, kl) < 0) ++i;
        // One count covers the steps down and the steps right.
        if (++steps > key.header.node_count) RaiseBadChain(key);
        if (i < count) {
            node = EntryNumber(NodeEntry(buf, i, es));
            ReadNode(key, node, buf);
            --level;
            continue;
        }
        const std::uint32_t right = NodeRight(buf);
        // No node to the right means no child can hold the target, so the remaining levels are
        // skipped.
        if (right == 0) {
            // Beyond every value: the place is after the last entry of the last leaf.
            node = key.header.last_leaf;
            ReadNode(key, node, buf);
            return SearchResult{kSearchBeyond, 0, node, NodeEntryCount(buf), buf};
        }
        node = right;
        ReadNode(key, node, buf);
    }
    // With a single level the loop above never runs, and the copied root is itself the leaf to
    // scan.
    return ScanLeaves(key, node, buf, value, with_record, record);
}

// Leaves the leaf it returns in work[0]; the ordinal walks below rely on that and do not read it
// again. The level count alone bounds the descent.
std::uint32_t FirstLeaf(KeyControl& key) {
    std::uint8_t* buf = key.work[0].data();
    std::memcpy(buf, key.root.data(), kKeyNodeSize);
    std::uint32_t node = key.header.root;
    for (int level = key.header.levels; level > 1; --level) {
        // An internal node without entries has no first child to follow. An empty root that is
        // itself a leaf never gets here.
        if (NodeEntryCount(buf) == 0) RaiseBadChain(key);
        node = EntryNumber(NodeEntry(buf, 0, key.EntrySize()));
        ReadNode(key, node, buf);
    }
    return node;
}

SearchResult SearchOrdinal(KeyControl& key, std::uint32_t n) {
    std::uint32_t node = FirstLeaf(key);
    std::uint8_t* buf = key.work[0].data();
    if (n == 0 || n > key.header.entries) {
        // The buffer holds the first leaf at this point, so the last one must be read for the
        // result to match its node.
        node = key.header.last_leaf;
        ReadNode(key, node, buf);
        return SearchResult{kSearchBeyond, 0, node, NodeEntryCount(buf), buf};
    }
    std::uint32_t left = n;  // entries still to pass, counting the one sought
    std::uint32_t steps = 0;
    for (;;) {
        const std::uint32_t count = static_cast<std::uint32_t>(NodeEntryCount(buf));
        // With 10 entries in each leaf and n = 13, the first leaf leaves 3 to pass, and the entry
        // is at slot 2 of the second.
        if (left <= count) {
            const int slot = static_cast<int>(left - 1);
            return SearchResult{kSearchExact, EntryNumber(NodeEntry(buf, slot, key.EntrySize())),
                                node, slot, buf};
        }
        left -= count;
        const std::uint32_t right = NodeRight(buf);
        // Reached when the chain holds fewer entries than the header counts; the result is a place
        // beyond the end, not an error.
        if (right == 0) return SearchResult{kSearchBeyond, 0, node, static_cast<int>(count), buf};
        if (++steps > key.header.node_count) RaiseBadChain(key);
        node = right;
        ReadNode(key, node, buf);
    }
}

// The inverse of SearchOrdinal: slot 2 of the second leaf after 10 passed entries gives 13. The
// order is by value, so a record can be anywhere, and an absent one costs a walk over the whole
// chain.
std::uint32_t OrdinalOfRecord(KeyControl& key, std::uint32_t record) {
    if (record == 0) return 0;
    std::uint32_t node = FirstLeaf(key);
    std::uint8_t* buf = key.work[0].data();
    std::uint32_t passed = 0;
    std::uint32_t steps = 0;
    for (;;) {
        const int count = NodeEntryCount(buf);
        for (int i = 0; i < count; ++i)
            if (EntryNumber(NodeEntry(buf, i, key.EntrySize())) == record)
                return passed + static_cast<std::uint32_t>(i) + 1;
        passed += static_cast<std::uint32_t>(count);
        const std::uint32_t right = NodeRight(buf);
        if (right == 0) return 0;
        if (++steps > key.header.node_count) RaiseBadChain(key);
        node = right;
        ReadNode(key, node, buf);
    }
}

bool DuplicateTest(KeyControl& key, const std::uint8_t* value) {
    SearchResult r = SearchKey(key, value, false, 0);
    // Set whether or not the value was found, from the leaf where the search ended.
    key.insert_hint = r.node;
    return r.outcome == kSearchExact;
}

}  // namespace vdr::datafile
