// Pictures: formatting a value text into a picture's display text and reading it
// back (see picture.h).
//
// Every format starts from the template (literals in place, digit positions
// blank) and places a digit text right-aligned into the digit positions, so the
// result is always exactly the picture's length. Numbers are handled as decimal
// digit texts, never as binary floating point, so rounding is exact.
#include "core/picture.h"

#include <algorithm>
#include <cstdint>

#include "core/date_time.h"
#include "core/language_block.h"

namespace vdr {

namespace pl = picture_layout;

// ---------------------------------------------------------------------------
// The view.

PictureView::PictureView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    // The size test has to come first: the two tests after it read header bytes and depend on its
    // short circuit. A wrong kind byte or a class number above 5 makes the view invalid as well.
    if (bytes_.size() < pl::kHeaderSize || bytes_[pl::kKindByte] != pl::kKind ||
        (bytes_[pl::kClassFlags] & pl::kClassMask) > 5) {
        valid_ = false;
        return;
    }
    // The bytes may run on past the entry, so more than the entry's size is accepted and less is
    // not: a picture of length 8 needs the header plus 16 bytes.
    valid_ = bytes_.size() >= EntrySize();
}

// The size comes from the header alone, without asking whether the view is valid, so the
// constructor can use it for its own check. Class 5 has no position list; the other classes have
// two bytes per position, so length 10 adds 20 bytes to the header. Bytes too short for a header
// give 0.
std::size_t PictureView::EntrySize() const {
    if (bytes_.size() < pl::kHeaderSize) return 0;
    if ((bytes_[pl::kClassFlags] & pl::kClassMask) == 5) return pl::kHeaderSize;
    return pl::kHeaderSize + 2 * static_cast<std::size_t>(bytes_[pl::kLength]);
}

PictureClass PictureView::Class() const {
    return static_cast<PictureClass>(Header(pl::kClassFlags) & pl::kClassMask);
}
bool PictureView::BlankWhenZero() const {
    return (Header(pl::kClassFlags) & pl::kBlankWhenZero) != 0;
}
bool PictureView::CalculatorMode() const {
    return (Header(pl::kClassFlags) & pl::kCalculatorMode) != 0;
}

// The result points into the picture's own bytes and is usable only as long as they are. With the
// prefix flag off the length bits are ignored and the prefix is empty.
std::string_view PictureView::Prefix() const {
    if (bytes_.size() < pl::kHeaderSize) return {};
    std::size_t n = bytes_[pl::kNumericFlags] & pl::kPrefixLengthMask;
    if ((bytes_[pl::kNumericFlags] & pl::kFlagPrefix) == 0) n = 0;
    return {reinterpret_cast<const char*>(bytes_.data() + pl::kPrefix), n};
}

// Both bytes of the pair must be present. A negative index, or one past the end of the bytes,
// gives a default position instead of reading outside them.
PicturePosition PictureView::Position(int i) const {
    std::size_t at = pl::kHeaderSize + 2 * static_cast<std::size_t>(i);
    if (i < 0 || at + 1 >= bytes_.size()) return {};
    return {bytes_[at], bytes_[at + 1]};
}

// Copies just the entry, not what follows it in the span, so the source bytes need not stay alive.
// A truncated entry is copied as far as it goes, and bytes too short for a header give an empty
// copy.
CompiledPicture::CompiledPicture(std::span<const std::uint8_t> bytes) {
    PictureView view(bytes);
    std::size_t size = std::min(view.EntrySize(), bytes.size());
    bytes_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

namespace {

// ---------------------------------------------------------------------------
// Reading a value text as a number.

// A number as its significant digits and the place of the decimal point: the
// value is 0.d1d2d3... x 10^point. `digits` has no leading zeros; it is empty for 0.
struct DecimalText {
    bool negative = false;
    std::string digits;
    // May be negative or larger than the number of digits: "12.5" is digits "125" with point 2,
    // "0.05" is "5" with point -1, and "1200" is "12" with point 4.
    long point = 0;
    bool IsZero() const { return digits.empty(); }
    // The digit of place value 10^q.
    char DigitAt(long q) const {
        // In 12.5 (digits "125", point 2) the units, q = 0, are index 1, the "2". Places outside
        // the stored digits read as "0", so callers can ask for any place, before or after the
        // number.
        long i = point - 1 - q;
        if (i < 0 || i >= static_cast<long>(digits.size())) return '0';
        return digits[static_cast<std::size_t>(i)];
    }
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An exponent far beyond any picture is kept at this size, so no text of that
// length is ever built.
constexpr long kExponentCap = 100000;

// An optional "-", digits, at most one ".", an optional exponent; leading and
// trailing blanks ignored. Anything else gives 0.
DecimalText ReadDecimal(std::string_view text) {
    // Only spaces are trimmed. A text of nothing but spaces is zero, as is an empty one.
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    std::size_t e = text.find_last_not_of(' ');
    text = text.substr(b, e - b + 1);

    DecimalText r;
    std::size_t i = 0;
    // Only "-" is taken as a sign. A leading "+" stops the digit loop at once and the whole text
    // reads as 0.
    if (i < text.size() && text[i] == '-') {
        r.negative = true;
        ++i;
    }
    std::string mantissa;
    long int_digits = 0;
    bool seen_point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        // Digits from both sides of the point go into one run; the count of those before it is
        // what later places the point.
        if (IsDigit(c)) {
            mantissa += c;
            if (!seen_point) ++int_digits;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
    }
    long exponent = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exp_negative = text[i] == '-';
            ++i;
        }
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            // Capping at each step also keeps the sum small: the largest intermediate value is
            // 1,000,009, which fits a 32-bit long however many digits follow. No digits after the
            // mark leave the exponent 0, so "5E" reads as 5.
            exponent = std::min(kExponentCap, exponent * 10 + (text[i] - '0'));
        }
        if (exp_negative) exponent = -exponent;
    }
    // Text left over makes the whole value 0, not the part read so far: "12A" gives 0, not 12.
    if (i != text.size()) return {};

    // A mantissa without a nonzero digit returns a fresh zero, which also drops the sign, so
    // "-0.00" is a plain 0.
    std::size_t first = mantissa.find_first_not_of('0');
    if (first == std::string::npos) return {};
    std::size_t last = mantissa.find_last_not_of('0');
    r.digits = mantissa.substr(first, last - first + 1);
    // Each leading zero removed moves the point one place left. For "0.05" the mantissa is "005"
    // with one integer digit and two leading zeros, so point is 1 - 2 = -1. Trailing zeros do not
    // change it.
    r.point = int_digits - static_cast<long>(first) + exponent;
    return r;
}

// The digits of places 10^(int_len-1) down to 10^-decimals, rounded half up by
// the next digit; a carry out of the first digit adds a leading 1.
std::string RoundedDigits(const DecimalText& v, long int_len, int decimals) {
    // The result normally has int_len + decimals digits. 12.345 with int_len 2 and two decimals
    // collects "1234", sees the next digit 5 and gives "1235". The sign plays no part, so a half
    // rounds away from zero.
    std::string k;
    for (long q = int_len - 1; q >= -decimals; --q) k += v.DigitAt(q);
    if (v.DigitAt(-decimals - 1) >= '5') {
        // Trailing nines turn to 0 until a digit can take the carry. 9.99 with one decimal
        // collects "99", which becomes "00" and then "100", read as 10.0. The text is now one
        // digit longer, and callers check for that. An empty run that rounds up, as 0.7 with no
        // places at all, becomes "1".
        std::size_t i = k.size();
        while (i > 0 && k[i - 1] == '9') k[--i] = '0';
        if (i == 0) {
            k.insert(k.begin(), '1');
        } else {
            ++k[i - 1];
        }
    }
    return k;
}

// The integer part of a value (truncated), saturated far outside any date or time.
std::int64_t IntegerPart(const DecimalText& v) {
    // Truncation is toward zero, so -2.9 gives -2. Values of more than 12 integer digits return a
    // fixed bound before the loop, which therefore cannot overflow.
    if (v.IsZero() || v.point <= 0) return 0;
    if (v.point > 12) return v.negative ? -999999999999 : 999999999999;
    std::int64_t n = 0;
    for (long q = v.point - 1; q >= 0; --q) n = n * 10 + (v.DigitAt(q) - '0');
    return v.negative ? -n : n;
}

// ---------------------------------------------------------------------------
// The template and digit placement.

struct Layout {
    std::vector<PicturePosition> pos;
    int n = 0;
};

// Reads every position once, so the formatting steps can index them directly; `pos` has exactly
// `n` entries.
Layout ReadLayout(PictureView p) {
    Layout l;
    l.n = p.Length();
    l.pos.resize(static_cast<std::size_t>(l.n));
    for (int i = 0; i < l.n; ++i) l.pos[static_cast<std::size_t>(i)] = p.Position(i);
    return l;
}

// Digit positions stay blank on purpose: later steps take a blank there to mean that no digit was
// placed. A position whose character is 0 stays blank too.
std::string Template(const Layout& l) {
    std::string out(static_cast<std::size_t>(l.n), ' ');
    for (int i = 0; i < l.n; ++i) {
        const PicturePosition& p = l.pos[static_cast<std::size_t>(i)];
        if (p.Class() == kPosDigit || p.Class() == kPosExponentDigit) continue;
        if (p.character != 0) out[static_cast<std::size_t>(i)] = static_cast<char>(p.character);
    }
    return out;
}

std::string Stars(int n) {
    return std::string(static_cast<std::size_t>(n), '*');
}
std::string Blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// Places `digits` right-aligned into the digit positions of [begin, end). Returns
// the position of the leftmost digit placed (end when none), or -1 when the
// digits do not fit.
int PlaceDigits(const Layout& l, std::string& out, std::string_view digits, int begin, int end,
                std::uint8_t cls = kPosDigit) {
    // Working from the right puts the last digit in the last matching position, while other
    // positions are stepped over and keep their literals: "1234" in a digit, a comma and three
    // digits gives "1,234" and returns 0. When digits are left over, `out` is already partly
    // overwritten, so callers discard it and return stars.
    int leftmost = end;
    std::size_t k = digits.size();
    for (int i = end - 1; i >= begin && k > 0; --i) {
        if (l.pos[static_cast<std::size_t>(i)].Class() != cls) continue;
        out[static_cast<std::size_t>(i)] = digits[--k];
        leftmost = i;
    }
    return k == 0 ? leftmost : -1;
}

std::uint8_t ClassAt(const Layout& l, int i) {
    return l.pos[static_cast<std::size_t>(i)].Class();
}

// ---------------------------------------------------------------------------
// Numeric pictures.

std::string FormatNumeric(std::string_view value_text, PictureView p, const Layout& l) {
    const int n = l.n;
    const int decimals = p.Decimals();
    const std::uint8_t flags = p.NumericFlags();
    DecimalText v = ReadDecimal(value_text);
    if (v.IsZero()) {
        if (p.BlankWhenZero()) return Blanks(n);
        // A shown zero is given one explicit digit, so it passes through the same rounding and
        // placement as other values and gets its decimals: "0" with two decimals becomes "000".
        v = DecimalText{false, "0", 1};
    }
    // A value below 1 has no integer digits: 0.05 has point -1, and clamping to 0 makes the digit
    // text start at the first decimal.
    long int_len = std::max(0L, v.point);
    // Tested before any digits are built, so a value such as 1E100000 returns stars without
    // producing a text of that length.
    if (int_len > p.IntegerDigits()) return Stars(n);
    std::string k = RoundedDigits(v, int_len, decimals);
    // Happens when there are no integer digits and no decimals and the rounding does not carry:
    // 0.4 shows as "0".
    if (k.empty()) k = "0";
    // The second width test catches a carry: 99.9 with no decimals and two integer digits passes
    // the first test but rounds to "100".
    if (static_cast<long>(k.size()) - decimals > p.IntegerDigits()) return Stars(n);
    // A value that rounds to zero shows no sign.
    bool negative = v.negative && k.find_first_not_of('0') != std::string::npos;

    std::string out = Template(l);
    int leftmost = PlaceDigits(l, out, k, 0, n);
    if (leftmost < 0) return Stars(n);

    const bool has_sign = (flags & pl::kFlagLeadingSign) != 0;
    const std::string_view prefix = p.Prefix();
    // Positions that must stay free left of the number. The sign counts even for a positive value,
    // so both signs are laid out alike here.
    const int reserved = (has_sign ? 1 : 0) + static_cast<int>(prefix.size());
    // The number starts right after the point. With two digit positions before it, 0.5 to two
    // decimals gets a "0" in front and shows " 0.50". When the sign and prefix need that position,
    // the point itself leads, as in ".50", and the sign and prefix go before it.
    if (leftmost > 0 && ClassAt(l, leftmost - 1) == kPosPoint) {
        int room = leftmost - 1;
        if (room < reserved) return Stars(n);
        if (room > reserved && ClassAt(l, room - 1) == kPosDigit) {
            out[static_cast<std::size_t>(room - 1)] = '0';
            leftmost = room - 1;
        } else {
            leftmost = room;  // the point leads the number
        }
    }

    // Leading digit and grouping positions left of the number.
    const char fill = (flags & pl::kFlagFill) ? static_cast<char>(p.Header(pl::kFillChar)) : ' ';
    // Unused grouping positions are overwritten too, so no comma is left standing in front of a
    // short number.
    for (int i = 0; i < leftmost; ++i) {
        std::uint8_t c = ClassAt(l, i);
        if (c == kPosDigit || c == kPosGrouping) out[static_cast<std::size_t>(i)] = fill;
    }

    const char sign_char = static_cast<char>(p.Header(pl::kLeadSignChar));
    const int sign_pos = p.Header(pl::kLeadSignPos);
    if (flags & pl::kFlagFloating) {
        if ((p.Header(pl::kPlacement) & pl::kPlacementFixed) == 0) {
            // The lead text is prefix then sign, written backwards to end just before the number.
            // With "12" in positions 4 and 5 of six, a "$" prefix and a "-" sign, "$" goes to 2
            // and "-" to 3, and positions 0 and 1 are blanked, which also removes any fill
            // character put there above.
            int at = leftmost - 1;
            std::string lead;
            if (has_sign && negative) lead += sign_char;
            lead.insert(0, prefix);
            // The lead may overwrite digit and grouping positions, but when it is longer than the
            // space left of the number the result is stars, not a cut prefix or a lost sign.
            if (at + 1 < static_cast<int>(lead.size())) return Stars(n);
            for (auto it = lead.rbegin(); it != lead.rend(); ++it) {
                out[static_cast<std::size_t>(at--)] = *it;
            }
            for (int i = 0; i <= at; ++i) out[static_cast<std::size_t>(i)] = ' ';
        } else {
            // With fixed placement everything left of the number is cleared first, then the sign
            // goes to its own position and the prefix to the start. The clearing must come first
            // or it would erase both.
            for (int i = 0; i < leftmost; ++i) out[static_cast<std::size_t>(i)] = ' ';
            if (has_sign && sign_pos < n) {
                out[static_cast<std::size_t>(sign_pos)] = negative ? sign_char : ' ';
            }
            for (std::size_t i = 0; i < prefix.size() && i < out.size(); ++i) out[i] = prefix[i];
        }
    } else if (has_sign && sign_pos < n) {
        // A positive value writes a blank here, so the template's sign character does not remain
        // visible.
        out[static_cast<std::size_t>(sign_pos)] = negative ? sign_char : ' ';
    }
    if (flags & pl::kFlagTrailingSign) {
        int at = p.Header(pl::kTrailSignPos);
        // The trailing sign is handled apart from the leading one, so a picture may have both. A
        // position beyond the picture's length is ignored.
        if (at < n) {
            out[static_cast<std::size_t>(at)] =
                negative ? static_cast<char>(p.Header(pl::kTrailSignChar)) : ' ';
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Scientific pictures.

std::string FormatScientific(std::string_view value_text, PictureView p, const Layout& l) {
    const int n = l.n;
    const int int_digits = p.IntegerDigits();
    const int decimals = p.Decimals();
    // In a scientific picture this header byte is not a character: it holds the index where the
    // mantissa ends and the exponent part begins. It is cut at the length so the loops below stay
    // inside the picture.
    const int mantissa_end = std::min<int>(p.Header(pl::kLeadSignChar), n);
    DecimalText v = ReadDecimal(value_text);
    std::string k;
    long exponent = 0;
    if (v.IsZero()) {
        if (p.BlankWhenZero()) return Blanks(n);
        k.assign(static_cast<std::size_t>(int_digits + decimals), '0');
    } else {
        // Normalise to exactly int_digits before the point.
        exponent = v.point - int_digits;
        DecimalText m = v;
        m.point = int_digits;
        k = RoundedDigits(m, int_digits, decimals);
        // Rounding carried into a new digit. 9.996 with one integer digit and two decimals becomes
        // "1000"; dropping the last zero and raising the exponent gives 1.00 with exponent 1, the
        // same value at the right width.
        if (static_cast<int>(k.size()) > int_digits + decimals) {
            k.pop_back();
            ++exponent;
        }
    }

    std::string out = Template(l);
    int leftmost = PlaceDigits(l, out, k, 0, mantissa_end);
    if (leftmost < 0) return Stars(n);
    // Leading zeros and grouping before the first significant digit.
    for (int i = 0; i < mantissa_end; ++i) {
        // A nonzero value was normalised to start with a nonzero digit, which ends this loop, so
        // digits are blanked only for a zero, and only where the position asks for it. Positions
        // still empty are stepped over, and grouping marks passed on the way are cleared.
        std::uint8_t c = ClassAt(l, i);
        char& ch = out[static_cast<std::size_t>(i)];
        if (c == kPosDigit) {
            if (ch == ' ') continue;
            if (ch != '0') break;
            if (l.pos[static_cast<std::size_t>(i)].BlankZero()) ch = ' ';
        } else if (c == kPosGrouping) {
            ch = ' ';
        }
    }
    // The sign goes directly before the first digit, or before the point when the number starts
    // with one. Without a position for it, a positive value is still shown but a negative one
    // gives stars, since its sign would be lost.
    int sign_at = leftmost - 1;
    if (sign_at >= 0 && ClassAt(l, sign_at) == kPosPoint && leftmost == sign_at + 1) --sign_at;
    if (sign_at >= 0) {
        out[static_cast<std::size_t>(sign_at)] = v.negative ? '-' : ' ';
    } else if (v.negative) {
        return Stars(n);
    }

    // The exponent, right-aligned, zero-padded back to its sign position.
    std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
    if (PlaceDigits(l, out, e, mantissa_end, n, kPosExponentDigit) < 0) return Stars(n);
    for (int i = mantissa_end; i < n; ++i) {
        std::uint8_t c = ClassAt(l, i);
        if (c == kPosExponentSign) {
            out[static_cast<std::size_t>(i)] = exponent < 0 ? '-' : '+';
        } else if (c == kPosExponentDigit && out[static_cast<std::size_t>(i)] == ' ') {
            out[static_cast<std::size_t>(i)] = '0';
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Date pictures.

void WriteText(std::string& out, std::string_view text, std::size_t at, std::size_t max) {
    // Stops at `max` and at the end of `out`, so a long name is cut and the display text never
    // grows.
    for (std::size_t i = 0; i < text.size() && i < max && at + i < out.size(); ++i) {
        out[at + i] = text[i];
    }
}

// Removes the leading blanks of the text from `from` on, shifting the rest left.
void CloseUp(std::string& out, std::size_t from) {
    if (from >= out.size()) return;
    // The blanks removed are added again at the end, so the length stays that of the picture. Text
    // that is all blank or already closed up is left as it is.
    std::size_t first = out.find_first_not_of(' ', from);
    if (first == std::string::npos || first == from) return;
    std::size_t gap = first - from;
    out.erase(from, gap);
    out.append(gap, ' ');
}

std::string FormatDate(std::string_view value_text, PictureView p, const Layout& l) {
    const int n = l.n;
    std::int64_t day_number = IntegerPart(ReadDecimal(value_text));
    if (day_number == 0 && p.BlankWhenZero()) return Blanks(n);
    std::string out = Template(l);
    CalendarDate d;
    // The range test comes before the narrowing to 32 bits. A value that is no date shows the bare
    // template: its literals with the digit positions blank.
    if (day_number < kFirstDayNumber || day_number > kLastDayNumber ||
        !DayNumberToDate(static_cast<std::int32_t>(day_number), d)) {
        return out;
    }
    const long y2 = d.year % 100;
    const LanguageBlock& lang = Language();
    long digits = 0;
    bool zero_pad = false;
    // The parts are joined into one number whose digits fall into the digit positions from the
    // right. In case 1, 5 March 2024 becomes 30524: month 3, day 05, year 24. Later parts keep
    // their leading zeros this way, while the first part loses its own and shows a blank.
    switch (p.DateFormat()) {
        case 1:
            digits = d.month * 10000L + d.day * 100L + y2;
            break;
        case 2:
            digits = d.month * 1000000L + d.day * 10000L + d.year;
            break;
        case 3:
        case 4:
        case 8:
            // The month is written as a name in these formats, so only day and year are digits:
            // day 5 of 2024 gives 52024.
            digits = d.day * 10000L + d.year;
            break;
        case 5:
            digits = d.day * 10000L + d.month * 100L + y2;
            break;
        case 6:
            digits = d.day * 1000000L + d.month * 10000L + d.year;
            break;
        case 7:
            digits = d.day * 100L + y2;
            break;
        case 9:
        case 11:
            digits = y2 * 10000L + d.month * 100L + d.day;
            zero_pad = true;
            break;
        case 10:
        case 12:
            digits = d.year * 10000L + d.month * 100L + d.day;
            break;
        default:
            return out;
    }
    std::string text = std::to_string(digits);
    // A two-digit year in front can start with 0. 5 March 2005 gives 50305, which would leave the
    // first year position blank; the padding makes it "050305".
    if (zero_pad && text.size() < 6) text.insert(0, 6 - text.size(), '0');
    switch (p.DateFormat()) {
        case 3:
            WriteText(out, lang.MonthAbbrev(d.month), 0, 3);
            break;
        case 7:
        case 8:
            WriteText(out, lang.MonthAbbrev(d.month), 3, 3);
            break;
        case 4:
            WriteText(out, lang.MonthName(d.month), 0, 12);
            break;
        default:
            break;
    }
    if (PlaceDigits(l, out, text, 0, n) < 0) return Stars(n);
    // Here the month name has the first 12 positions. Right-aligning it moves its trailing blanks
    // to the front, where the last call removes them. The calls go from right to left because each
    // one shifts all that follows: closing up at 0 first would move the day and year away from 13
    // and 16.
    if (p.DateFormat() == 4 && n >= 12) {
        std::string head = out.substr(0, 12);
        std::size_t end = head.find_last_not_of(' ');
        std::size_t used = end == std::string::npos ? 0 : end + 1;
        out.replace(0, 12, std::string(12 - used, ' ') + head.substr(0, used));
        if (p.DateSeparator() == ' ') CloseUp(out, 16);
        CloseUp(out, 13);
        CloseUp(out, 0);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Time pictures.

std::string FormatTime(std::string_view value_text, PictureView p, const Layout& l) {
    const int n = l.n;
    std::int64_t value = IntegerPart(ReadDecimal(value_text));
    if (value == 0 && p.BlankWhenZero()) return Blanks(n);
    std::string out = Template(l);
    TimeParts t;
    // As with dates, a value that is no time shows the template without digits.
    if (value < kFirstTimeValue || value > kLastTimeValue ||
        !TimeValueToParts(static_cast<std::int32_t>(value), t)) {
        return out;
    }
    const int format = p.TimeFormat();
    long digits = 0;
    bool pm = false;
    switch (format) {
        case 1:
        case 2:
            digits = t.hours * 100L + t.minutes;
            // Midnight is shown as 24:00, which DeformatTime reads back as midnight, whereas it
            // takes an entry of all zeros as nothing typed.
            if (digits == 0) digits = 2400;
            break;
        case 3: {
            int h = t.hours;
            // Hours 12 to 23 are pm, and an hour of 0 after the subtraction shows as 12: 00:30 and
            // 12:30 both give 1230 and differ only in the half, while 13:05 gives 105.
            if (h >= 12) {
                pm = true;
                h -= 12;
            }
            if (h == 0) h = 12;
            digits = h * 100L + t.minutes;
            break;
        }
        case 4:
            digits = t.hours * 10000L + t.minutes * 100L + t.seconds;
            if (digits == 0) digits = 240000;
            break;
        default:
            return out;
    }
    if (PlaceDigits(l, out, std::to_string(digits), 0, n) < 0) return Stars(n);
    // Leading blank positions show "0", except the first one (a one-digit hour
    // keeps its blank) unless the picture has no separator.
    for (int i = format == 2 ? 0 : 1; i < n; ++i) {
        std::uint8_t c = ClassAt(l, i);
        if (c != kPosDigit && c != kPosGrouping) continue;
        char& ch = out[static_cast<std::size_t>(i)];
        if (ch != ' ') break;
        ch = '0';
    }
    if (format == 3) {
        std::string_view half = pm ? Language().Pm() : Language().Am();
        WriteText(out, half, 5, 2);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Pattern pictures.

std::string FormatPattern(std::string_view value_text, PictureView p, const Layout& l) {
    const int n = l.n;
    DecimalText v = ReadDecimal(value_text);
    // The integer part of the value, whatever its notation.
    std::string digits;
    if (!v.IsZero() && v.point > 0) {
        // Tested before the digits are built, so a huge exponent costs nothing. The sign and any
        // decimals of the value are not shown by a pattern.
        if (v.point > p.DigitCount()) return Stars(n);
        for (long q = v.point - 1; q >= 0; --q) digits += v.DigitAt(q);
    }
    if (digits.empty() && p.BlankWhenZero()) return Blanks(n);
    std::string out = Template(l);
    if (PlaceDigits(l, out, digits, 0, n) < 0) return Stars(n);
    // Each run of digit positions shows its leading zeros as "0", or as blanks
    // where the position asks for it.
    bool significant = false;
    // A literal starts a new run, so each group handles its own leading zeros: 50012 in three
    // digits, a dash and four digits shows as "005-0012", or as "  5-  12" if all those positions
    // blank their zeros.
    for (int i = 0; i < n; ++i) {
        const PicturePosition& pos = l.pos[static_cast<std::size_t>(i)];
        if (pos.Class() != kPosDigit) {
            significant = false;
            continue;
        }
        char& ch = out[static_cast<std::size_t>(i)];
        if (significant) continue;
        if (ch >= '1' && ch <= '9') {
            significant = true;
            continue;
        }
        ch = pos.BlankZero() ? ' ' : '0';
    }
    return out;
}

// ---------------------------------------------------------------------------
// Reading back.

// The number text found in a free text: one "-" (before any digit or point, or
// right after the exponent mark), one ".", the digits without leading zeros, one
// "E" after a digit; everything else is ignored.
std::string NumberTextOf(std::string_view text) {
    // From "$ -01,234.5" this keeps "-1234.5". The zero before the point is dropped as well, so
    // "0.05" becomes ".05". Trailing zeros of the decimals are kept.
    std::string out;
    bool minus = false, point = false, exp = false, digit = false, nonzero = false;
    for (char c : text) {
        if (c == '-') {
            if (exp && out.back() == 'E') {
                out += '-';
            } else if (!exp && !minus && !digit && !point) {
                minus = true;
            }
        } else if (c == '.') {
            if (!point && !exp) {
                point = true;
                out += '.';
            }
        } else if (IsDigit(c)) {
            digit = true;
            if (!exp) {
                // Zeros before the first other digit and before the point are dropped.
                if (c == '0' && !nonzero && !point) continue;
                if (c != '0') nonzero = true;
            }
            out += c;
        } else if ((c == 'E' || c == 'e') && digit && !exp) {
            exp = true;
            out += 'E';
        }
    }
    // Only mantissa digits set `nonzero`, so a zero mantissa gives "0" whatever sign, decimals or
    // exponent came with it.
    if (!nonzero) return "0";
    if (minus) out.insert(out.begin(), '-');
    return out;
}

// Removes trailing zeros of a decimal part; a point left alone keeps one "0".
void TrimDecimals(std::string& s) {
    // Without a point the trailing zeros are part of the value and must stay: "1200" is unchanged,
    // while "12.500" becomes "12.5" and "12.00" becomes "12.0".
    if (s.find('.') == std::string::npos) return;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s += '0';
}

// Reads text and layout side by side: what a character means depends on the class of its position,
// so a digit inside a literal is ignored. `text` must have at least `l.n` characters, which
// DeformatPicture arranges by padding.
std::string DeformatNumeric(std::string_view text, const Layout& l) {
    std::string out;
    bool negative = false, digit = false, point = false, exp = false;
    for (int i = 0; i < l.n; ++i) {
        char c = text[static_cast<std::size_t>(i)];
        switch (ClassAt(l, i)) {
            case kPosGrouping:
            case kPosSign:
            case kPosTrailingSign:
                // A floating sign can stand where the template has a comma or a digit, so grouping
                // and digit positions are searched for a minus or an opening bracket as well as
                // the sign positions.
                if (c == '-' || c == '(') negative = true;
                break;
            case kPosPoint:
                if (exp || point) break;
                // A number that starts with its point gets a "0" in front, so " .50" reads as
                // "0.5". Marking a digit as seen also makes the zeros after the point count.
                if (!digit) {
                    out += '0';
                    digit = true;
                }
                out += '.';
                point = true;
                break;
            case kPosExponentMark:
                if (exp) break;
                // The decimals have to be trimmed before the mark is added, while they are still
                // at the end of the text: "1.50" with exponent 3 becomes "1.5E" and then its
                // exponent.
                TrimDecimals(out);
                out += 'E';
                exp = true;
                break;
            case kPosExponentSign:
                if (exp && (c == '-' || c == '+')) out += c;
                break;
            case kPosDigit:
                if (c == '-' || c == '(') {
                    negative = true;
                    break;
                }
                // A blank counts as 0 to keep the place value of the digits around it: "1 5" reads
                // as 105. Leading zeros are then dropped, and any other character, such as a fill
                // character, is skipped.
                if (c == ' ') c = '0';
                if (!IsDigit(c)) break;
                if (c == '0' && !digit) break;
                out += c;
                digit = true;
                break;
            case kPosExponentDigit:
                if (exp && IsDigit(c)) out += c;
                break;
            default:
                break;
        }
    }
    if (!digit) return "0";
    // With an exponent the trailing zeros belong to it, and trimming here would turn "1.5E+10"
    // into "1.5E+1".
    if (!exp) TrimDecimals(out);
    if (negative) out.insert(out.begin(), '-');
    return out;
}

std::string DeformatPattern(std::string_view text, const Layout& l) {
    std::string out;
    bool significant = false;
    for (int i = 0; i < l.n; ++i) {
        const PicturePosition& pos = l.pos[static_cast<std::size_t>(i)];
        if (pos.Class() != kPosDigit) continue;
        char c = text[static_cast<std::size_t>(i)];
        // Every digit position gives one character, so a missing or wrong one becomes 0 and the
        // others keep their places.
        if (!IsDigit(c)) c = '0';
        // Unlike in FormatPattern, literals do not reset this, so zeros after the first nonzero
        // digit stay. Leading zeros are dropped only where the position blanks them: "005-0012"
        // reads as "0050012" if none does.
        if (c != '0') significant = true;
        out += (!significant && pos.BlankZero()) ? ' ' : c;
    }
    std::size_t b = out.find_first_not_of(' ');
    if (b == std::string::npos) return "0";
    out = out.substr(b, out.find_last_not_of(' ') - b + 1);
    return out;
}

// Reads the parts of a typed date or time: runs of digits and runs of letters.
class PartReader {
  public:
    explicit PartReader(std::string_view text) : text_(text) {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n')) {
            ++at_;
        }
    }
    // The next run of digits (0 when there is none), saturated well above any part.
    long Number() {
        while (at_ < text_.size() && !IsDigit(text_[at_])) ++at_;
        long n = 0;
        while (at_ < text_.size() && IsDigit(text_[at_])) {
            // The cap lets a full eight-digit date through unchanged, and ten times the cap plus 9
            // still fits a 32-bit long.
            n = std::min(99999999L, n * 10 + (text_[at_++] - '0'));
        }
        return n;
    }
    // The next run of letters, in upper case.
    std::string Word() {
        while (at_ < text_.size() && !IsLetter(text_[at_])) ++at_;
        std::string w;
        while (at_ < text_.size() && IsLetter(text_[at_])) w += Upper(text_[at_++]);
        return w;
    }
    static bool IsLetter(char c) {
        // The cast matters for letters outside ASCII: where `char` is signed they would be
        // negative and could not be looked up in the language block.
        auto u = static_cast<std::uint8_t>(c);
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || Language().IsUpper(u) ||
               Language().IsLower(u);
    }
    static char Upper(char c) {
        auto u = static_cast<std::uint8_t>(c);
        if (u >= 'a' && u <= 'z') return static_cast<char>(u - 'a' + 'A');
        return static_cast<char>(Language().ToUpper(u));
    }

  private:
    std::string_view text_;
    // Shared by Number and Word, and it only moves forward. Each skips whatever is not of its
    // kind, so the calls must follow the order of the parts in the text: asking for a number first
    // would pass over a month name standing before it.
    std::size_t at_ = 0;
};

std::string UpperText(std::string_view s) {
    std::string r;
    for (char c : s) r += PartReader::Upper(c);
    return r;
}

// The month (1-12) whose abbreviation or full name is `word`, or 0.
int MonthOf(const std::string& word, bool full_name) {
    // `word` must already be in upper case, as Word returns it. The whole word has to match, so a
    // longer spelling of an abbreviation gives 0. An empty word is turned away first, since it
    // would equal any empty name.
    if (word.empty()) return 0;
    const LanguageBlock& lang = Language();
    for (int m = 1; m <= 12; ++m) {
        if (UpperText(full_name ? lang.MonthName(m) : lang.MonthAbbrev(m)) == word) return m;
    }
    return 0;
}

std::string DeformatDate(std::string_view text, PictureView p) {
    PartReader r(text);
    long month = 0, day = 0, year = 0;
    switch (p.DateFormat()) {
        case 1:
        case 2:
            month = r.Number();
            day = r.Number();
            year = r.Number();
            break;
        case 3:
        case 4:
            month = MonthOf(r.Word(), p.DateFormat() == 4);
            day = r.Number();
            year = r.Number();
            break;
        case 5:
        case 6:
            day = r.Number();
            month = r.Number();
            year = r.Number();
            break;
        case 7:
        case 8:
            day = r.Number();
            month = MonthOf(r.Word(), false);
            year = r.Number();
            break;
        case 9:
        case 10:
            year = r.Number();
            month = r.Number();
            day = r.Number();
            break;
        case 11:
        case 12: {
            // These formats have no separators, so the date is one run of digits, taken apart from
            // the right: 20240305 gives 2024, 3 and 5, and 240305 gives year 24.
            long all = r.Number();
            year = all / 10000;
            month = all / 100 % 100;
            day = all % 100;
            break;
        }
        default:
            return "0";
    }
    // Rejects parts that are far too large, including saturated ones, before they are narrowed to
    // int. Whether the day exists in that month is left to DateToDayNumber, whose negative result
    // also becomes "0".
    if (month > 12 || day > 31 || year > 9999) return "0";
    std::int32_t n =
        DateToDayNumber(static_cast<int>(month), static_cast<int>(day), static_cast<int>(year));
    return n < 0 ? "0" : std::to_string(n);
}

std::string DeformatTime(std::string_view text, PictureView p) {
    PartReader r(text);
    long h = 0, m = 0, s = 0;
    switch (p.TimeFormat()) {
        case 1:
            h = r.Number();
            m = r.Number();
            break;
        case 4:
            h = r.Number();
            m = r.Number();
            s = r.Number();
            break;
        case 2: {
            // Hours and minutes are one run of digits here: 1430 gives 14 and 30.
            long all = r.Number();
            h = all / 100;
            m = all % 100;
            break;
        }
        case 3: {
            h = r.Number();
            m = r.Number();
            std::string word = r.Word();
            std::string_view pm = Language().Pm();
            // Only the first letter is compared, so a single letter is enough for the pm half. No
            // word, or any other word, counts as am.
            bool is_pm = !word.empty() && !pm.empty() && word[0] == PartReader::Upper(pm[0]);
            if (is_pm) {
                if (h != 12) h += 12;
            } else if (h == 12) {
                // 12 am is passed on as 24, not 0: with no minutes a 0 would look like an empty
                // entry to the test below.
                h = 24;
            }
            break;
        }
        default:
            return "0";
    }
    // Nothing typed (all zeros) is no time; a typed 24 is midnight.
    if (h == 0 && m == 0 && s == 0) return "0";
    // Must follow the test for an empty entry, which would otherwise discard midnight. 24:30 is
    // accepted as 0:30, while 13 pm has become 25 and is refused by the next test.
    if (h == 24) h = 0;
    if (h > 23 || m > 59 || s > 59) return "0";
    std::int32_t v = TimeToValue(static_cast<int>(h), static_cast<int>(m), static_cast<int>(s), 0);
    return v < 0 ? "0" : std::to_string(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// The entry points.

std::string FormatPicture(std::string_view value_text, PictureView picture) {
    const int n = picture.Length();
    // A string picture, or one that is not valid, applies no layout: the value text is cut or
    // padded with blanks to the picture's length.
    if (!picture.Valid() || picture.Class() == PictureClass::kString) {
        std::string out(value_text.substr(0, static_cast<std::size_t>(n)));
        out.resize(static_cast<std::size_t>(n), ' ');
        return out;
    }
    Layout l = ReadLayout(picture);
    switch (picture.Class()) {
        case PictureClass::kNumeric:
            return FormatNumeric(value_text, picture, l);
        case PictureClass::kScientific:
            return FormatScientific(value_text, picture, l);
        case PictureClass::kDate:
            return FormatDate(value_text, picture, l);
        case PictureClass::kTime:
            return FormatTime(value_text, picture, l);
        case PictureClass::kPattern:
            return FormatPattern(value_text, picture, l);
        case PictureClass::kString:
            break;
    }
    return Blanks(n);
}

std::string DeformatPicture(std::string_view display_text, const PictureView* picture) {
    constexpr std::size_t kMaxText = 300;
    if (picture == nullptr || !picture->Valid() || picture->Class() == PictureClass::kString) {
        // A valid string picture limits the text to its own length; without a usable picture the
        // fixed limit applies. The null test comes first because `picture` may be absent.
        std::size_t limit = picture && picture->Valid() ? picture->Length() : kMaxText;
        return NumberTextOf(display_text.substr(0, std::min(limit, kMaxText)));
    }
    Layout l = ReadLayout(*picture);
    std::string text(display_text.substr(0, static_cast<std::size_t>(l.n)));
    // The readers index the text by picture position, so a shorter entry must be filled up to the
    // full length first; the added blanks then read as positions left empty.
    text.resize(static_cast<std::size_t>(l.n), ' ');
    switch (picture->Class()) {
        case PictureClass::kNumeric:
        case PictureClass::kScientific:
            return DeformatNumeric(text, l);
        case PictureClass::kDate:
            return DeformatDate(text, *picture);
        case PictureClass::kTime:
            return DeformatTime(text, *picture);
        case PictureClass::kPattern:
            return DeformatPattern(text, l);
        case PictureClass::kString:
            break;
    }
    return "0";
}

std::string DeformatPicture(std::string_view display_text, PictureView picture) {
    // The address of the parameter is enough, because the result is a string of its own and keeps
    // nothing of the view.
    return DeformatPicture(display_text, &picture);
}

}  // namespace vdr
