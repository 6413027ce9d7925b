// Text to field and field to text for the vendor record's columns.
#include "tools/vdr1-tool/vendor_columns.h"

#include <iconv.h>
#include <locale.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/vendor_file.h"
#include "core/date_time.h"
#include "core/packed_decimal.h"
#include "platform/cp437.h"

namespace vdr::tool {

namespace {

using app::VendorFile;

// Field numbers count from 1 and the declarations from 0, so field 1 is element 0.
const datafile::FieldDeclaration& FieldOf(const Column& c) {
    return VendorFile().fields[static_cast<std::size_t>(c.field - 1)];
}

// The closest CP437 form of one character (its UTF-8 bytes) by the C library's
// transliteration, "" when it has none. The transliteration tables belong to the
// locale, so the conversion runs under C.UTF-8 whatever the user's locale is.
std::string Transliterated(const std::string& utf8) {
    // Made once and kept for the life of the program. If the system has no such locale the handle
    // is null, and the conversion runs under the caller's locale instead.
    static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    // uselocale changes the calling thread only. Nothing between here and the restoring call
    // returns early, so the caller's locale is put back on each path.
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
        // One character's form must fit the 32 bytes of `buf`. A longer one makes iconv fail,
        // which leaves `out` empty like a character with no form.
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

// UTF-8 to CP437; false with `why` for bad UTF-8 or a character CP437 lacks.
bool ToCp437(const std::string& text, std::string* out, std::string* why,
             const TextOptions& options) {
    // `out` grows as characters are converted, so after a false return it holds the part before
    // the bad one. The callers in this code pass a local string and drop it then.
    out->clear();
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Printable ASCII is the same byte in CP437: taken a run at a time.
        if (c >= 0x20 && c < 0x7F) {
            std::size_t end = i + 1;
            while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
                   static_cast<unsigned char>(text[end]) < 0x7F)
                ++end;
            out->append(text, i, end - i);
            i = end;
            continue;
        }
        char32_t u = 0;
        int extra = 0;
        if (c < 0x80) {
            u = c;
        } else if ((c & 0xE0) == 0xC0) {
            // The lead byte's low bits start the code point and `extra` counts the bytes that
            // follow. For C3 A9, C3 leaves 3, and the loop below makes (3 << 6) | 0x29 = 0xE9.
            u = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            u = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            u = c & 0x07;
            extra = 3;
        } else {
            *why = "not valid UTF-8";
            return false;
        }
        // The last byte of the sequence sits at i + extra and must lie inside the text, or the
        // loop below would read past a character cut off at the end.
        if (i + static_cast<std::size_t>(extra) >= text.size() && extra > 0) {
            *why = "not valid UTF-8";
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) {
                *why = "not valid UTF-8";
                return false;
            }
            u = (u << 6) | (cc & 0x3F);
        }
        // The original bytes are kept for the transliteration and for the message, which both need
        // UTF-8 and not the code point.
        const std::string bytes = text.substr(i, static_cast<std::size_t>(extra) + 1);
        // Moving on here lets both `continue` statements below go straight to the next character.
        i += bytes.size();
        const bool control = u < 0x20 || u == 0x7F;
        // Control characters never reach the table or the transliteration, so a tab inside a field
        // is refused with either setting.
        int b = control ? -1 : platform::UnicodeToCp437(u);
        if (b > 0) {
            *out += static_cast<char>(b);
            continue;
        }
        if (options.transliterate && !control) {
            const std::string closest = Transliterated(bytes);
            if (!closest.empty()) {
                *out += closest;
                continue;
            }
        }
        char code[16];
        // A tab is named U+0009. The character itself is added in quotes only when it is no
        // control character, which could upset the terminal.
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(u));
        *why = std::string("character ") + code + (control ? "" : " \"" + bytes + "\"") +
               " has no CP437 form";
        if (!control && !options.transliterate) *why += " (--transliterate puts its closest one)";
        return false;
    }
    return true;
}

// The digits of a typed number with the separators `allowed` taken out.
bool Digits(const std::string& text, const char* allowed, std::string* digits, std::string* why) {
    // Blanks are dropped along with the separators, and where a separator stands does not matter:
    // with "-" allowed, "555-123 4567" and "5551234567" give the same digits. Blank text gives no
    // digits and still succeeds.
    digits->clear();
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            *digits += c;
        } else if (c != ' ' && std::strchr(allowed, c) == nullptr) {
            *why = "not a number: \"" + text + "\"";
            return false;
        }
    }
    return true;
}

// Goes through the engine's decimal text with no decimal places and gathers its digits, skipping
// whatever else that text holds.
std::uint64_t Unpack(const Column& c, const std::uint8_t* record) {
    const datafile::FieldDeclaration& f = FieldOf(c);
    std::string text = DecimalText(record + f.offset, f.digits, 0);
    std::uint64_t v = 0;
    for (char ch : text)
        if (std::isdigit(static_cast<unsigned char>(ch)))
            v = v * 10 + static_cast<unsigned>(ch - '0');
    return v;
}

// 42 at width 7 becomes "0000042". A value already wider is returned as it is, which is why
// ShowColumn tests the size of some numbers before cutting the result at fixed places.
std::string Padded(std::uint64_t v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

}  // namespace

const std::vector<Column>& Columns() {
    // Built on the first call and never changed, so the pointers FindColumn returns stay good
    // until the program ends.
    static const std::vector<Column> columns = {
        {"PRODUCT", app::kProduct, ColumnForm::kText},
        {"CLASS", app::kClass, ColumnForm::kText},
        {"COMPANY", app::kCompany, ColumnForm::kText},
        {"CONTACT", app::kContact, ColumnForm::kText},
        {"PHONE", app::kPhone, ColumnForm::kPhone},
        {"FAX", app::kFax, ColumnForm::kPhone},
        {"TOLL", app::kToll, ColumnForm::kToll},
        {"ADDRESS", app::kAddress, ColumnForm::kText},
        {"ADDRESS2", app::kAddress2, ColumnForm::kText},
        {"CITY", app::kCity, ColumnForm::kText},
        {"STATE", app::kState, ColumnForm::kText},
        {"ZIP", app::kZip, ColumnForm::kZip},
        {"CAT", app::kCat, ColumnForm::kText},
        {"DATE", app::kDate, ColumnForm::kDate},
        {"COMMENTS1", app::kComments1, ColumnForm::kText},
        {"COMMENTS2", app::kComments2, ColumnForm::kText},
        {"COMMENTS3", app::kComments3, ColumnForm::kText},
    };
    return columns;
}

const Column* FindColumn(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Column& c : Columns())
        if (upper == c.name) return &c;
    return nullptr;
}

// Every check comes before the first write to `record`, which is what keeps the record unchanged
// on failure. Text columns finish in the first block; the numeric forms share the digit handling
// and the packing at the end.
bool StoreColumn(const Column& c, const std::string& text, std::uint8_t* record, std::string* why,
                 const TextOptions& options) {
    const datafile::FieldDeclaration& f = FieldOf(c);
    if (c.form == ColumnForm::kText) {
        std::string bytes;
        if (!ToCp437(text, &bytes, why, options)) return false;
        while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
        // Measured after conversion, because the field counts CP437 bytes: an accented letter is
        // two bytes in UTF-8 but one here, and a transliterated character may become several.
        if (bytes.size() > f.length) {
            *why = "too long (" + std::to_string(bytes.size()) + " characters, at most " +
                   std::to_string(f.length) + ")";
            return false;
        }
        // The whole field is blanked first so that a shorter value leaves no tail of the old one.
        std::memset(record + f.offset, ' ', f.length);
        std::memcpy(record + f.offset, bytes.data(), bytes.size());
        return true;
    }
    std::string digits;
    const char* allowed = c.form == ColumnForm::kDate ? "/" : "-";
    if (!Digits(text, allowed, &digits, why)) return false;
    std::size_t start = digits.find_first_not_of('0');
    // True for no digits at all as well as for zeros only. Empty text therefore stores 0, which
    // ShowColumn gives back as "".
    bool zero = start == std::string::npos;
    switch (c.form) {
        case ColumnForm::kPhone:
            // Fewer than ten digits are accepted: "555-1234" is stored as 5551234 and shown as
            // "000-555-1234".
            if (digits.size() > 10) {
                *why = "a telephone number has at most 10 digits: \"" + text + "\"";
                return false;
            }
            break;
        case ColumnForm::kToll:
            // Only a full ten-digit number loses its 800: "800-555-1234" is stored as 5551234,
            // while a seven-digit number that happens to begin with 800 is kept whole.
            if (digits.size() == 10 && digits.compare(0, 3, "800") == 0) digits.erase(0, 3);
            if (digits.size() > 7) {
                *why = "a toll-free number is 800 and 7 digits: \"" + text + "\"";
                return false;
            }
            break;
        case ColumnForm::kZip:
            // A short code is widened to nine digits so that both kinds share one layout: 90210
            // becomes 902100000 and is shown as "90210-0000".
            if (digits.size() == 5) digits += "0000";
            if (!digits.empty() && digits.size() != 9) {
                *why = "a ZIP code has 5 or 9 digits: \"" + text + "\"";
                return false;
            }
            break;
        case ColumnForm::kDate:
            // Month and day need their leading zeros, since the slashes are already gone: "1/5/95"
            // leaves four digits and is refused.
            if (!digits.empty() && digits.size() != 6) {
                *why = "a date has six digits (MM/DD/YY): \"" + text + "\"";
                return false;
            }
            // A zero date means no date and would fail the calendar check, so it goes round it.
            if (!zero) {
                // The digits stand as MMDDYY: "12/31/95" gives month 12, day 31 and year 95.
                int year = std::stoi(digits.substr(4, 2));
                if (!CheckDate(std::stoi(digits.substr(0, 2)), std::stoi(digits.substr(2, 2)),
                               year)) {
                    *why = "not a date (MM/DD/YY): \"" + text + "\"";
                    return false;
                }
            }
            break;
        case ColumnForm::kText:
            break;
    }
    // The cases above leave at most ten digits, so stoull cannot overflow, and the zero test keeps
    // it from an empty string, on which it would throw.
    PackWhole(zero ? 0 : std::stoull(digits), f.digits, record + f.offset);
    return true;
}

// The reverse of StoreColumn. Numbers are padded back to their full width before being cut into
// the pattern, because leading zeros are lost in the value.
std::string ShowColumn(const Column& c, const std::uint8_t* record) {
    const datafile::FieldDeclaration& f = FieldOf(c);
    if (c.form == ColumnForm::kText) {
        std::string out;
        std::size_t len = f.length;
        while (len > 0 && record[f.offset + len - 1] == ' ') --len;
        for (std::size_t i = 0; i < len; ++i) platform::AppendCp437Utf8(record[f.offset + i], out);
        return out;
    }
    std::uint64_t v = Unpack(c, record);
    if (v == 0) return {};
    std::string d;
    switch (c.form) {
        case ColumnForm::kPhone:
            // A stored value wider than the pattern would be cut in the wrong places, so it is
            // shown as plain digits. The toll-free and date cases do the same.
            if (v >= 10000000000ull) return std::to_string(v);
            d = Padded(v, 10);
            return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6);
        case ColumnForm::kToll:
            if (v >= 10000000ull) return std::to_string(v);
            d = Padded(v, 7);
            // The 800 is not in the field, so it is put back here; StoreColumn takes the result
            // again unchanged.
            return "800-" + d.substr(0, 3) + "-" + d.substr(3);
        case ColumnForm::kZip:
            d = Padded(v, 9);
            return d.substr(0, 5) + "-" + d.substr(5);
        case ColumnForm::kDate:
            if (v >= 1000000ull) return std::to_string(v);
            d = Padded(v, 6);
            return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4);
        case ColumnForm::kText:
            break;
    }
    return {};
}

// Works in three steps: split into lines, convert each into a page of its own, then copy the page
// over. A failure in any line leaves `memo` as it was.
bool StoreNotes(const std::string& text, std::uint8_t* memo, std::string* why,
                const TextOptions& options) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    // The `<=` lets text that ends in a line break give one last empty line, which the trimming
    // below removes again. The loop ends because `i` goes one past the size after the last line.
    while (i <= text.size()) {
        std::size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        std::string line = text.substr(i, j - i);
        // Text with CR LF line ends would otherwise be refused for its control character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        i = j + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Counted after trailing empty lines are gone, so extra line breaks at the end do not use up
    // the page.
    if (lines.size() > static_cast<std::size_t>(app::kVendorMemoLines)) {
        *why = "more than " + std::to_string(app::kVendorMemoLines) + " lines";
        return false;
    }
    std::vector<std::uint8_t> page(app::kVendorMemoSize, ' ');
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string bytes;
        if (!ToCp437(lines[n], &bytes, why, options)) {
            *why = "line " + std::to_string(n + 1) + ": " + *why;
            return false;
        }
        while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
        // As in StoreColumn, the converted bytes are counted, without trailing blanks.
        if (bytes.size() > static_cast<std::size_t>(app::kVendorMemoLineWidth)) {
            *why = "line " + std::to_string(n + 1) + " too long (" + std::to_string(bytes.size()) +
                   " characters, at most " + std::to_string(app::kVendorMemoLineWidth) + ")";
            return false;
        }
        // Lines have fixed places and no separators: with 60 characters a line, the second begins
        // at byte 60. The blanks the page was filled with pad each line.
        std::memcpy(page.data() + n * app::kVendorMemoLineWidth, bytes.data(), bytes.size());
    }
    std::memcpy(memo, page.data(), page.size());
    return true;
}

// Cuts the page at its fixed width and trims each line. Empty lines between filled ones are kept,
// since dropping them would move the later lines up when the text is stored again.
std::string ShowNotes(const std::uint8_t* memo) {
    std::vector<std::string> lines;
    for (int n = 0; n < app::kVendorMemoLines; ++n) {
        const std::uint8_t* line = memo + n * app::kVendorMemoLineWidth;
        std::size_t len = app::kVendorMemoLineWidth;
        while (len > 0 && line[len - 1] == ' ') --len;
        std::string out;
        for (std::size_t i = 0; i < len; ++i) platform::AppendCp437Utf8(line[i], out);
        lines.push_back(out);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string text;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // The break goes between lines and not after the last, so a blank page gives "".
        if (n) text += '\n';
        text += lines[n];
    }
    return text;
}

// Clears the fields that Columns() lists and touches no other byte. The numeric fields need zero
// bytes because a blank, 0x20, is not zero in packed form.
void ClearRecord(std::uint8_t* record) {
    for (const Column& c : Columns()) {
        const datafile::FieldDeclaration& f = FieldOf(c);
        if (c.form == ColumnForm::kText)
            std::memset(record + f.offset, ' ', f.length);
        else
            std::memset(record + f.offset, 0, f.length);
    }
}

}  // namespace vdr::tool
