// Generated rows into the vendor record, column by column.
#include "bench/vendor_store.h"

#include "tools/vdr1-tool/vendor_columns.h"

namespace vdr::bench {

namespace {

// Restores the leading zeros a number cannot hold: 71010000 at width 9 becomes "071010000". A
// longer number is left whole, not cut.
std::string Digits(std::uint64_t v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

}  // namespace

std::vector<std::pair<const char*, std::string>> RowTexts(const VendorRow& row) {
    // A zero fax or toll means there is none and becomes empty text; padding it would produce a
    // number made of zeros.
    return {
        {"PRODUCT", row.product},
        {"CLASS", row.cls},
        {"COMPANY", row.company},
        {"CONTACT", row.contact},
        {"PHONE", Digits(row.phone, 10)},
        {"FAX", row.fax ? Digits(row.fax, 10) : ""},
        {"TOLL", row.toll ? Digits(row.toll, 7) : ""},
        {"ADDRESS", row.address},
        {"ADDRESS2", row.address2},
        {"CITY", row.city},
        {"STATE", row.state},
        {"ZIP", Digits(row.zip, 9)},
        {"CAT", row.cat},
        {"DATE", Digits(row.date, 6)},
        {"COMMENTS1", row.comments[0]},
        {"COMMENTS2", row.comments[1]},
        {"COMMENTS3", row.comments[2]},
    };
}

// Stops at the first refused column, leaving the record partly filled and the memo untouched. The
// names from RowTexts must be known to FindColumn, since its result is dereferenced directly.
bool StoreRow(const VendorRow& row, std::uint8_t* record, std::uint8_t* memo, std::string* why) {
    tool::ClearRecord(record);
    for (const auto& [column, text] : RowTexts(row))
        if (!tool::StoreColumn(*tool::FindColumn(column), text, record, why)) return false;
    return tool::StoreNotes(row.notes, memo, why);
}

}  // namespace vdr::bench
