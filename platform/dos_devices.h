// The DOS character devices: NUL, CON, PRN, LPT1-LPT3, AUX, COM1 and COM2.
//
// A PC had a printer on its parallel port; here output for a device goes where
// the user's environment says. VDR_<device> (VDR_PRN, VDR_LPT1, VDR_COM1 ...)
// names a file to append to, or, after a leading "|", a command (run by the
// shell) whose input the printout becomes. PRN falls back to LPT1's setting and
// AUX to COM1's, as on DOS. Without a setting a printer writes to LPT1.PRN (after
// its number) and a serial port to COM1.AUX in the current directory, so nothing
// printed is ever lost; CON and NUL discard what is written (the console belongs
// to the screen, and would be garbled). Reading a device gives end of file.
//
// A command runs once per print job: from the first write until the device is
// closed or taken out of raw mode. Until the command has finished well the job's
// bytes are kept, so a Retry after a failure runs it again with the whole job.
// A job of nothing but carriage returns (a report's opening line) runs no command:
// its bytes go ahead of the next job's on that device, also when the device is
// closed and opened again in between.
//
// Invariants:
// - A command only ever comes from the user's environment, never from a name or
//   text the program was given; its own output is discarded (it would garble
//   the screen), and its messages (its standard error) are appended to
//   PRINT.LOG in the current (data) folder, with a line of the program's own
//   when it fails, so that why it failed can be read after the printer's
//   "not ready" window.
// - Failures come back as a critical-error code (2, not ready); the caller asks
//   the critical-error hook what to do and calls Write or EndJob again on Retry,
//   or Discard on Fail and Ignore.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vdr::dos {

// The file the print commands' messages go to, in the current folder.
inline constexpr const char* kPrintLog = "PRINT.LOG";

// The first message of the last print command that failed in this run
// ("LPT1: cannot write /x/y.pdf: No such file or directory"), "" when none did.
std::string LastPrintFailure();

}  // namespace vdr::dos

namespace vdr::dos::detail {

class Device {
  public:
    // `name` is a canonical device name as DeviceName returns it. The user's
    // setting is read now.
    explicit Device(std::string name);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& name() const { return name_; }
    bool is_nul() const { return name_ == "NUL"; }
    bool is_console() const { return name_ == "CON"; }

    // Takes all `count` bytes; 0, or the critical-error code of the failure.
    int Write(const void* buffer, std::size_t count);
    // Ends the current print job: a command gets the end of its input and is
    // waited for. 0, or the critical-error code when it failed.
    int EndJob();
    // Forgets the job after a failure the user chose not to retry.
    void Discard();

  private:
    enum class Target { kDiscard, kFile, kCommand };

    int WriteFile(const char* p, std::size_t count);
    int WriteCommand(const char* p, std::size_t count);
    bool Start();
    bool Feed(const char* p, std::size_t count);
    bool Finish();
    void NoteFailure(int status);

    std::string name_;
    Target target_ = Target::kDiscard;
    std::string destination_;  // file path or shell command
    int fd_ = -1;              // the open file, or the command's input pipe
    pid_t pid_ = -1;
    off_t log_start_ = -1;  // where the running command's messages begin in the print log
    std::string job_;       // bytes the running or failed command has taken
};

// Drops the carriage returns waiting for a next job (the program ends).
void ForgetWaitingReturns();

}  // namespace vdr::dos::detail
