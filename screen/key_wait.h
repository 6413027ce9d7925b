// The key wait: how the fields and the program read keys.
//
// `ReadRawKey` waits for a keystroke, blanking the screen when the idle time
// runs out and swallowing the key that wakes it, and throws away keystrokes
// that translate to nothing (the empty keystroke Ctrl-Break leaves among
// them); it records the KeyCode as the last key. `ReadKey` adds the help keys
// (F1 and Shift+F1 open the help viewer while a help topic is set, and are
// used up there; with no topic they are delivered like any key) and the
// alert ranges: in normal program mode a key inside one of the 16 ranges sets
// the alert flag and is returned as Enter, while the last key keeps the real
// key. The runtime's own stop and error prompts leave normal program mode so
// that alert keys do not fire there.
//
// A Ctrl-Break while `ReadKey` waits in normal program mode is acted on at once
// through the break handler (the runtime shows its stop prompt there), and the
// keys that follow the break go to the prompt; keys typed before the break are
// read first. `ReadRawKey` (the critical-error window, the halt window's pause)
// leaves the break flag for whoever tests it.
//
// Invariants: the last key is never 0 after a key was read (only the explicit
// clears set it to 0); a slot whose low KeyCode is 0 is free, and a stored
// range always has a low KeyCode of at least 1; at most 16 ranges are held.
#pragma once

#include <array>
#include <optional>

#include "platform/registration.h"
#include "screen/key_code.h"

namespace vdr::screen {

constexpr int kAlertRangeSlots = 16;

struct AlertRange {
    KeyCode low = 0;  // 0: the slot is free
    KeyCode high = 0;
};

// What a Ctrl-Break while ReadKey waits does, for the engine above the screen
// that knows (the runtime shows its stop prompt, which may end the program).
// `OnBreak` is called with the break flag set; the flag is cleared after it.
class BreakHandler {
  public:
    virtual void OnBreak() = 0;

  protected:
    ~BreakHandler() = default;
};

// Makes a handler the one ReadKey calls for as long as it lives
// (platform/registration.h). With none registered a break is left in the flag
// for the statement layer's check.
using BreakHandlerRegistration = platform::Registration<BreakHandler>;

// A watch the key wait consults while nothing is typed, for a screen that shows
// file data other programs may change (a browse page, the main menu's count):
// every half second it asks `Changed`; when that says so, the wait ends with
// kKeyDataChanged as the key read, an alert key (returned as Enter with the alert
// flag set and kKeyDataChanged as the last key), so the screen's accept ends
// and the procedure can show the data again. A screen registers the watch only
// around its own accept; a key typed is always read first. The help viewer and
// the stop prompt opened from the wait are not watched: a change made while
// they show is told once the screen reads its own keys again.
class KeyWaitWatch {
  public:
    virtual bool Changed() = 0;

  protected:
    ~KeyWaitWatch() = default;
};
using KeyWaitWatchRegistration = platform::Registration<KeyWaitWatch>;

KeyCode ReadRawKey();
// The KeyCode of the first waiting keystroke, left in the buffer, or 0. Waiting
// keystrokes that translate to nothing are removed on the way.
KeyCode KeyAvailable();
KeyCode ReadKey();

// The alert ranges. Adding stores the range (low and high in either order) in
// the first free slot; with all 16 in use it is dropped.
void ClearAlertKeys();
void AddAlertKeys(KeyCode first, KeyCode last);
// The statement's rule: both omitted clears every range, one omitted adds the
// other key alone, both given add the range between them.
void SetAlertKeys(std::optional<KeyCode> first, std::optional<KeyCode> last);
const std::array<AlertRange, kAlertRangeSlots>& AlertRanges();

// Set by ReadKey when the key read was in an alert range; the accept loop
// tests it.
bool AlertFlag();
void SetAlertFlag(bool on);

// The KeyCode of the last keystroke read, before any alert substitution.
KeyCode LastKeyCode();
void SetLastKey(KeyCode code);
// Opening a screen and selecting pass-through clear it.
inline void ClearLastKey() {
    SetLastKey(kNoKey);
}

// Normal program mode: alert ranges apply. The stop and error prompts leave it
// while they show.
bool NormalProgramMode();
void SetNormalProgramMode(bool on);

// Back to the state after start-up: no alert range, alert flag clear, last
// key 0, normal program mode (the break handler is kept).
void ResetKeyWait();

}  // namespace vdr::screen

template <>
vdr::screen::BreakHandler*& vdr::platform::Registration<vdr::screen::BreakHandler>::Slot();
template <>
vdr::screen::KeyWaitWatch*& vdr::platform::Registration<vdr::screen::KeyWaitWatch>::Slot();
