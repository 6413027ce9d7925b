// The critical-error window: what the user sees when DOS meets a disk or device
// fault (a write-protected disk, a printer that is not ready) and the choice
// that goes back to DOS: Abort, Retry, and for character devices Fail or Ignore.
//
// Invariants: the window is shown even while screen output is switched off; the
// cells beneath it, the cursor, the video mode, the output switch and the
// Ctrl-Break flag are as before once it closes; A and R are always accepted, F
// and I only where they were offered, every other key beeps; Abort ends the
// program with exit code 0 and halt reason 71 without a report; after an Abort
// every later fault of the run is failed without asking again (the files the
// exit closes would otherwise ask about the same failed job).
#pragma once

#include <string>

#include "core/language_block.h"
#include "platform/dos.h"

namespace vdr::runtime {

// The three kinds of fault the window tells apart.
enum class CriticalKind {
    kDisk,             // a disk drive
    kAllocationTable,  // a block device whose allocation table image is damaged
    kCharacterDevice,  // a printer or another character device
};

struct CriticalErrorLines {
    std::string line1;  // row 9 ("Error on disk C: during write", "Error on LPT1")
    std::string line2;  // row 10: what went wrong
    // The allocation-table case writes its two fixed lines on rows 8 and 9 instead.
    std::string allocation1, allocation2;
    bool fail_and_ignore = false;  // offered for character devices only
};

// The window's lines for error code `code` (0-12), from the language block.
// `device` is the 8-character name field of the device header (shorter names
// are padded); a name beginning with "PRN" is shown as the first 8 characters of
// the "Printer off-line" text.
CriticalErrorLines CriticalErrorText(CriticalKind kind, int code, char drive, bool writing,
                                     const std::string& device, const LanguageBlock& language);

// What the DOS layer asks: shows the window, reads the choice and returns it
// (Abort does not return: it halts).
dos::CriticalAction CriticalErrorHandler(const dos::CriticalError& error);

// The window as the DOS layer's critical-error handler for as long as this object
// lives (the start-up makes one at step 15, the exit cleanup ends it). Making one
// starts a run: not ending, no Abort chosen yet.
class CriticalErrorWindow final : public dos::CriticalErrorHandler {
  public:
    CriticalErrorWindow();
    dos::CriticalAction Handle(const dos::CriticalError& error) override;

  private:
    dos::CriticalErrorRegistration registration_;
};

// Tells the handler that the exit cleanup has begun. Files still closing then
// may meet a fault (a print job that fails at its end): the window still shows,
// so that Retry can save the printout, but Abort only fails the call, since the
// program is ending already and a halt cannot unwind out of the cleanup.
void NoteProgramEnding();

}  // namespace vdr::runtime
