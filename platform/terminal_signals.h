// Putting the terminal back on every way out: normal end, fatal error, a
// terminating signal, a crash, and across a suspend (SIGTSTP) and resume
// (SIGCONT).
//
// The session arms this with the tty, its saved and raw termios and the byte
// sequences that leave and re-enter the program's screen. Everything a signal
// handler needs is copied into static storage at arming time, so the handlers
// use only async-signal-safe calls (write, tcsetattr, sigaction, raise).
//
// Invariants: the terminal is restored at most once per arming (RestoreNow is
// idempotent); a terminating signal is re-raised with its default action after
// the restore, so the process ends as the signal says; handlers are installed
// only while armed, and the previous dispositions come back on Disarm.
#pragma once

#include <termios.h>

#include <string>

namespace vdr::platform::tty_restore {

// Takes over the tty: its modes are set through `termios_fd` (saved: what to
// restore; raw: what the program runs in) and `leave` and `enter`, the byte
// sequences that undo and redo the program's terminal modes, are written to
// `write_fd`. Installs the signal handlers and an exit hook.
void Arm(int termios_fd, int write_fd, const termios& saved, const termios& raw,
         const std::string& leave, const std::string& enter);
// Restores the terminal (leave sequence, saved termios) unless already done.
void RestoreNow();
// Restores and removes the handlers.
void Disarm();
bool Armed();
// Armed and not restored: the program's screen is on the terminal.
bool Active();

// Set by the handlers, cleared by reading: the process was resumed after a stop
// (the screen must be drawn again), or the terminal changed size.
bool TakeResumed();
bool TakeResized();
// A descriptor that becomes readable when a resize or a resume was signalled, so
// a wait for input can include it (a flag alone may be set just before the wait
// starts and then go unseen); Drain empties it. -1 while not armed.
int WakeFd();
void DrainWake();

}  // namespace vdr::platform::tty_restore
