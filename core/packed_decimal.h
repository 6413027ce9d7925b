// Packed decimal numbers: i integer digits and d decimal places in (i + d + 2) / 2
// bytes. The high nibble of byte 0 is the sign (8 negative, 0 positive); the digits
// follow most significant first, the first in the low nibble of byte 0, then two per
// byte, high nibble first; when i + d is even the last low nibble is unused (0).
// Every integer digit is stored, leading zeros included, then every decimal digit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vdr {

constexpr std::size_t PackedLength(int integer_digits, int places) {
    return static_cast<std::size_t>(integer_digits + places + 2) / 2;
}

// Stores `value` rounded to `places` decimals as printf's "%+#0*.*f" rounds it; a
// value with more than `integer_digits` integer digits keeps its leftmost ones.
// A value that is not finite stores 0, and a value that rounds to zero is stored
// as a positive zero. `out` receives PackedLength bytes.
void PackDecimal(double value, int integer_digits, int places, std::uint8_t* out);

// Stores a whole number as PackDecimal(value, integer_digits, 0) stores it, without
// going through a text.
void PackWhole(std::uint64_t value, int integer_digits, std::uint8_t* out);

// The text of a packed value: a minus sign when negative, the integer digits, a
// point and the decimals, the point and decimals left out when all decimals are 0.
std::string DecimalText(const std::uint8_t* packed, int integer_digits, int places);

// The value as a real, read from its text.
double DecimalToReal(const std::uint8_t* packed, int integer_digits, int places);

}  // namespace vdr
