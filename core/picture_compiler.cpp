// The picture compiler (see picture_compiler.h for the notation).
//
// Each class is built as a list of positions plus its class-specific header
// bytes; the digit statistics of the header (editor start positions, last digit,
// digit count) are derived from the positions in one place, so they always agree
// with the template.
#include "core/picture_compiler.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vdr {

namespace pl = picture_layout;

namespace {

// The length of a picture is stored in one header byte, so 255 is the most that fits. Classes
// whose length depends on the written text check it before Finish narrows the size; date and time
// layouts come from fixed tables and stay far below it.
constexpr std::size_t kMaxLength = 255;

// Collects the positions of one picture and the header bytes of its class. The header starts
// zeroed, so a byte that a class doesn't set stays 0. Class-specific bytes must be set before
// Finish, which returns a copy that later changes to the builder don't reach.
struct Builder {
    std::array<std::uint8_t, pl::kHeaderSize> header{};
    std::vector<PicturePosition> pos;

    void Add(std::uint8_t cls, char ch = 0, bool blank_zero = false) {
        PicturePosition p;
        p.character = static_cast<std::uint8_t>(ch);
        p.flags = static_cast<std::uint8_t>(cls | (blank_zero ? PicturePosition::kBlankZero : 0));
        pos.push_back(p);
    }
    void Digit(bool blank_zero = false) { Add(kPosDigit, 0, blank_zero); }
    int Size() const { return static_cast<int>(pos.size()); }

    // Completes the header from the positions, marks the last one and joins both into the stored
    // bytes. For `##,###.##` the digits sit at 0, 1, 3, 4, 5, 7 and 8, which gives calculator
    // start 5, overwrite start 0, last digit 8 and digit count 7.
    CompiledPicture Finish(PictureClass cls, bool blank_when_zero, bool calculator) {
        header[pl::kKindByte] = pl::kKind;
        header[pl::kLength] = static_cast<std::uint8_t>(pos.size());
        header[pl::kClassFlags] = static_cast<std::uint8_t>(
            static_cast<std::uint8_t>(cls) | (blank_when_zero ? pl::kBlankWhenZero : 0) |
            (calculator ? pl::kCalculatorMode : 0));
        int first = -1, last = -1, count = 0, calc = -1;
        bool decimal_part = false;
        for (int i = 0; i < Size(); ++i) {
            std::uint8_t c = pos[static_cast<std::size_t>(i)].Class();
            // An exponent mark ends the integer part just as a point does, so a mantissa without a
            // point still keeps its own last digit as the calculator start.
            if (c == kPosPoint || c == kPosExponentMark) decimal_part = true;
            // Exponent digits have a class of their own and are skipped here, so the statistics of
            // a scientific picture describe its mantissa alone.
            if (c != kPosDigit) continue;
            if (first < 0) first = i;
            last = i;
            ++count;
            if (!decimal_part) calc = i;
        }
        // With no digit before the point, as in `.##`, calculator entry starts at the first
        // decimal, here position 1. Without any digits both values are still -1 and the header
        // stores 0.
        if (calc < 0) calc = first;
        header[pl::kCalcStart] = static_cast<std::uint8_t>(calc < 0 ? 0 : calc);
        header[pl::kOverwriteStart] = static_cast<std::uint8_t>(first < 0 ? 0 : first);
        header[pl::kLastDigit] = static_cast<std::uint8_t>(last < 0 ? 0 : last);
        header[pl::kDigitCount] = static_cast<std::uint8_t>(count);
        if (!pos.empty()) pos.back().flags |= PicturePosition::kLast;

        std::vector<std::uint8_t> bytes(header.begin(), header.end());
        // A string entry is the header alone. Its positions exist only to give the length byte its
        // value, and writing them would break the 25-byte size that EntrySize promises for this
        // class.
        if (cls != PictureClass::kString) {
            for (const PicturePosition& p : pos) {
                bytes.push_back(p.character);
                bytes.push_back(p.flags);
            }
        }
        return CompiledPicture(bytes);
    }
};

// The single error exit of all the class compilers: it hands back a picture that holds no bytes.
// `error` may be null; it is written only on failure, so after a success it keeps whatever the
// caller had in it.
CompiledPicture Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return CompiledPicture();
}

bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}
// ASCII letters only, whatever the locale, so an accented or other non-ASCII byte doesn't count as
// a letter.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A small decimal number at the front of `s` (advanced past it), or -1.
int ReadCount(std::string_view& s) {
    // -1 separates "no digits at all" from a written 0. Both fall below the minimum of 1 that the
    // callers test for.
    int n = -1;
    while (!s.empty() && IsDigitChar(s.front())) {
        n = (n < 0 ? 0 : n) * 10 + (s.front() - '0');
        // Capping keeps a long run of digits from overflowing the int, while 10000 is still above
        // every limit the callers check (255, 12 and 4). The remaining digits are still consumed,
        // so they don't turn up as leftover text.
        if (n > 10000) n = 10000;
        s.remove_prefix(1);
    }
    return n;
}

CompiledPicture CompileString(std::string_view s, std::string* error) {
    int n = ReadCount(s);
    if (n < 1 || n > static_cast<int>(kMaxLength) || !s.empty()) {
        return Fail(error, "a string picture needs a length of 1 to 255");
    }
    Builder b;
    // These positions are left at class 0, so Finish finds no digits and stores 0 for the digit
    // statistics.
    b.pos.resize(static_cast<std::size_t>(n));
    return b.Finish(PictureClass::kString, false, true);
}

// Makes one pass over the text, adding a position for each shown character and noting signs,
// prefix and fill, and then checks the whole and writes the header. For `-$##,###.##` it finds 5
// integer digits and 2 decimals, the sign at position 0, the prefix `$`, and flags 0x39: leading
// sign 0x20, prefix 0x10 with length 1, floating 0x08.
CompiledPicture CompileNumeric(std::string_view s, std::string* error) {
    Builder b;
    bool blank = false, fixed = false, point = false;
    int int_digits = 0, decimals = 0;
    char fill = 0;
    std::string prefix;
    // -1 means no sign, because 0 is a real position: a leading sign is often the very first
    // character.
    int lead_sign = -1, trail_sign = -1;
    char lead_char = 0, trail_char = 0;
    bool after_digits = false;
    // Text before the first digit or point is kept twice, as positions and as the header prefix.
    // Later text exists only as positions. Every prefix character therefore has a position, which
    // the fixed placement check below relies on.
    auto literal = [&](char c) {
        if (!after_digits) {
            prefix += c;
            b.Add(kPosLiteral, c);
        } else {
            b.Add(kPosLiteral2, c);
        }
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        switch (c) {
            case '#':
            case '0':
            case '*':
                if (trail_sign >= 0) return Fail(error, "digits after the trailing sign");
                if (c != '#') {
                    if (fill && fill != c) return Fail(error, "two fill characters");
                    fill = c;
                }
                after_digits = true;
                // Decimals are never blanked, so only a `#` in the integer part gets the flag. The
                // units digit also gets it here and loses it after the loop, because only then is
                // it known which integer digit was the last.
                b.Digit(!point && c == '#');  // a fill shows its leading zeros
                if (point) {
                    ++decimals;
                } else {
                    ++int_digits;
                }
                break;
            case ',':
                if (point || !after_digits) return Fail(error, "grouping outside the integer part");
                b.Add(kPosGrouping, ',');
                break;
            case '.':
                if (point) return Fail(error, "two decimal points");
                point = true;
                after_digits = true;
                b.Add(kPosPoint, '.');
                break;
            case '-':
            case '(':
            case ')':
                // Before the digits `-` and `(` are leading signs; after them `-` and `)` are
                // trailing ones. `(###)` thus gives a leading sign at 0 and a trailing sign at 4,
                // while a `)` before the digits or a `(` after them is refused.
                if (!after_digits && c != ')') {
                    if (lead_sign >= 0) return Fail(error, "two leading signs");
                    lead_sign = b.Size();
                    lead_char = c;
                    b.Add(kPosSign, c);
                } else if (after_digits && c != '(') {
                    if (trail_sign >= 0) return Fail(error, "two trailing signs");
                    trail_sign = b.Size();
                    trail_char = c;
                    b.Add(kPosTrailingSign, c);
                } else {
                    return Fail(error, "a sign out of place");
                }
                break;
            case '\'': {
                // Between quotes every character is plain text, so a `B`, `X` or `#` there sets no
                // option and adds no digit. An empty pair of quotes adds nothing.
                std::size_t end = s.find('\'', i + 1);
                if (end == std::string_view::npos) return Fail(error, "unclosed literal text");
                for (std::size_t k = i + 1; k < end; ++k) literal(s[k]);
                // Leaves i on the closing quote; the loop's own increment then steps past it, so
                // it isn't taken as the start of another literal.
                i = end;
                break;
            }
            case '$':
                literal(c);
                break;
            case 'B':
                blank = true;
                break;
            case 'X':
                fixed = true;
                break;
            default:
                return Fail(error, std::string("unknown character in a numeric picture: ") + c);
        }
    }
    // The units position keeps its zero: the last integer digit is never blanked.
    int units = -1;
    // Stops at the point, so in `##,###.##` the units digit is position 5. A picture like `.##`
    // has none, and units stays -1.
    for (int i = 0; i < b.Size(); ++i) {
        std::uint8_t c = b.pos[static_cast<std::size_t>(i)].Class();
        if (c == kPosPoint) break;
        if (c == kPosDigit) units = i;
    }
    if (units >= 0) {
        b.pos[static_cast<std::size_t>(units)].flags &=
            static_cast<std::uint8_t>(~PicturePosition::kBlankZero);
    }
    if (int_digits + decimals == 0) return Fail(error, "a numeric picture needs a digit");
    // The prefix has 7 bytes in the header and its length must fit bits 0-2 of the flags byte. A
    // longer one would run into the floating bit 0x08 and the header bytes behind the prefix.
    if (prefix.size() > pl::kPrefixSize) return Fail(error, "a prefix of more than 7 characters");
    if (b.pos.size() > kMaxLength) return Fail(error, "a picture of more than 255 positions");
    if (fill && fixed) return Fail(error, "a fill character and fixed placement");
    // Fixed placement writes the prefix into the first positions.
    if (fixed && !prefix.empty()) {
        // `$-##X` passes, since its first position is the literal `$`. `-$##X` fails, because
        // position 0 is the sign and the prefix starts only at 1.
        for (std::size_t k = 0; k < prefix.size(); ++k) {
            if (b.pos[k].Class() != kPosLiteral) {
                return Fail(error, "with fixed placement the prefix comes first");
            }
        }
    }

    std::uint8_t flags = 0;
    if (fill) {
        flags |= pl::kFlagFill;
        b.header[pl::kFillChar] = static_cast<std::uint8_t>(fill);
    } else {
        flags |= pl::kFlagFloating;
        if (fixed) b.header[pl::kPlacement] = pl::kPlacementFixed;
    }
    if (lead_sign >= 0) {
        flags |= pl::kFlagLeadingSign;
        b.header[pl::kLeadSignChar] = static_cast<std::uint8_t>(lead_char);
        b.header[pl::kLeadSignPos] = static_cast<std::uint8_t>(lead_sign);
    }
    if (trail_sign >= 0) {
        flags |= pl::kFlagTrailingSign;
        b.header[pl::kTrailSignChar] = static_cast<std::uint8_t>(trail_char);
        b.header[pl::kTrailSignPos] = static_cast<std::uint8_t>(trail_sign);
    }
    if (!prefix.empty()) {
        flags |= static_cast<std::uint8_t>(pl::kFlagPrefix | prefix.size());
        for (std::size_t k = 0; k < prefix.size(); ++k) {
            b.header[pl::kPrefix + k] = static_cast<std::uint8_t>(prefix[k]);
        }
    }
    b.header[pl::kNumericFlags] = flags;
    b.header[pl::kIntegerDigits] = static_cast<std::uint8_t>(int_digits);
    b.header[pl::kDecimals] = static_cast<std::uint8_t>(decimals);
    return b.Finish(PictureClass::kNumeric, blank, true);
}

// Splits the text at the first `E` and compiles the two halves in turn. `-#.##E+##` becomes 9
// positions with 1 integer digit, 2 decimals and 5 mantissa positions; a second `E` lands in the
// exponent and is refused there.
CompiledPicture CompileScientific(std::string_view s, std::string* error) {
    Builder b;
    bool blank = false;
    // The option is removed before the text is split, or it would be read as part of the exponent
    // and rejected.
    if (!s.empty() && s.back() == 'B') {
        blank = true;
        s.remove_suffix(1);
    }
    std::size_t mark = s.find('E');
    if (mark == std::string_view::npos) return Fail(error, "a scientific picture needs an E");
    std::string_view mantissa = s.substr(0, mark);
    std::string_view exponent = s.substr(mark + 1);
    int int_digits = 0, decimals = 0;
    bool point = false;
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        char c = mantissa[i];
        if (c == '-' && i == 0) {
            // The sign position is stored with a blank as its character; the class alone marks it
            // as the place for a sign.
            b.Add(kPosSign, ' ');
        } else if (c == '#') {
            b.Digit();
            ++(point ? decimals : int_digits);
        } else if (c == '.' && !point) {
            point = true;
            b.Add(kPosPoint, '.');
        } else if (c == ',' && !point && int_digits > 0) {
            b.Add(kPosGrouping, ',');
        } else {
            return Fail(error, "bad mantissa in a scientific picture");
        }
    }
    if (int_digits + decimals == 0) return Fail(error, "a scientific picture needs a digit");
    b.Add(kPosExponentMark, 'E');
    if (exponent.empty() || (exponent.front() != '+' && exponent.front() != '-')) {
        return Fail(error, "the exponent needs a sign position");
    }
    // Either written sign is accepted, but `+` is what gets stored.
    b.Add(kPosExponentSign, '+');
    exponent.remove_prefix(1);
    if (exponent.empty()) return Fail(error, "the exponent needs a digit");
    for (char c : exponent) {
        if (c != '#') return Fail(error, "bad exponent in a scientific picture");
        b.Add(kPosExponentDigit);
    }
    if (b.pos.size() > kMaxLength) return Fail(error, "a picture of more than 255 positions");
    b.header[pl::kIntegerDigits] = static_cast<std::uint8_t>(int_digits);
    b.header[pl::kDecimals] = static_cast<std::uint8_t>(decimals);
    // Each mantissa character adds exactly one position, so the index of `E` in the text is also
    // the number of mantissa positions. The length check above guarantees that it fits the byte.
    b.header[pl::kLeadSignChar] = static_cast<std::uint8_t>(mark);
    return b.Finish(PictureClass::kScientific, blank, true);
}

// The written layout of each date format: # digit, M a month name or abbreviation
// position, / the separator, a blank a literal blank.
constexpr std::array<const char*, 12> kDateLayouts = {
    "##/##/##", "##/##/####", "MMM ##/####", "MMMMMMMMMMMM ##/ ####",
    "##/##/##", "##/##/####", "##/MMM/##",   "##/MMM/####",
    "##/##/##", "####/##/##", "######",      "########",
};

// Reads the format number, then an optional separator, then an optional `B`. `1-B` gives format 1
// with `-` between its parts and blank when zero. `B` can't be a separator, since it is taken as
// the option.
CompiledPicture CompileDate(std::string_view s, std::string* error) {
    int format = ReadCount(s);
    if (format < 1 || format > 12) return Fail(error, "a date picture needs a format of 1 to 12");
    char sep = (format == 3 || format == 4) ? ',' : (format == 7 || format == 8) ? '-' : '/';
    if (!s.empty() && s.front() != 'B') {
        if (IsLetter(s.front()) || IsDigitChar(s.front())) return Fail(error, "bad date separator");
        sep = s.front();
        s.remove_prefix(1);
    }
    bool blank = s == "B";
    if (!s.empty() && !blank) return Fail(error, "unknown date picture option");
    Builder b;
    for (const char* c = kDateLayouts[static_cast<std::size_t>(format - 1)]; *c; ++c) {
        switch (*c) {
            case '#':
                b.Digit();
                break;
            case '/':
                b.Add(kPosLiteral, sep);
                break;
            default:
                // Month positions and literal blanks are stored alike, as blanks of a non-digit
                // class. The digit count of format 3, `MMM ##/####`, is therefore 6 out of 11
                // positions.
                b.Add(kPosLiteral2, ' ');
                break;
        }
    }
    b.header[pl::kIntegerDigits] = static_cast<std::uint8_t>(format);
    // Stored even for formats 11 and 12, whose layouts have no separator position.
    b.header[pl::kDecimals] = static_cast<std::uint8_t>(sep);
    return b.Finish(PictureClass::kDate, blank, true);
}

// `X` is the place of the A or P and gets its own class; the `M` after it is an ordinary literal,
// like the colons.
constexpr std::array<const char*, 4> kTimeLayouts = {"##:##", "####", "##:##XM", "##:##:##"};

CompiledPicture CompileTime(std::string_view s, std::string* error) {
    int format = ReadCount(s);
    if (format < 1 || format > 4) return Fail(error, "a time picture needs a format of 1 to 4");
    bool blank = s == "B";
    if (!s.empty() && !blank) return Fail(error, "unknown time picture option");
    Builder b;
    for (const char* c = kTimeLayouts[static_cast<std::size_t>(format - 1)]; *c; ++c) {
        switch (*c) {
            case '#':
                b.Digit();
                break;
            case 'X':
                b.Add(kPosAmPm, ' ');
                break;
            default:
                b.Add(kPosLiteral, *c);
                break;
        }
    }
    b.header[pl::kIntegerDigits] = static_cast<std::uint8_t>(format);
    // Time is the one class compiled without the calculator flag.
    return b.Finish(PictureClass::kTime, blank, false);
}

CompiledPicture CompilePattern(std::string_view s, std::string* error) {
    // Searching from the back lets the body itself contain a `P`: in `P-###PB` the body is `P-###`
    // and the option is `B`.
    std::size_t close = s.rfind('P');
    if (close == std::string_view::npos) return Fail(error, "a pattern picture ends with P");
    std::string_view options = s.substr(close + 1);
    bool blank = options == "B";
    if (!options.empty() && !blank) return Fail(error, "unknown pattern picture option");
    std::string_view body = s.substr(0, close);
    Builder b;
    for (char c : body) {
        if (c == '#' || c == '_') {
            // Both characters make a digit position; `_` is the one whose leading zero is blanked.
            b.Digit(c == '_');
        } else {
            b.Add(kPosLiteral, c);
        }
    }
    if (b.pos.empty() || b.pos.size() > kMaxLength) {
        return Fail(error, "a pattern picture needs 1 to 255 positions");
    }
    CompiledPicture p = b.Finish(PictureClass::kPattern, blank, true);
    // The digit count can be tested only after Finish has derived it. It can't wrap round to 0,
    // because the body is limited to 255 positions.
    if (p.View().DigitCount() == 0) return Fail(error, "a pattern picture needs a digit");
    return p;
}

}  // namespace

// Picks the compiler by the letter after `@`. That letter may be in either case, but the options
// and codes behind it must be capitals. A bare `@N` passes an empty rest on, and the class
// compiler reports what is lacking.
CompiledPicture CompilePicture(std::string_view written, std::string* error) {
    if (written.size() < 2 || written[0] != '@') return Fail(error, "a picture starts with @");
    std::string_view rest = written.substr(2);
    switch (written[1]) {
        case 'S':
        case 's':
            return CompileString(rest, error);
        case 'N':
        case 'n':
            return CompileNumeric(rest, error);
        case 'E':
        case 'e':
            return CompileScientific(rest, error);
        case 'D':
        case 'd':
            return CompileDate(rest, error);
        case 'T':
        case 't':
            return CompileTime(rest, error);
        case 'P':
        case 'p':
            return CompilePattern(rest, error);
        default:
            return Fail(error, "unknown picture class");
    }
}

}  // namespace vdr
