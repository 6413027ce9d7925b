// The key wait, the alert ranges and the last key.
//
// The wait polls the keyboard buffer and lets the back end sleep until input
// comes (or until the idle blanking wants to look at the clock again); the
// back end presents the screen before it sleeps, so what the user sees is
// always what the program has drawn.
//
// Invariants: see key_wait.h; a keystroke is removed from the buffer only by
// the read of the wait or as an ignored keystroke in KeyAvailable.
#include "screen/key_wait.h"

#include <utility>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/key_table.h"

namespace vdr::screen {
namespace {

struct KeyWaitState {
    std::array<AlertRange, kAlertRangeSlots> ranges{};
    bool alert_flag = false;
    KeyCode last_key = kNoKey;
    bool normal_mode = true;
    IdleBlankingHooks idle;
    HelpKeyHook help;
};

KeyWaitState& State() {
    static KeyWaitState state;
    return state;
}

void ResetIdle() {
    if (State().idle.reset_idle) State().idle.reset_idle();
}

int Idle() {
    return State().idle.idle ? State().idle.idle() : -1;
}

bool Wake() {
    if (State().idle.wake) return State().idle.wake();
    video::VideoMemory& screen = video::Screen();
    if (screen.DisplayOn()) return false;
    screen.SetDisplayOn(true);
    return true;
}

}  // namespace

void SetIdleBlankingHooks(IdleBlankingHooks hooks) {
    State().idle = std::move(hooks);
}

void SetHelpKeyHook(HelpKeyHook hook) {
    State().help = std::move(hook);
}

KeyCode ReadRawKey() {
    kbd::Keyboard& keys = kbd::Keys();
    ResetIdle();
    for (;;) {
        while (!keys.Peek(nullptr)) platform::CurrentBackend().Pump(Idle());
        const kbd::Keystroke k = keys.Read();
        ResetIdle();
        if (Wake()) continue;
        const KeyCode code = TranslateKey(k.bios);
        if (code == kNoKey) continue;
        State().last_key = code;
        return code;
    }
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
    KeyCode k = ReadRawKey();
    while ((k == kKeyF1 || k == kKeyShiftF1) && s.help && s.help(k)) k = ReadRawKey();
    if (!s.normal_mode) return k;
    s.alert_flag = false;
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
