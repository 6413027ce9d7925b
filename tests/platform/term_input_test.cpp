// The terminal input decoder: byte sequences of the terminals in use today ->
// BIOS keystrokes and shift state, whole and split across reads; the Esc
// timing; bracketed paste; UTF-8; the prefix keys; the Linux console's modifier
// query; and random bytes, which must never crash or hang it.
#include "platform/term_input.h"

#include <gtest/gtest.h>

#include "platform/linux_console.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace vdr::platform {
namespace {

using kbd::kAlt;
using kbd::kCtrl;
using kbd::kLeftShift;

// A Shift whose side the terminal does not tell is expected as the left one, so the tables write
// kS for it. In the shown text it is the 02 after the slash, beside 04 for Ctrl and 08 for Alt.
constexpr std::uint8_t kS = kLeftShift;

// One expected keystroke. brk defaults to false so that ordinary table rows give just the code and
// the shift state. A mouse event can't be expressed here, which is why the mouse test compares
// DecodedInput values directly.
struct Expect {
    std::uint16_t bios;
    std::uint8_t shift;
    bool brk = false;
};

// Turns decoded input into text such as "011B/04 ", so that a failed comparison prints readable
// keystrokes. Each entry ends in a space, which the literal strings in the timing tests must
// include. The mouse field is not shown, so two inputs that differ only there look the same.
std::string Show(const std::vector<DecodedInput>& v) {
    std::string s;
    for (const DecodedInput& d : v) {
        char buf[32];
        // The longest entry, with a 16-bit code and an 8-bit shift state, is like "0000/04/break "
        // at 14 characters, so 32 bytes leave room to spare.
        std::snprintf(buf, sizeof buf, "%04X/%02X%s ", d.key.bios, d.key.shift,
                      d.ctrl_break ? "/break" : "");
        s += buf;
    }
    // An empty list gets a text of its own, so that a case expecting no keys fails with a visible
    // "(nothing)" on one side instead of a blank.
    return s.empty() ? "(nothing)" : s;
}

// Converts the expectations to DecodedInput with an empty mouse field and reuses the other
// overload, so both sides of a comparison go through the same formatting.
std::string Show(const std::vector<Expect>& v) {
    std::vector<DecodedInput> d;
    for (const Expect& e : v) d.push_back({{e.bios, e.shift}, e.brk, {}});
    return Show(d);
}

// Fixes both waits regardless of the environment. The two values differ, so a test that reads
// PendingTimeoutMs can tell whether the decoder is waiting out a lone Esc (25) or an unfinished
// sequence (300).
InputSettings TestSettings() {
    InputSettings s;
    s.esc_delay_ms = 25;
    s.sequence_timeout_ms = 300;
    return s;
}

// Feeds the bytes whole, or one byte a read, then lets any wait run out.
std::vector<DecodedInput> Decode(const std::string& bytes, bool bytewise,
                                 std::function<int()> query = {}) {
    // Each call gets a new decoder, so no pending bytes, prefix or paste state carries over from
    // one case to the next.
    InputDecoder d(TestSettings());
    // An empty function means that no query is set at all, which is a different case from a query
    // that returns -1.
    if (query) d.SetShiftQuery(query);
    std::vector<DecodedInput> out;
    if (bytewise) {
        // One byte a call forces the decoder to keep partial sequences between calls; the result
        // must match the one from a single read.
        for (char c : bytes) d.Feed(&c, 1, out);
    } else {
        d.Feed(bytes.data(), bytes.size(), out);
    }
    // Without this, input that ends in an ambiguous state, such as a lone Esc, would still be
    // waiting and its key would be missing from the result.
    d.Expire(out);
    // -1 means that no wait is running. Expire must settle whatever was pending in one call, even
    // for truncated sequences.
    EXPECT_EQ(d.PendingTimeoutMs(), -1);
    return out;
}

struct Case {
    const char* terminal;
    std::string bytes;
    std::vector<Expect> keys;
};

// Runs every case twice, whole and byte by byte, against the same expectation. The checks are
// EXPECTs, so one wrong row does not hide the rows after it. The query, if given, is applied to
// all cases of the call.
void RunCases(const std::vector<Case>& cases, std::function<int()> query = {}) {
    for (const Case& c : cases) {
        for (bool bytewise : {false, true}) {
            const std::vector<DecodedInput> got = Decode(c.bytes, bytewise, query);
            std::string bytes_shown;
            // The unsigned type matters: where char is signed, the byte C3 would be negative,
            // count as below 0x20 and print as FFFFFFC3, which does not fit the 8-byte buffer.
            for (unsigned char ch : c.bytes) {
                char buf[8];
                std::snprintf(buf, sizeof buf, ch < 0x20 || ch >= 0x7F ? "\\x%02X" : "%c", ch);
                bytes_shown += buf;
            }
            EXPECT_EQ(Show(got), Show(c.keys))
                << c.terminal << " \"" << bytes_shown << "\"" << (bytewise ? " byte by byte" : "");
        }
    }
}

// Modified keys carry a parameter of 1 plus the sum of Shift 1, Alt 2 and Ctrl 4: in "\x1b[6;5~"
// the 5 is 1 + 4, so it is Ctrl+PgDn, 76E0. The rxvt rows mark modifiers in the final byte
// instead: ^ for Ctrl, $ for Shift, and lower-case letters on the arrows.
TEST(TermInputTest, LegacyXtermVteTmuxAndRxvtSequences) {
    // Some literals are split, as in "\x1b" "1", because a hex escape takes in every hex digit
    // that follows it. The NUL row needs std::string(1, '\0'), since a string built from a plain
    // literal would stop at the NUL and be empty.
    RunCases({
        {"xterm", "\x1b", {{0x011B, 0}}},
        {"xterm", "\r", {{0x1C0D, 0}}},
        {"xterm", "\x7f", {{0x0E08, 0}}},
        {"xterm", "\b", {{0x0E08, 0}}},
        {"xterm", "\t", {{0x0F09, 0}}},
        {"xterm", "\x1b[Z", {{0x0F00, kS}}},
        {"xterm", "\x1b[A\x1b[B\x1b[C\x1b[D", {{0x48E0, 0}, {0x50E0, 0}, {0x4DE0, 0}, {0x4BE0, 0}}},
        {"xterm", "\x1bOA\x1bOH\x1bOF", {{0x48E0, 0}, {0x47E0, 0}, {0x4FE0, 0}}},
        {"xterm",
         "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {{0x52E0, 0}, {0x53E0, 0}, {0x49E0, 0}, {0x51E0, 0}}},
        {"xterm", "\x1b[6;5~", {{0x76E0, kCtrl}}},
        {"xterm", "\x1b[5;5~", {{0x84E0, kCtrl}}},
        {"xterm", "\x1b[1;5H\x1b[1;5F", {{0x77E0, kCtrl}, {0x75E0, kCtrl}}},
        {"xterm", "\x1b[1;5D\x1b[1;5C", {{0x73E0, kCtrl}, {0x74E0, kCtrl}}},
        {"xterm", "\x1b[1;2A", {{0x48E0, kS}}},
        {"xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {{0x3B00, 0}, {0x3C00, 0}, {0x3D00, 0}, {0x3E00, 0}}},
        {"xterm",
         "\x1b[15~\x1b[21~\x1b[23~\x1b[24~",
         {{0x3F00, 0}, {0x4400, 0}, {0x8500, 0}, {0x8600, 0}}},
        {"xterm", "\x1b[1;2P", {{0x5400, kS}}},
        {"xterm", "\x1b[24;2~", {{0x8800, kS}}},
        {"xterm", "\x1b[15;5~", {{0x6200, kCtrl}}},
        {"xterm", "\x1b[1;3P\x1b[21;3~", {{0x6800, kAlt}, {0x7100, kAlt}}},
        {"xterm", "\x1bO2P", {{0x5400, kS}}},
        {"xterm", "\x1bx\x1bX", {{0x2D00, kAlt}, {0x2D00, kAlt}}},
        {"xterm",
         "\x1b"
         "1\x1b"
         "0\x1b-\x1b=",
         {{0x7800, kAlt}, {0x8100, kAlt}, {0x8200, kAlt}, {0x8300, kAlt}}},
        {"xterm", "\x1b\r", {{0x1C00, kAlt}}},
        {"xterm",
         "\x0e\x11\x01\x1a",
         {{0x310E, kCtrl}, {0x1011, kCtrl}, {0x1E01, kCtrl}, {0x2C1A, kCtrl}}},
        {"xterm", "\n", {{0x1C0A, kCtrl}}},
        {"xterm", std::string(1, '\0'), {{0x3920, kCtrl}}},
        {"xterm", "\x1c\x1e", {{0x2B1C, kCtrl}, {0x071E, kCtrl}}},
        {"xterm", " aA!~", {{0x3920, 0}, {0x1E61, 0}, {0x1E41, kS}, {0x0221, kS}, {0x297E, kS}}},
        {"xterm keypad",
         "\x1bOk\x1bOm\x1bOj\x1bOo",
         {{0x4E2B, 0}, {0x4A2D, 0}, {0x372A, 0}, {0xE02F, 0}}},
        {"xterm keypad",
         "\x1bOM\x1bOp\x1bOy\x1bOn",
         {{0xE00D, 0}, {0x5230, 0}, {0x4939, 0}, {0x532E, 0}}},
        {"xterm keypad", "\x1bO2m\x1bO2k\x1bO5M", {{0x4A2D, kS}, {0x4E2B, kS}, {0xE00A, kCtrl}}},
        {"VTE", "\x1bOP\x1b[1;2P\x1b[6;5~", {{0x3B00, 0}, {0x5400, kS}, {0x76E0, kCtrl}}},
        {"VTE", "\x1b[1;5A", {{0x8DE0, kCtrl}}},
        {"tmux", "\x1b[1~\x1b[4~", {{0x47E0, 0}, {0x4FE0, 0}}},
        {"tmux",
         "\x1b[6;5~\x1b[Z\x1bOP\x1b[1;2P\x1bx\x0e\x1bOk",
         {{0x76E0, kCtrl},
          {0x0F00, kS},
          {0x3B00, 0},
          {0x5400, kS},
          {0x2D00, kAlt},
          {0x310E, kCtrl},
          {0x4E2B, 0}}},
        {"rxvt",
         "\x1b[6^\x1b[a\x1bOd\x1b[23$",
         {{0x76E0, kCtrl}, {0x48E0, kS}, {0x73E0, kCtrl}, {0x8700, kS}}},
        {"rxvt", "\x1b[25~\x1b[34~", {{0x5600, kS}, {0x5D00, kS}}},
    });
}

// The same key press arrives in two orders: "\x1b[27;5;13~" puts the modifier before the code,
// "\x1b[13;5u" after it, and both must give Ctrl+Enter. In the kitty form a number after a colon
// is the event type: 2, a repeat, gives the key again, while 3, a release, gives nothing. Keys
// without a PC keystroke and modifier keys alone give nothing either.
TEST(TermInputTest, ModifyOtherKeysAndKittyProtocol) {
    RunCases({
        {"modifyOtherKeys", "\x1b[27;5;13~", {{0x1C0A, kCtrl}}},
        {"modifyOtherKeys", "\x1b[27;5;27~", {{0x011B, kCtrl}}},
        {"modifyOtherKeys", "\x1b[27;2;27~", {{0x011B, kS}}},
        {"modifyOtherKeys", "\x1b[27;2;13~", {{0x1C0D, kS}}},
        {"modifyOtherKeys", "\x1b[27;2;32~", {{0x3920, kS}}},
        {"modifyOtherKeys", "\x1b[27;5;110~", {{0x310E, kCtrl}}},
        {"modifyOtherKeys", "\x1b[27;6;78~", {{0x310E, kCtrl | kS}}},
        {"modifyOtherKeys", "\x1b[27;5;127~", {{0x0E7F, kCtrl}}},
        {"modifyOtherKeys", "\x1b[27;2;9~", {{0x0F00, kS}}},
        {"modifyOtherKeys", "\x1b[27;3;120~", {{0x2D00, kAlt}}},
        {"modifyOtherKeys", "\x1b[27;5;49~", {}},  // Ctrl+1: no PC keystroke
        {"formatOtherKeys", "\x1b[13;5u", {{0x1C0A, kCtrl}}},
        {"kitty", "\x1b[27u", {{0x011B, 0}}},
        {"kitty", "\x1b[27;5u", {{0x011B, kCtrl}}},
        {"kitty", "\x1b[9;2u", {{0x0F00, kS}}},
        {"kitty", "\x1b[110;5u\x1b[120;3u", {{0x310E, kCtrl}, {0x2D00, kAlt}}},
        {"kitty", "\x1b[97;2u\x1b[49;2u", {{0x1E41, kS}, {0x0221, kS}}},
        {"kitty", "\x1b[97;2;65u", {{0x1E41, kS}}},
        {"kitty", "\x1b[32;5u\x1b[32;2u", {{0x3920, kCtrl}, {0x3920, kS}}},
        {"kitty", "\x1b[57413u\x1b[57412;2u", {{0x4E2B, 0}, {0x4A2D, kS}}},
        {"kitty", "\x1b[57411u\x1b[57414;5u", {{0x372A, 0}, {0xE00A, kCtrl}}},
        {"kitty", "\x1b[57399u\x1b[57417u", {{0x5230, 0}, {0x4B00, 0}}},
        {"kitty", "\x1b[13~\x1b[6;5~", {{0x3D00, 0}, {0x76E0, kCtrl}}},
        {"kitty", "\x1b[57362;5u", {{0x0000, kCtrl, true}}},
        {"kitty", "\x1b[57361;5u", {{0x7200, kCtrl}}},
        {"kitty release", "\x1b[97;1:3u\x1b[1;1:3A\x1b[6;5:3~", {}},
        {"kitty repeat", "\x1b[97;1:2u", {{0x1E61, 0}}},
        {"kitty modifier key", "\x1b[57441;2u", {}},
    });
}

// The fields are virtual key, scan code, character, key down, control state and repeat count. A 0
// for key down is a release and gives nothing; a repeat count of 3 gives three keystrokes. In the
// control state 8 is Ctrl, 16 Shift and 256 an enhanced key, so 264 is Ctrl with the grey PgDn,
// and the 256 alone separates the grey Up, 48E0, from the keypad's, 4800.
TEST(TermInputTest, Win32InputModeRecords) {
    // In the AltGr row the state 9 is left Ctrl plus right Alt, yet neither may show up. The
    // character 64 counts, and it becomes the PC key that types @ with Shift, code 0340, not the
    // key with scan code 16 that was pressed.
    RunCases({
        {"win32", "\x1b[27;1;27;1;0;1_", {{0x011B, 0}}},
        {"win32", "\x1b[27;1;27;1;8;1_", {{0x011B, kCtrl}}},
        {"win32", "\x1b[27;1;27;0;0;1_", {}},  // release
        {"win32", "\x1b[65;30;97;1;0;1_", {{0x1E61, 0}}},
        {"win32", "\x1b[65;30;65;1;16;1_", {{0x1E41, kS}}},
        {"win32", "\x1b[78;49;14;1;8;1_", {{0x310E, kCtrl}}},
        {"win32", "\x1b[88;45;120;1;2;1_", {{0x2D00, kAlt}}},
        {"win32", "\x1b[13;28;10;1;8;1_", {{0x1C0A, kCtrl}}},
        {"win32", "\x1b[13;28;13;1;256;1_", {{0xE00D, 0}}},
        {"win32", "\x1b[38;72;0;1;256;1_\x1b[38;72;0;1;0;1_", {{0x48E0, 0}, {0x4800, 0}}},
        {"win32", "\x1b[34;81;0;1;264;1_", {{0x76E0, kCtrl}}},
        {"win32", "\x1b[112;59;0;1;0;1_\x1b[112;59;0;1;16;1_", {{0x3B00, 0}, {0x5400, kS}}},
        {"win32", "\x1b[16;42;0;1;16;1_", {}},  // Shift alone
        {"win32", "\x1b[88;45;120;1;0;3_", {{0x2D78, 0}, {0x2D78, 0}, {0x2D78, 0}}},
        {"win32", "\x1b[3;70;0;1;8;1_", {{0x0000, kCtrl, true}}},
        {"win32", "\x1b[219;26;27;1;8;1_", {{0x1A1B, kCtrl}}},
        {"win32 AltGr", "\x1b[81;16;64;1;9;1_", {{0x0340, kS}}},
        {"win32", "\x1b[107;78;43;1;0;1_\x1b[109;74;45;1;16;1_", {{0x4E2B, 0}, {0x4A2D, kS}}},
        {"win32", "\x1b[32;57;32;1;16;1_", {{0x3920, kS}}},
    });
}

// The Linux console sends the same bytes for many keys whatever modifiers are held, so the decoder
// asks the query for them. The first table has no query and shows what the bytes mean by
// themselves.
TEST(TermInputTest, LinuxConsoleModifiersFromTheQuery) {
    RunCases({
        {"linux", "\x1b[[A\x1b[[E\x1b[17~", {{0x3B00, 0}, {0x3F00, 0}, {0x4000, 0}}},
        {"linux", "\x1b[25~", {{0x5600, kS}}},
    });
    // With Ctrl reported as held, the plain bytes of Enter, Esc, PgDn and Home must come out as
    // their Ctrl combinations, for example "\x1b[6~" as 76E0 instead of 51E0.
    RunCases({{"linux Ctrl held", "\r", {{0x1C0A, kCtrl}}},
              {"linux Ctrl held", "\x1b", {{0x011B, kCtrl}}},
              {"linux Ctrl held", "\x1b[6~", {{0x76E0, kCtrl}}},
              {"linux Ctrl held", "\x1b[1~", {{0x77E0, kCtrl}}}},
             [] { return int{kCtrl}; });
    // With Shift held, "\x1b[23~" is Shift+F1 (5400) here, although the same bytes are F11 without
    // a query. The query returns the right Shift but the expected keys carry kS, so the side is
    // not passed on.
    RunCases({{"linux Shift held", "\x1b[23~\x1b[24~", {{0x5400, kS}, {0x5500, kS}}},
              {"linux Shift held", "\t \x1b", {{0x0F00, kS}, {0x3920, kS}, {0x011B, kS}}},
              // A typed character is what the console sent, whatever is held.
              {"linux Shift held", "a", {{0x1E61, 0}}},
              // Sequences that say their modifiers keep them.
              {"linux Shift held", "\x1b[1;5A", {{0x8DE0, kCtrl}}}},
             [] { return int{kbd::kRightShift}; });
    // A negative result counts as nothing known: Enter stays plain Enter and is not lost.
    RunCases({{"linux query fails", "\r", {{0x1C0D, 0}}}}, [] { return -1; });
}

// The kernel sets a general Shift bit, 0x01, and separate bits for the left, 0x10, and right,
// 0x20, keys. A side bit takes precedence: 0x21 is the right Shift alone, and only a bare 0x01
// falls back to the left. For Ctrl the side bits 0x40 and 0x80 change nothing. The last row, 0x0D,
// is 1 + 4 + 8: Shift, Ctrl and Alt.
TEST(TermInputTest, LinuxConsoleShiftBitsBecomeBiosBits) {
    struct {
        std::uint8_t kernel, bios;
    } cases[] = {
        {0x00, 0},
        {0x01, kS},                     // Shift, side unknown
        {0x11, kS},                     // left Shift
        {0x21, kbd::kRightShift},       // right Shift
        {0x31, kS | kbd::kRightShift},  // both
        {0x04, kCtrl},
        {0x44, kCtrl},
        {0x84, kCtrl},
        {0x08, kAlt},
        {0x02, 0},  // AltGr types characters
        {0x0D, kS | kCtrl | kAlt},
    };
    for (const auto& c : cases) {
        // The int conversion makes the failure message print a hex number; a std::uint8_t would be
        // written as a raw character.
        EXPECT_EQ(LinuxShiftToBios(c.kernel), c.bios) << std::hex << int{c.kernel};
    }
    // Not a console: no query.
    EXPECT_FALSE(LinuxConsoleShiftQuery(-1));
}

// 0x1D adds Ctrl to the next key and 0x1F adds Alt, whether that key is a character or a whole
// escape sequence. The two add up, and the same prefix twice types the prefix key itself. Ctrl
// prefix and b, in either case, is Ctrl-Break and not Ctrl+B. The last two rows show that Ctrl+]
// also acts as a prefix when it arrives in an extended encoding.
TEST(TermInputTest, PrefixKeysGiveCtrlAndAltCombinations) {
    RunCases({
        {"Ctrl prefix", "\x1d\x1b", {{0x011B, kCtrl}}},
        {"Ctrl prefix", "\x1dn", {{0x310E, kCtrl}}},
        {"Ctrl prefix", "\x1d\r", {{0x1C0A, kCtrl}}},
        {"Ctrl prefix", "\x1d\x1b[6~", {{0x76E0, kCtrl}}},
        {"Ctrl prefix", "\x1d\x1bOP", {{0x5E00, kCtrl}}},
        {"Ctrl prefix", "\x1d\x1bOk", {{0x9000, kCtrl}}},
        {"Ctrl prefix",
         "\x1d"
         "b\x1d"
         "B",
         {{0x0000, kCtrl, true}, {0x0000, kCtrl, true}}},
        {"Ctrl prefix", "\x1d ", {{0x3920, kCtrl}}},
        {"Ctrl prefix twice", "\x1d\x1d", {{0x1B1D, kCtrl}}},
        {"Alt prefix", "\x1fx", {{0x2D00, kAlt}}},
        {"Alt prefix",
         "\x1f"
         "5",
         {{0x7C00, kAlt}}},
        {"Alt prefix twice", "\x1f\x1f", {{0x0C1F, kCtrl}}},
        {"both prefixes", "\x1d\x1fx", {{0x2D00, kCtrl | kAlt}}},
        {"kitty's Ctrl+]", "\x1b[93;5u\x1b", {{0x011B, kCtrl}}},
        {"modifyOtherKeys' Ctrl+]", "\x1b[27;5;93~n", {{0x310E, kCtrl}}},
    });
}

// How a terminal with the kitty protocol sends a key press, and how a plain
// terminal sends the key without modifiers ("" when it has no way to).
struct Encoded {
    std::string kitty;
    std::string legacy;
};

// Builds the bytes for one key press. The modifiers go into the kitty form only; the legacy form
// ignores them, and the caller adds prefix bytes for those. For example, Ctrl+Shift gives m = 1 +
// 1 + 4 = 6.
Encoded Encode(const KeyPress& p) {
    const int m = 1 + (p.shift ? 1 : 0) + (p.alt ? 2 : 0) + (p.ctrl ? 4 : 0);
    const std::string ms = std::to_string(m);
    // The modifier is written even when it is 1, so plain Esc is sent as "\x1b[27;1u", a form the
    // decoder has to accept like the short one.
    auto u = [&](int code) { return "\x1b[" + std::to_string(code) + ";" + ms + "u"; };
    auto letter = [&](char f, const char* plain) { return Encoded{"\x1b[1;" + ms + f, plain}; };
    auto tilde = [&](int n) {
        return Encoded{"\x1b[" + std::to_string(n) + ";" + ms + "~",
                       "\x1b[" + std::to_string(n) + "~"};
    };
    const int kp = static_cast<int>(p.key);
    switch (p.key) {
        case PcKey::kChar:
            // The kitty form carries the character code as a decimal number, and the protocol
            // wants the unshifted key there. Callers with a shifted character must replace it
            // first.
            return {u(p.ch), std::string(1, static_cast<char>(p.ch))};
        case PcKey::kEsc:
            return {u(27), "\x1b"};
        case PcKey::kEnter:
            return {u(13), "\r"};
        case PcKey::kBackspace:
            return {u(127), "\x7f"};
        case PcKey::kTab:
            return {u(9), "\t"};
        case PcKey::kUp:
            return letter('A', "\x1b[A");
        case PcKey::kDown:
            return letter('B', "\x1b[B");
        case PcKey::kRight:
            return letter('C', "\x1b[C");
        case PcKey::kLeft:
            return letter('D', "\x1b[D");
        case PcKey::kHome:
            return letter('H', "\x1b[H");
        case PcKey::kEnd:
            return letter('F', "\x1b[F");
        case PcKey::kPgUp:
            return tilde(5);
        case PcKey::kPgDn:
            return tilde(6);
        case PcKey::kIns:
            return tilde(2);
        case PcKey::kDel:
            return tilde(3);
        case PcKey::kF1:
            return letter('P', "\x1bOP");
        case PcKey::kF2:
            return letter('Q', "\x1bOQ");
        case PcKey::kF3:
            // F3 uses the number form in both encodings, because its letter form would end in R,
            // which is also how a cursor position report ends.
            return tilde(13);
        case PcKey::kF4:
            return letter('S', "\x1bOS");
        case PcKey::kF5:
            return tilde(15);
        case PcKey::kF6:
            return tilde(17);
        case PcKey::kF7:
            return tilde(18);
        case PcKey::kF8:
            return tilde(19);
        case PcKey::kF9:
            return tilde(20);
        case PcKey::kF10:
            return tilde(21);
        case PcKey::kF11:
            return tilde(23);
        case PcKey::kF12:
            return tilde(24);
        case PcKey::kKpStar:
            return {u(57411), "\x1bOj"};
        case PcKey::kKpMinus:
            return {u(57412), "\x1bOm"};
        case PcKey::kKpPlus:
            return {u(57413), "\x1bOk"};
        case PcKey::kKpSlash:
            return {u(57410), "\x1bOo"};
        case PcKey::kKpEnter:
            return {u(57414), "\x1bOM"};
        case PcKey::kKpPoint:
            return {u(57409), "\x1bOn"};
        case PcKey::kKpCenter:
            return {u(57427), "\x1b[E"};
        case PcKey::kPrtSc:
            return {u(57361), ""};
        case PcKey::kPause:
            return {u(57362), ""};
        default:
            // This arithmetic relies on kKp0 to kKp9 being consecutive enumerators. For the digit
            // 5, d is 5, which gives the code 57404 and the legacy sequence "\x1bOu".
            if (p.key >= PcKey::kKp0 && p.key <= PcKey::kKp9) {
                const int d = kp - static_cast<int>(PcKey::kKp0);
                return {u(57399 + d), std::string("\x1bO") + static_cast<char>('p' + d)};
            }
            if (p.key >= PcKey::kKpHome && p.key <= PcKey::kKpDel) {
                // Indexed by the distance from kKpHome, so the order must match the enumerators
                // from kKpHome to kKpDel; reordering either side alone would send the wrong key.
                // For example, index 3 is 57417, the keypad's Left. The legacy form is empty
                // because no plain sequence is used for these.
                static constexpr int kCodes[] = {57423, 57419, 57421, 57417, 57427, 57418,
                                                 57424, 57420, 57422, 57425, 57426};
                return {u(kCodes[kp - static_cast<int>(PcKey::kKpHome)]), ""};
            }
            // A key without an encoding ends up here, and the empty kitty form makes the table
            // test stop with that key's name. A key added to the table therefore needs an entry in
            // this switch.
            return {"", ""};
    }
}

// Takes every name in the key table, encodes its key press as a terminal would, and checks that
// the decoder returns the keystroke the table gives for that name. Each key is tried through the
// kitty protocol and, where a plain form exists, through the prefix keys.
TEST(TermInputTest, EveryKeyOfTheTableCanBeTyped) {
    for (const std::string& name : KeyNames()) {
        const std::optional<KeyPress> press = KeyPressForName(name);
        ASSERT_TRUE(press.has_value()) << name;
        const std::optional<PcKeystroke> want = KeystrokeForName(name);
        ASSERT_TRUE(want.has_value()) << name;
        const std::string expected =
            Show({Expect{want->key.bios, want->key.shift, want->ctrl_break}});
        KeyPress base = *press;
        if (base.key == PcKey::kChar && base.shift && !base.ctrl && !base.alt) {
            // The kitty protocol reports the unshifted key with Shift.
            for (int c = 0x20; c < 0x7F; ++c) {
                // Searches for the key whose shifted character is the wanted one: for '!' it finds
                // '1', so the bytes are "\x1b[49;2u". The second condition keeps a character from
                // being taken as its own unshifted key.
                if (ShiftedCharacter(static_cast<std::uint8_t>(c)) == base.ch && c != base.ch) {
                    base.ch = static_cast<std::uint8_t>(c);
                    break;
                }
            }
        }
        // Only Ctrl+] and Ctrl+- without other modifiers are prefixes. One press of either gives
        // no keystroke by itself, so the test has to send them twice.
        const bool prefix_key = press->key == PcKey::kChar && press->ctrl && !press->alt &&
                                !press->shift && (press->ch == ']' || press->ch == '-');
        const Encoded e = Encode(base);
        // A terminal speaking the kitty protocol sends every key with its
        // modifiers (a prefix key twice for the key itself).
        ASSERT_FALSE(e.kitty.empty()) << name;
        const std::string kitty = prefix_key ? e.kitty + e.kitty : e.kitty;
        EXPECT_EQ(Show(Decode(kitty, false)), expected) << name << " by the kitty protocol";
        // Any terminal: the prefix keys and the key without modifiers.
        if (press->shift || e.legacy.empty()) continue;
        // The legacy bytes can't express Ctrl or Alt, so these are removed here and put back below
        // as prefix bytes.
        KeyPress plain = *press;
        plain.ctrl = plain.alt = false;
        // If the key has no BIOS code by itself, there is no plain key press for a prefix to
        // modify.
        if (BiosKeystroke(plain) == std::nullopt) continue;
        std::string typed = Encode(plain).legacy;
        // Alt is put in front first and Ctrl after it, so a key with both starts with 0x1D, then
        // 0x1F, then the key's own bytes.
        if (press->alt) typed = "\x1f" + typed;
        if (press->ctrl) typed = "\x1d" + typed;
        // Replaces what was built above: the generic route would send 0x1D and ']', whereas a
        // prefix key is typed by sending its own byte twice.
        if (prefix_key) typed = press->ch == ']' ? "\x1d\x1d" : "\x1f\x1f";
        // Ctrl+] b is Ctrl-Break; Ctrl+B is typed as itself.
        if (press->ctrl && !press->alt && press->key == PcKey::kChar && (press->ch | 0x20) == 'b') {
            // The test with 0x20 folds the case: 'B' is 0x42, and 0x42 | 0x20 is 0x62, 'b'. Both
            // letters give Ctrl-Break after the prefix, so the comparison below would fail for
            // them.
            continue;
        }
        EXPECT_EQ(Show(Decode(typed, false)), expected) << name << " by the prefix keys";
    }
}

// Follows the decoder's waits step by step. A lone Esc may be a key or the start of a sequence, so
// it is held until Expire, and PendingTimeoutMs tells the caller how long to wait before calling
// that.
TEST(TermInputTest, LoneEscWaitsOnlyTheEscDelay) {
    InputDecoder d(TestSettings());
    std::vector<DecodedInput> out;
    d.Feed("\x1b", 1, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(d.PendingTimeoutMs(), 25);
    d.Expire(out);
    EXPECT_EQ(Show(out), "011B/00 ");
    EXPECT_EQ(d.PendingTimeoutMs(), -1);

    // Alt+x needs no wait at all.
    out.clear();
    d.Feed("\x1bx", 2, out);
    EXPECT_EQ(Show(out), "2D00/08 ");
    EXPECT_EQ(d.PendingTimeoutMs(), -1);

    // A CSI split after Esc and after its introducer keeps reading: the wait
    // grows to the sequence time-out, and the rest completes the key.
    out.clear();
    d.Feed("\x1b", 1, out);
    d.Feed("[", 1, out);
    EXPECT_EQ(d.PendingTimeoutMs(), 300);
    d.Feed("6;", 2, out);
    // An unfinished sequence must give no output at all, since its digits would otherwise appear
    // as typed characters.
    EXPECT_TRUE(out.empty());
    d.Feed("5~", 2, out);
    EXPECT_EQ(Show(out), "76E0/04 ");

    // Esc [ that goes no further was Alt+[; a half sequence is dropped, and the
    // bytes after the wait decode afresh.
    out.clear();
    d.Feed("\x1b[", 2, out);
    d.Expire(out);
    EXPECT_EQ(Show(out), "1A00/08 ");
    out.clear();
    d.Feed("\x1b[6;", 4, out);
    d.Expire(out);
    // The dropped "\x1b[6;" must leave nothing behind: the a is a plain a and not the end of the
    // old sequence.
    d.Feed("a", 1, out);
    EXPECT_EQ(Show(out), "1E61/00 ");

    // Three Esc in one read are three Esc keys.
    out.clear();
    // An Esc after an Esc is not taken as Alt+Esc; each one is a key of its own.
    d.Feed("\x1b\x1b\x1b", 3, out);
    d.Expire(out);
    EXPECT_EQ(Show(out), "011B/00 011B/00 011B/00 ");
}

// A number is limited to the range 0 to 1000, so 5000 becomes 1000 and -4 becomes 0. Text that is
// no number, and an empty value, give the default of 25 and not 0.
TEST(TermInputTest, EscDelayComesFromTheEnvironment) {
    struct {
        const char* value;
        int delay;
    } cases[] = {{"80", 80}, {"0", 0}, {"5000", 1000}, {"-4", 0}, {"abc", 25}, {"", 25}};
    for (const auto& c : cases) {
        setenv("VDR_ESC_DELAY", c.value, 1);
        EXPECT_EQ(InputSettingsFromEnvironment().esc_delay_ms, c.delay) << c.value;
    }
    unsetenv("VDR_ESC_DELAY");
    EXPECT_EQ(InputSettingsFromEnvironment().esc_delay_ms, 25);

    // Over ssh the default is longer; VDR_ESC_DELAY still decides.
    for (const char* name : {"SSH_CONNECTION", "SSH_TTY"}) {
        // The names are set one at a time and removed at the end of each round, which proves that
        // either one alone is enough for the longer default.
        setenv(name, "x", 1);
        EXPECT_EQ(InputSettingsFromEnvironment().esc_delay_ms, 100) << name;
        setenv("VDR_ESC_DELAY", "40", 1);
        EXPECT_EQ(InputSettingsFromEnvironment().esc_delay_ms, 40) << name;
        unsetenv("VDR_ESC_DELAY");
        unsetenv(name);
    }
}

// When a slow link splits a key after its Esc, the Esc delay can run out before the rest arrives.
// The decoder has then already given Esc and must swallow the late rest, or "[6~" would appear as
// typed text. It may do so only shortly after a lone Esc.
TEST(TermInputTest, TheLateRestOfASplitKeyIsDroppedNotTyped) {
    long long now = 1000;
    InputSettings settings = TestSettings();
    // The clock reads the local variable by reference, so adding to now moves the decoder's time
    // without any real waiting.
    settings.clock = [&now] { return now; };
    InputDecoder d(settings);
    std::vector<DecodedInput> out;
    // Esc, its delay runs out, and the rest of PgDn comes 60 ms later.
    d.Feed("\x1b", 1, out);
    now += 25;
    d.Expire(out);
    now += 35;
    d.Feed("[6~", 3, out);
    d.Expire(out);
    EXPECT_EQ(Show(out), "011B/00 ");
    // The rest in two pieces, and an SS3's rest (F1's "OP") likewise.
    d.Feed("\x1b", 1, out);
    d.Expire(out);
    d.Feed("[6", 2, out);
    // Half of a late rest is held like an unfinished sequence, with the sequence time-out, until
    // the ~ shows that it can be dropped.
    EXPECT_EQ(d.PendingTimeoutMs(), 300);
    d.Feed("~", 1, out);
    d.Feed("\x1b", 1, out);
    d.Expire(out);
    d.Feed("OP", 2, out);
    d.Expire(out);
    // The output was not cleared, so these are the Esc from the first part and the two sent since;
    // none of the three rests has added a key.
    EXPECT_EQ(Show(out), "011B/00 011B/00 011B/00 ");

    // After the sequence time-out it is typing again; so is text that is no
    // sequence's rest, and a tail after a key that was not a lone Esc.
    out.clear();
    d.Feed("\x1b", 1, out);
    d.Expire(out);
    // One millisecond more than the 300 of the sequence time-out, so the same bytes now count as
    // typed.
    now += 301;
    d.Feed("[6~", 3, out);
    d.Expire(out);
    d.Feed("\x1b", 1, out);
    d.Expire(out);
    d.Feed("[", 1, out);
    d.Feed("x", 1, out);
    d.Feed("[6~", 3, out);
    d.Expire(out);
    // Read in groups: Esc and the typed "[6~", then Esc with "[" and "x", which form no sequence's
    // rest, then "[6~" typed again because x was the last key. In the middle group the held "["
    // must come out before the x.
    EXPECT_EQ(Show(out),
              "011B/00 1A5B/00 0736/00 297E/02 011B/00 1A5B/00 2D78/00 1A5B/00 "
              "0736/00 297E/02 ");
}

// Inside a paste a line end is one Enter, 1C0D, whether it is CR LF or LF alone; outside, LF would
// be Ctrl+Enter, 1C0A. In the last case the unfinished "\x1b[20" could be the end marker, so it is
// held and then dropped, not typed.
TEST(TermInputTest, BracketedPasteArrivesAsTypedCharacters) {
    RunCases({
        {"paste",
         "\x1b[200~ab\r\nc\nd\x1b[201~",
         {{0x1E61, 0}, {0x3062, 0}, {0x1C0D, 0}, {0x2E63, 0}, {0x1C0D, 0}, {0x2064, 0}}},
        // Control bytes and Esc inside a paste are not keys; no prefix acts.
        {"paste", "\x1b[200~\x1bx\x1d\x0e\ty\x1b[201~", {{0x2D78, 0}, {0x0F09, 0}, {0x1579, 0}}},
        {"paste", "\x1b[200~\xc3\xa9\x1b[201~", {{0x0082, 0}}},
        // After the paste, keys decode as keys again.
        {"paste", "\x1b[200~x\x1b[201~\x0e", {{0x2D78, 0}, {0x310E, kCtrl}}},
        // A paste that never ends still delivers what it holds, and is over
        // when the input goes quiet.
        {"paste", "\x1b[200~xy\x1b[20", {{0x2D78, 0}, {0x1579, 0}}},
    });
}

// Characters beyond ASCII have no key of their own, so their code has a zero scan code and the
// CP437 byte: U+00E9 is 0082. A replacement letter comes as if typed, so L with stroke is 264C
// with Shift. An incomplete character waits for its remaining bytes, and Expire drops it.
TEST(TermInputTest, Utf8CharactersArriveAsTheirCp437Byte) {
    RunCases({
        {"UTF-8", "\xc3\xa9", {{0x0082, 0}}},      // e acute
        {"UTF-8", "\xe2\x96\x92", {{0x00B1, 0}}},  // medium shade
        {"UTF-8", "\xe2\x98\xba", {{0x0001, 0}}},  // white smiling face
        // A character the code page lacks: its one-character form (L with
        // stroke as L, o with double acute as o), or refused (the euro sign,
        // whose form is three characters).
        {"UTF-8", "\xc5\x81\xc5\x91", {{0x264C, 0x02}, {0x186F, 0}}},
        {"UTF-8",
         "\xe2\x82\xac"
         "a",
         {{0xFE00, 0}, {0x1E61, 0}}},
        {"UTF-8", "\xc3", {}},                  // cut short
        {"UTF-8", "\xff\xc3x", {{0x2D78, 0}}},  // invalid bytes are skipped
        {"UTF-8",
         "\xed\xa0\x80"
         "a",
         {{0x1E61, 0}}},                           // a surrogate is no character
        {"UTF-8", "\x1b\xc3\xa9", {{0x0082, 0}}},  // Alt has no code for it
    });
}

// Sequences that are no keys must be consumed to their final byte, so that no part of them is
// typed. A control byte inside a CSI ends it and counts as a key itself: 0x01 is Ctrl+A. Even
// after 100 digits the decoder has to look for the end, so that only the x remains.
TEST(TermInputTest, OtherTerminalReportsAreNoKeys) {
    RunCases({
        {"focus", "\x1b[I\x1b[O", {}},
        {"kitty flags reply", "\x1b[?1u", {}},
        {"device attributes", "\x1b[?64;1;2c", {}},
        {"unknown", "\x1b[99~\x1b[5z", {}},
        {"garbage in a CSI", "\x1b[1\x01", {{0x1E01, kCtrl}}},
        {"overlong CSI", "\x1b[" + std::string(100, '1') + "~x", {{0x2D78, 0}}},
    });
}

// Reports count columns and rows from 1, column first, while MouseEvent takes row and column from
// 0: "\x1b[<0;10;5M" is row 4, column 9. In the SGR form a final m is a release. The button number
// includes modifiers, so 18 is the right button, 2, plus 16 for Ctrl, and 69 is wheel down, 65,
// plus 4 for Shift.
TEST(TermInputTest, MouseReportsAreClicksAndTheWheelIsUpAndDown) {
    using Kind = MouseEvent::Kind;
    const auto mouse = [](Kind kind, int button, int row, int col) {
        DecodedInput d;
        d.mouse = MouseEvent{kind, button, row, col};
        return d;
    };
    // The wheel gives the same code as the grey arrow key, with no mouse event attached, so code
    // that handles keys needs nothing extra for it.
    const DecodedInput up{{0x48E0, 0}, false, {}};
    const DecodedInput down{{0x50E0, 0}, false, {}};
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<DecodedInput> want;
    };
    // The X10 form sends three bytes, each 32 above its value: ' ' is button 0, '*' (42) is column
    // 10 and '%' (37) is row 5. '#' is 3, a release that does not name the button. The three bytes
    // are data, so a key right after them must still be read as a key.
    const Case cases[] = {
        {"SGR press and release",
         "\x1b[<0;10;5M\x1b[<0;10;5m",
         {mouse(Kind::kPress, 0, 4, 9), mouse(Kind::kRelease, 0, 4, 9)}},
        {"SGR right button, with Ctrl", "\x1b[<18;200;30M", {mouse(Kind::kPress, 2, 29, 199)}},
        {"SGR wheel", "\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<69;1;1M", {up, down, down}},
        {"SGR motion, wheel release, other buttons: nothing",
         "\x1b[<32;3;3M\x1b[<64;1;1m\x1b[<128;1;1M",
         {}},
        {"SGR cut short or empty", "\x1b[<M\x1b[<0;0;1M", {}},
        {"X10 press and release",
         "\x1b[M *%\x1b[M#*%",
         {mouse(Kind::kPress, 0, 4, 9), mouse(Kind::kRelease, 0, 4, 9)}},
        {"X10 wheel", "\x1b[M`!!\x1b[Ma!!", {up, down}},
        {"X10 then a key", "\x1b[M *%x", {mouse(Kind::kPress, 0, 4, 9), {{0x2D78, 0}, false, {}}}},
    };
    for (const Case& c : cases) {
        for (bool bytewise : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (bytewise ? " bytewise" : ""));
            // Compared as values and not through Show, which would leave out the mouse event.
            EXPECT_EQ(Decode(c.bytes, bytewise), c.want);
        }
    }
}

// The seed is fixed and the standard defines the generator's output, so the run number in a
// failure message identifies the same bytes every time.
TEST(TermInputTest, RandomBytesNeverCrashOrHang) {
    std::mt19937 rng(20261220);
    const std::string alphabet = "\x1b[O;:0123456789~uAPZ_\r\n\x7f\x1d\x1f\xc3\xa9\xe2x";
    for (int run = 0; run < 2000; ++run) {
        InputDecoder d(TestSettings());
        std::vector<DecodedInput> out;
        std::string bytes;
        const int n = 1 + static_cast<int>(rng() % 64);
        for (int i = 0; i < n; ++i) {
            // About a third of the bytes are arbitrary; the others come from characters that make
            // up sequences, prefixes and UTF-8, because purely random bytes would seldom get far
            // into a sequence.
            bytes += (rng() % 3 == 0) ? static_cast<char>(rng() & 0xFF)
                                      : alphabet[rng() % alphabet.size()];
        }
        std::size_t at = 0;
        while (at < bytes.size()) {
            // Reads of 1 to 8 bytes, limited to what is left, cut sequences at arbitrary places.
            // The step is at least 1, so the loop ends.
            const std::size_t len = std::min<std::size_t>(1 + rng() % 8, bytes.size() - at);
            d.Feed(bytes.data() + at, len, out);
            at += len;
            // Lets the wait run out in the middle of the input about once in four reads, which
            // also tests the states that follow an expired sequence.
            if (rng() % 4 == 0) d.Expire(out);
        }
        d.Expire(out);
        ASSERT_EQ(d.PendingTimeoutMs(), -1) << "run " << run;
        // Some sequences give more than one keystroke, such as a win32 record with a repeat count.
        // The limit of 16 for each input byte fails if a large count is followed without a bound.
        ASSERT_LE(out.size(), bytes.size() * 16) << "run " << run;
    }
}

// Each mode that is switched on needs its counterpart on the way out, or the user's shell would be
// left with a terminal in a changed state. Only the presence of each sequence is checked, not the
// order.
TEST(TermInputTest, ModesAreRequestedAndUndone) {
    const std::string on = InputModesOn();
    const std::string off = InputModesOff();
    for (const char* mode :
         {"\x1b[?2004h", "\x1b[>4;2m", "\x1b[>1u", "\x1b[?9001h", "\x1b=", "\x1b[?1036h"}) {
        // Adding 1 skips the Esc byte, so the failure message does not send a live sequence to the
        // terminal that shows it.
        EXPECT_NE(on.find(mode), std::string::npos) << mode + 1;
    }
    for (const char* undo :
         {"\x1b[?2004l", "\x1b[>4m", "\x1b[<u", "\x1b[?9001l", "\x1b>", "\x1b[?1036r"}) {
        EXPECT_NE(off.find(undo), std::string::npos) << undo + 1;
    }
    // The two ways of getting the undo text must agree, so a mode added to one has to be in the
    // other as well.
    EXPECT_EQ(off, InputModesOffSequence());
}

}  // namespace
}  // namespace vdr::platform
