// Calls by name through the global procedure table.
#include "app/calls.h"

#include <string>

#include "core/runtime_error.h"
#include "runtime/procedures.h"

namespace vdr::app {

// Runs procedures by name: the strict call wraps the lenient one and turns its false into a
// runtime error carrying the name.
void Call(const Globals& g, std::string_view name) {
    if (!CallIfRegistered(g, name)) throw RuntimeError(kErrProcedureNotFound, std::string(name));
}

bool CallIfRegistered(const Globals& g, std::string_view name) {
    const std::optional<Symbol> procedure = g.FindProcedure(name);
    // Left before CallProcedure, so on false nothing has run.
    if (!procedure) return false;
    runtime::CallProcedure(*procedure, runtime::kFrameProcedure);
    return true;
}

}  // namespace vdr::app
