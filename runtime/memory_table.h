// Memory tables: variable-length lists of fixed-layout entries held in memory,
// filled and read by position through the table's entry variables (the browses
// keep the rows of their page in one).
//
// Invariants: positions run 1..count; the current entry is 0 (none) or a valid
// position; a failed get leaves the entry variables unchanged and no current
// entry. Results are error codes: 0, 30 "ENTRY NOT FOUND", 31 "ENTRY NOT
// AVAILABLE"; the statements leave them in the runtime's error code.
#pragma once

#include <cassert>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>
#include "core/symbol_reference.h"

namespace vdr {
struct SymbolSpace;
}

namespace vdr::runtime {

class MemoryTable {
  public:
    using Entry = std::vector<std::uint8_t>;

    // Inserts `entry` as entry number `position` (after the last one when the
    // position is outside 1..count); it becomes the current entry.
    void Add(std::span<const std::uint8_t> entry, std::int32_t position);
    // Copies entry `n` into `entry` (cut or zero-padded to its size) and makes it current.
    int Get(std::int32_t n, std::span<std::uint8_t> entry);
    // Writes `entry` over the current entry.
    int Put(std::span<const std::uint8_t> entry);
    int Delete();
    void Free();
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    std::int32_t Position() const {
        assert(current_ >= 0 && current_ <= Count());
        return current_;
    }

  private:
    std::vector<Entry> entries_;
    std::int32_t current_ = 0;
};

// The list behind a table symbol (one per table entry of a symbol space).
MemoryTable& TableOf(const SymbolSpace* space, std::uint16_t entry_offset);
// Forgets every list (start of a run, tests).
void FreeAllTables();

// The statements: `table` is the table symbol; `position` and `n` operands (-1 for
// TableAdd: after the last entry).
void TableAdd(Symbol table, Symbol position);
void TableGet(Symbol table, Symbol n);
void TablePut(Symbol table);
void TableDelete(Symbol table);
void TableFree(Symbol table);
void TableCount(Symbol table);
void TablePosition(Symbol table);

}  // namespace vdr::runtime
