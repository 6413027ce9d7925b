// The data file engine's one state (see engine_state.h).
#include "datafile/engine_state.h"

#include "datafile/file_statements.h"

namespace vdr::datafile {

EngineState g_engine;

void EngineState::Reset() {
    CloseAllFiles();
    *this = EngineState{};
}

}  // namespace vdr::datafile
