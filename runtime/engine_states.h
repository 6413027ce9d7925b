// Every engine's state for one program run, made fresh and installed for as long
// as the object lives (platform/engine_state.h): the PC's video memory and
// keyboard, the core's stacks, language block and virtual memory, the screen
// engine, the report engine and the runtime. The program makes one around its
// start-up (app/program.cpp); a test makes one to start from a clean machine.
//
// Invariants: the states are made bottom up and go top down, so an engine's state
// never outlives the states below it that it points into (the runtime's operand
// context points at the core's stacks). The DOS layer and the data file engine
// keep theirs apart (platform/dos.h, datafile/).
#pragma once

#include "core/core_state.h"
#include "platform/engine_state.h"
#include "platform/pc_state.h"
#include "report/report_state.h"
#include "runtime/runtime_state.h"
#include "screen/screen_state.h"

namespace vdr::runtime {

struct EngineStates {
    platform::FreshState<platform::PcState> pc;
    platform::FreshState<CoreState> core;
    platform::FreshState<screen::ScreenState> screen;
    platform::FreshState<report::ReportState> report;
    platform::FreshState<Runtime> runtime;
};

}  // namespace vdr::runtime
