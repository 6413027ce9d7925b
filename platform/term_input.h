// The terminal input decoder: turns the bytes a terminal sends into BIOS
// keystrokes with the shift state a PC keyboard would have reported for them.
//
// Every encoding is accepted whether or not it was requested (legacy VT, SS3,
// CSI ~ and CSI letter forms with modifiers, xterm modifyOtherKeys, the kitty
// keyboard protocol, win32-input-mode records, bracketed paste, UTF-8). A
// decoded key (a key plus Shift, Ctrl and Alt) is looked up in one table
// (`BiosKeystroke`) that gives its BIOS scan code, character and shift bits.
//
// Keys a terminal cannot send have alternates: a line feed (Ctrl+J) is
// Ctrl+Enter, as on the PC keyboard; Ctrl+] makes the next key a Ctrl+ key
// (Ctrl+] Esc is Ctrl+Esc, Ctrl+] b is Ctrl-Break, Ctrl+] Ctrl+] is Ctrl+]
// itself) and Ctrl+_ (Ctrl+/ or Ctrl+- on most terminals) makes it an Alt+ key;
// and the user's key map file binds any byte sequence to any key.
//
// Invariants: Feed never blocks and never loses bytes; a partial sequence is
// kept until more bytes arrive or Expire is called. Only a lone Esc waits the
// short Esc delay; a half-read sequence keeps reading for a longer while, then
// is dropped. Key-release events are dropped. Every byte is consumed in bounded
// time, whatever it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_map.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"

namespace vdr::platform {

// A button of the mouse pressed or let go over a cell of the terminal (0-based).
// The wheel arrives as the Up and Down keys instead.
struct MouseEvent {
    enum class Kind : std::uint8_t { kNone, kPress, kRelease };
    Kind kind = Kind::kNone;
    int button = 0;  // 0 the first (left), 1 the middle, 2 the right
    int row = 0;
    int col = 0;
    bool operator==(const MouseEvent&) const = default;
};

// A key (or a Ctrl-Break), or with `mouse` set a mouse event and no key.
struct DecodedInput {
    kbd::Keystroke key;
    bool ctrl_break = false;
    MouseEvent mouse = {};
    bool operator==(const DecodedInput&) const = default;
};

struct InputSettings {
    // How long a lone Esc waits for the rest of a sequence (VDR_ESC_DELAY, ms).
    int esc_delay_ms = kLocalEscDelayMs;
    // How long a half-read sequence waits for its remaining bytes; also how long
    // after a lone Esc the rest of a sequence that arrives late is dropped.
    int sequence_timeout_ms = 300;
    KeyMap key_map;
    // Milliseconds of a monotonic clock (the steady clock when empty; tests set it).
    std::function<long long()> clock;

    // The default Esc delay on a local terminal, and over ssh, whose keystrokes
    // cross a network that may hold one key's bytes apart.
    static constexpr int kLocalEscDelayMs = 25;
    static constexpr int kRemoteEscDelayMs = 100;
};

// The settings the environment gives: VDR_ESC_DELAY (0-1000 ms; without it the
// longer default when SSH_CONNECTION or SSH_TTY is set) and the key map file
// (see key_map.h).
InputSettings InputSettingsFromEnvironment();

class InputDecoder {
  public:
    // Reads its settings (Esc delay env var, key map ...) and, on the Linux
    // console, sets up the console's modifier query.
    InputDecoder();
    explicit InputDecoder(InputSettings settings);

    void Feed(const char* data, std::size_t n, std::vector<DecodedInput>& out);
    int PendingTimeoutMs() const;                 // -1 when no partial sequence waits
    void Expire(std::vector<DecodedInput>& out);  // the wait ran out: lone Esc etc.

    // The Linux console: the modifiers held when a key's bytes arrive (BIOS
    // shift bits, -1 on failure), added to keys whose bytes carry none. See
    // LinuxConsoleShiftQuery.
    void SetShiftQuery(std::function<int()> query) { shift_query_ = std::move(query); }

    // Problems found in the key map file, for the user to see.
    const std::vector<std::string>& KeyMapProblems() const { return settings_.key_map.problems; }

    // One decoded key press on its way out (internal to the decoder).
    struct Press;

  private:
    void Drain(std::vector<DecodedInput>& out, bool flush);
    // Each step decodes the bytes at the front of `s` into presses and says how
    // many it used (true), or that they are the start of something longer and
    // more must come (false). DecodeOne picks the step by the first bytes.
    bool DecodeOne(std::size_t pos, bool flush, std::size_t* used, std::vector<Press>& presses);
    // The rest of an overlong sequence being dropped; false once it has ended.
    bool SkipOverlong(std::string_view s, std::size_t* used);
    // The user's key map: a binding decoded, the bytes could still become one, or none.
    enum class Bound { kDecoded, kWait, kNone };
    Bound DecodeBound(std::string_view s, bool flush, std::size_t* used,
                      std::vector<Press>& presses) const;
    // A control byte or a UTF-8 character.
    static bool DecodeText(std::string_view s, bool flush, std::size_t* used,
                           std::vector<Press>& presses);
    // Esc and what follows it: a lone Esc, the sequences below, Esc Esc, Alt+key.
    bool DecodeEscape(std::string_view s, bool flush, std::size_t* used,
                      std::vector<Press>& presses);
    // xterm's first mouse reports, ESC [ M and three bytes (button, column, row).
    static bool DecodeX10Mouse(std::string_view s, bool flush, std::size_t* used,
                               std::vector<Press>& presses);
    // The Linux console's ESC [ [ letter.
    static bool DecodeConsoleFKey(std::string_view s, bool flush, std::size_t* used,
                                  std::vector<Press>& presses);
    // CSI (ESC [) and SS3 (ESC O) up to their final byte.
    bool DecodeSequence(std::string_view s, bool flush, std::size_t* used,
                        std::vector<Press>& presses);
    // Esc then a character or control byte: the Meta key sends Esc.
    static bool DecodeMeta(std::string_view s, bool flush, std::size_t* used,
                           std::vector<Press>& presses);
    bool DecodePaste(std::size_t pos, bool flush, std::size_t* used, std::vector<Press>& presses);
    void Emit(const Press& p, std::vector<DecodedInput>& out);
    long long NowMs() const;

    InputSettings settings_;
    std::string buf_;
    bool paste_ = false;
    bool paste_cr_ = false;       // the last pasted byte was a CR (a CR LF is one Enter)
    bool skip_sequence_ = false;  // inside an overlong sequence, being dropped
    // When a lone Esc last went out because its delay ran out (-1: none since):
    // the rest of a sequence arriving soon after is a key the link split, and is
    // dropped rather than typed.
    long long lone_esc_ms_ = -1;
    bool drop_next_ = false;  // the presses of the next step are such a rest
    bool ctrl_prefix_ = false;
    bool alt_prefix_ = false;
    std::function<int()> shift_query_;
    int console_shift_ = 0;  // the query's answer for the bytes being decoded
};

// What to ask of the terminal: the keyboard modes of xterm and its successors
// (only the application keypad for a terminal without xterm's private modes),
// and the mouse's reports.
struct InputModes {
    bool xterm = true;
    bool mouse = false;
};
std::string InputModesOn(InputModes modes = {});   // request sequences to write at start
std::string InputModesOff(InputModes modes = {});  // undo sequences (exit, signal handlers)
// The undo sequences of the default modes as one constant string.
const char* InputModesOffSequence();

}  // namespace vdr::platform
