// The CP437 glyph tables: Unicode for UTF-8 terminals, ASCII for the others.
//
// Invariant: each table is the one place its mapping is written down; the
// reverse lookup is built from the Unicode table, never kept by hand.
#include "platform/cp437.h"

#include <iconv.h>
#include <locale.h>

#include <array>
#include <unordered_map>

namespace vdr::platform {
namespace {

constexpr std::array<char16_t, 256> kUnicode = {
    // 0x00-0x1F: the symbols the PC draws for control codes (0 is a blank).
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    // 0x20-0x7E: ASCII; 0x7F the house.
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  //
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    // 0x80-0xAF: accented letters, currency, punctuation.
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    // 0xB0-0xDF: shades, box drawing, blocks.
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    // 0xE0-0xFF: Greek and mathematical signs; 0xFF the no-break space.
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// ASCII stand-ins, 32 bytes a line.
constexpr char kAscii[257] =
    " @@*****#o#mfdd*><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--24!<>###|++++++|+++++"
    "++++-++++++++=+++++++++++++#####"
    "aBgpSsmtFTOd8fen=+><()/~o..vn2# ";

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t ch) {
    return kUnicode[ch];
}

void AppendUtf8(char32_t u, std::string& out) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

bool NextUtf8(std::string_view text, std::size_t* at, char32_t* code) {
    const std::size_t i = *at;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        *code = c;
        *at = i + 1;
        return true;
    }
    int extra = 0;
    char32_t u = 0;
    char32_t least = 0;  // the smallest code point of this length: below it is overlong
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        u = c & 0x1F;
        least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        u = c & 0x0F;
        least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        u = c & 0x07;
        least = 0x10000;
    } else {
        return false;
    }
    if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((cc & 0xC0) != 0x80) return false;
        u = (u << 6) | (cc & 0x3F);
    }
    if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
    *code = u;
    *at = i + static_cast<std::size_t>(extra) + 1;
    return true;
}

std::size_t FirstInvalidUtf8(std::string_view text) {
    std::size_t i = 0;
    char32_t u = 0;
    while (i < text.size()) {
        // ASCII a run at a time: most of any file is.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        if (!NextUtf8(text, &i, &u)) return i;
    }
    return std::string_view::npos;
}

std::optional<std::u32string> DecodeUtf8(std::string_view s) {
    std::u32string out;
    char32_t u = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (!NextUtf8(s, &i, &u)) return std::nullopt;
        out.push_back(u);
    }
    return out;
}

void AppendCp437Utf8(std::uint8_t ch, std::string& out) {
    AppendUtf8(kUnicode[ch], out);
}

int UnicodeToCp437(char32_t u) {
    static const std::unordered_map<char32_t, int> reverse = [] {
        std::unordered_map<char32_t, int> m;
        // From the top down so that U+0020 lands on 0x20, not on byte 0.
        for (int b = 255; b >= 0; --b) m[kUnicode[b]] = b;
        m[0x0020] = 0x20;
        return m;
    }();
    auto it = reverse.find(u);
    return it == reverse.end() ? -1 : it->second;
}

char Cp437ToAscii(std::uint8_t ch) {
    return kAscii[ch];
}

// The closest CP437 form of one character (its UTF-8 bytes) by the C library's
// transliteration, "" when it has none. The transliteration tables belong to the
// locale, so the conversion runs under C.UTF-8 whatever the user's locale is.
std::string TransliterateToCp437(std::string_view utf8_text) {
    const std::string utf8(utf8_text);
    static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    const locale_t before = utf8_locale ? uselocale(utf8_locale) : locale_t{};
    std::string out;
    iconv_t cd = iconv_open("CP437//TRANSLIT", "UTF-8");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        std::string in = utf8;
        char buf[32];
        char* src = in.data();
        std::size_t src_left = in.size();
        char* dst = buf;
        std::size_t dst_left = sizeof buf;
        if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) &&
            src_left == 0)
            out.assign(buf, static_cast<std::size_t>(dst - buf));
        iconv_close(cd);
    }
    if (utf8_locale) uselocale(before);
    // The library writes "?" for a character it knows no form of; control bytes
    // are no form a field can hold.
    if (out == "?") return {};
    for (char c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
    return out;
}

bool Cp437AmbiguousWidth(std::uint8_t ch) {
    return (ch >= 0x01 && ch <= 0x1F) || ch == 0x7F;
}

}  // namespace vdr::platform
