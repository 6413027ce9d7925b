// The BIOS keyboard: a buffer of 16-bit keystrokes (scan code in the high byte,
// character in the low byte, exactly as BIOS function 00h returns them), the
// shift state (function 02h), the keyboard flag byte with Num Lock, and the
// Ctrl-Break flag.
//
// A back end (terminal or headless) decodes what the user typed into keystrokes
// and pushes them here with the shift state that was held for each. Reading a
// keystroke makes its shift state the current one, which is what the key
// translation reads right after the read (on a PC the key is still held then).
//
// The buffer keeps the enhanced keyboard's forms (48E0 for the grey Up key, E00D
// for keypad Enter); reads and peeks give them as the functions in use return
// them: unchanged with the enhanced functions (10h, 11h), the 84-key forms
// (4800, 1C0D) with the plain ones (00h, 01h, the default).
//
// Invariants: the buffer never loses a keystroke (it grows; the PC's 15-key limit
// would only drop typeahead); Ctrl-Break sets the flag and leaves the empty
// keystroke 0x0000 behind, as the BIOS does.
#pragma once

#include <cstdint>
#include <deque>

namespace vdr::kbd {

// Shift state bits of BIOS function 02h (and the flag byte at 0040:0017).
constexpr std::uint8_t kRightShift = 0x01;
constexpr std::uint8_t kLeftShift = 0x02;
constexpr std::uint8_t kCtrl = 0x04;
constexpr std::uint8_t kAlt = 0x08;
constexpr std::uint8_t kScrollLock = 0x10;
constexpr std::uint8_t kNumLock = 0x20;
constexpr std::uint8_t kCapsLock = 0x40;
constexpr std::uint8_t kInsert = 0x80;

struct Keystroke {
    std::uint16_t bios = 0;  // scan << 8 | character
    std::uint8_t shift = 0;  // kRightShift | kLeftShift | kCtrl | kAlt held with it
    bool operator==(const Keystroke&) const = default;
};

// A click of the mouse's first button on the display (1-based row and column);
// `twice`: the second click of a double click. It waits in the buffer among the
// keystrokes as kMouseKeystroke, so that it comes in its place among the keys,
// and reading that keystroke makes it the LastClick.
struct MouseClick {
    int row = 0;
    int column = 0;
    bool twice = false;
    bool operator==(const MouseClick&) const = default;
};
// No key of the PC's: it translates to nothing, so a reader that does not look
// for clicks throws it away as it does any keystroke without a KeyCode.
constexpr std::uint16_t kMouseKeystroke = 0xFF00;
// No key of the PC's either: a character typed that the code page lacks and
// that has no form in it. The key wait refuses it with the beep; elsewhere it
// translates to nothing.
constexpr std::uint16_t kRefusedKeystroke = 0xFE00;

// A keystroke as the plain BIOS functions (00h, 01h) return it: the grey cursor
// keys' xxE0 as xx00, keypad Enter E00D/E00A as 1C0D/1C0A, keypad / E02F as 352F.
std::uint16_t PlainForm(std::uint16_t bios);

class Keyboard {
  public:
    // Back end side.
    void Push(Keystroke k);
    // Ctrl-Break: sets the break flag and leaves the empty keystroke.
    void PushBreak();
    // A keystroke ahead of those waiting (keys that a click stands for).
    void PushFront(Keystroke k) { queue_.push_front(k); }
    // A click, in its place after the keystrokes pushed so far.
    void PushClick(MouseClick c);

    // BIOS side. Peek (function 01h) returns false when nothing waits.
    bool Peek(Keystroke* k) const;
    // Read (function 00h) removes the first keystroke; the caller makes sure one
    // waits (see Pump in backend.h); with none waiting it returns 0x0000.
    Keystroke Read();
    int Typeahead() const { return static_cast<int>(queue_.size()); }
    void Clear() {
        queue_.clear();
        clicks_.clear();
    }
    // The click whose keystroke was read last.
    const MouseClick& LastClick() const { return last_click_; }

    // Function 02h: the modifiers of the keystroke last read, with the lock bits.
    std::uint8_t ShiftState() const { return (held_ & 0x0F) | (flags_ & 0xF0); }
    // The flag byte at 0040:0017 (lock bits 4-7).
    std::uint8_t Flags() const { return flags_; }
    void SetFlags(std::uint8_t flags) { flags_ = flags; }

    // Whether reads use the enhanced functions (10h, 11h, 12h) or the plain ones.
    void SetEnhanced(bool on) { enhanced_ = on; }
    bool Enhanced() const { return enhanced_; }

    bool BreakFlag() const { return break_flag_; }
    void SetBreakFlag(bool on) { break_flag_ = on; }
    // Whether the empty keystroke of a Ctrl-Break still waits in the buffer (the
    // keys before it were typed before the break).
    bool BreakKeystrokeWaiting() const;

  private:
    std::deque<Keystroke> queue_;
    std::deque<MouseClick> clicks_;  // one for each kMouseKeystroke in queue_, in order
    MouseClick last_click_;
    std::uint8_t held_ = 0;
    std::uint8_t flags_ = kNumLock;
    bool break_flag_ = false;
    bool enhanced_ = false;
};

// The keyboard of the PC installed now (platform/pc_state.h).
Keyboard& Keys();

}  // namespace vdr::kbd
