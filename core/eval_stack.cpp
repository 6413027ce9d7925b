// The one set of evaluation stacks of the run.
#include "core/eval_stack.h"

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
    static EvalStacks stacks;
    return stacks;
}

}  // namespace vdr
