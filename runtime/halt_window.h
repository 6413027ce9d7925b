// The report of a fatal runtime error: the choice of message and DOS text, the
// report text, the halt window that shows it and keeps its text area for the
// whole run, and the last showing of that window at the exit.
//
// Invariants:
// - The halt window's text area (rows 10-17, columns 12-70) lives for the run:
//   every report scrolls on in it, and the next report continues on the line the
//   last one left unfinished.
// - The area is kept in a fixed buffer, so showing a report allocates nothing for
//   it; the window itself saves what lies beneath it and gives it back.
// - After every eighth line the window pauses for a key when paging is on; at the
//   exit it pauses once more if anything was written since the last pause.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/runtime_error.h"
#include "platform/video.h"

namespace vdr::runtime {

inline constexpr std::string_view kProductName = "VORTAIN";
inline constexpr std::string_view kVersionText = "Version 2.1 Release 2107";

// The DOS error number and text a report shows.
struct ShownDosError {
    int number = 0;
    std::string_view text;
};

// The DOS text rules: error 5 behind a sharing violation (DOS 3.00 or later,
// extended error 32) shows as 32 "SHARING VIOLATION"; a DOS error equal to the
// report's number shows as 0 with no text; above 18 "UNKNOWN DOS ERROR"; else the
// message table's entry. `dos_version` is major x 256 + minor.
ShownDosError ChooseDosText(int dos_error, int number, int dos_version, int extended_error);

// The report text of `error` as the halt window shows it and the dump keeps it.
std::string ReportText(const RuntimeError& error, std::string_view date, std::string_view time,
                       const ShownDosError& dos);

// The report of `error` now: today's date and time, the DOS error behind it (its
// own, else the last failing DOS call's) and the running DOS.
std::string BuildReportText(const RuntimeError& error);

// Shows a fatal error: error mode, a text video mode, the halt window, the dump.
// The caller (the start-up) then sets the halt reason 72 and halts with 255.
void ShowRuntimeError(const RuntimeError& error);

// Raises the fatal error `number` with `extra` as its second line. Never returns:
// the run unwinds to the start-up, which reports it and ends the program.
[[noreturn]] void ReportRuntimeError(std::string_view extra, int number);

class HaltWindow {
  public:
    static constexpr int kTop = 8, kLeft = 10, kHeight = 12, kWidth = 63;
    static constexpr int kAreaTop = 10, kAreaBottom = 17;
    static constexpr int kAreaLeft = 12, kAreaRight = 70;
    static constexpr int kAreaRows = kAreaBottom - kAreaTop + 1;
    static constexpr int kAreaColumns = kAreaRight - kAreaLeft + 1;
    static constexpr int kPromptRow = 18;
    static constexpr std::string_view kTitle = "Program Halt";
    static constexpr std::string_view kPrompt = "Press any key to continue";

    // Opens the window over the current screen, writes `text` into the kept text
    // area (pausing after every eighth line when `paged`), keeps the area and
    // closes the window again.
    void Show(std::string_view text, bool paged);
    // The exit's showing: the kept text and the prompt, and a key awaited, when
    // text was written since the last pause.
    void ShowAtExit();
    // A fresh, blank text area (start of a run, tests).
    void Reset();

    bool WrittenSincePause() const { return written_; }
    int LineCount() const { return line_count_; }
    int Column() const { return column_; }
    // The kept text area, row by row.
    const std::array<video::Cell, kAreaRows * kAreaColumns>& Area() const { return area_; }
    // One row of the kept area as text (row 0 is display row 10).
    std::string AreaRow(int row) const;

  private:
    void Put() const;
    void Keep();
    void EndLine(std::string_view line, bool paged);
    void Pause();

    std::array<video::Cell, kAreaRows * kAreaColumns> area_{};
    bool initialised_ = false;
    int line_count_ = 0;
    int column_ = kAreaLeft;
    bool written_ = false;
    std::uint8_t colour_ = 0x4F;
};

// The halt window of the run (runtime/runtime_state.h).
HaltWindow& TheHaltWindow();

// Waits until a keystroke that means something waits (true) or the Ctrl-Break
// flag is set (false), counting the idle time for the screen blanking meanwhile.
// Nothing is read: the caller reads the key or acts on the flag.
bool WaitForKeyOrBreak();

// Waits for a key for the runtime's own pauses: any keystroke, or a Ctrl-Break,
// ends the wait; neither help nor the alert ranges are applied.
void AwaitAnyKey();

}  // namespace vdr::runtime
