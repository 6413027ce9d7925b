// Memory tables and their statements.
#include "runtime/memory_table.h"

#include <algorithm>

#include "core/conversion.h"
#include "core/eval_stack.h"
#include "core/runtime_error.h"
#include "runtime/context.h"
#include "runtime/runtime_state.h"

namespace vdr::runtime {
namespace {

std::map<std::pair<const SymbolSpace*, std::uint16_t>, MemoryTable>& Tables() {
    return RuntimeEngine().tables;
}

// The table symbol resolved: its list and its entry variables (one string).
struct ResolvedTable {
    MemoryTable* list;
    std::span<std::uint8_t> variables;
};

ResolvedTable Resolve(Symbol table) {
    Operand op = ResolveOperand(Context(), table.Number(), false);
    // The kind is tested before `TableOf` runs, because that call creates a list for a key it has
    // not seen.
    if (op.Kind() != kKindMemoryTable || op.place == nullptr) {
        throw RuntimeError(kErrNotWritable);
    }
    // The span covers the program's own variables, so a `Get` through it changes them directly.
    return {&TableOf(op.space, op.entry_offset), std::span<std::uint8_t>(op.place, op.length)};
}

}  // namespace

void MemoryTable::Add(std::span<const std::uint8_t> entry, std::int32_t position) {
    // With 3 entries, position 2 moves the old second entry to 3, while 0, -1 or 4 all become 4.
    // In an empty table every position becomes 1.
    if (position < 1 || position > Count()) position = Count() + 1;
    entries_.insert(entries_.begin() + (position - 1), Entry(entry.begin(), entry.end()));
    current_ = position;
}

int MemoryTable::Get(std::int32_t n, std::span<std::uint8_t> entry) {
    if (n < 1 || n > Count()) {
        current_ = 0;
        return kErrEntryNotFound;
    }
    const Entry& e = entries_[n - 1];
    // Sizes may differ: a 10-byte entry read into 14 bytes of variables copies 10 and zeroes the
    // last 4, so nothing of the previous entry remains.
    const std::size_t copied = std::min(e.size(), entry.size());
    std::copy_n(e.begin(), copied, entry.begin());
    std::fill(entry.begin() + copied, entry.end(), 0);
    current_ = n;
    return kNoError;
}

int MemoryTable::Put(std::span<const std::uint8_t> entry) {
    if (current_ == 0) return kErrEntryNotAvailable;
    entries_[current_ - 1].assign(entry.begin(), entry.end());
    return kNoError;
}

int MemoryTable::Delete() {
    if (current_ == 0) return kErrEntryNotAvailable;
    // Later entries move down by one. Clearing the current entry makes a second delete without a
    // new `Get` or `Add` return an error instead of removing the neighbour.
    entries_.erase(entries_.begin() + (current_ - 1));
    current_ = 0;
    return kNoError;
}

void MemoryTable::Free() {
    entries_.clear();
    current_ = 0;
}

MemoryTable& TableOf(const SymbolSpace* space, std::uint16_t entry_offset) {
    // The first use of a key inserts an empty list. Map references survive later insertions, so
    // the result holds until `FreeAllTables`.
    return Tables()[{space, entry_offset}];
}

void FreeAllTables() {
    Tables().clear();
}

void TableAdd(Symbol table, Symbol position) {
    const std::int32_t p = position.IsNone() ? -1 : LongOf(position);
    ResolvedTable t = Resolve(table);
    State().error_code = kNoError;
    t.list->Add(t.variables, p);
}

void TableGet(Symbol table, Symbol n) {
    // The number is taken before `Get` overwrites the entry variables, so `n` may itself be one of
    // them.
    const std::int32_t number = LongOf(n);
    ResolvedTable t = Resolve(table);
    State().error_code = t.list->Get(number, t.variables);
}

void TablePut(Symbol table) {
    ResolvedTable t = Resolve(table);
    State().error_code = t.list->Put(t.variables);
}

void TableDelete(Symbol table) {
    ResolvedTable t = Resolve(table);
    State().error_code = t.list->Delete();
}

void TableFree(Symbol table) {
    ResolvedTable t = Resolve(table);
    State().error_code = kNoError;
    t.list->Free();
}

void TableCount(Symbol table) {
    Stacks().PushInteger(Resolve(table).list->Count());
}

void TablePosition(Symbol table) {
    Stacks().PushInteger(Resolve(table).list->Position());
}

}  // namespace vdr::runtime
