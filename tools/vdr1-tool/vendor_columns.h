// The columns of the data tool and their conversion between text and the record.
//
// A column is a field of the vendor record named without its prefix. Text comes in
// as UTF-8 and is stored as CP437; numbers are taken as a user types them into the
// entry form's patterns (telephone numbers with or without dashes, the toll-free
// number with or without its 800, ZIP codes of five or nine digits, dates as six
// digits with or without slashes, which must name a real day) and given back in
// those patterns. A character CP437 lacks is refused, or with `transliterate`
// replaced by its closest CP437 form (the C library's transliteration).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vdr::tool {

enum class ColumnForm { kText, kPhone, kToll, kZip, kDate };

struct Column {
    const char* name;  // "PRODUCT"
    int field;         // 1-based field number of the vendor record
    ColumnForm form;
};

// Every column in record order.
const std::vector<Column>& Columns();
// The column of this name (any letter case), nullptr when none.
const Column* FindColumn(const std::string& name);

// What a column of another program's export names, its header's letters and
// digits compared without regard to case, blanks and punctuation ("Company Name",
// "company_name" and "COMPANYNAME" alike): one of the columns, the notes, the
// export's record number, or nothing known.
struct HeaderName {
    const Column* column = nullptr;
    bool notes = false;
    bool recno = false;
    bool Known() const { return column != nullptr || notes || recno; }
};
HeaderName RecogniseHeader(const std::string& header);
// The header as it is compared: upper-case letters and digits only.
std::string HeaderKey(const std::string& header);
// How values are taken.
struct TextOptions {
    bool transliterate = false;           // characters CP437 lacks become their closest form
    bool extensions_to_comments = false;  // a telephone extension is cut off, not refused
};

// How a value was read when it was not as the form's pattern has it, for the
// dry run's list and the summary.
struct Reading {
    std::string note;       // "leading zero restored", "" when taken as typed
    bool zip_zero = false;  // a ZIP code of 4 or 8 digits that lost its leading zero
    std::string extension;  // a telephone extension cut off (with extensions_to_comments)
};

// Stores `text` into the column's field of `record`. False with `why` when it
// cannot be stored; the record is then unchanged. Numbers are read as people
// write them: telephone numbers with blanks, dots, dashes and parentheses and a
// leading country code 1; ZIP codes of 4 or 8 digits as a lost leading zero;
// dates as MM/DD/YY (any six digits, as the form stores them), M/D/YY, M/D/YYYY
// or YYYY-MM-DD; the catalogue flag's yes, no, true and false as Y and N.
// `reading`, when given, says how.
bool StoreColumn(const Column& column, const std::string& text, std::uint8_t* record,
                 std::string* why, const TextOptions& options = {}, Reading* reading = nullptr);
// The column's value as text (UTF-8), trailing blanks dropped; "" for a zero
// number. `zip5`: a ZIP code whose last four digits are zero as five digits.
std::string ShowColumn(const Column& column, const std::uint8_t* record, bool zip5 = false);

// The notes page (the memo): 20 lines of 60 characters. As text, its lines are
// separated by line breaks, trailing blanks and trailing empty lines dropped.
bool StoreNotes(const std::string& text, std::uint8_t* memo, std::string* why,
                const TextOptions& options = {});
std::string ShowNotes(const std::uint8_t* memo);

// A record buffer as a new record starts: strings blank, numbers zero.
void ClearRecord(std::uint8_t* record);

}  // namespace vdr::tool
