// The terminal input decoder (see term_input.h).
//
// Bytes collect in a buffer; each step decodes the key at its front, or says
// that the bytes there are the start of something longer and more must come.
// A step decodes into key presses (a PC key and the modifiers held), and each
// press goes through the prefix keys and the one keyboard table on its way out.
//
// Invariants: every step consumes at least one byte or waits for more; nothing
// waits once Expire is called; sequences are bounded (kMaxSequence), so garbage
// cannot hold the buffer.
#include "platform/term_input.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "platform/cp437.h"
#include "platform/linux_console.h"

namespace vdr::platform {

struct InputDecoder::Press {
    enum class Kind { kKey, kCtrlPrefix, kAltPrefix, kPasteStart, kPasteEnd, kMouse, kRefused };
    Kind kind = Kind::kKey;
    KeyPress press;
    MouseEvent mouse;            // kMouse
    bool explicit_mods = false;  // the bytes said which modifiers were held
    bool from_map = false;       // bound by the key map: never a built-in prefix
    bool paste = false;          // typed by a paste: no prefixes, no console modifiers
    int repeat = 1;
};

namespace {

using Press = InputDecoder::Press;
constexpr char kEsc = '\x1b';
constexpr std::size_t kMaxSequence = 64;
constexpr int kMaxRepeat = 16;
constexpr std::string_view kPasteEnd = "\x1b[201~";

Press Key(PcKey key, bool shift = false, bool ctrl = false, bool alt = false) {
    Press p;
    p.press = KeyPress{key, 0, shift, ctrl, alt};
    return p;
}

Press Char(std::uint8_t ch, bool shift = false, bool ctrl = false, bool alt = false) {
    Press p;
    p.press = KeyPress{PcKey::kChar, ch, shift, ctrl, alt};
    return p;
}

// A character from its Unicode code point: ASCII as itself, the rest as its
// CP437 byte; false when CP437 has no such character.
bool UnicodeChar(char32_t u, std::uint8_t* ch) {
    if (u >= 0x20 && u < 0x7F) {
        *ch = static_cast<std::uint8_t>(u);
        return true;
    }
    if (u < 0x80) return false;
    const int c = UnicodeToCp437(u);
    if (c <= 0) return false;
    *ch = static_cast<std::uint8_t>(c);
    return true;
}

// A character typed that the code page lacks: its one-character form in it by
// the transliteration the data tool's import uses (Ł as L), if it has one.
bool TransliteratedChar(char32_t u, std::uint8_t* ch) {
    if (u < 0x80) return false;
    std::string utf8;
    AppendUtf8(u, utf8);
    const std::string closest = TransliterateToCp437(utf8);
    if (closest.size() != 1) return false;
    *ch = static_cast<std::uint8_t>(closest[0]);
    return true;
}

enum class Utf8Status { kOk, kNeedMore, kInvalid };

// Decodes the UTF-8 character at the front of `s` (which is not empty).
Utf8Status DecodeUtf8(std::string_view s, char32_t* u, std::size_t* len) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t n;
    char32_t cp;
    if (b0 < 0x80) {
        *u = b0;
        *len = 1;
        return Utf8Status::kOk;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        *len = 1;
        return Utf8Status::kInvalid;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (i >= s.size()) return Utf8Status::kNeedMore;
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) {
            *len = i;
            return Utf8Status::kInvalid;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    *len = n;
    // Overlong forms, surrogates and code points past U+10FFFF are not characters.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return Utf8Status::kInvalid;
    }
    *u = cp;
    return Utf8Status::kOk;
}

// A control byte or DEL as the key it stands for.
Press ControlByte(unsigned char b) {
    switch (b) {
        case 0x00:
            return Char(' ', false, true);  // Ctrl+Space (also Ctrl+2, Ctrl+@)
        case 0x08:
            return Key(PcKey::kBackspace);  // terminals that send ^H for Backspace
        case 0x09:
            return Key(PcKey::kTab);
        case 0x0A:
            return Key(PcKey::kEnter, false, true);  // line feed: Ctrl+Enter
        case 0x0D:
            return Key(PcKey::kEnter);
        case 0x1B:
            return Key(PcKey::kEsc);
        case 0x1C:
            return Char('\\', false, true);
        case 0x1D:
            return Char(']', false, true);
        case 0x1E:
            return Char('6', false, true);
        case 0x1F:
            return Char('-', false, true);
        case 0x7F:
            return Key(PcKey::kBackspace);
        default:
            return Char(static_cast<std::uint8_t>('a' + b - 1), false, true);
    }
}

// The fields of a CSI or SS3 parameter string: ';' separates fields, ':' their
// parts; -1 stands for an empty number.
using Fields = std::vector<std::vector<long>>;

Fields ParseFields(std::string_view params) {
    Fields fields(1, std::vector<long>(1, -1));
    for (char c : params) {
        if (c == ';') {
            fields.emplace_back(1, -1);
        } else if (c == ':') {
            fields.back().push_back(-1);
        } else if (c >= '0' && c <= '9') {
            long& v = fields.back().back();
            v = std::min<long>((v < 0 ? 0 : v) * 10 + (c - '0'), 10'000'000);
        }
    }
    return fields;
}

long Field(const Fields& f, std::size_t i, std::size_t part = 0, long def = -1) {
    if (i >= f.size() || part >= f[i].size() || f[i][part] < 0) return def;
    return f[i][part];
}

// Applies an xterm-style modifier number (1 + Shift 1, Alt 2, Ctrl 4, Meta 8).
void ApplyModifiers(Press& p, long m) {
    if (m < 2) return;
    const long bits = m - 1;
    p.press.shift = p.press.shift || (bits & 1);
    p.press.alt = p.press.alt || (bits & 2);
    p.press.ctrl = p.press.ctrl || (bits & 4);
    p.explicit_mods = true;
}

// What a code of a terminal protocol stands for: a key of the PC, or (for a
// key of the keypad that types a character) that character.
struct CodedKey {
    long code;
    PcKey key;
    std::uint8_t ch = 0;
    Press Of() const { return ch != 0 ? Char(ch) : Key(key); }
};

// The codes of kitty's keys that are not characters (its keypad from 57399 on),
// and the control characters that are keys of their own.
constexpr CodedKey kCodeKeys[] = {
    {27, PcKey::kEsc},        {13, PcKey::kEnter},        {9, PcKey::kTab},
    {8, PcKey::kBackspace},   {127, PcKey::kBackspace},   {57361, PcKey::kPrtSc},
    {57362, PcKey::kPause},   {57409, PcKey::kKpPoint},   {57410, PcKey::kKpSlash},
    {57411, PcKey::kKpStar},  {57412, PcKey::kKpMinus},   {57413, PcKey::kKpPlus},
    {57414, PcKey::kKpEnter}, {57415, PcKey::kNone, '='}, {57416, PcKey::kNone, ','},
    {57417, PcKey::kKpLeft},  {57418, PcKey::kKpRight},   {57419, PcKey::kKpUp},
    {57420, PcKey::kKpDown},  {57421, PcKey::kKpPgUp},    {57422, PcKey::kKpPgDn},
    {57423, PcKey::kKpHome},  {57424, PcKey::kKpEnd},     {57425, PcKey::kKpIns},
    {57426, PcKey::kKpDel},   {57427, PcKey::kKpCenter},
};

const CodedKey* FindCode(long code) {
    for (const CodedKey& k : kCodeKeys)
        if (k.code == code) return &k;
    return nullptr;
}

// A key given by its code, as kitty (CSI code;mods u) and modifyOtherKeys
// (CSI 27;mods;code ~) send it. False for codes that are no key of the PC.
bool CodeKey(long code, long mods, long text, Press* out) {
    Press p;
    if (const CodedKey* k = FindCode(code)) {
        p = k->Of();
    } else if (code >= 57399 && code <= 57408) {
        p = Key(static_cast<PcKey>(static_cast<int>(PcKey::kKp0) + (code - 57399)));
    } else if (code >= 1 && code < 0x20) {
        p = ControlByte(static_cast<unsigned char>(code));
    } else {
        std::uint8_t ch;
        if (code < 0 || !UnicodeChar(static_cast<char32_t>(code), &ch)) return false;
        p = Char(ch);
    }
    ApplyModifiers(p, mods);
    p.explicit_mods = true;
    if (p.press.key == PcKey::kChar && !p.press.ctrl && !p.press.alt) {
        std::uint8_t t;
        // The text the key typed, where the terminal says it, is the character.
        if (text > 0 && UnicodeChar(static_cast<char32_t>(text), &t)) {
            p.press.ch = t;
        } else if (p.press.shift) {
            p.press.ch = ShiftedCharacter(p.press.ch);
        }
    }
    *out = p;
    return true;
}

// The keys of CSI n ~ (VT220 and its descendants; 25-34 as the Linux console
// and rxvt send Shift+F3 to Shift+F10).
bool TildeKey(long n, Press* out) {
    static constexpr struct {
        long n;
        PcKey key;
        bool shift;
    } kTilde[] = {
        {1, PcKey::kHome, false}, {2, PcKey::kIns, false},  {3, PcKey::kDel, false},
        {4, PcKey::kEnd, false},  {5, PcKey::kPgUp, false}, {6, PcKey::kPgDn, false},
        {7, PcKey::kHome, false}, {8, PcKey::kEnd, false},  {11, PcKey::kF1, false},
        {12, PcKey::kF2, false},  {13, PcKey::kF3, false},  {14, PcKey::kF4, false},
        {15, PcKey::kF5, false},  {17, PcKey::kF6, false},  {18, PcKey::kF7, false},
        {19, PcKey::kF8, false},  {20, PcKey::kF9, false},  {21, PcKey::kF10, false},
        {23, PcKey::kF11, false}, {24, PcKey::kF12, false}, {25, PcKey::kF3, true},
        {26, PcKey::kF4, true},   {28, PcKey::kF5, true},   {29, PcKey::kF6, true},
        {31, PcKey::kF7, true},   {32, PcKey::kF8, true},   {33, PcKey::kF9, true},
        {34, PcKey::kF10, true},
    };
    for (const auto& t : kTilde) {
        if (t.n == n) {
            *out = Key(t.key, t.shift);
            out->explicit_mods = t.shift;
            return true;
        }
    }
    return false;
}

// The keys of a final letter, and whether the sequence itself says which
// modifiers were held (so that the modifier state the terminal reports besides
// is not added to them).
struct LetterKeyOf {
    char final;
    PcKey key;
    std::uint8_t ch = 0;
    bool shift = false;
    bool ctrl = false;
    bool explicit_mods = false;
};

// CSI 1;mods X and SS3 X alike: the cursor keys and F1-F4.
constexpr LetterKeyOf kLetterKeys[] = {
    {'A', PcKey::kUp},   {'B', PcKey::kDown}, {'C', PcKey::kRight},    {'D', PcKey::kLeft},
    {'H', PcKey::kHome}, {'F', PcKey::kEnd},  {'E', PcKey::kKpCenter}, {'P', PcKey::kF1},
    {'Q', PcKey::kF2},   {'R', PcKey::kF3},   {'S', PcKey::kF4},
};
// CSI only: back tab, and rxvt's Shift+cursor keys.
constexpr LetterKeyOf kCsiLetterKeys[] = {
    {'Z', PcKey::kTab, 0, true, false, true},  {'a', PcKey::kUp, 0, true, false, true},
    {'b', PcKey::kDown, 0, true, false, true}, {'c', PcKey::kRight, 0, true, false, true},
    {'d', PcKey::kLeft, 0, true, false, true},
};
// SS3 only: the application keypad, and rxvt's Ctrl+cursor keys.
constexpr LetterKeyOf kSs3LetterKeys[] = {
    {'M', PcKey::kKpEnter},
    {'j', PcKey::kKpStar},
    {'k', PcKey::kKpPlus},
    {'m', PcKey::kKpMinus},
    {'o', PcKey::kKpSlash},
    {'n', PcKey::kKpPoint},
    {'X', PcKey::kNone, '='},
    {'l', PcKey::kNone, ','},
    {'a', PcKey::kUp, 0, false, true, true},
    {'b', PcKey::kDown, 0, false, true, true},
    {'c', PcKey::kRight, 0, false, true, true},
    {'d', PcKey::kLeft, 0, false, true, true},
};

template <std::size_t N>
bool FindLetter(const LetterKeyOf (&table)[N], char f, Press* out) {
    for (const LetterKeyOf& k : table) {
        if (k.final != f) continue;
        *out = k.ch != 0 ? Char(k.ch) : Key(k.key, k.shift, k.ctrl);
        out->explicit_mods = k.explicit_mods;
        return true;
    }
    return false;
}

// The keys of CSI 1;mods X and SS3 X (cursor keys, F1-F4, the keypad).
bool LetterKey(char f, bool ss3, Press* out) {
    if (FindLetter(kLetterKeys, f, out)) return true;
    if (!ss3) return FindLetter(kCsiLetterKeys, f, out);
    if (FindLetter(kSs3LetterKeys, f, out)) return true;
    if (f >= 'p' && f <= 'y') {
        *out = Key(static_cast<PcKey>(static_cast<int>(PcKey::kKp0) + (f - 'p')));
        return true;
    }
    return false;
}

// The virtual keys of win32-input-mode that are keys of their own: the grey key
// when the record says "enhanced", else the keypad's.
struct VirtualKey {
    long vk;
    PcKey enhanced;
    PcKey plain;
};

constexpr VirtualKey kVirtualKeys[] = {
    {0x03, PcKey::kPause, PcKey::kPause},  // VK_CANCEL: Ctrl+Break
    {0x08, PcKey::kBackspace, PcKey::kBackspace}, {0x09, PcKey::kTab, PcKey::kTab},
    {0x0C, PcKey::kKpCenter, PcKey::kKpCenter},   {0x0D, PcKey::kKpEnter, PcKey::kEnter},
    {0x13, PcKey::kPause, PcKey::kPause},         {0x1B, PcKey::kEsc, PcKey::kEsc},
    {0x21, PcKey::kPgUp, PcKey::kKpPgUp},         {0x22, PcKey::kPgDn, PcKey::kKpPgDn},
    {0x23, PcKey::kEnd, PcKey::kKpEnd},           {0x24, PcKey::kHome, PcKey::kKpHome},
    {0x25, PcKey::kLeft, PcKey::kKpLeft},         {0x26, PcKey::kUp, PcKey::kKpUp},
    {0x27, PcKey::kRight, PcKey::kKpRight},       {0x28, PcKey::kDown, PcKey::kKpDown},
    {0x2C, PcKey::kPrtSc, PcKey::kPrtSc},         {0x2D, PcKey::kIns, PcKey::kKpIns},
    {0x2E, PcKey::kDel, PcKey::kKpDel},           {0x6A, PcKey::kKpStar, PcKey::kKpStar},
    {0x6B, PcKey::kKpPlus, PcKey::kKpPlus},       {0x6D, PcKey::kKpMinus, PcKey::kKpMinus},
    {0x6E, PcKey::kKpPoint, PcKey::kKpPoint},     {0x6F, PcKey::kKpSlash, PcKey::kKpSlash},
};

const VirtualKey* FindVirtualKey(long vk) {
    for (const VirtualKey& k : kVirtualKeys)
        if (k.vk == vk) return &k;
    return nullptr;
}

// A win32-input-mode record: CSI Vk;Sc;Uc;Kd;Cs;Rc _ (virtual key, scan code,
// character, key down, control key state, repeat count).
bool Win32Key(const Fields& f, Press* out) {
    const long vk = Field(f, 0, 0, 0);
    const long sc = Field(f, 1, 0, 0);
    const long uc = Field(f, 2, 0, 0);
    const long down = Field(f, 3, 0, 0);
    const long state = Field(f, 4, 0, 0);
    const long repeat = Field(f, 5, 0, 1);
    if (down == 0) return false;  // a release
    const bool shift = state & 0x0010;
    const bool ctrl = state & 0x000C;
    const bool alt = state & 0x0003;
    const bool enhanced = state & 0x0100;
    Press p;
    if (const VirtualKey* k = FindVirtualKey(vk)) {
        p = Key(enhanced ? k->enhanced : k->plain);
    } else if (vk >= 0x60 && vk <= 0x69) {
        p = Key(static_cast<PcKey>(static_cast<int>(PcKey::kKp0) + (vk - 0x60)));
    } else if (vk >= 0x70 && vk <= 0x7B) {
        p = Key(static_cast<PcKey>(static_cast<int>(PcKey::kF1) + (vk - 0x70)));
    } else if ((ctrl || alt) && !(ctrl && alt && uc >= 0x20) &&
               ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
        // Ctrl and Alt go by the key's label, whatever the layout.
        p = Char(static_cast<std::uint8_t>(vk >= 'A' ? vk + 0x20 : vk));
    } else if ((ctrl || alt) && !(ctrl && alt && uc >= 0x20) &&
               (CharacterOfScan(static_cast<std::uint8_t>(sc & 0xFF)) != 0 ||
                (uc > 0x20 && uc < 0x80))) {
        // Other typing keys by their place on the keyboard, as the PC
        // knows them, else by the character they give.
        const std::uint8_t at =
            sc > 0 && sc < 0x80 ? CharacterOfScan(static_cast<std::uint8_t>(sc)) : 0;
        p = Char(at != 0 ? at : static_cast<std::uint8_t>(uc));
    } else if (uc >= 0x20) {
        // A character typed (AltGr reports Ctrl and Alt together).
        std::uint8_t ch;
        if (!UnicodeChar(static_cast<char32_t>(uc), &ch)) return false;
        p = Char(ch);
        if (ctrl && alt) {
            p.press.shift = shift;
            p.explicit_mods = true;
            p.repeat = static_cast<int>(std::clamp<long>(repeat, 1, kMaxRepeat));
            *out = p;
            return true;
        }
    } else {
        return false;  // a modifier key alone, or a key with no character
    }
    p.press.shift = p.press.shift || shift;
    p.press.ctrl = p.press.ctrl || ctrl;
    p.press.alt = p.press.alt || alt;
    p.explicit_mods = true;
    p.repeat = static_cast<int>(std::clamp<long>(repeat, 1, kMaxRepeat));
    *out = p;
    return true;
}

// A mouse report: the button byte of xterm's protocols (its low two bits the
// button, 3 a release in the old form; 32 motion; 64 the wheel, 4, 8 and 16 the
// modifiers) and the 1-based cell. Motion and the buttons past the third are
// dropped; the wheel is the Up and Down keys.
void MouseReport(long code, long col, long row, bool release, std::vector<Press>& out) {
    if (code < 0 || col < 1 || row < 1 || (code & 32) != 0) return;
    if ((code & 64) != 0) {
        if (release || (code & 3) > 1 || (code & 128) != 0) return;
        out.push_back(Key((code & 3) == 0 ? PcKey::kUp : PcKey::kDown));
        return;
    }
    if ((code & 128) != 0) return;
    Press p;
    p.kind = Press::Kind::kMouse;
    p.mouse.button = static_cast<int>(code & 3);
    p.mouse.kind =
        release || p.mouse.button == 3 ? MouseEvent::Kind::kRelease : MouseEvent::Kind::kPress;
    if (p.mouse.button == 3) p.mouse.button = 0;
    p.mouse.row = static_cast<int>(std::min(row, 10'000L)) - 1;
    p.mouse.col = static_cast<int>(std::min(col, 10'000L)) - 1;
    out.push_back(p);
}

// Interprets a complete CSI sequence: `params` (parameter and intermediate
// bytes) and its final byte. Appends nothing for sequences that are no key.
void InterpretCsi(std::string_view params, char final, std::vector<Press>& out) {
    if (!params.empty() && params[0] == '<') {
        // The SGR form of a mouse report: CSI < button ; column ; row M (m: release).
        if (final != 'M' && final != 'm') return;
        const Fields f = ParseFields(params.substr(1));
        MouseReport(Field(f, 0), Field(f, 1), Field(f, 2), final == 'm', out);
        return;
    }
    if (!params.empty() && (params[0] == '=' || params[0] == '>' || params[0] == '?')) {
        return;  // replies: nothing asked for them
    }
    const Fields f = ParseFields(params);
    // Kitty's event type: 3 is a release.
    if (Field(f, 1, 1, 1) == 3) return;
    Press p;
    switch (final) {
        case '~': {
            const long n = Field(f, 0);
            if (n == 200 || n == 201) {
                Press paste;
                paste.kind = n == 200 ? Press::Kind::kPasteStart : Press::Kind::kPasteEnd;
                out.push_back(paste);
                return;
            }
            if (n == 27 && f.size() >= 3) {
                if (CodeKey(Field(f, 2), Field(f, 1), -1, &p)) out.push_back(p);
                return;
            }
            if (!TildeKey(n, &p)) return;
            ApplyModifiers(p, Field(f, 1));
            out.push_back(p);
            return;
        }
        case '^':
        case '$':
        case '@': {  // rxvt: Ctrl, Shift, Ctrl+Shift
            if (!TildeKey(Field(f, 0), &p)) return;
            p.press.ctrl = final != '$';
            p.press.shift = p.press.shift || final != '^';
            p.explicit_mods = true;
            out.push_back(p);
            return;
        }
        case 'u':
            if (CodeKey(Field(f, 0), Field(f, 1), Field(f, 2), &p)) out.push_back(p);
            return;
        case '_':
            if (Win32Key(f, &p)) out.push_back(p);
            return;
        default:
            if (!LetterKey(final, false, &p)) return;
            ApplyModifiers(p, Field(f, 1));
            out.push_back(p);
            return;
    }
}

void InterpretSs3(std::string_view params, char final, std::vector<Press>& out) {
    Press p;
    if (!LetterKey(final, true, &p)) return;
    // Modifiers as a number before the final byte (ESC O 2 P) or after "1;".
    const Fields f = ParseFields(params);
    ApplyModifiers(p, f.back().front());
    out.push_back(p);
}

// Whether `s` starts with the rest of a CSI or SS3 sequence whose Esc came
// before: [ or O, parameter bytes, a final byte. Typing rarely gives that, a
// key whose bytes the link held apart always does. A CSI's rest may itself come
// in pieces ("[6", then "~"): parameter bytes alone are taken for its start. An
// SS3's rest is two bytes, which come together; a typed O must stay a letter.
bool IsSequenceTail(std::string_view s) {
    if (s.size() < 2 || (s[0] != '[' && s[0] != 'O')) return false;
    for (std::size_t i = 1; i < s.size() && i < kMaxSequence; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x40 && c <= 0x7E) return true;
        if (c < 0x20 || c > 0x3F) return false;
    }
    return s[0] == '[';
}

}  // namespace

InputSettings InputSettingsFromEnvironment() {
    InputSettings s;
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    if (set("SSH_CONNECTION") || set("SSH_TTY")) s.esc_delay_ms = InputSettings::kRemoteEscDelayMs;
    if (const char* d = std::getenv("VDR_ESC_DELAY"); d != nullptr && *d != '\0') {
        char* end = nullptr;
        const long v = std::strtol(d, &end, 10);
        if (end != d && *end == '\0') s.esc_delay_ms = static_cast<int>(std::clamp(v, 0L, 1000L));
    }
    s.sequence_timeout_ms = std::max(s.sequence_timeout_ms, s.esc_delay_ms);
    s.key_map = LoadKeyMap();
    return s;
}

InputDecoder::InputDecoder() : InputDecoder(InputSettingsFromEnvironment()) {
    shift_query_ = ProcessConsoleShiftQuery();
}

InputDecoder::InputDecoder(InputSettings settings) : settings_(std::move(settings)) {}

long long InputDecoder::NowMs() const {
    if (settings_.clock) return settings_.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void InputDecoder::Feed(const char* data, std::size_t n, std::vector<DecodedInput>& out) {
    if (n == 0) return;
    if (lone_esc_ms_ >= 0 && buf_.empty() && !paste_ && IsSequenceTail(std::string_view(data, n)) &&
        NowMs() - lone_esc_ms_ <= settings_.sequence_timeout_ms) {
        // The Esc of this sequence went out alone, its delay over: what follows
        // is read as the sequence it is, and dropped.
        buf_ += kEsc;
        drop_next_ = true;
    }
    lone_esc_ms_ = -1;
    buf_.append(data, n);
    console_shift_ = 0;
    if (shift_query_) console_shift_ = std::max(0, shift_query_());
    Drain(out, false);
}

int InputDecoder::PendingTimeoutMs() const {
    // A paste that goes quiet is over, even if its end was lost: Expire ends it.
    if (paste_) return settings_.sequence_timeout_ms;
    if (buf_.empty()) return -1;
    if (buf_.size() == 1 && buf_[0] == kEsc && !paste_) return settings_.esc_delay_ms;
    return settings_.sequence_timeout_ms;
}

void InputDecoder::Expire(std::vector<DecodedInput>& out) {
    Drain(out, true);
    paste_ = false;
    skip_sequence_ = false;
}

void InputDecoder::Drain(std::vector<DecodedInput>& out, bool flush) {
    std::size_t pos = 0;
    std::vector<Press> presses;
    while (pos < buf_.size()) {
        std::size_t used = 0;
        presses.clear();
        const bool done = paste_ ? DecodePaste(pos, flush, &used, presses)
                                 : DecodeOne(pos, flush, &used, presses);
        if (!done) break;
        pos += std::max<std::size_t>(used, 1);
        if (drop_next_) {
            drop_next_ = false;
            continue;
        }
        lone_esc_ms_ = -1;
        for (const Press& p : presses) Emit(p, out);
        // A lone Esc settled by the wait ending: remember when.
        if (flush && pos == buf_.size() && used == 1 && buf_[pos - 1] == kEsc &&
            presses.size() == 1 && presses[0].press.key == PcKey::kEsc) {
            lone_esc_ms_ = NowMs();
        }
    }
    buf_.erase(0, pos);
}

bool InputDecoder::DecodePaste(std::size_t pos, bool flush, std::size_t* used,
                               std::vector<Press>& presses) {
    const std::string_view s = std::string_view(buf_).substr(pos);
    if (s[0] == kEsc) {
        if (s.substr(0, kPasteEnd.size()) == kPasteEnd) {
            paste_ = false;
            *used = kPasteEnd.size();
            return true;
        }
        if (s.size() < kPasteEnd.size() && kPasteEnd.substr(0, s.size()) == s) {
            if (!flush) return false;
            *used = s.size();  // the end of the paste, cut short
            return true;
        }
        *used = 1;  // an Esc inside a paste is not typed
        return true;
    }
    char32_t u = 0;
    const Utf8Status st = DecodeUtf8(s, &u, used);
    if (st == Utf8Status::kNeedMore) {
        if (!flush) return false;
        *used = s.size();
        return true;
    }
    const bool after_cr = paste_cr_;
    paste_cr_ = false;
    if (st == Utf8Status::kInvalid) return true;
    Press p;
    if (u == '\r' || u == '\n') {
        paste_cr_ = u == '\r';
        if (u == '\n' && after_cr) return true;
        p = Key(PcKey::kEnter);
    } else if (u == '\t') {
        p = Key(PcKey::kTab);
    } else {
        std::uint8_t ch;
        if (!UnicodeChar(u, &ch) && !TransliteratedChar(u, &ch)) return true;
        p = Char(ch);
    }
    p.paste = true;
    p.explicit_mods = true;
    presses.push_back(p);
    return true;
}

bool InputDecoder::DecodeOne(std::size_t pos, bool flush, std::size_t* used,
                             std::vector<Press>& presses) {
    const std::string_view s = std::string_view(buf_).substr(pos);
    if (skip_sequence_ && SkipOverlong(s, used)) return true;
    switch (DecodeBound(s, flush, used, presses)) {
        case Bound::kDecoded:
            return true;
        case Bound::kWait:
            return false;
        case Bound::kNone:
            break;
    }
    if (s[0] != kEsc) return DecodeText(s, flush, used, presses);
    return DecodeEscape(s, flush, used, presses);
}

bool InputDecoder::SkipOverlong(std::string_view s, std::size_t* used) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c >= 0x20 && c <= 0x3F) {
        *used = 1;
        return true;
    }
    skip_sequence_ = false;
    if (c >= 0x40 && c <= 0x7E) {
        *used = 1;  // its final byte
        return true;
    }
    return false;
}

InputDecoder::Bound InputDecoder::DecodeBound(std::string_view s, bool flush, std::size_t* used,
                                              std::vector<Press>& presses) const {
    // The longest complete match, or wait while the bytes so far could still
    // become one.
    const std::pair<std::string, KeyBinding>* best = nullptr;
    for (const auto& b : settings_.key_map.bindings) {
        const std::string& seq = b.first;
        if (s.size() >= seq.size()) {
            if (s.compare(0, seq.size(), seq) == 0 && (!best || seq.size() > best->first.size())) {
                best = &b;
            }
        } else if (!flush && seq.compare(0, s.size(), s) == 0) {
            return Bound::kWait;
        }
    }
    if (best == nullptr) return Bound::kNone;
    *used = best->first.size();
    Press p;
    switch (best->second.kind) {
        case KeyBinding::Kind::kIgnore:
            return Bound::kDecoded;
        case KeyBinding::Kind::kCtrlPrefix:
            p.kind = Press::Kind::kCtrlPrefix;
            break;
        case KeyBinding::Kind::kAltPrefix:
            p.kind = Press::Kind::kAltPrefix;
            break;
        case KeyBinding::Kind::kKey:
            p.press = best->second.press;
            break;
    }
    p.from_map = true;
    p.explicit_mods = true;
    presses.push_back(p);
    return Bound::kDecoded;
}

bool InputDecoder::DecodeText(std::string_view s, bool flush, std::size_t* used,
                              std::vector<Press>& presses) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x20 || b0 == 0x7F) {
        presses.push_back(ControlByte(b0));
        *used = 1;
        return true;
    }
    char32_t u = 0;
    const Utf8Status st = DecodeUtf8(s, &u, used);
    if (st == Utf8Status::kNeedMore) {
        if (!flush) return false;
        *used = s.size();
        return true;
    }
    std::uint8_t ch;
    if (st != Utf8Status::kOk) return true;
    if (UnicodeChar(u, &ch) || TransliteratedChar(u, &ch)) {
        presses.push_back(Char(ch));
    } else if (u >= 0xA0) {
        // A character the code page cannot hold: refused, with the beep.
        Press refused;
        refused.kind = Press::Kind::kRefused;
        presses.push_back(refused);
    }
    return true;
}

bool InputDecoder::DecodeEscape(std::string_view s, bool flush, std::size_t* used,
                                std::vector<Press>& presses) {
    if (s.size() == 1) {
        if (!flush) return false;  // a lone Esc, or the start of a sequence
        presses.push_back(Key(PcKey::kEsc));
        *used = 1;
        return true;
    }
    const char intro = s[1];
    if (intro == '[' && s.size() >= 3 && s[2] == 'M')
        return DecodeX10Mouse(s, flush, used, presses);
    if (intro == '[' && s.size() >= 3 && s[2] == '[')
        return DecodeConsoleFKey(s, flush, used, presses);
    if (intro == '[' || intro == 'O') return DecodeSequence(s, flush, used, presses);
    if (intro == kEsc) {
        // Esc Esc: two Esc keys (Alt+Esc is the host's, not the program's).
        presses.push_back(Key(PcKey::kEsc));
        *used = 1;
        return true;
    }
    return DecodeMeta(s, flush, used, presses);
}

bool InputDecoder::DecodeX10Mouse(std::string_view s, bool flush, std::size_t* used,
                                  std::vector<Press>& presses) {
    if (s.size() < 6) {
        if (!flush) return false;
        *used = s.size();  // cut short: dropped
        return true;
    }
    const auto byte = [&](std::size_t i) {
        return static_cast<long>(static_cast<unsigned char>(s[i])) - 32;
    };
    MouseReport(byte(3), byte(4), byte(5), false, presses);
    *used = 6;
    return true;
}

bool InputDecoder::DecodeConsoleFKey(std::string_view s, bool flush, std::size_t* used,
                                     std::vector<Press>& presses) {
    // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
    if (s.size() < 4) {
        if (!flush) return false;
        *used = s.size();
        return true;
    }
    if (s[3] >= 'A' && s[3] <= 'E') {
        presses.push_back(Key(static_cast<PcKey>(static_cast<int>(PcKey::kF1) + s[3] - 'A')));
    }
    *used = 4;
    return true;
}

bool InputDecoder::DecodeSequence(std::string_view s, bool flush, std::size_t* used,
                                  std::vector<Press>& presses) {
    const bool ss3 = s[1] == 'O';
    std::size_t i = 2;
    for (; i < s.size() && i < kMaxSequence; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const bool final = (c >= 0x40 && c <= 0x7E) || (!ss3 && c == '$');
        if (final) {
            const std::string_view params = s.substr(2, i - 2);
            if (ss3) {
                InterpretSs3(params, static_cast<char>(c), presses);
            } else {
                InterpretCsi(params, static_cast<char>(c), presses);
            }
            *used = i + 1;
            return true;
        }
        if (c < 0x20 || c > 0x3F || (ss3 && c >= 0x3C)) {
            // Not a sequence after all: drop what was read, decode on from here.
            // (Ctrl+[ then typing stands for itself after the delay.)
            *used = i;
            return true;
        }
    }
    if (i >= kMaxSequence) {
        // An endless sequence: drop it, and the rest of it as it comes.
        *used = i;
        skip_sequence_ = true;
        return true;
    }
    if (!flush) return false;
    if (s.size() == 2) presses.push_back(Char(static_cast<std::uint8_t>(s[1]), false, false, true));
    *used = s.size();
    return true;
}

bool InputDecoder::DecodeMeta(std::string_view s, bool flush, std::size_t* used,
                              std::vector<Press>& presses) {
    // Meta sends Esc: Esc and a key is Alt+ that key.
    const auto b1 = static_cast<unsigned char>(s[1]);
    Press p;
    if (b1 < 0x20 || b1 == 0x7F) {
        p = ControlByte(b1);
        *used = 2;
    } else {
        char32_t u = 0;
        std::size_t len = 0;
        const Utf8Status st = DecodeUtf8(s.substr(1), &u, &len);
        if (st == Utf8Status::kNeedMore) {
            if (!flush) return false;
            *used = s.size();
            return true;
        }
        *used = 1 + len;
        std::uint8_t ch;
        if (st != Utf8Status::kOk || !UnicodeChar(u, &ch)) return true;
        p = Char(ch);
    }
    p.press.alt = true;
    p.explicit_mods = true;
    presses.push_back(p);
    return true;
}

void InputDecoder::Emit(const Press& in, std::vector<DecodedInput>& out) {
    switch (in.kind) {
        case Press::Kind::kMouse: {
            DecodedInput d;
            d.mouse = in.mouse;
            out.push_back(d);
            return;
        }
        case Press::Kind::kRefused:
            out.push_back({{kbd::kRefusedKeystroke, 0}, false, {}});
            return;
        case Press::Kind::kPasteStart:
            paste_ = true;
            paste_cr_ = false;
            return;
        case Press::Kind::kPasteEnd:
            return;
        case Press::Kind::kCtrlPrefix:
        case Press::Kind::kAltPrefix:
            break;
        case Press::Kind::kKey:
            break;
    }
    KeyPress k = in.press;
    if (!in.paste && !in.from_map && k.key == PcKey::kChar && !k.alt) {
        // The built-in prefix keys, however the terminal sent them.
        const bool is_ctrl_prefix = k.ctrl && k.ch == ']';
        const bool is_alt_prefix = k.ctrl && (k.ch == '-' || k.ch == '_');
        if ((is_ctrl_prefix && !ctrl_prefix_) || (is_alt_prefix && !alt_prefix_)) {
            (is_ctrl_prefix ? ctrl_prefix_ : alt_prefix_) = true;
            return;
        }
        if (is_ctrl_prefix || is_alt_prefix) {
            // The prefix twice is the prefix key itself.
            (is_ctrl_prefix ? ctrl_prefix_ : alt_prefix_) = false;
        }
    }
    if (in.kind != Press::Kind::kKey) {
        bool& pending = in.kind == Press::Kind::kCtrlPrefix ? ctrl_prefix_ : alt_prefix_;
        if (!pending) {
            pending = true;
            return;
        }
        pending = false;
        k = in.kind == Press::Kind::kCtrlPrefix ? KeyPress{PcKey::kChar, ']', false, true, false}
                                                : KeyPress{PcKey::kChar, '-', false, true, false};
    }
    if (in.paste) {
        if (const auto stroke = BiosKeystroke(k))
            out.push_back({stroke->key, stroke->ctrl_break, {}});
        return;
    }
    if (!in.explicit_mods && console_shift_ != 0 && (k.key != PcKey::kChar || k.ch == ' ')) {
        // The Linux console sends the same bytes whatever modifiers are held.
        k.shift = k.shift || (console_shift_ & (kbd::kLeftShift | kbd::kRightShift));
        k.ctrl = k.ctrl || (console_shift_ & kbd::kCtrl);
        k.alt = k.alt || (console_shift_ & kbd::kAlt);
        // It sends F11 and F12 for Shift+F1 and Shift+F2.
        if (k.shift && (k.key == PcKey::kF11 || k.key == PcKey::kF12)) {
            k.key = k.key == PcKey::kF11 ? PcKey::kF1 : PcKey::kF2;
        }
    }
    if (ctrl_prefix_) {
        ctrl_prefix_ = false;
        if (k.key == PcKey::kChar && (k.ch == 'b' || k.ch == 'B') && !k.alt) {
            k = KeyPress{PcKey::kPause, 0, false, true, false};  // Ctrl-Break
        } else {
            k.ctrl = true;
        }
    }
    if (alt_prefix_) {
        alt_prefix_ = false;
        k.alt = true;
    }
    const auto stroke = BiosKeystroke(k);
    if (!stroke) return;
    for (int i = 0; i < in.repeat; ++i) out.push_back({stroke->key, stroke->ctrl_break, {}});
}

namespace {

// metaSendsEscape (saved first, restored at the end), bracketed paste,
// modifyOtherKeys level 2, the kitty protocol's disambiguation (pushed, popped
// at the end), win32-input-mode and the application keypad.
constexpr char kModesOn[] =
    "\x1b[?1036s\x1b[?1036h"
    "\x1b[?2004h"
    "\x1b[>4;2m"
    "\x1b[>1u"
    "\x1b[?9001h"
    "\x1b=";
constexpr char kModesOff[] =
    "\x1b>"
    "\x1b[?9001l"
    "\x1b[<u"
    "\x1b[>4m"
    "\x1b[?2004l"
    "\x1b[?1036r";

}  // namespace

// The application keypad alone, for terminals without the rest.
constexpr char kKeypadOn[] = "\x1b=";
constexpr char kKeypadOff[] = "\x1b>";
// Button presses and releases and the wheel (1000), reported in the SGR form
// (1006), which has no limit on the column and tells a release by its final m.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";

std::string InputModesOn(InputModes modes) {
    std::string s = modes.xterm ? kModesOn : kKeypadOn;
    if (modes.mouse) s += kMouseOn;
    return s;
}

std::string InputModesOff(InputModes modes) {
    std::string s = modes.mouse ? kMouseOff : "";
    s += modes.xterm ? kModesOff : kKeypadOff;
    return s;
}

const char* InputModesOffSequence() {
    return kModesOff;
}

}  // namespace vdr::platform
