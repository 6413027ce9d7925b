// A generated vendor row put into the record and memo buffers of the vendor
// file, through the data tool's own column conversions, as an import would.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench/vendor_records.h"

namespace vdr::bench {

// The row's seventeen columns as a user types them (and as a CSV holds them),
// by column name in the record's order; the notes are `row.notes`.
std::vector<std::pair<const char*, std::string>> RowTexts(const VendorRow& row);

// Fills `record` (the 365 bytes of the record) and `memo` (its 1200 bytes) from
// `row`; false with `why` when a field is refused.
bool StoreRow(const VendorRow& row, std::uint8_t* record, std::uint8_t* memo, std::string* why);

}  // namespace vdr::bench
