// The runtime's globals.
#include "runtime/runtime_state.h"

namespace vdr::runtime {

RuntimeState& State() {
    return RuntimeEngine().state;
}

void ResetState() {
    State() = RuntimeState{};
}

}  // namespace vdr::runtime
