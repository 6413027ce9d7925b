// Packing reals into packed decimals and reading them back as text.
#include "core/packed_decimal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vdr {
namespace {

// Nibble n of the digit run (n = 0 is the first digit, in the low nibble of byte 0).
int Digit(const std::uint8_t* packed, int n) {
    int nibble_index = n + 1;  // nibble 0 is the sign
    std::uint8_t byte = packed[nibble_index / 2];
    int digit = (nibble_index % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
    // A damaged nibble above 9 reads as 0 rather than as a character that is no digit.
    return digit > 9 ? 0 : digit;
}

void SetDigit(std::uint8_t* packed, int n, int digit) {
    int nibble_index = n + 1;
    std::uint8_t& byte = packed[nibble_index / 2];
    if (nibble_index % 2 == 0) {
        byte = static_cast<std::uint8_t>((byte & 0x0F) | (digit << 4));
    } else {
        byte = static_cast<std::uint8_t>((byte & 0xF0) | digit);
    }
}

}  // namespace

void PackDecimal(double value, int integer_digits, int places, std::uint8_t* out) {
    std::size_t size = PackedLength(integer_digits, places);
    std::memset(out, 0, size);
    if (!std::isfinite(value)) return;
    int width = integer_digits + places + 2;
    int needed = std::snprintf(nullptr, 0, "%+#0*.*f", width, places, value);
    if (needed <= 0) return;
    std::vector<char> text(static_cast<std::size_t>(needed) + 1);
    std::snprintf(text.data(), text.size(), "%+#0*.*f", width, places, value);
    // The text is: sign, integer part (at least `integer_digits` characters, zero
    // padded), point, `places` decimals.
    const char* point = std::strchr(text.data(), '.');
    if (point == nullptr) return;
    const char* integer_part = text.data() + 1;
    int n = 0;
    bool any = false;
    for (int k = 0; k < integer_digits; ++k, ++n) {
        char c = integer_part + k < point ? integer_part[k] : '0';
        int digit = (c >= '0' && c <= '9') ? c - '0' : 0;
        any = any || digit != 0;
        SetDigit(out, n, digit);
    }
    for (int k = 0; k < places; ++k, ++n) {
        char c = point[1 + k];
        int digit = (c >= '0' && c <= '9') ? c - '0' : 0;
        any = any || digit != 0;
        SetDigit(out, n, digit);
    }
    // A negative value that rounds to zero keeps a positive sign, so it never
    // shows as "-0".
    if (text[0] == '-' && any) out[0] |= 0x80;
}

void PackWhole(std::uint64_t value, int integer_digits, std::uint8_t* out) {
    // Only the leftmost digits of a longer number are kept: PackDecimal's rule.
    std::uint64_t limit = 1;
    for (int k = 0; k < integer_digits && limit <= value; ++k) limit *= 10;
    if (limit <= value) {
        PackDecimal(static_cast<double>(value), integer_digits, 0, out);
        return;
    }
    std::memset(out, 0, PackedLength(integer_digits, 0));
    for (int n = integer_digits - 1; n >= 0; --n) {
        SetDigit(out, n, static_cast<int>(value % 10));
        value /= 10;
    }
}

std::string DecimalText(const std::uint8_t* packed, int integer_digits, int places) {
    std::string text;
    if (packed[0] & 0x80) text += '-';
    int n = 0;
    for (int k = 0; k < integer_digits; ++k, ++n) text += static_cast<char>('0' + Digit(packed, n));
    std::string decimals;
    bool all_zero = true;
    for (int k = 0; k < places; ++k, ++n) {
        int digit = Digit(packed, n);
        all_zero = all_zero && digit == 0;
        decimals += static_cast<char>('0' + digit);
    }
    if (!all_zero) text += "." + decimals;
    return text;
}

double DecimalToReal(const std::uint8_t* packed, int integer_digits, int places) {
    std::string text = DecimalText(packed, integer_digits, places);
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace vdr
