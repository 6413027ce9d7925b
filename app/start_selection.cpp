// The forms of START and the prefix compare, placed and tested on the record.
#include "app/start_selection.h"

#include <algorithm>
#include <cstring>

#include "app/vendor_file.h"
#include "core/language_block.h"
#include "core/packed_decimal.h"

namespace vdr::app {

namespace {

using datafile::KeyComponent;
using datafile::KeyDeclaration;

// What each string byte weighs in the key.
const std::uint8_t* Weights(const KeyDeclaration& key) {
    return Language().KeyBytes((key.flags & datafile::kKeyCaseInsensitive) != 0);
}

// The byte that weighs least in the key: what a string is filled with so that
// every value that starts with the prefix sorts at or after it.
std::uint8_t LightestByte(const std::uint8_t* weights) {
    return static_cast<std::uint8_t>(std::min_element(weights, weights + 256) - weights);
}

// A decimal component's stored digits, leading zeros included.
std::string Digits(const KeyComponent& c, const std::uint8_t* record) {
    const auto& field = VendorFile().fields[static_cast<std::size_t>(c.field - 1)];
    std::string text = DecimalText(record + c.offset, field.digits, field.places);
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char ch) { return ch < '0' || ch > '9'; }),
        text.end());
    if (text.size() < field.digits) text.insert(0, field.digits - text.size(), '0');
    return text;
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

StartSelection ReadStart(std::string_view start) {
    while (!start.empty() && start.back() == ' ') start.remove_suffix(1);
    if (start == "*") return {StartForm::kAll, ""};
    if (!start.empty() && start.back() == '*')
        return {StartForm::kPrefix, std::string(start.substr(0, start.size() - 1))};
    return {};
}

bool StartsWithPrefix(const KeyDeclaration& key, const std::uint8_t* record,
                      std::string_view prefix) {
    const KeyComponent& c = key.components.front();
    if (c.type == datafile::kFieldDecimal) return Digits(c, record).starts_with(prefix);
    if (prefix.size() > c.length) return false;
    const std::uint8_t* w = Weights(key);
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (w[record[c.offset + i]] != w[static_cast<std::uint8_t>(prefix[i])]) return false;
    return true;
}

bool PlacePrefix(const KeyDeclaration& key, std::uint8_t* record, std::string_view prefix) {
    const KeyComponent& first = key.components.front();
    const std::uint8_t lightest = LightestByte(Weights(key));
    if (first.type == datafile::kFieldDecimal) {
        const auto& field = VendorFile().fields[static_cast<std::size_t>(first.field - 1)];
        if (prefix.size() > field.digits || !AllDigits(prefix)) return false;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < field.digits; ++i)
            value = value * 10 + (i < prefix.size() ? static_cast<unsigned>(prefix[i] - '0') : 0);
        PackWhole(value, field.digits, record + first.offset);
    } else {
        if (prefix.size() > first.length) return false;
        std::memset(record + first.offset, lightest, first.length);
        std::memcpy(record + first.offset, prefix.data(), prefix.size());
    }
    // The other components at their lowest: a string of the lightest byte; a
    // number as the caller cleared it (its lowest value).
    for (std::size_t i = 1; i < key.components.size(); ++i) {
        const KeyComponent& c = key.components[i];
        if (c.type != datafile::kFieldDecimal) std::memset(record + c.offset, lightest, c.length);
    }
    return true;
}

}  // namespace vdr::app
