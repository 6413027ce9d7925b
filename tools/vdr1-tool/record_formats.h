// The directory's records as JSON Lines and as vCard 3.0 cards, out and back in.
//
// A record travels as its row: the seventeen columns' values as `ShowColumn`
// gives them, in record order, then the notes (`RowOf`). JSON Lines is one object
// a line with the CSV's column names ("RECNO" first, a number, when asked for),
// every value a string. A vCard carries what an address book keeps: ORG the
// company, FN and N the contact, TEL the voice, fax and toll-free numbers, ADR the
// address lines, city, state and ZIP, NOTE the comment lines and then, after an
// empty line, the notes, CATEGORIES the product and the class. The catalogue
// flag and the date have no place in a card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/vdr1-tool/csv.h"

namespace vdr::tool {

// The names of a row's values: the columns in record order, then NOTES.
const std::vector<std::string>& RowNames();

// One record as a JSON object on a line of its own (ending in "\n").
std::string JsonLine(const std::vector<std::string>& row, std::optional<std::uint32_t> recno);
// The members of one JSON object, in their order, every value as text (a string
// as it is, a number or true/false as written, null as ""). False with `why` for
// a line that is no JSON object or holds an array or an object as a value.
bool ParseJsonObject(std::string_view line,
                     std::vector<std::pair<std::string, std::string>>* members, std::string* why);

// One record as a vCard 3.0 card, its lines folded at 75 bytes and ended by CRLF.
std::string VCard(const std::vector<std::string>& row);

// Reads cards one at a time from a text held elsewhere, each as a row of
// RowNames() order (values the card has no place for left empty). Cards of
// other programs are read for the same properties; the rest of a card is
// passed over.
class VCardReader {
  public:
    explicit VCardReader(std::string_view text) : text_(text) {}
    // The next card; false at the end, or with `error` for a card that never ends.
    bool Next(CsvRow* row, std::string* error);

  private:
    bool NextLine(std::string* line, int* number);
    std::string_view text_;
    std::size_t at_ = 0;
    int line_ = 0;
};

}  // namespace vdr::tool
