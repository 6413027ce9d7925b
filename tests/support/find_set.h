// A file set of a few hundred records for the tests of find: every browse order
// differs from the file order and from every other, and a few records carry a
// text no other record has.
#pragma once

#include <string>

namespace vdr::testing {

inline constexpr int kFindSetRecords = 300;
// Record numbers (their rows in the CSV) and what only they hold.
inline constexpr int kNotesRecord = 137;  // "Certified to ISO 9001" in its notes
inline constexpr int kPhoneRecord = 211;  // PHONE 212-555-1234
inline constexpr int kFirstRecord = 40;   // first in every browse order: "the very start"
inline constexpr int kLastRecord = 250;   // last in every browse order: "the very end"

// The import file (header row first).
std::string FindSetCsv();
// The PRODUCT of record `n`, which every browse lists.
std::string FindSetProduct(int n);

}  // namespace vdr::testing
