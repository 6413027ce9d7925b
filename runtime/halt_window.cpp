// The fatal error report and the halt window.
#include "runtime/halt_window.h"

#include <cstdio>

#include "core/date_time.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "runtime/dump.h"
#include "runtime/runtime_state.h"
#include "screen/display.h"
#include "screen/idle_blanking.h"
#include "screen/key_wait.h"
#include "screen/message_box.h"

namespace vdr::runtime {
namespace {

constexpr int kLastMessageNumber = 72;
constexpr int kLastDosNumber = 18;
constexpr int kDos300 = 3 * 256;
constexpr int kPauseEvery = HaltWindow::kAreaRows;
// How long one look at the keyboard waits before the break flag is looked at
// again (a Ctrl-Break from the terminal wakes the wait at once anyway).
constexpr int kPollMilliseconds = 1000;

// The display on, woken through the idle blanking so that the key which ends a
// pause is not swallowed as the one that wakes the screen.
void EnsureDisplayOn() {
    screen::WakeUp();
    video::Screen().SetDisplayOn(true);
}

// A text video mode for the runtime's own windows.
void EnsureTextMode() {
    video::VideoMemory& screen = video::Screen();
    const int mode = screen.Mode();
    if (mode != video::kModeBlackWhite && mode != video::kModeColour && mode != video::kModeMono) {
        screen.SetMode(video::kModeColour);
    }
}

}  // namespace

ShownDosError ChooseDosText(int dos_error, int number, int dos_version, int extended_error) {
    if (dos_error == dos::kAccessDenied && dos_version >= kDos300 &&
        extended_error == dos::kSharingViolation) {
        return {dos::kSharingViolation, "SHARING VIOLATION"};
    }
    if (dos_error == number) return {0, ""};
    if (dos_error > kLastDosNumber) return {dos_error, ErrorMessage(dos::kUnknown14)};
    // Negative numbers never come from DOS; they show as unknown rather than
    // reaching into the table.
    if (dos_error < 0) return {dos_error, ErrorMessage(dos::kUnknown14)};
    return {dos_error, ErrorMessage(dos_error)};
}

std::string ReportText(const RuntimeError& error, std::string_view date, std::string_view time,
                       const ShownDosError& dos) {
    const int n = error.Number();
    // Numbers up to 72 take the table, 999 its own (empty) text buffer, and every
    // other number is an internal error; ErrorMessage keeps exactly that rule.
    const std::string_view message = ErrorMessage(n);
    std::string text;
    text.reserve(160 + error.Extra().size());
    text.append(kProductName).append(" ").append(kVersionText).append(" ");
    text.append(date).append(" ").append(time).append("\r\n");
    text.append(error.Extra()).append("\r\n");
    text.append("ERROR CODE:").append(std::to_string(n)).append(" ").append(message);
    text.append("\r\n");
    text.append("DOS ERROR :").append(std::to_string(dos.number)).append(" ").append(dos.text);
    text.append("\r\n");
    return text;
}

std::string BuildReportText(const RuntimeError& error) {
    const int d = error.DosError() != 0 ? error.DosError() : State().dos_error;
    const dos::Version v = dos::DosVersion();
    const ShownDosError shown =
        ChooseDosText(d, error.Number(), v.major * 256 + v.minor, dos::ExtendedError());
    return ReportText(error, ReportDateText(), ReportTimeText(), shown);
}

void ShowRuntimeError(const RuntimeError& error) {
    RuntimeState& s = State();
    // 1. Error mode, and a text mode for the window.
    s.in_error_mode = true;
    EnsureTextMode();
    EnsureDisplayOn();
    // 2. The saved procedure contexts are unwound by the start-up before this
    //    runs. 3. No parent's parameter block is ever left for this program.
    // 4-6. The report text.
    const std::string text = BuildReportText(error);
    // 7. The window, then the dump: first the text itself, then the machine state.
    TheHaltWindow().Show(text, s.settings.paged_errors);
    AppendDumpText(text);
    WriteDumpState();
}

void ReportRuntimeError(std::string_view extra, int number) {
    throw RuntimeError(number, std::string(extra));
}

// --- the halt window ----------------------------------------------------------------

HaltWindow& TheHaltWindow() {
    return RuntimeEngine().halt_window;
}

void HaltWindow::Reset() {
    colour_ = State().message_colour;
    area_.fill(video::Cell{' ', colour_});
    initialised_ = true;
    line_count_ = 0;
    column_ = kAreaLeft;
    written_ = false;
}

std::string HaltWindow::AreaRow(int row) const {
    std::string out;
    if (row < 0 || row >= kAreaRows) return out;
    for (int c = 0; c < kAreaColumns; ++c) {
        out.push_back(static_cast<char>(area_[row * kAreaColumns + c].ch));
    }
    return out;
}

// The kept cells go back exactly as they were read, colours included.
void HaltWindow::Put() const {
    video::VideoMemory& screen = video::Screen();
    for (int r = 0; r < kAreaRows; ++r) {
        for (int c = 0; c < kAreaColumns; ++c) {
            screen.Set(kAreaTop - 1 + r, kAreaLeft - 1 + c, area_[r * kAreaColumns + c]);
        }
    }
}

void HaltWindow::Keep() {
    const video::VideoMemory& screen = video::Screen();
    for (int r = 0; r < kAreaRows; ++r) {
        for (int c = 0; c < kAreaColumns; ++c) {
            area_[r * kAreaColumns + c] = screen.At(kAreaTop - 1 + r, kAreaLeft - 1 + c);
        }
    }
}

void HaltWindow::Pause() {
    const int column = screen::CentredColumn(kLeft, kWidth, static_cast<int>(kPrompt.size()));
    screen::WriteCells(kPrompt, kPromptRow, column, static_cast<int>(kPrompt.size()), colour_,
                       screen::kUseColour);
    AwaitAnyKey();
    const std::string blank(kPrompt.size(), ' ');
    screen::WriteCells(blank, kPromptRow, column, static_cast<int>(blank.size()), colour_,
                       screen::kUseColour);
    written_ = false;
}

void HaltWindow::EndLine(std::string_view line, bool paged) {
    if (!line.empty()) {
        screen::WriteCells(line, kAreaBottom, column_, static_cast<int>(line.size()), colour_,
                           screen::kUseColour);
    }
    video::Screen().ScrollUp(kAreaTop - 1, kAreaLeft - 1, kAreaBottom - 1, kAreaRight - 1, 1,
                             colour_);
    column_ = kAreaLeft;
    written_ = true;
    if (++line_count_ == kPauseEvery) {
        line_count_ = 0;
        if (paged) Pause();
    }
}

void HaltWindow::Show(std::string_view text, bool paged) {
    if (!initialised_) Reset();
    colour_ = State().message_colour;
    screen::MessageBox box(kTop, kLeft, kHeight, kWidth, colour_, kTitle);
    Put();
    // The line being collected; it never holds more than the area is wide.
    std::array<char, kAreaColumns> line{};
    std::size_t length = 0;
    for (const char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            EndLine({line.data(), length}, paged);
            length = 0;
            continue;
        }
        // A character that would pass the last column starts the next line.
        if (column_ + static_cast<int>(length) > kAreaRight) {
            EndLine({line.data(), length}, paged);
            length = 0;
        }
        line[length++] = c;
    }
    if (length > 0) {
        screen::WriteCells(std::string_view{line.data(), length}, kAreaBottom, column_,
                           static_cast<int>(length), colour_, screen::kUseColour);
        column_ += static_cast<int>(length);
        written_ = true;
    }
    Keep();
    box.Close();
}

void HaltWindow::ShowAtExit() {
    if (!written_) return;
    EnsureDisplayOn();
    screen::MessageBox box(kTop, kLeft, kHeight, kWidth, colour_, kTitle);
    Put();
    Pause();
    box.Close();
}

bool WaitForKeyOrBreak() {
    kbd::Keyboard& keys = kbd::Keys();
    std::uint32_t counted = clock::Ticks();
    for (;;) {
        if (keys.BreakFlag()) return false;
        if (screen::KeyAvailable() != screen::kNoKey) return true;
        // KeyAvailable removed the empty keystroke a Ctrl-Break leaves.
        if (keys.BreakFlag()) return false;
        platform::CurrentBackend().Pump(kPollMilliseconds);
        const std::uint32_t now = clock::Ticks();
        screen::IdleTicks(now - counted);
        counted = now;
    }
}

void AwaitAnyKey() {
    if (WaitForKeyOrBreak()) {
        screen::ReadRawKey();
    } else {
        kbd::Keys().SetBreakFlag(false);
        EnsureDisplayOn();
    }
}

}  // namespace vdr::runtime
