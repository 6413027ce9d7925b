// CSV reading and writing as RFC 4180 has it: fields separated by commas, rows by
// CRLF or LF, a field in double quotes may hold commas, line breaks and doubled
// quotes. The reader also takes semicolons or tabs between fields, as spreadsheets
// write them in many locales. Rows keep the line number they start on, for messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vdr::tool {

struct CsvRow {
    int line = 0;  // 1-based line where the row starts
    std::vector<std::string> fields;
};

// Reads rows one at a time from a text held elsewhere (it must outlive the
// reader), so that a large file costs one row of memory. A byte-order mark at the
// start is dropped; a physical line that is completely empty is no row.
class CsvReader {
  public:
    // `null_empty`: a field of the four letters NULL, not in quotes, is empty, as
    // database programs write an empty value.
    explicit CsvReader(std::string_view text, char delimiter = ',', bool null_empty = false);
    // The next row into `row` (its field strings reused); false at the end, or
    // with `error` (naming the line) for a quote that is never closed or stray
    // text after one.
    bool Next(CsvRow* row, std::string* error);

  private:
    bool LineEnd(std::size_t i) const;
    std::string_view text_;
    char delimiter_;
    bool null_empty_;
    std::size_t at_ = 0;
    int line_ = 1;
};

// Splits a whole text into rows, as CsvReader reads them; false with `error`.
bool ParseCsv(const std::string& text, std::vector<CsvRow>* rows, std::string* error,
              char delimiter = ',');

// The delimiter the header line (the first line, a byte-order mark skipped) uses:
// whichever of comma, semicolon and tab it holds most often outside quotes; a
// comma when it holds none.
char DetectDelimiter(std::string_view text);

// One field as CSV: quoted when it holds a comma, a quote or a line break, or
// starts or ends with a blank, or starts with a byte-order mark, or is the word
// NULL (which an import reads as empty when it stands unquoted).
std::string CsvField(const std::string& value);
// A whole row with CRLF.
std::string CsvLine(const std::vector<std::string>& fields);
// The same, added to the end of `out`.
void AppendCsvField(const std::string& value, std::string* out);
void AppendCsvLine(const std::vector<std::string>& fields, std::string* out);

}  // namespace vdr::tool
