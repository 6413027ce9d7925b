// The BIOS keyboard buffer, its shift state and the Ctrl-Break flag.
//
// The buffer holds keystrokes as the enhanced keyboard functions (10h, 11h)
// return them: the grey cursor keys with E0h in the character byte, keypad
// Enter and keypad / with E0h in the scan byte. With the plain functions (00h,
// 01h, the default) a read gives the forms an 84-key keyboard had: 48E0 reads as
// 4800, E00D as 1C0D, E02F as 352F. Keys that only the enhanced keyboard has
// (F11, F12, Ctrl+Up ...) are still delivered by the plain functions, where a
// PC BIOS would drop them: a key the user pressed should not vanish, and the
// key translation knows them all.
//
// Invariants: a keystroke is removed only by Read or Clear; the held modifiers
// change only when a keystroke is read.
#include "platform/keyboard.h"

#include "platform/pc_state.h"

namespace vdr::kbd {

std::uint16_t PlainForm(std::uint16_t bios) {
    const std::uint8_t scan = bios >> 8;
    const std::uint8_t ch = bios & 0xFF;
    if (scan == 0xE0 && ch != 0) {
        // Keypad Enter (E00D, Ctrl: E00A) and keypad / (E02F).
        if (ch == 0x0D || ch == 0x0A) return static_cast<std::uint16_t>(0x1C00 | ch);
        if (ch == 0x2F) return 0x352F;
        return bios;
    }
    if (ch == 0xE0 && scan != 0) return static_cast<std::uint16_t>(scan << 8);
    return bios;
}

void Keyboard::Push(Keystroke k) {
    queue_.push_back(k);
}

void Keyboard::PushBreak() {
    break_flag_ = true;
    queue_.push_back(Keystroke{0, kCtrl});
}

void Keyboard::PushClick(MouseClick c) {
    clicks_.push_back(c);
    queue_.push_back(Keystroke{kMouseKeystroke, 0});
}

bool Keyboard::Peek(Keystroke* k) const {
    if (queue_.empty()) return false;
    if (k != nullptr) {
        *k = queue_.front();
        if (!enhanced_) k->bios = PlainForm(k->bios);
    }
    return true;
}

Keystroke Keyboard::Read() {
    if (queue_.empty()) return Keystroke{};
    Keystroke k = queue_.front();
    queue_.pop_front();
    if (k.bios == kMouseKeystroke && !clicks_.empty()) {
        last_click_ = clicks_.front();
        clicks_.pop_front();
    }
    held_ = k.shift & 0x0F;
    if (!enhanced_) k.bios = PlainForm(k.bios);
    return k;
}

bool Keyboard::BreakKeystrokeWaiting() const {
    for (const Keystroke& k : queue_) {
        if (k.bios == 0) return true;
    }
    return false;
}

Keyboard& Keys() {
    return platform::Pc().keyboard;
}

}  // namespace vdr::kbd
