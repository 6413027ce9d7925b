// Calls between the program's procedures, by the name the registry gives them.
//
// Invariants: a call goes through the runtime's procedure call, so the callee runs
// with its own local table current and the caller's screen is current again when
// it returns.
#pragma once

#include <string_view>

#include "app/globals.h"

namespace vdr::app {

// Calls the registered procedure `name`; calling a name that is not registered is
// runtime error 20, "PROCEDURE OR FUNCTION NOT FOUND".
void Call(const Globals& g, std::string_view name);
// Calls `name` when the program has it; false (and no call) when it has not.
bool CallIfRegistered(const Globals& g, std::string_view name);

}  // namespace vdr::app
