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

// How text columns take characters CP437 lacks.
struct TextOptions {
    bool transliterate = false;  // replace them by their closest CP437 form
};

// Stores `text` into the column's field of `record`. False with `why` when it
// cannot be stored; the record is then unchanged.
bool StoreColumn(const Column& column, const std::string& text, std::uint8_t* record,
                 std::string* why, const TextOptions& options = {});
// The column's value as text (UTF-8), trailing blanks dropped; "" for a zero number.
std::string ShowColumn(const Column& column, const std::uint8_t* record);

// The notes page (the memo): 20 lines of 60 characters. As text, its lines are
// separated by line breaks, trailing blanks and trailing empty lines dropped.
bool StoreNotes(const std::string& text, std::uint8_t* memo, std::string* why,
                const TextOptions& options = {});
std::string ShowNotes(const std::uint8_t* memo);

// A record buffer as a new record starts: strings blank, numbers zero.
void ClearRecord(std::uint8_t* record);

}  // namespace vdr::tool
