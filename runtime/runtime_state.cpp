// The runtime's globals and the engine hooks.
#include "runtime/runtime_state.h"
#include "runtime/engine_hooks.h"

namespace vdr::runtime {

RuntimeState& State() {
    static RuntimeState state;
    return state;
}

void ResetState() {
    State() = RuntimeState{};
}

EngineHooks& Hooks() {
    static EngineHooks hooks;
    return hooks;
}

}  // namespace vdr::runtime
