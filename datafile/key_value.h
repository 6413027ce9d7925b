// Key values: a record's key encoded so that plain unsigned byte comparison
// (memcmp over the key length) gives the key order.
//
// Each component is encoded from its field into exactly the field's length, in
// declaration order: integers big-endian with the sign bit inverted, reals
// big-endian with negatives complemented, packed decimals with negatives
// complemented and positives given the top bit, strings upper-cased for a
// case-insensitive key and weighted through the collating table when the
// language block came from OPTIONS.CTL. Entries compare by value, then by record
// number.
//
// Invariants: encoding writes exactly the key length into a caller's buffer and
// never allocates; a decimal zero always encodes as 0x80 followed by zeros,
// whatever sign its field carries, so a computed -0 cannot sort below 0.
#pragma once

#include <cstdint>
#include <cstring>

#include "datafile/declaration.h"

namespace vdr {
class LanguageBlock;
}

namespace vdr::datafile {

// Encodes the key value of `record` (the record data, prefix not included) into
// `out` (key length bytes), using the language block in force.
void BuildKeyValue(const KeyDeclaration& key, const std::uint8_t* record, std::uint8_t* out);
void BuildKeyValue(const KeyDeclaration& key, const std::uint8_t* record, std::uint8_t* out,
                   const LanguageBlock& language);

// Whether the record's key value is empty: every string component all blanks,
// every numeric component zero. Such records are left out of a key without
// the include-empty flag.
bool IsEmptyKeyValue(const KeyDeclaration& key, const std::uint8_t* record);

// Whether the key leaves this record out (empty value, include-empty flag clear).
inline bool KeyLeavesOut(const KeyDeclaration& key, const std::uint8_t* record) {
    return (key.flags & kKeyIncludeEmpty) == 0 && IsEmptyKeyValue(key, record);
}

// Order of (value, record) pairs: <0, 0, >0.
inline int CompareKeyEntries(const std::uint8_t* a, std::uint32_t ra, const std::uint8_t* b,
                             std::uint32_t rb, int key_length) {
    int c = std::memcmp(a, b, static_cast<std::size_t>(key_length));
    if (c != 0) return c;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

}  // namespace vdr::datafile
