// Text to field and field to text for the vendor record's columns.
#include "tools/vdr1-tool/vendor_columns.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "app/vendor_file.h"
#include "core/date_time.h"
#include "core/packed_decimal.h"
#include "platform/cp437.h"

namespace vdr::tool {

namespace {

using app::VendorFile;

// Field numbers count from 1 and the declarations from 0, so field 1 is the first entry.
const datafile::FieldDeclaration& FieldOf(const Column& c) {
    return VendorFile().fields[static_cast<std::size_t>(c.field - 1)];
}

// UTF-8 to CP437; false with `why` for bad UTF-8 or a character CP437 lacks.
bool ToCp437(const std::string& text, std::string* out, std::string* why,
             const TextOptions& options) {
    // `out` is cleared here and may hold the part before the bad character when this returns
    // false, so callers use it only after success.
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
        // NextUtf8 moves `i` past the character. The start is kept so that the bytes between can
        // be transliterated or quoted in the message.
        const std::size_t from = i;
        if (!platform::NextUtf8(text, &i, &u)) {
            *why = "not valid UTF-8";
            return false;
        }
        const std::string bytes = text.substr(from, i - from);
        // Control characters, tab and line break among them, are refused whatever the options say.
        // They skip both the table and the transliteration and are named by code alone: a tab
        // gives "character U+0009 has no CP437 form".
        const bool control = u < 0x20 || u == 0x7F;
        int b = control ? -1 : platform::UnicodeToCp437(u);
        if (b > 0) {
            *out += static_cast<char>(b);
            continue;
        }
        // The closest form is a string and may be longer than one byte, so a field's length can be
        // judged only after the conversion.
        if (options.transliterate && !control) {
            const std::string closest = platform::TransliterateToCp437(bytes);
            if (!closest.empty()) {
                *out += closest;
                continue;
            }
        }
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(u));
        *why = std::string("character ") + code + (control ? "" : " \"" + bytes + "\"") +
               " has no CP437 form";
        // The hint is left out where the option would not help: for a control character, or when
        // it is already on.
        if (!control && !options.transliterate) *why += " (--transliterate puts its closest one)";
        return false;
    }
    return true;
}

// The digits of a typed number with the separators `allowed` (and blanks) taken
// out; false with `why` for any other character.
bool Digits(const std::string& text, const char* allowed, std::string* digits, std::string* why) {
    // An empty or blank text succeeds with no digits. The readers below let that through, and
    // StoreColumn then stores 0, the empty value of a numeric column.
    digits->clear();
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            *digits += c;
        } else if (c != ' ' && c != '\t' && std::strchr(allowed, c) == nullptr) {
            *why = "not a number: \"" + text + "\"";
            return false;
        }
    }
    return true;
}

// Works byte by byte and keeps the length, so a position found in the lowered text is good in the
// original too. SplitExtension depends on that.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    // A text of blanks only must return here, since there is no first or last character to cut at.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Splits an extension off a telephone number ("212 555 1234 x12", "ext. 12",
// "extension 12"): the number before it in `number`, its digits in `extension`.
// False when the text holds none.
bool SplitExtension(const std::string& text, std::string* number, std::string* extension) {
    const std::string lower = Lower(text);
    for (const char* marker : {"extension", "ext.", "ext", "x", "#"}) {
        // The last occurrence is taken, and one at the very start is passed over because no number
        // stands before it.
        const std::size_t at = lower.rfind(marker);
        if (at == std::string::npos || at == 0) continue;
        std::string digits = Trim(text.substr(at + std::strlen(marker)));
        // Only digits may follow the marker. That keeps a short marker from matching inside a
        // longer word: the "x" of "ext 12" would leave "t 12", which is refused.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string before = Trim(text.substr(0, at));
        // In "212 555 1234, x12" the comma belongs to neither part, so it is dropped along with
        // the blanks before it.
        while (!before.empty() && (before.back() == ',' || before.back() == ';'))
            before = Trim(before.substr(0, before.size() - 1));
        *number = before;
        *extension = digits;
        return true;
    }
    return false;
}

// A telephone number as people write it: digits with blanks, dots, dashes and
// parentheses, a leading "+1" or "1" country code before ten digits. `toll`:
// the toll-free field, which holds the seven digits after its 800.
bool ReadTelephone(const std::string& text, bool toll, std::string* digits, std::string* why,
                   Reading* reading) {
    const std::string trimmed = Trim(text);
    const bool plus = !trimmed.empty() && trimmed[0] == '+';
    // Only a leading plus is taken off. One anywhere else is not among the allowed separators and
    // makes the text "not a number".
    if (!Digits(plus ? trimmed.substr(1) : trimmed, "-.()/", digits, why)) return false;
    // A plus with no digits after it fails here too, because the empty text does not begin with 1.
    if (plus && digits->compare(0, 1, "1") != 0) {
        *why = "not a North American number (its country code is not 1): \"" + text + "\"";
        return false;
    }
    // The digits as typed are kept because the next lines shorten `digits`, and the note at the
    // end depends on how many there were.
    const std::string given = *digits;
    // "1 212 555 1234" becomes 2125551234. Eleven digits that begin otherwise stay eleven and are
    // refused by the length tests below.
    if (digits->size() == 11 && (*digits)[0] == '1') digits->erase(0, 1);
    if (toll) {
        // Runs after the country code is gone, so "1 800 555 1234" goes from 11 digits to 10 and
        // then to the stored 5551234. Seven digits typed alone are taken as they are.
        if (digits->size() == 10 && digits->compare(0, 3, "800") == 0) digits->erase(0, 3);
        if (!digits->empty() && digits->size() != 7) {
            *why = "a toll-free number is 800 and 7 digits: \"" + text + "\"";
            return false;
        }
    } else {
        // Seven digits get their own message, since the likely cause is a local number without its
        // area code.
        if (digits->size() == 7) {
            *why = "the area code is missing (10 digits with it): \"" + text + "\"";
            return false;
        }
        if (!digits->empty() && digits->size() != 10) {
            *why = (digits->size() > 10 ? "not a North American number (10 digits and at most "
                                          "a leading 1): \""
                                        : "a telephone number has 10 digits: \"") +
                   text + "\"";
            return false;
        }
    }
    // Eleven digits get this far only with a leading 1, and in the toll-free field only with 800
    // after it, so the note is true without testing the digits again.
    if (reading && given.size() == 11 && !toll)
        reading->note = "country code 1 dropped";
    else if (reading && given.size() == 11)
        reading->note = "1 800 dropped";
    return true;
}

bool ReadZip(const std::string& text, std::string* digits, std::string* why, Reading* reading) {
    // "02134-1234" and "02134 1234" both give nine digits.
    if (!Digits(text, "-", digits, why)) return false;
    // A spreadsheet that took the ZIP for a number dropped its leading zero.
    if (digits->size() == 4 || digits->size() == 8) {
        // The zero goes in before the padding below, which turns five digits into nine: "2134"
        // becomes "02134" and then "021340000", while "21341234" becomes "021341234" at once.
        digits->insert(0, "0");
        if (reading) {
            reading->note = "leading zero restored";
            reading->zip_zero = true;
        }
    }
    if (digits->size() == 5) *digits += "0000";
    if (!digits->empty() && digits->size() != 9) {
        *why = "a ZIP code has 5 or 9 digits: \"" + text + "\"";
        return false;
    }
    return true;
}

// The number of a date part, -1 for anything but 1 to `most` digits.
int DatePart(const std::string& part, std::size_t most) {
    // The length is limited before std::stoi, so the number cannot overflow. Signs and inner
    // blanks are refused as well, which leaves -1 free to mean a bad part.
    if (part.empty() || part.size() > most ||
        part.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(part);
}

// A date as the six digits of MM/DD/YY. The form stores any six digits typed
// into its ##/##/## pattern, so those (with or without slashes) are taken as they
// are, whether or not they name a day; M/D/YY, M/D/YYYY and YYYY-MM-DD are read
// as the date they name, which must be a real day. A four-digit year keeps its
// last two digits, as the field does.
bool ReadDate(const std::string& text, std::string* digits, std::string* why, Reading* reading) {
    const std::string t = Trim(text);
    // One dash anywhere selects the year-first form. A slash mixed in then stays inside a part and
    // makes DatePart refuse it.
    const bool iso = t.find('-') != std::string::npos;
    std::vector<std::string> parts;
    if (t.find('/') != std::string::npos || iso) {
        std::size_t at = 0;
        // Empty parts are kept, so "1//99" has three parts and fails on the empty one, and
        // "1/2/3/4" has four and fails on the count.
        for (;;) {
            const std::size_t sep = t.find(iso ? '-' : '/', at);
            parts.push_back(
                Trim(t.substr(at, sep == std::string::npos ? std::string::npos : sep - at)));
            if (sep == std::string::npos) break;
            at = sep + 1;
        }
    }
    // Gives false itself, so each refusal is a single return. It also replaces the reason Digits
    // may have set with one that shows the accepted forms.
    const auto bad = [&] {
        *why = "a date is MM/DD/YY, M/D/YYYY or YYYY-MM-DD: \"" + text + "\"";
        return false;
    };
    // Without a separator the text must be blank or exactly six digits. Blanks between them are
    // dropped, so "12 31 99" is stored as 123199.
    if (parts.empty()) {
        if (!Digits(t, "", digits, why)) return bad();
        if (!digits->empty() && digits->size() != 6) return bad();
        return true;
    }
    if (parts.size() != 3) return bad();
    int month = 0, day = 0, year = 0;
    std::size_t year_digits = 0;
    if (iso) {
        // The first part must have four digits, so "12-31-1999" is refused and not read with 12 as
        // its year.
        if (parts[0].size() != 4) return bad();
        year = DatePart(parts[0], 4);
        month = DatePart(parts[1], 2);
        day = DatePart(parts[2], 2);
        year_digits = 4;
    } else {
        month = DatePart(parts[0], 2);
        day = DatePart(parts[1], 2);
        year = DatePart(parts[2], 4);
        // The width is taken from the text, because the number alone cannot tell "05" from "5" or
        // "0005".
        year_digits = parts[2].size();
        if (year_digits != 2 && year_digits != 4) return bad();
    }
    if (month < 0 || day < 0 || year < 0) return bad();
    char six[40];
    // "3/7/1995" becomes 030795. Month and day have at most two digits and the year is cut to two,
    // so the result has exactly six.
    std::snprintf(six, sizeof six, "%02d%02d%02d", month, day, year % 100);
    *digits = six;
    // MM/DD/YY is the form's own pattern: its digits are stored as they are.
    if (!iso && year_digits == 2 && parts[0].size() == 2 && parts[1].size() == 2) return true;
    int full = year;
    // "2/30/1999" is refused here, while "02/30/99" has already returned above as the form's own
    // pattern.
    if (!CheckDate(month, day, full)) {
        *why = "not a date: \"" + text + "\"";
        return false;
    }
    if (reading) reading->note = "read as a date";
    return true;
}

// The catalogue flag: the words people write for it become the letters the
// form's users type; any single character is stored as it is.
std::string ReadFlag(const std::string& text, Reading* reading) {
    // Case and outer blanks are ignored only in matching the words: " Yes " becomes "Y". Any other
    // text goes back exactly as it was given, and StoreColumn checks its length.
    const std::string word = Lower(Trim(text));
    const char* letter = word == "yes" || word == "true"   ? "Y"
                         : word == "no" || word == "false" ? "N"
                                                           : nullptr;
    if (letter == nullptr) return text;
    if (reading) reading->note = "a word for yes or no";
    return letter;
}

// CP437 bytes as UTF-8; printable ASCII, most of any text, is the same byte.
void AppendText(const std::uint8_t* bytes, std::size_t length, std::string* out) {
    std::size_t i = 0;
    while (i < length) {
        std::size_t run = i;
        while (run < length && bytes[run] >= 0x20 && bytes[run] < 0x7F) ++run;
        out->append(reinterpret_cast<const char*>(bytes + i), run - i);
        // The byte that ended the run is converted and stepped over here, so each turn of the loop
        // moves on even when the run was empty.
        if (run < length) platform::AppendCp437Utf8(bytes[run++], *out);
        i = run;
    }
}

// The packed field is turned into decimal text and only its digits are gathered, so a sign or
// blanks in that text do not matter.
std::uint64_t Unpack(const Column& c, const std::uint8_t* record) {
    const datafile::FieldDeclaration& f = FieldOf(c);
    std::string text = DecimalText(record + f.offset, f.digits, 0);
    std::uint64_t v = 0;
    for (char ch : text)
        if (std::isdigit(static_cast<unsigned char>(ch)))
            v = v * 10 + static_cast<unsigned>(ch - '0');
    return v;
}

// Puts back the leading zeros a number cannot hold: ZIP 21340000 at width 9 becomes "021340000". A
// number wider than `width` is left whole.
std::string Padded(std::uint64_t v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

}  // namespace

// Built once and never changed, so the pointers FindColumn gives out stay good until the program
// ends. An entry ties a name to its field number and to the form that StoreColumn and ShowColumn
// choose their rules by.
const std::vector<Column>& Columns() {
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

// Takes the table's own names only, in any case; the many names other programs use are the work of
// RecogniseHeader.
const Column* FindColumn(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Column& c : Columns())
        if (upper == c.name) return &c;
    return nullptr;
}

// Case, blanks and punctuation do not count: "Zip/Postal Code" becomes "ZIPPOSTALCODE" and
// "Address 1" becomes "ADDRESS1".
std::string HeaderKey(const std::string& header) {
    std::string key;
    for (char c : header)
        if (std::isalnum(static_cast<unsigned char>(c)))
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

namespace {

// The names spreadsheets, CRMs, accounting programs and address books give the
// columns, as HeaderKey has them, with the notes and RECNO; docs/data-tool.md
// shows the same table.
struct HeaderNames {
    // A name from Columns(), or NOTES or RECNO, which are not columns there.
    const char* column;
    std::vector<const char*> names;
};

// The names must be written as HeaderKey makes them, in capitals and digits without blanks or
// punctuation; any other spelling would never be matched.
const std::vector<HeaderNames>& KnownHeaders() {
    static const std::vector<HeaderNames> table = {
        {"PRODUCT", {"PRODUCT", "PRODUCTS", "PRODUCTLINE", "PRODUCTNAME", "ITEM", "ITEMNAME"}},
        {"CLASS", {"CLASS", "CLASSRATING", "RATING", "GRADE"}},
        {"COMPANY",
         {"COMPANY", "COMPANYNAME", "VENDOR", "VENDORNAME", "SUPPLIER", "SUPPLIERNAME",
          "ORGANIZATION", "ORGANISATION", "ORG", "BUSINESSNAME", "ACCOUNTNAME"}},
        {"CONTACT",
         {"CONTACT", "CONTACTNAME", "CONTACTPERSON", "NAME", "FULLNAME", "PRIMARYCONTACT"}},
        {"PHONE",
         {"PHONE", "PHONE1", "PHONENUMBER", "TELEPHONE", "TELEPHONE1", "TEL", "VOICE",
          "BUSINESSPHONE", "WORKPHONE", "OFFICEPHONE", "MAINPHONE"}},
        {"FAX", {"FAX", "FAXNUMBER", "BUSINESSFAX", "WORKFAX", "FACSIMILE", "TELEFAX"}},
        {"TOLL", {"TOLL", "TOLLFREE", "TOLLFREENUMBER", "TOLLFREEPHONE", "800NUMBER"}},
        {"ADDRESS",
         {"ADDRESS", "ADDRESS1", "ADDRESSLINE1", "ADDR1", "STREET", "STREET1", "STREETADDRESS",
          "BUSINESSSTREET", "BUSINESSADDRESS"}},
        {"ADDRESS2", {"ADDRESS2", "ADDRESSLINE2", "ADDR2", "STREET2", "BUSINESSSTREET2", "SUITE"}},
        {"CITY", {"CITY", "TOWN", "BUSINESSCITY"}},
        {"STATE", {"STATE", "ST", "REGION", "PROVINCE", "STATEPROVINCE", "BUSINESSSTATE"}},
        {"ZIP",
         {"ZIP", "ZIPCODE", "ZIP5", "POSTALCODE", "POSTCODE", "ZIPPOSTALCODE",
          "BUSINESSPOSTALCODE"}},
        {"CAT", {"CAT", "CATALOG", "CATALOGUE", "CATALOGONHAND", "CATALOGUEONHAND"}},
        {"DATE", {"DATE", "LASTCONTACT", "LASTCONTACTED", "LASTCONTACTDATE", "DATEOFLASTCONTACT"}},
        {"COMMENTS1", {"COMMENTS1", "COMMENT1", "COMMENTS", "COMMENT", "REMARKS"}},
        {"COMMENTS2", {"COMMENTS2", "COMMENT2"}},
        {"COMMENTS3", {"COMMENTS3", "COMMENT3"}},
        {"NOTES", {"NOTES", "NOTE", "MEMO"}},
        {"RECNO", {"RECNO"}},
    };
    return table;
}

}  // namespace

HeaderName RecogniseHeader(const std::string& header) {
    // The map is built on the first call and then shared by the later ones.
    static const std::unordered_map<std::string, HeaderName> by_key = [] {
        std::unordered_map<std::string, HeaderName> m;
        for (const HeaderNames& h : KnownHeaders()) {
            HeaderName name;
            // This is null for NOTES and RECNO, so a caller has to look at the two flags as well
            // as the column.
            name.column = FindColumn(h.column);
            name.notes = std::strcmp(h.column, "NOTES") == 0;
            name.recno = std::strcmp(h.column, "RECNO") == 0;
            // emplace keeps the entry already there, so a name listed under two columns would
            // belong to the earlier one.
            for (const char* n : h.names) m.emplace(n, name);
        }
        return m;
    }();
    const auto it = by_key.find(HeaderKey(header));
    // An unknown header gives a default HeaderName.
    return it == by_key.end() ? HeaderName{} : it->second;
}

// The record is written only after every check has passed, so a refused value leaves the field as
// it was.
bool StoreColumn(const Column& c, const std::string& given, std::uint8_t* record, std::string* why,
                 const TextOptions& options, Reading* reading) {
    const datafile::FieldDeclaration& f = FieldOf(c);
    // Cleared first, so that a note or an extension from an earlier value is not taken for this
    // one's.
    if (reading) *reading = {};
    if (c.form == ColumnForm::kText) {
        const std::string text = c.field == app::kCat ? ReadFlag(given, reading) : given;
        std::string bytes;
        if (!ToCp437(text, &bytes, why, options)) return false;
        while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
        // The length is counted in CP437 bytes after trailing blanks are dropped. An accented
        // letter that takes two bytes in UTF-8 counts as one here.
        if (bytes.size() > f.length) {
            *why = "too long (" + std::to_string(bytes.size()) + " characters, at most " +
                   std::to_string(f.length) + ")";
            return false;
        }
        // The whole field is blanked before the copy, so a shorter value leaves no tail of the old
        // one.
        std::memset(record + f.offset, ' ', f.length);
        std::memcpy(record + f.offset, bytes.data(), bytes.size());
        return true;
    }
    std::string digits;
    switch (c.form) {
        case ColumnForm::kPhone:
        case ColumnForm::kToll: {
            std::string text = given;
            std::string number, extension;
            if (SplitExtension(given, &number, &extension)) {
                // The extension can only be handed back through `reading`. Without it, or without
                // the option, the value is refused so that the extension is not lost in silence.
                if (!options.extensions_to_comments || reading == nullptr) {
                    *why = "an extension (\"" + extension +
                           "\") has no place in the field (--extensions comments puts it in "
                           "a COMMENTS line): \"" +
                           given + "\"";
                    return false;
                }
                text = number;
            }
            if (!ReadTelephone(text, c.form == ColumnForm::kToll, &digits, why, reading))
                return false;
            // `reading` cannot be null here, since a text with an extension was refused above
            // without one.
            if (!extension.empty()) reading->extension = extension;
            break;
        }
        case ColumnForm::kZip:
            if (!ReadZip(given, &digits, why, reading)) return false;
            break;
        case ColumnForm::kDate:
            if (!ReadDate(given, &digits, why, reading)) return false;
            break;
        case ColumnForm::kText:
            break;
    }
    // No digits at all counts as zero too. The test is needed because std::stoull throws on an
    // empty string.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    PackWhole(zero ? 0 : std::stoull(digits), f.digits, record + f.offset);
    return true;
}

// The reverse of StoreColumn for display: text comes back without trailing blanks, and a number
// gets its separators again.
std::string ShowColumn(const Column& c, const std::uint8_t* record, bool zip5) {
    const datafile::FieldDeclaration& f = FieldOf(c);
    if (c.form == ColumnForm::kText) {
        std::string out;
        std::size_t len = f.length;
        while (len > 0 && record[f.offset + len - 1] == ' ') --len;
        AppendText(record + f.offset, len, &out);
        return out;
    }
    std::uint64_t v = Unpack(c, record);
    // Zero is how an empty value is stored, so it shows as nothing and not as a row of zeros.
    if (v == 0) return {};
    std::string d;
    switch (c.form) {
        case ColumnForm::kPhone:
            // A value with more digits than the pattern holds is shown as a plain number, so that
            // none are hidden. Otherwise 2125551234 shows as 212-555-1234.
            if (v >= 10000000000ull) return std::to_string(v);
            d = Padded(v, 10);
            return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6);
        case ColumnForm::kToll:
            if (v >= 10000000ull) return std::to_string(v);
            d = Padded(v, 7);
            // The field holds only the seven digits after 800, so the prefix is put back: 5551234
            // shows as 800-555-1234.
            return "800-" + d.substr(0, 3) + "-" + d.substr(3);
        case ColumnForm::kZip:
            d = Padded(v, 9);
            // Four zeros at the end are the padding ReadZip adds to a five-digit code. With
            // `zip5`, 021340000 shows as "02134", and without it as "02134-0000".
            if (zip5 && d.compare(5, 4, "0000") == 0) return d.substr(0, 5);
            return d.substr(0, 5) + "-" + d.substr(5);
        case ColumnForm::kDate:
            if (v >= 1000000ull) return std::to_string(v);
            // 30795 is padded to "030795" and shows as 03/07/95.
            d = Padded(v, 6);
            return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4);
        case ColumnForm::kText:
            break;
    }
    return {};
}

bool StoreNotes(const std::string& text, std::uint8_t* memo, std::string* why,
                const TextOptions& options) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    // The test is <= so that the text after the last line break is taken as a line too. When no
    // break is left, `i` becomes size + 1 and the loop ends; an empty text gives one empty line,
    // which is dropped below.
    while (i <= text.size()) {
        std::size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        std::string line = text.substr(i, j - i);
        // Lines that end in CR LF are taken like those that end in LF alone; otherwise the CR
        // would be refused as a control character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        i = j + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Counted after the empty lines at the end are gone, so line breaks that close the text do not
    // use up the limit.
    if (lines.size() > static_cast<std::size_t>(app::kVendorMemoLines)) {
        *why = "more than " + std::to_string(app::kVendorMemoLines) + " lines";
        return false;
    }
    // The page is built apart and copied at the end, so notes refused at a later line leave `memo`
    // unchanged. It starts as blanks, which pads each line and fills the unused ones.
    std::vector<std::uint8_t> page(app::kVendorMemoSize, ' ');
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string bytes;
        if (!ToCp437(lines[n], &bytes, why, options)) {
            *why = "line " + std::to_string(n + 1) + ": " + *why;
            return false;
        }
        while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
        if (bytes.size() > static_cast<std::size_t>(app::kVendorMemoLineWidth)) {
            *why = "line " + std::to_string(n + 1) + " too long (" + std::to_string(bytes.size()) +
                   " characters, at most " + std::to_string(app::kVendorMemoLineWidth) + ")";
            return false;
        }
        // Lines have fixed places and no separators: line n, counted from 0, starts n line widths
        // into the page.
        std::memcpy(page.data() + n * app::kVendorMemoLineWidth, bytes.data(), bytes.size());
    }
    std::memcpy(memo, page.data(), page.size());
    return true;
}

std::string ShowNotes(const std::uint8_t* memo) {
    // Most records have no notes: a page of blanks is no text at all.
    static const std::vector<std::uint8_t> blank(app::kVendorMemoSize, ' ');
    if (std::memcmp(memo, blank.data(), blank.size()) == 0) return {};
    // The lines with their trailing blanks dropped, up to the last that is not blank.
    std::string text;
    std::size_t kept = 0;  // the text's length up to the end of the last line not blank
    // Each line after the first begins with a line break, even an empty one, so blank lines
    // between others are kept: "A", an empty line and "B" give "A\n\nB".
    for (int n = 0; n < app::kVendorMemoLines; ++n) {
        const std::uint8_t* line = memo + n * app::kVendorMemoLineWidth;
        std::size_t len = app::kVendorMemoLineWidth;
        while (len > 0 && line[len - 1] == ' ') --len;
        if (n) text += '\n';
        AppendText(line, len, &text);
        if (len > 0) kept = text.size();
    }
    // Cuts the line breaks added for the blank lines after the last one with text.
    text.resize(kept);
    return text;
}

// The two kinds of field are emptied differently: text with blanks, packed numbers with zero
// bytes. Only the fields in Columns() are touched, and any other byte of the record stays as it
// was.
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
