// What an import reads its rows from: CSV, JSON Lines, vCard cards or a SQLite
// database, told apart by their first bytes unless named, in any of the
// encodings of text_encoding.h. Every kind gives the same thing: a header row of
// column names first, then one row of values per record, in the header's order,
// each with the line (or row) it starts on for the messages.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/vdr1-tool/csv.h"
#include "tools/vdr1-tool/record_formats.h"
#include "tools/vdr1-tool/sqlite_file.h"
#include "tools/vdr1-tool/tool_common.h"

namespace vdr::tool {

enum class InputFormat { kCsv, kJsonLines, kVCard, kSqlite };

// "csv", "jsonl" (or "json"), "vcard" (or "vcf"), "sqlite"; false for another.
bool ParseInputFormat(const std::string& name, InputFormat* format);
const char* FormatName(InputFormat format);

struct SourceOptions {
    std::optional<InputFormat> format;  // detected when not given
    std::string encoding;               // an iconv name; "" for UTF-8
    char delimiter = 0;                 // CSV only; 0 to take it from the header line
};

class RowSource {
  public:
    // Opens the file, or the standard input for "-"; false after a message
    // naming `source` (with status `*status`: 1 for text that cannot be read as
    // its format or encoding, 2 for a file that cannot be read).
    bool Open(const std::string& path, const std::string& source, const SourceOptions& options,
              int* status);
    InputFormat Format() const { return format_; }
    // Back to the header, to read the rows again.
    void Rewind();
    // The header, then the rows; false at the end, or with `error`.
    bool Next(CsvRow* row, std::string* error);

  private:
    bool NextJsonObject(std::vector<std::pair<std::string, std::string>>* members,
                        std::string* error);
    bool ScanJsonNames(std::string* error);
    bool NextJson(CsvRow* row, std::string* error);

    InputFormat format_ = InputFormat::kCsv;
    InputText input_;
    std::string converted_;  // the text as UTF-8, when it was in another encoding
    std::string_view text_;
    char delimiter_ = ',';
    std::optional<CsvReader> csv_;
    std::optional<VCardReader> cards_;
    SqliteReader sqlite_;
    // JSON Lines: the member names in the order they first appear, and where.
    std::vector<std::string> json_names_;
    std::unordered_map<std::string, std::size_t> json_index_;
    std::size_t json_at_ = 0;
    int json_line_ = 0;
    bool header_given_ = false;
};

}  // namespace vdr::tool
