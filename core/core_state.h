// The state of the vocabulary every engine shares: the evaluation stacks, the
// language block and the virtual memory, in one object per run
// (platform/engine_state.h). `Stacks()`, `Language()` and the virtual-memory
// functions reach their part through `CoreEngine()`.
//
// Invariants:
// - stacks: each stack holds only what the statements pushed and not yet popped;
//   popping an empty one is its internal error (eval_stack.h).
// - language: the built-in block until OPTIONS.CTL replaces it at start-up.
// - memory: a block's handle names it until it is freed; the conventional budget
//   is never overdrawn; a swap file is open exactly while its area is active
//   (virtual_memory.h). Its layout is the virtual memory's own and stays in
//   core/virtual_memory.cpp.
// A fresh state is the start of a run: empty stacks, the built-in language block,
// no memory areas and no blocks.
#pragma once

#include <memory>

#include "core/eval_stack.h"
#include "core/language_block.h"
#include "platform/engine_state.h"

namespace vdr {

struct VirtualMemoryState;

// Made and destroyed in core/virtual_memory.cpp, where the memory's layout is known.
struct CoreState {
    CoreState();
    ~CoreState();
    CoreState(const CoreState&) = delete;
    CoreState& operator=(const CoreState&) = delete;

    EvalStacks stacks;
    LanguageBlock language;
    std::unique_ptr<VirtualMemoryState> memory;
};

// The core state installed now.
inline CoreState& CoreEngine() {
    return platform::Installed<CoreState>();
}

}  // namespace vdr
