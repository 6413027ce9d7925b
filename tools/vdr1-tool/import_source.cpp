// The readers behind an import's rows.
#include "tools/vdr1-tool/import_source.h"

#include <cctype>
#include <cstdio>

#include "platform/cp437.h"
#include "tools/vdr1-tool/text_encoding.h"
#include "tools/vdr1-tool/vendor_columns.h"

namespace vdr::tool {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The kind of text by its first characters (a byte-order mark and blanks
// skipped): an object for JSON Lines, BEGIN:VCARD for cards, else CSV.
InputFormat Detect(std::string_view text) {
    std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '{') return InputFormat::kJsonLines;
    if (Lower(std::string(text.substr(i, 11))) == "begin:vcard") return InputFormat::kVCard;
    return InputFormat::kCsv;
}

int LineOf(std::string_view text, std::size_t offset) {
    int line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

}  // namespace

bool ParseInputFormat(const std::string& name, InputFormat* format) {
    const std::string n = Lower(name);
    if (n == "csv")
        *format = InputFormat::kCsv;
    else if (n == "jsonl" || n == "json")
        *format = InputFormat::kJsonLines;
    else if (n == "vcard" || n == "vcf")
        *format = InputFormat::kVCard;
    else if (n == "sqlite")
        *format = InputFormat::kSqlite;
    else
        return false;
    return true;
}

const char* FormatName(InputFormat format) {
    switch (format) {
        case InputFormat::kCsv:
            return "CSV";
        case InputFormat::kJsonLines:
            return "JSON Lines";
        case InputFormat::kVCard:
            return "vCard";
        case InputFormat::kSqlite:
            return "SQLite";
    }
    return "";
}

bool RowSource::Open(const std::string& path, const std::string& source,
                     const SourceOptions& options, int* status) {
    *status = kRefused;
    std::string why;
    if (options.format == InputFormat::kSqlite || (!options.format && IsSqliteFile(path))) {
        format_ = InputFormat::kSqlite;
        if (path == "-") {
            Fail(source + ": a SQLite database is read from a file, not the standard input");
            return false;
        }
        if (!sqlite_.Open(path, &why)) {
            Fail(source + ": " + why);
            *status = kFileTrouble;
            return false;
        }
        return true;
    }
    if (!input_.Load(path)) {
        *status = kFileTrouble;
        return false;
    }
    bool same = true;
    if (!DecodeText(input_.View(), options.encoding, &converted_, &same, &why)) {
        Fail(source + ": " + why);
        return false;
    }
    text_ = same ? input_.View() : std::string_view(converted_);
    if (same) {
        const std::size_t bad = platform::FirstInvalidUtf8(text_);
        if (bad != std::string_view::npos) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text_[bad]));
            Fail(source + ":" + std::to_string(LineOf(text_, bad)) + ": not valid UTF-8 (byte " +
                 byte +
                 "); a file saved by a Windows program is most often Windows-1252: try "
                 "--encoding cp1252");
            return false;
        }
    }
    format_ = options.format ? *options.format : Detect(text_);
    delimiter_ = options.delimiter ? options.delimiter : DetectDelimiter(text_);
    Rewind();
    if (format_ == InputFormat::kJsonLines && !ScanJsonNames(&why)) {
        Fail(source + ":" + why);
        return false;
    }
    Rewind();
    return true;
}

void RowSource::Rewind() {
    header_given_ = false;
    json_at_ = text_.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    json_line_ = 0;
    switch (format_) {
        case InputFormat::kCsv:
            csv_.emplace(text_, delimiter_, true);
            break;
        case InputFormat::kVCard:
            cards_.emplace(text_);
            break;
        case InputFormat::kSqlite:
            sqlite_.Rewind();
            break;
        case InputFormat::kJsonLines:
            break;
    }
}

bool RowSource::Next(CsvRow* row, std::string* error) {
    switch (format_) {
        case InputFormat::kCsv:
            return csv_->Next(row, error);
        case InputFormat::kSqlite:
            return sqlite_.Next(row, error);
        case InputFormat::kVCard:
            if (!header_given_) {
                header_given_ = true;
                row->line = 1;
                row->fields = RowNames();
                return true;
            }
            return cards_->Next(row, error);
        case InputFormat::kJsonLines:
            if (!header_given_) {
                header_given_ = true;
                row->line = 1;
                row->fields = json_names_;
                return true;
            }
            return NextJson(row, error);
    }
    return false;
}

// The next object of JSON Lines (blank lines passed over) into `members`; false
// at the end, or with `error` ("LINE: why") for a line that is no object.
bool RowSource::NextJsonObject(std::vector<std::pair<std::string, std::string>>* members,
                               std::string* error) {
    while (json_at_ < text_.size()) {
        std::size_t end = text_.find('\n', json_at_);
        if (end == std::string_view::npos) end = text_.size();
        const std::string_view line = text_.substr(json_at_, end - json_at_);
        json_at_ = end + 1;
        ++json_line_;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        std::string why;
        if (ParseJsonObject(line, members, &why)) return true;
        *error = std::to_string(json_line_) + ": " + why;
        return false;
    }
    return false;
}

// The header of JSON Lines is every member name the objects use: they are
// collected in one pass before the rows are read, which also checks every line.
bool RowSource::ScanJsonNames(std::string* error) {
    json_names_.clear();
    json_index_.clear();
    std::vector<std::pair<std::string, std::string>> members;
    while (NextJsonObject(&members, error))
        for (const auto& m : members)
            if (json_index_.emplace(m.first, json_names_.size()).second)
                json_names_.push_back(m.first);
    return error->empty();
}

bool RowSource::NextJson(CsvRow* row, std::string* error) {
    std::vector<std::pair<std::string, std::string>> members;
    if (!NextJsonObject(&members, error)) return false;
    row->line = json_line_;
    row->fields.assign(json_names_.size(), std::string());
    for (auto& m : members) row->fields[json_index_.at(m.first)] = std::move(m.second);
    return true;
}

}  // namespace vdr::tool
