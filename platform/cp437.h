// Code page 437, the PC's character set, as the terminal shows it.
//
// One table gives every byte 0-255 its Unicode glyph: the graphic symbols the PC
// draws for the control codes 0x01-0x1F and 0x7F, the accented letters, Greek
// and mathematical signs and every box-drawing and block character. Byte 0 shows
// as a blank and 0xFF as a no-break space, as they look on the PC. A second table
// gives the ASCII stand-in used where the terminal cannot take UTF-8.
//
// Invariant: both tables cover all 256 bytes; the Unicode map is one-to-one
// except that byte 0 and byte 0x20 both show as U+0020.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vdr::platform {

// The Unicode code point of a CP437 byte.
char32_t Cp437ToUnicode(std::uint8_t ch);
// The same glyph as UTF-8 bytes appended to `out`.
void AppendCp437Utf8(std::uint8_t ch, std::string& out);
// The byte whose glyph is `u`, or -1 when no CP437 byte shows it.
int UnicodeToCp437(char32_t u);
// A printable ASCII stand-in: lines as '-', '|', '=', corners and joints as '+',
// blocks and shades as '#', letters without their accents.
char Cp437ToAscii(std::uint8_t ch);
// The closest CP437 form of one character (its UTF-8 bytes) by the C library's
// transliteration (Ł as L, œ as oe, € as EUR), "" when it has none. One table for
// the data tool's import and the typing of the program.
std::string TransliterateToCp437(std::string_view utf8);
// Whether the glyph is one terminals are known to draw at other widths (the
// symbols at 0x01-0x1F and 0x7F); the writer positions the next cell explicitly.
bool Cp437AmbiguousWidth(std::uint8_t ch);

// Appends a code point as UTF-8.
void AppendUtf8(char32_t u, std::string& out);
// Decodes the UTF-8 character at `*at` into `*code` and moves `*at` past it.
// False, leaving `*at` alone, for bytes that are not UTF-8: a stray continuation
// byte, a sequence cut short, an overlong form, a surrogate or a code point past
// U+10FFFF.
bool NextUtf8(std::string_view text, std::size_t* at, char32_t* code);
// The offset of the first byte that is not UTF-8, std::string_view::npos when
// every byte is.
std::size_t FirstInvalidUtf8(std::string_view text);
// The code points of UTF-8 text; nullopt when it is not well-formed UTF-8 (as
// NextUtf8 takes it).
std::optional<std::u32string> DecodeUtf8(std::string_view text);

}  // namespace vdr::platform
