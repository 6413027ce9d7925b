// The PC keyboard table: key press -> BIOS keystroke, and the names of keys.
//
// Two tables of data hold the keyboard: the typing keys by scan code with the
// character each gives without and with Shift, and the other keys with the BIOS
// code each gives plain, with Shift, with Ctrl and with Alt. Everything else
// (the Ctrl and Alt codes of typing keys, the names) is derived from them by
// the PC's own rules, so there is one place to read a key's codes.
//
// Invariants: the name list holds each (keystroke, modifiers) once, in table
// order, so the first name of a BIOS code is the plainest one.
#include "platform/key_names.h"

#include <array>
#include <cctype>
#include <map>
#include <utility>

namespace vdr::platform {
namespace {

// Ctrl with the Pause key: Ctrl-Break, which is no keystroke but the break flag.
constexpr std::uint16_t kBreakCode = 0xFFFF;

struct TypingKey {
    std::uint8_t scan;
    char plain;
    char shifted;
};

// The typing keys of the US layout.
constexpr TypingKey kTypingKeys[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
};

struct NamedKey {
    PcKey key;
    const char* name;
    std::uint16_t plain, shift, ctrl, alt;  // 0: the PC gives nothing
};

// The other keys, in PcKey order after kChar.
constexpr NamedKey kNamedKeys[] = {
    {PcKey::kEsc, "Esc", 0x011B, 0x011B, 0x011B, 0x0100},
    {PcKey::kEnter, "Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {PcKey::kBackspace, "Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {PcKey::kTab, "Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    {PcKey::kUp, "Up", 0x48E0, 0x48E0, 0x8DE0, 0x9800},
    {PcKey::kDown, "Down", 0x50E0, 0x50E0, 0x91E0, 0xA000},
    {PcKey::kLeft, "Left", 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    {PcKey::kRight, "Right", 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    {PcKey::kHome, "Home", 0x47E0, 0x47E0, 0x77E0, 0x9700},
    {PcKey::kEnd, "End", 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {PcKey::kPgUp, "PgUp", 0x49E0, 0x49E0, 0x84E0, 0x9900},
    {PcKey::kPgDn, "PgDn", 0x51E0, 0x51E0, 0x76E0, 0xA100},
    {PcKey::kIns, "Ins", 0x52E0, 0x52E0, 0x92E0, 0xA200},
    {PcKey::kDel, "Del", 0x53E0, 0x53E0, 0x93E0, 0xA300},
    {PcKey::kKpHome, "keypad Home", 0x4700, 0x4737, 0x7700, 0},
    {PcKey::kKpUp, "keypad Up", 0x4800, 0x4838, 0x8D00, 0},
    {PcKey::kKpPgUp, "keypad PgUp", 0x4900, 0x4939, 0x8400, 0},
    {PcKey::kKpLeft, "keypad Left", 0x4B00, 0x4B34, 0x7300, 0},
    {PcKey::kKpCenter, "keypad Center", 0x4C00, 0x4C35, 0x8F00, 0},
    {PcKey::kKpRight, "keypad Right", 0x4D00, 0x4D36, 0x7400, 0},
    {PcKey::kKpEnd, "keypad End", 0x4F00, 0x4F31, 0x7500, 0},
    {PcKey::kKpDown, "keypad Down", 0x5000, 0x5032, 0x9100, 0},
    {PcKey::kKpPgDn, "keypad PgDn", 0x5100, 0x5133, 0x7600, 0},
    {PcKey::kKpIns, "keypad Ins", 0x5200, 0x5230, 0x9200, 0},
    {PcKey::kKpDel, "keypad Del", 0x5300, 0x532E, 0x9300, 0},
    {PcKey::kKp0, "keypad 0", 0x5230, 0x5200, 0x9200, 0},
    {PcKey::kKp1, "keypad 1", 0x4F31, 0x4F00, 0x7500, 0},
    {PcKey::kKp2, "keypad 2", 0x5032, 0x5000, 0x9100, 0},
    {PcKey::kKp3, "keypad 3", 0x5133, 0x5100, 0x7600, 0},
    {PcKey::kKp4, "keypad 4", 0x4B34, 0x4B00, 0x7300, 0},
    {PcKey::kKp5, "keypad 5", 0x4C35, 0x4C00, 0x8F00, 0},
    {PcKey::kKp6, "keypad 6", 0x4D36, 0x4D00, 0x7400, 0},
    {PcKey::kKp7, "keypad 7", 0x4737, 0x4700, 0x7700, 0},
    {PcKey::kKp8, "keypad 8", 0x4838, 0x4800, 0x8D00, 0},
    {PcKey::kKp9, "keypad 9", 0x4939, 0x4900, 0x8400, 0},
    {PcKey::kKpPoint, "keypad .", 0x532E, 0x5300, 0x9300, 0},
    {PcKey::kKpStar, "keypad *", 0x372A, 0x372A, 0x9600, 0x3700},
    {PcKey::kKpMinus, "keypad -", 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {PcKey::kKpPlus, "keypad +", 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {PcKey::kKpSlash, "keypad /", 0xE02F, 0xE02F, 0x9500, 0xA400},
    {PcKey::kKpEnter, "keypad Enter", 0xE00D, 0xE00D, 0xE00A, 0xA600},
    {PcKey::kF1, "F1", 0x3B00, 0x5400, 0x5E00, 0x6800},
    {PcKey::kF2, "F2", 0x3C00, 0x5500, 0x5F00, 0x6900},
    {PcKey::kF3, "F3", 0x3D00, 0x5600, 0x6000, 0x6A00},
    {PcKey::kF4, "F4", 0x3E00, 0x5700, 0x6100, 0x6B00},
    {PcKey::kF5, "F5", 0x3F00, 0x5800, 0x6200, 0x6C00},
    {PcKey::kF6, "F6", 0x4000, 0x5900, 0x6300, 0x6D00},
    {PcKey::kF7, "F7", 0x4100, 0x5A00, 0x6400, 0x6E00},
    {PcKey::kF8, "F8", 0x4200, 0x5B00, 0x6500, 0x6F00},
    {PcKey::kF9, "F9", 0x4300, 0x5C00, 0x6600, 0x7000},
    {PcKey::kF10, "F10", 0x4400, 0x5D00, 0x6700, 0x7100},
    {PcKey::kF11, "F11", 0x8500, 0x8700, 0x8900, 0x8B00},
    {PcKey::kF12, "F12", 0x8600, 0x8800, 0x8A00, 0x8C00},
    // PrtSc alone prints the screen and Pause alone pauses: neither is a keystroke.
    {PcKey::kPrtSc, "PrtSc", 0, 0, 0x7200, 0},
    {PcKey::kPause, "Pause", 0, 0, kBreakCode, 0},
};
static_assert(std::size(kNamedKeys) ==
              static_cast<std::size_t>(PcKey::kCount) - static_cast<std::size_t>(PcKey::kEsc));

const NamedKey* FindNamed(PcKey key) {
    const auto i = static_cast<std::size_t>(key) - static_cast<std::size_t>(PcKey::kEsc);
    if (key < PcKey::kEsc || i >= std::size(kNamedKeys)) return nullptr;
    return &kNamedKeys[i];
}

const TypingKey* FindTyping(std::uint8_t ch, bool* shifted) {
    for (const TypingKey& t : kTypingKeys) {
        if (static_cast<std::uint8_t>(t.plain) == ch) {
            *shifted = false;
            return &t;
        }
        if (static_cast<std::uint8_t>(t.shifted) == ch) {
            *shifted = true;
            return &t;
        }
    }
    return nullptr;
}

// What Ctrl gives with a typing key: the control character of the letters and
// of the few other keys that have one; nothing for the rest.
std::uint16_t CtrlCode(const TypingKey& t) {
    const std::uint16_t scan = static_cast<std::uint16_t>(t.scan << 8);
    if (t.shifted >= 'A' && t.shifted <= 'Z') return scan | (t.shifted - 0x40);
    switch (t.scan) {
        case 0x03:
            return 0x0300;  // Ctrl+2: NUL
        case 0x07:
            return 0x071E;  // Ctrl+6
        case 0x0C:
            return 0x0C1F;  // Ctrl+-
        case 0x1A:
            return 0x1A1B;  // Ctrl+[
        case 0x1B:
            return 0x1B1D;  // Ctrl+]
        case 0x2B:
            return 0x2B1C;  // Ctrl+backslash
        case 0x39:
            return 0x3920;  // Ctrl+Space
        default:
            return 0;
    }
}

// What Alt gives with a typing key: the scan code alone, except the top row,
// whose codes 78h-83h stand apart from the function keys' scan codes.
std::uint16_t AltCode(const TypingKey& t) {
    if (t.scan == 0x39) return 0x3920;
    if (t.scan >= 0x02 && t.scan <= 0x0D) return static_cast<std::uint16_t>((t.scan + 0x76) << 8);
    return static_cast<std::uint16_t>(t.scan << 8);
}

std::uint8_t ShiftBits(const KeyPress& p) {
    return static_cast<std::uint8_t>((p.shift ? kbd::kLeftShift : 0) | (p.ctrl ? kbd::kCtrl : 0) |
                                     (p.alt ? kbd::kAlt : 0));
}

std::optional<PcKeystroke> CharKeystroke(const KeyPress& p) {
    bool shifted = false;
    const TypingKey* t = FindTyping(p.ch, &shifted);
    const std::uint8_t bits = ShiftBits(p);
    if (t == nullptr) {
        // A character no key gives (a CP437 letter, a control character's
        // glyph): the PC types it as Alt plus keypad digits, scan byte 0.
        if (p.ch == 0) return std::nullopt;
        return PcKeystroke{{p.ch, static_cast<std::uint8_t>(bits & ~(kbd::kCtrl | kbd::kAlt))}};
    }
    std::uint16_t code;
    std::uint8_t held = bits;
    if (p.alt) {
        code = AltCode(*t);
    } else if (p.ctrl) {
        code = CtrlCode(*t);
        if (code == 0) return std::nullopt;
    } else {
        // The character is what the key typed; Shift is already in it.
        if (shifted && t->scan != 0x39) held |= kbd::kLeftShift;
        code = static_cast<std::uint16_t>(t->scan << 8 | p.ch);
    }
    return PcKeystroke{{code, held}};
}

struct NameEntry {
    std::string name;
    PcKeystroke stroke;
};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The shift bits that tell names apart: either Shift counts as Shift.
std::uint8_t NameBits(std::uint8_t shift) {
    std::uint8_t bits = shift & (kbd::kCtrl | kbd::kAlt);
    if (shift & (kbd::kLeftShift | kbd::kRightShift)) bits |= kbd::kLeftShift;
    return bits;
}

struct NameIndex {
    std::vector<NameEntry> entries;
    std::vector<std::string> names;
    std::map<std::pair<std::uint32_t, std::uint8_t>, std::size_t> exact;
    std::map<std::uint32_t, std::size_t> by_code;

    static std::uint32_t Code(const PcKeystroke& k) { return k.ctrl_break ? 0x10000u : k.key.bios; }

    void Add(std::string name, const KeyPress& press) {
        const std::optional<PcKeystroke> k = BiosKeystroke(press);
        if (!k) return;
        const auto key = std::make_pair(Code(*k), NameBits(k->key.shift));
        if (exact.count(key)) return;
        exact[key] = entries.size();
        by_code.emplace(Code(*k), entries.size());
        names.push_back(name);
        entries.push_back({std::move(name), *k});
    }

    NameIndex() {
        for (const NamedKey& n : kNamedKeys) {
            if (n.key == PcKey::kPause) continue;  // named below, as Ctrl-Break
            Add(n.name, {n.key, 0, false, false, false});
            Add(std::string("Shift+") + n.name, {n.key, 0, true, false, false});
            Add(std::string("Ctrl+") + n.name, {n.key, 0, false, true, false});
            Add(std::string("Alt+") + n.name, {n.key, 0, false, false, true});
        }
        for (int c = 0x21; c < 0x7F; ++c) {
            Add(std::string(1, static_cast<char>(c)),
                {PcKey::kChar, static_cast<std::uint8_t>(c), false, false, false});
        }
        for (const char* mod : {"", "Shift+", "Ctrl+", "Alt+"}) {
            const std::string m = mod;
            Add(m + "Space", {PcKey::kChar, ' ', m == "Shift+", m == "Ctrl+", m == "Alt+"});
        }
        for (const TypingKey& t : kTypingKeys) {
            if (t.scan == 0x39) continue;
            const char shown = (t.shifted >= 'A' && t.shifted <= 'Z') ? t.shifted : t.plain;
            const auto ch = static_cast<std::uint8_t>(t.plain);
            Add(std::string("Ctrl+") + shown, {PcKey::kChar, ch, false, true, false});
        }
        for (const TypingKey& t : kTypingKeys) {
            if (t.scan == 0x39) continue;
            const char shown = (t.shifted >= 'A' && t.shifted <= 'Z') ? t.shifted : t.plain;
            const auto ch = static_cast<std::uint8_t>(t.plain);
            Add(std::string("Alt+") + shown, {PcKey::kChar, ch, false, false, true});
        }
        Add("Ctrl-Break", {PcKey::kPause, 0, false, true, false});
    }
};

const NameIndex& Index() {
    static const NameIndex index;
    return index;
}

bool StripPrefix(std::string_view& s, std::string_view prefix) {
    if (s.size() <= prefix.size()) return false;
    if (Lower(s.substr(0, prefix.size())) != prefix) return false;
    s.remove_prefix(prefix.size());
    return true;
}

}  // namespace

std::uint8_t ShiftedCharacter(std::uint8_t ch) {
    bool shifted = false;
    const TypingKey* t = FindTyping(ch, &shifted);
    return t == nullptr ? ch : static_cast<std::uint8_t>(t->shifted);
}

std::uint8_t CharacterOfScan(std::uint8_t scan) {
    for (const TypingKey& t : kTypingKeys) {
        if (t.scan == scan) return static_cast<std::uint8_t>(t.plain);
    }
    return 0;
}

std::optional<PcKeystroke> BiosKeystroke(const KeyPress& p) {
    if (p.key == PcKey::kChar) return CharKeystroke(p);
    const NamedKey* n = FindNamed(p.key);
    if (n == nullptr) return std::nullopt;
    const std::uint16_t code = p.alt ? n->alt : p.ctrl ? n->ctrl : p.shift ? n->shift : n->plain;
    if (code == 0) return std::nullopt;
    if (code == kBreakCode) return PcKeystroke{{0, ShiftBits(p)}, true};
    return PcKeystroke{{code, ShiftBits(p)}};
}

std::optional<KeyPress> KeyPressForName(std::string_view name) {
    const std::string lower = Lower(name);
    if (lower == "ctrl-break" || lower == "ctrl+break") {
        return KeyPress{PcKey::kPause, 0, false, true, false};
    }
    KeyPress p;
    for (bool more = true; more;) {
        more = false;
        if (StripPrefix(name, "shift+")) more = p.shift = true;
        if (StripPrefix(name, "ctrl+")) more = p.ctrl = true;
        if (StripPrefix(name, "alt+")) more = p.alt = true;
    }
    if (name.size() == 1) {
        p.key = PcKey::kChar;
        p.ch = static_cast<std::uint8_t>(name[0]);
        if (p.shift && !p.ctrl && !p.alt) p.ch = ShiftedCharacter(p.ch);
        return p;
    }
    const std::string base = Lower(name);
    if (base == "space") {
        p.key = PcKey::kChar;
        p.ch = ' ';
        return p;
    }
    for (const NamedKey& n : kNamedKeys) {
        if (Lower(n.name) == base) {
            p.key = n.key;
            return p;
        }
    }
    return std::nullopt;
}

std::optional<PcKeystroke> KeystrokeForName(std::string_view name) {
    const std::optional<KeyPress> p = KeyPressForName(name);
    if (!p) return std::nullopt;
    return BiosKeystroke(*p);
}

std::string KeyName(const PcKeystroke& k) {
    const NameIndex& index = Index();
    const std::uint32_t code = NameIndex::Code(k);
    auto exact = index.exact.find({code, NameBits(k.key.shift)});
    if (exact != index.exact.end()) return index.entries[exact->second].name;
    auto any = index.by_code.find(code);
    if (any != index.by_code.end()) return index.entries[any->second].name;
    return {};
}

const std::vector<std::string>& KeyNames() {
    return Index().names;
}

}  // namespace vdr::platform
