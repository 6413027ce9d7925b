// The Linux console's own modifier query.
//
// The Linux virtual console sends the same bytes for Enter and Ctrl+Enter, Esc
// and Ctrl+Esc, PgDn and Ctrl+PgDn; but it can be asked which modifiers are held
// (ioctl TIOCLINUX, subcode 6). The decoder asks when the bytes of a key arrive,
// which is while the key is still down, and adds what is held.
//
// Invariants: on anything but a Linux virtual console the query is absent and
// nothing is added; a failing query adds nothing.
#pragma once

#include <cstdint>
#include <functional>

namespace vdr::platform {

// The console's shift state bits (as the kernel's keyboard driver numbers them)
// as BIOS shift bits: Shift and its left/right forms, Ctrl and Alt (AltGr,
// which types characters, is left out).
std::uint8_t LinuxShiftToBios(std::uint8_t kernel_shift);

// A query of the modifiers held on the console `fd` refers to, giving BIOS shift
// bits or -1 on failure; an empty function when `fd` is not a Linux console.
std::function<int()> LinuxConsoleShiftQuery(int fd);

// The query for the console this process runs on: standard input when that is
// a Linux console, else the controlling tty (/dev/tty, kept open for the query)
// when TERM says "linux"; an empty function otherwise.
std::function<int()> ProcessConsoleShiftQuery();

}  // namespace vdr::platform
