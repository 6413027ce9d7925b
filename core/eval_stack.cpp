// The evaluation stacks of the run (core/core_state.h).
#include "core/eval_stack.h"

#include "core/core_state.h"

namespace vdr {

void EvalStacks::Reset() {
    integers.Reset();
    reals.Reset();
    strings.Reset();
    references.Reset();
    booleans.Reset();
    compare_flag = 0;
}

EvalStacks& Stacks() {
    return CoreEngine().stacks;
}

}  // namespace vdr
