// A generated vendor row put into the record and memo buffers of the vendor
// file, through the data tool's own column conversions, as an import would.
#pragma once

#include <cstdint>
#include <string>

#include "bench/vendor_records.h"

namespace vdr::bench {

// Fills `record` (the 365 bytes of the record) and `memo` (its 1200 bytes) from
// `row`; false with `why` when a field is refused.
bool StoreRow(const VendorRow& row, std::uint8_t* record, std::uint8_t* memo, std::string* why);

}  // namespace vdr::bench
