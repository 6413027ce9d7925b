// The terminal input decoder: turns the bytes a terminal sends into BIOS
// keystrokes with the shift state a PC keyboard would have reported for them.
//
// Every encoding is accepted whether or not it was requested (legacy VT, SS3,
// CSI ~ and CSI letter forms with modifiers, xterm modifyOtherKeys, the kitty
// keyboard protocol, win32-input-mode records, bracketed paste, UTF-8). A
// decoded key (a key plus Shift, Ctrl and Alt) is looked up in one table that
// gives its BIOS scan code, character and shift bits.
//
// Invariants: Feed never blocks and never loses bytes; a partial sequence is
// kept until more bytes arrive or Expire is called. Only a lone Esc waits for
// the timeout; key-release events are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace vdr::platform {

struct DecodedInput {
    kbd::Keystroke key;
    bool ctrl_break = false;
};

class InputDecoder {
  public:
    InputDecoder();  // reads its settings (Esc delay env var, key map ...)
    void Feed(const char* data, std::size_t n, std::vector<DecodedInput>& out);
    int PendingTimeoutMs() const;                 // -1 when no partial sequence waits
    void Expire(std::vector<DecodedInput>& out);  // the wait ran out: lone Esc etc.
};

std::string InputModesOn();   // request sequences to write at start
std::string InputModesOff();  // undo sequences to write at exit (and in signal handlers)

}  // namespace vdr::platform
