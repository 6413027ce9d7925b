// VDR1, the main procedure: opens the vendor file, creating it with its key and
// memo files when it is missing, and returns, which ends the program normally.
#pragma once

#include "app/globals.h"

namespace vdr::app {

void Vdr1(Globals& g);

}  // namespace vdr::app
