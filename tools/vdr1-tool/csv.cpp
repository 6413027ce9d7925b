// The CSV reader and writer of the data tool.
#include "tools/vdr1-tool/csv.h"

namespace vdr::tool {

// Turns CSV text into rows and rows back into CSV text. Reading is one forward pass: each Next
// call starts at at_, fills the caller's row and leaves at_ and line_ at the start of the
// following one. An error moves at_ to the end of the text, so a further call returns false and
// adds nothing. Writing builds a line from fields, and quotes those whose bare form a
// comma-separated read could split or alter.
CsvReader::CsvReader(std::string_view text, char delimiter, bool null_empty)
    : text_(text), delimiter_(delimiter), null_empty_(null_empty) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
}

// The caller must have checked that i is inside the text. A CR counts only with an LF right after
// it, so the CR in "a\rb", or one that is the last byte, stays in its field.
bool CsvReader::LineEnd(std::size_t i) const {
    return text_[i] == '\n' || (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n');
}

bool CsvReader::Next(CsvRow* row, std::string* error) {
    const std::string_view text = text_;
    const std::size_t n = text.size();
    std::size_t i = at_;
    // A completely empty line is no row.
    while (i < n && LineEnd(i)) {
        i += text[i] == '\r' ? 2 : 1;
        ++line_;
    }
    at_ = i;
    // The plain end leaves `error` untouched, which is how ParseCsv tells it from a failure.
    if (i >= n) return false;
    row->line = line_;
    std::size_t fields = 0;
    for (;;) {
        // The vector only grows here, so strings from the previous row keep their storage; the
        // resize after the loop drops those a shorter row did not fill.
        if (fields == row->fields.size()) row->fields.emplace_back();
        std::string& field = row->fields[fields++];
        field.clear();
        if (i < n && text[i] == '"') {
            const int opened = line_;
            ++i;
            for (;;) {
                const std::size_t quote = text.find('"', i);
                if (quote == std::string_view::npos) {
                    *error = "line " + std::to_string(opened) + ": a quote is never closed";
                    at_ = n;
                    return false;
                }
                // Only LF is counted, so a CRLF inside quotes is one line.
                for (std::size_t k = i; k < quote; ++k) line_ += text[k] == '\n';
                field.append(text.data() + i, quote - i);
                i = quote + 1;
                // A doubled quote stands for one: "a""b" first yields a, then the quote, then the
                // search goes on and adds b.
                if (i < n && text[i] == '"') {
                    field += '"';
                    ++i;
                    continue;
                }
                break;
            }
            if (i < n && text[i] != delimiter_ && !LineEnd(i)) {
                *error = "line " + std::to_string(line_) + ": text after a closing quote";
                at_ = n;
                return false;
            }
        } else {
            // A field ends at the delimiter or a line end: a CR alone is text.
            const std::size_t start = i;
            for (; i < n; ++i) {
                const char ch = text[i];
                if (ch != delimiter_ && ch != '\n' && ch != '\r') continue;
                if (ch != '\r' || LineEnd(i)) break;
            }
            field.append(text.data() + start, i - start);
            if (null_empty_ && field == "NULL") field.clear();
        }
        // A delimiter always opens another field, even at the end of the text: "a," gives two
        // fields, the second empty.
        if (i < n && text[i] == delimiter_) {
            ++i;
            continue;
        }
        break;
    }
    row->fields.resize(fields);
    if (i < n) {
        i += text[i] == '\r' ? 2 : 1;
        ++line_;
    }
    at_ = i;
    return true;
}

bool ParseCsv(const std::string& text, std::vector<CsvRow>* rows, std::string* error,
              char delimiter) {
    CsvReader reader(text, delimiter);
    CsvRow row;
    error->clear();
    while (reader.Next(&row, error)) rows->push_back(row);
    return error->empty();
}

char DetectDelimiter(std::string_view text) {
    std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    // A line break inside quotes belongs to a column name and does not end the header.
    for (; i < text.size() && (quoted || (text[i] != '\n' && text[i] != '\r')); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        comma += c == ',';
        semicolon += c == ';';
        tab += c == '\t';
    }
    // Ties have an order: one comma and one semicolon give the comma, one semicolon and one tab
    // the semicolon.
    if (semicolon > comma && semicolon >= tab) return ';';
    if (tab > comma && tab > semicolon) return '\t';
    return ',';
}

namespace {

// Whether a value holds a comma, a quote or a line break (one pass over it).
bool NeedsQuotes(const std::string& value) {
    for (const char c : value)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

}  // namespace

void AppendCsvField(const std::string& value, std::string* out) {
    // A leading byte-order mark is quoted too: at the start of a file the reader
    // would take it for the file's own mark and drop it.
    const bool quote = NeedsQuotes(value) ||
                       (!value.empty() && (value.front() == ' ' || value.back() == ' ')) ||
                       value.compare(0, 3, "\xEF\xBB\xBF") == 0 || value == "NULL";
    if (!quote) {
        out->append(value);
        return;
    }
    *out += '"';
    for (char c : value) {
        if (c == '"') *out += '"';
        *out += c;
    }
    *out += '"';
}

std::string CsvField(const std::string& value) {
    std::string out;
    AppendCsvField(value, &out);
    return out;
}

void AppendCsvLine(const std::vector<std::string>& fields, std::string* out) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) *out += ',';
        AppendCsvField(fields[i], out);
    }
    *out += "\r\n";
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string out;
    AppendCsvLine(fields, &out);
    return out;
}

}  // namespace vdr::tool
