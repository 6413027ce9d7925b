// JSON Lines through nlohmann's JSON library; vCard 3.0 written and read here.
#include "tools/vdr1-tool/record_formats.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "tools/vdr1-tool/vendor_columns.h"

namespace vdr::tool {

namespace {

// Where each column stands in a row.
enum RowIndex : std::size_t {
    // The positions index a row directly, so their order has to follow the columns as RowNames
    // gives them, with the notes after all of Columns().
    kRowProduct,
    kRowClass,
    kRowCompany,
    kRowContact,
    kRowPhone,
    kRowFax,
    kRowToll,
    kRowAddress,
    kRowAddress2,
    kRowCity,
    kRowState,
    kRowZip,
    kRowCat,
    kRowDate,
    kRowComments1,
    kRowComments2,
    kRowComments3,
    kRowNotes,
    // Counts the positions above and sizes the row of a new card, so it has to stay last.
    kRowSize
};

// Gives at least one line, since an empty text yields one empty line; callers take the first
// without a check. A line break at the end adds an empty line after it.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// A text value of a card: backslashes, commas, semicolons and line breaks escaped.
std::string Escaped(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == ',' || c == ';') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

// The components of a structured value split at unescaped `separator`, each
// unescaped.
std::vector<std::string> Split(const std::string& value, char separator) {
    // Starting with one empty part means the result is never empty, so callers may take part 0 of
    // any value.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // The escape is resolved before the separator is looked for, so "a\;b;c" splits at ';'
        // into "a;b" and "c". A lone backslash at the very end is kept as it is.
        if (c == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            parts.back() += n == 'n' || n == 'N' ? '\n' : n;
        } else if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// A content line folded: no line longer than 75 bytes, a character's bytes kept
// together, each continuation starting with a blank.
std::string Unescaped(const std::string& value) {
    // Borrows the unescaping of Split: with NUL as the separator, commas and semicolons stay in
    // the text and part 0 is the whole of a value that holds no NUL.
    return Split(value, '\0')[0];
}

// Takes the line without its ending and adds the CRLF itself. 160 bytes of ASCII become pieces of
// 75, 74 and 11 bytes.
std::string Folded(const std::string& line) {
    std::string out;
    std::size_t at = 0;
    std::size_t width = 75;
    while (line.size() - at > width) {
        // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to that
        // character's first byte. A three-byte character starting at offset 74 goes whole to the
        // next line.
        std::size_t cut = at + width;
        while (cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out.append(line, at, cut - at);
        out += "\r\n ";
        at = cut;
        // The blank that opens a continuation counts towards the 75 bytes.
        width = 74;
    }
    out.append(line, at, std::string::npos);
    out += "\r\n";
    return out;
}

// A number as the export shows it, with the country code in front.
std::string Telephone(const std::string& shown) {
    // The test for empty comes first because shown[0] needs a character. A number already starting
    // with '+' keeps its own country code.
    return shown.empty() || shown[0] == '+' ? shown : "+1-" + shown;
}

std::string Upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

const std::vector<std::string>& RowNames() {
    // Built from Columns() on the first call and kept until the program ends, so callers may hold
    // the reference.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Column& c : Columns()) n.push_back(c.name);
        n.push_back("NOTES");
        return n;
    }();
    return names;
}

// The ordered kind of JSON object keeps members as they are inserted: RECNO first when given, then
// the columns. A row shorter than the names leaves out the rest. The values must be UTF-8, as dump
// throws on anything else; it escapes line breaks, so the record stays on one line.
std::string JsonLine(const std::vector<std::string>& row, std::optional<std::uint32_t> recno) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (recno) object["RECNO"] = *recno;
    const std::vector<std::string>& names = RowNames();
    for (std::size_t i = 0; i < names.size() && i < row.size(); ++i) object[names[i]] = row[i];
    return object.dump() + "\n";
}

// On false, *why tells the reason and *members may already hold the members before the refused
// one, so it is not to be used.
bool ParseJsonObject(std::string_view line,
                     std::vector<std::pair<std::string, std::string>>* members, std::string* why) {
    members->clear();
    // The last argument turns exceptions off; a syntax error gives a discarded value instead,
    // tested next.
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    if (object.is_discarded()) {
        *why = "not a JSON object";
        return false;
    }
    if (!object.is_object()) {
        *why = "a line of JSON Lines holds one object, not " + std::string(object.type_name());
        return false;
    }
    // nlohmann's json keeps the members sorted; the order is of no meaning here.
    for (const auto& [name, value] : object.items()) {
        // Stays empty for null, so null and "" come out alike. Numbers take the library's
        // spelling: 12.50 becomes "12.5".
        std::string text;
        if (value.is_string())
            text = value.get<std::string>();
        else if (value.is_number() || value.is_boolean())
            text = value.dump();
        else if (!value.is_null()) {
            *why = name + ": a value is text, a number, true, false or null, not " +
                   std::string(value.type_name());
            return false;
        }
        members->emplace_back(name, text);
    }
    return true;
}

// Fields are taken by position without a check, so the row must reach at least to kRowNotes.
std::string VCard(const std::vector<std::string>& row) {
    const std::string& contact = row[kRowContact];
    const std::string& company = row[kRowCompany];
    std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    // N is the contact's family name and given names; a card without a person
    // is an organisation's, its name its FN.
    std::string family, given;
    // The last word is the family name: "Mary Ann Smith" gives "Smith" and "Mary Ann".
    const std::size_t last_blank = contact.find_last_of(' ');
    if (last_blank == std::string::npos) {
        family = contact;
    } else {
        family = contact.substr(last_blank + 1);
        // Drops the whole run of blanks before the family name. With nothing but blanks there, the
        // search gives npos, which plus 1 is 0, and the given names are empty.
        given = contact.substr(0, contact.find_last_not_of(' ', last_blank) + 1);
    }
    const std::string fn = !contact.empty()   ? contact
                           : !company.empty() ? company
                                              : row[kRowProduct];
    out += Folded("FN:" + Escaped(fn));
    // Without a contact this is "N:;;;;", by which VCardReader::Next knows that the card names no
    // person.
    out += Folded("N:" + Escaped(family) + ";" + Escaped(given) + ";;;");
    if (!company.empty()) out += Folded("ORG:" + Escaped(company));
    if (!row[kRowPhone].empty()) out += "TEL;TYPE=WORK,VOICE:" + Telephone(row[kRowPhone]) + "\r\n";
    if (!row[kRowFax].empty()) out += "TEL;TYPE=WORK,FAX:" + Telephone(row[kRowFax]) + "\r\n";
    if (!row[kRowToll].empty())
        out += "TEL;TYPE=WORK,VOICE,X-TOLL-FREE:" + Telephone(row[kRowToll]) + "\r\n";
    // Both address lines share the street component, parted by an escaped line break at which the
    // reader splits them again.
    std::string street = row[kRowAddress];
    if (!row[kRowAddress2].empty()) street += "\n" + row[kRowAddress2];
    std::string zip = row[kRowZip];
    // A ZIP+4 whose last four digits are zeros loses them: "12345-0000" becomes "12345", while
    // "12345-6789" stays.
    if (zip.size() == 10 && zip.compare(6, 4, "0000") == 0) zip.resize(5);
    if (!street.empty() || !row[kRowCity].empty() || !row[kRowState].empty() || !zip.empty())
        out += Folded("ADR;TYPE=WORK:;;" + Escaped(street) + ";" + Escaped(row[kRowCity]) + ";" +
                      Escaped(row[kRowState]) + ";" + Escaped(zip) + ";");
    // The comment lines, then after an empty line the notes, so that a reader of
    // the card can tell them apart again.
    std::string note;
    // Empty comment lines are skipped, as an empty line would be read as the start of the notes.
    // Comments 1 and 3 alone therefore come back as 1 and 2.
    for (std::size_t i = kRowComments1; i <= kRowComments3; ++i)
        if (!row[i].empty()) note += (note.empty() ? "" : "\n") + row[i];
    // With no comments the note starts with the two line breaks, so the reader finds the gap at 0
    // and still puts the text into the notes.
    if (!row[kRowNotes].empty()) note += "\n\n" + row[kRowNotes];
    if (!note.empty()) out += Folded("NOTE:" + Escaped(note));
    // The reader goes by position here: product first, class second.
    out += Folded("CATEGORIES:" + Escaped(row[kRowProduct]) +
                  (row[kRowClass].empty() ? "" : "," + Escaped(row[kRowClass])));
    out += "END:VCARD\r\n";
    return out;
}

// Joins a folded line into one and gives the number of its first physical line; at_ and line_
// carry the place from call to call.
bool VCardReader::NextLine(std::string* line, int* number) {
    line->clear();
    while (at_ < text_.size()) {
        std::size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view piece = text_.substr(at_, end - at_);
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        // After a last line without a line break this is one past the end of the text, so the
        // place is compared with '<' before use.
        at_ = end + 1;
        ++line_;
        if (piece.empty()) {
            if (!line->empty()) break;
            continue;
        }
        *number = line_;
        line->assign(piece);
        // A line that starts with a blank continues the one before it.
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) {
            std::size_t next = text_.find('\n', at_);
            if (next == std::string_view::npos) next = text_.size();
            // Only the one blank that marks the fold is dropped; further blanks belong to the
            // value.
            std::string_view more = text_.substr(at_ + 1, next - at_ - 1);
            if (!more.empty() && more.back() == '\r') more.remove_suffix(1);
            line->append(more);
            at_ = next + 1;
            ++line_;
        }
        return true;
    }
    return !line->empty();
}

// Reads on to the next complete card, passing over whatever stands between cards.
bool VCardReader::Next(CsvRow* row, std::string* error) {
    std::string line;
    int number = 0;
    bool inside = false;
    std::vector<std::string>& f = row->fields;
    bool work_phone = false, have_adr = false;
    std::string fn, family, given;
    while (NextLine(&line, &number)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Only the part before the colon is put in capitals; the value keeps its case.
        std::string head = Upper(line.substr(0, colon));
        const std::string value = line.substr(colon + 1);
        std::vector<std::string> params = Split(head, ';');
        std::string name = params[0];
        if (name.find('.') != std::string::npos) name.erase(0, name.find('.') + 1);  // a group
        // The types, as TYPE=WORK,FAX or as vCard 2.1's bare ;WORK;FAX.
        std::string types = ",";
        for (std::size_t i = 1; i < params.size(); ++i) {
            std::string p = params[i];
            if (p.rfind("TYPE=", 0) == 0) p.erase(0, 5);
            for (const std::string& t : Split(p, ',')) types += t + ",";
        }
        // Commas on both sides of every type make this a match of whole words.
        const auto is = [&](const char* type) {
            return types.find(std::string(",") + type + ",") != std::string::npos;
        };
        if (!inside) {
            if (name == "BEGIN" && Upper(value) == "VCARD") {
                inside = true;
                row->line = number;
                // Clears what an earlier card left in the row and makes every position valid to
                // write.
                f.assign(kRowSize, std::string());
            }
            continue;
        }
        // The contact is settled only here because FN and N may come in either order.
        if (name == "END" && Upper(value) == "VCARD") {
            // The contact is the card's full name; only a card whose N is empty is
            // an organisation's, with no person to name.
            if (!family.empty() || !given.empty())
                f[kRowContact] = !fn.empty() ? fn : given + (given.empty() ? "" : " ") + family;
            return true;
        }
        if (name == "FN") {
            fn = Unescaped(value);
        } else if (name == "N") {
            const std::vector<std::string> parts = Split(value, ';');
            family = parts[0];
            given = parts.size() > 1 ? parts[1] : "";
        } else if (name == "ORG") {
            // Only the organisation's name is kept, not the units after it.
            f[kRowCompany] = Split(value, ';')[0];
        } else if (name == "TEL") {
            const std::string number_text = Unescaped(value);
            // Fax and toll-free are tested before the plain phone because VCard marks those
            // numbers WORK as well.
            if (is("FAX")) {
                if (f[kRowFax].empty()) f[kRowFax] = number_text;
            } else if (is("X-TOLL-FREE")) {
                if (f[kRowToll].empty()) f[kRowToll] = number_text;
            } else if (f[kRowPhone].empty() || (is("WORK") && !work_phone)) {
                // The first number is taken, but the first WORK number replaces one that is not:
                // HOME 1, WORK 2, WORK 3 leaves 2.
                f[kRowPhone] = number_text;
                work_phone = is("WORK");
            }
        } else if (name == "ADR" && (!have_adr || is("WORK"))) {
            std::vector<std::string> parts = Split(value, ';');
            // A short address gets empty components, so the positions below exist. All five fields
            // are then overwritten, so two addresses never mix.
            parts.resize(7);
            const std::vector<std::string> street = Lines(parts[2]);
            f[kRowAddress] = street[0];
            f[kRowAddress2] = street.size() > 1 ? street[1] : parts[1];
            f[kRowCity] = parts[3];
            f[kRowState] = parts[4];
            f[kRowZip] = parts[5];
            have_adr = true;
        } else if (name == "NOTE") {
            // The comment lines, an empty line, the notes; without an empty line,
            // a note that fits the three comment lines is taken for them.
            const std::string note = Unescaped(value);
            // Only the first empty line parts comments from notes; later ones stay within the
            // notes.
            const std::size_t gap = note.find("\n\n");
            const std::string comments = gap == std::string::npos ? note : note.substr(0, gap);
            std::vector<std::string> lines = Lines(comments);
            bool fits = lines.size() <= 3;
            for (const std::string& l : lines) fits = fits && l.size() <= 65;
            if (!fits) {
                // A note with over three comment lines, or one over 65 bytes, goes whole into the
                // notes, so nothing is cut.
                f[kRowNotes] = note;
            } else {
                for (std::size_t i = 0; i < lines.size(); ++i) f[kRowComments1 + i] = lines[i];
                if (gap != std::string::npos) f[kRowNotes] = note.substr(gap + 2);
            }
        } else if (name == "CATEGORIES") {
            const std::vector<std::string> parts = Split(value, ',');
            f[kRowProduct] = parts[0];
            if (parts.size() > 1) f[kRowClass] = parts[1];
        }
    }
    if (inside) {
        *error = "line " + std::to_string(row->line) + ": a card is never ended (END:VCARD)";
        return false;
    }
    // At a regular end *error is left untouched, which sets it apart from the failure above.
    return false;
}

}  // namespace vdr::tool
