// The report engine's state, in one object per run (platform/engine_state.h):
// the error code of the report statement in progress, the reports whose page
// header or page footer is being written, and the first failed write of each
// open output (what makes a report incomplete).
//
// Invariants: the code is cleared as a statement starts and holds its result
// when it ends; a report is in `headers` (`footers`) exactly while its page header
// (footer) is being written, so a header or footer that would start itself again
// (a page break inside it) is left out instead of recursing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/engine_state.h"

namespace vdr::report {

// A report output that lost a write: its name and why ("disk full").
struct IncompleteReport {
    std::string path;
    std::string why;
};

struct ReportState {
    int code = 0;
    std::set<const std::uint8_t*> headers;
    std::set<const std::uint8_t*> footers;
    std::map<std::int16_t, IncompleteReport> failed;  // by output handle, until it closes
    std::optional<IncompleteReport> incomplete;       // the last one closed, until taken
};

// The report engine's state installed now.
inline ReportState& ReportEngine() {
    return platform::Installed<ReportState>();
}

}  // namespace vdr::report
