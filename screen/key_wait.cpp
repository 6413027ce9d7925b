// The key wait, the alert ranges and the last key.
//
// The wait polls the keyboard buffer and lets the back end sleep until input
// comes or the blank time runs out, and counts the clock ticks it spent for
// the idle blanking; the back end presents the screen before it sleeps, so
// what the user sees is always what the program has drawn.
//
// Invariants: see key_wait.h; a keystroke is removed from the buffer only by
// the read of the wait or as an ignored keystroke in KeyAvailable.
#include "screen/key_wait.h"

#include <algorithm>
#include <utility>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "screen/display.h"
#include "screen/help_viewer.h"
#include "screen/idle_blanking.h"
#include "screen/key_table.h"
#include "screen/mouse_target.h"
#include "screen/screen_state.h"

namespace vdr::screen {
namespace {

KeyWaitState& State() {
    return ScreenEngine().key_wait;
}

// A clock tick lasts 65536 / 1193180 seconds.
constexpr double kMillisecondsPerTick = 65536.0 * 1000.0 / 1193180.0;
// How often a watched wait asks whether the data shown changed.
constexpr int kWatchMs = 500;

// How long the wait may sleep before the idle blanking must look again: until
// the blank time is reached, or for ever when nothing is left to blank.
int SleepLimit() {
    if (BlankTime() == 0 || Blanked()) return -1;
    const std::uint32_t left = BlankTime() > IdleCount() ? BlankTime() - IdleCount() : 1;
    return static_cast<int>(left * kMillisecondsPerTick) + 1;
}

// Clears the idle count, keeping the blank time.
void ResetIdleCount() {
    SetBlankTime(BlankTime());
}

// A break is due when the flag is set and its empty keystroke is not still
// waiting behind keys typed before it (it may have been thrown away already, or
// the flag was set without one).
bool BreakDue() {
    const kbd::Keyboard& keys = kbd::Keys();
    return keys.BreakFlag() && !keys.BreakKeystrokeWaiting();
}

// The wait of ReadRawKey. With `watch_break` it returns kNoKey as soon as a
// Ctrl-Break is due, in its place among the keys.
KeyCode WaitForKey(bool watch_break) {
    kbd::Keyboard& keys = kbd::Keys();
    ResetIdleCount();
    dos::ReadsPaused();
    for (;;) {
        std::uint32_t counted = clock::Ticks();
        while (!keys.Peek(nullptr)) {
            if (watch_break && BreakDue()) return kNoKey;
            KeyWaitWatch* const watch = KeyWaitWatchRegistration::Current();
            int limit = SleepLimit();
            if (watch != nullptr) limit = limit < 0 ? kWatchMs : std::min(limit, kWatchMs);
            platform::CurrentBackend().Pump(limit);
            const std::uint32_t now = clock::Ticks();
            IdleTicks(now - counted);
            counted = now;
            if (watch != nullptr && !keys.Peek(nullptr) && watch->Changed()) {
                State().last_key = kKeyDataChanged;
                return kKeyDataChanged;
            }
        }
        const kbd::Keystroke k = keys.Read();
        if (watch_break && k.bios == 0 && keys.BreakFlag()) return kNoKey;
        // The key that wakes a blanked screen only wakes it.
        if (KeyArrived()) continue;
        if (k.bios == kbd::kRefusedKeystroke) {
            SoundBeep();  // a character the code page cannot hold
            continue;
        }
        if (k.bios == kbd::kMouseKeystroke) {
            const KeyCode clicked = ClickKey(keys.LastClick());
            if (clicked == kNoKey) continue;
            if (clicked != kMouseMoved) State().last_key = clicked;
            return clicked;
        }
        const KeyCode code = TranslateKey(k.bios);
        if (code == kNoKey) continue;
        State().last_key = code;
        return code;
    }
}

// The watch while the help viewer or the runtime's prompt reads keys over a
// watched screen: the keys are theirs, and a change to the data is left to be
// told to the screen when it reads again (the viewer would only beep at it).
class NoWatch final : public KeyWaitWatch {
  public:
    bool Changed() override { return false; }

  private:
    KeyWaitWatchRegistration registration_{*this};
};

}  // namespace

KeyCode ReadRawKey() {
    return WaitForKey(false);
}

KeyCode KeyAvailable() {
    kbd::Keyboard& keys = kbd::Keys();
    // Collect what the user typed meanwhile, without waiting.
    if (keys.Typeahead() == 0) platform::CurrentBackend().Pump(0);
    kbd::Keystroke k;
    while (keys.Peek(&k)) {
        // The key has not been read yet: its own shift bits are the state it
        // was typed with, and the variants hold only when it waits alone, so
        // that the answer is the KeyCode the next read will give.
        const KeyCode code = TranslateKey(k.bios, k.shift, keys.Typeahead() > 1);
        if (code != kNoKey) return code;
        keys.Read();
    }
    return kNoKey;
}

KeyCode ReadKey() {
    KeyWaitState& s = State();
    KeyCode k;
    for (;;) {
        // The runtime's own prompts (out of normal program mode) watch for the
        // break themselves.
        BreakHandler* const handler = BreakHandlerRegistration::Current();
        k = WaitForKey(s.normal_mode && handler != nullptr);
        if (k == kNoKey) {
            // The handler may show a prompt that reads keys through here again.
            const IgnoreClicks over_the_editor;
            const NoWatch not_the_screens;
            handler->OnBreak();
            // A handler that left the flag would be called again at once.
            kbd::Keys().SetBreakFlag(false);
            continue;
        }
        if (k == kKeyF1 || k == kKeyShiftF1) {
            const IgnoreClicks over_the_editor;
            const NoWatch not_the_screens;
            if (HelpKeyPressed()) continue;
        }
        break;
    }
    if (!s.normal_mode) return k;
    s.alert_flag = k == kKeyDataChanged;
    if (s.alert_flag) return kKeyEnter;
    for (const AlertRange& r : s.ranges) {
        if (r.low <= k && k <= r.high) {
            s.alert_flag = true;
            return kKeyEnter;
        }
    }
    return k;
}

void ClearAlertKeys() {
    State().ranges.fill(AlertRange{});
}

void AddAlertKeys(KeyCode first, KeyCode last) {
    KeyCode low = first < last ? first : last;
    const KeyCode high = first < last ? last : first;
    // No key is 0, so a range from 0 means the same from 1; stored with low 0
    // it would count as a free slot and be overwritten by the next range.
    if (low == kNoKey) low = 1;
    if (high < low) return;
    for (AlertRange& r : State().ranges) {
        if (r.low == 0) {
            r = {low, high};
            return;
        }
    }
}

void SetAlertKeys(std::optional<KeyCode> first, std::optional<KeyCode> last) {
    if (!first && !last) {
        ClearAlertKeys();
    } else if (!last) {
        AddAlertKeys(*first, *first);
    } else if (!first) {
        AddAlertKeys(*last, *last);
    } else {
        AddAlertKeys(*first, *last);
    }
}

const std::array<AlertRange, kAlertRangeSlots>& AlertRanges() {
    return State().ranges;
}

bool AlertFlag() {
    return State().alert_flag;
}

void SetAlertFlag(bool on) {
    State().alert_flag = on;
}

KeyCode LastKeyCode() {
    return State().last_key;
}

void SetLastKey(KeyCode code) {
    State().last_key = code;
}

bool NormalProgramMode() {
    return State().normal_mode;
}

void SetNormalProgramMode(bool on) {
    State().normal_mode = on;
}

void ResetKeyWait() {
    KeyWaitState& s = State();
    s.ranges.fill(AlertRange{});
    s.alert_flag = false;
    s.last_key = kNoKey;
    s.normal_mode = true;
}

}  // namespace vdr::screen

template <>
vdr::screen::BreakHandler*& vdr::platform::Registration<vdr::screen::BreakHandler>::Slot() {
    static vdr::screen::BreakHandler* handler = nullptr;
    return handler;
}

template <>
vdr::screen::KeyWaitWatch*& vdr::platform::Registration<vdr::screen::KeyWaitWatch>::Slot() {
    static vdr::screen::KeyWaitWatch* current = nullptr;
    return current;
}
