// The report statements: the report engine run in the current procedure's
// context, its result left as the runtime's error code.
//
// A report whose output lost a write (a full disk, the file size limit) is told
// when it closes, in a message box of the kind the help viewer shows: the report
// statements never stop the program for a write error, and what was written
// stays, but a report cut short is never passed off as a whole one.
#include "runtime/report_statements.h"

#include <algorithm>
#include <string>

#include "platform/video.h"
#include "report/report_engine.h"
#include "runtime/context.h"
#include "runtime/runtime_state.h"
#include "screen/display.h"
#include "screen/help_topic.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"
#include "screen/message_box.h"

namespace vdr::runtime {

namespace {

constexpr int kTop = 9, kLeft = 20, kHeight = 4, kWidth = 40;

// "REPORT INCOMPLETE (disk full)" over the file's name, until Esc or Enter.
void TellIncomplete(const report::IncompleteReport& r) {
    const int inside = kWidth - 2;
    auto fit = [&](std::string text) {
        // A long path keeps its end, where the file's own name is.
        if (static_cast<int>(text.size()) > inside) text = text.substr(text.size() - inside);
        return text;
    };
    screen::MessageBox box(kTop, kLeft, kHeight, kWidth, screen::HelpMessageColour());
    box.WriteCentred(kTop + 1, fit("REPORT INCOMPLETE (" + r.why + ")"));
    box.WriteCentred(kTop + 2, fit(r.path));
    vdr::video::Screen().SetCursorShape(screen::kCursorHidden);
    screen::SoundBeep();
    for (;;) {
        const screen::KeyCode k = screen::ReadRawKey();
        if (k == screen::kKeyEsc || k == screen::kKeyEnter || k == screen::kKeyCtrlEnter) break;
    }
    box.Close();
}

}  // namespace

void OpenReport(Symbol report) {
    State().error_code = 0;
    State().error_code = report::OpenReport(Context(), report.Number());
}

void PrintItem(Symbol item) {
    State().error_code = 0;
    State().error_code = report::PrintItem(Context(), item.Number());
}

void CloseReport(Symbol report) {
    State().error_code = 0;
    State().error_code = report::CloseReport(Context(), report.Number());
    if (const auto incomplete = report::TakeIncomplete()) TellIncomplete(*incomplete);
}

}  // namespace vdr::runtime
