// Fuzz target: the data tool's other import formats, vCard cards and JSON Lines,
// and its strict UTF-8 check.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"
#include "platform/cp437.h"
#include "tools/vdr1-tool/record_formats.h"
#include "tools/vdr1-tool/vendor_columns.h"

namespace vdr::fuzz {

namespace {

void AppendUtf8(char32_t u, std::string* out) {
    if (u < 0x80) {
        *out += static_cast<char>(u);
    } else if (u < 0x800) {
        *out += static_cast<char>(0xC0 | (u >> 6));
        *out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        *out += static_cast<char>(0xE0 | (u >> 12));
        *out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (u >> 18));
        *out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

}  // namespace

int FuzzRecordFormats(const std::uint8_t* data, std::size_t size) {
    using namespace tool;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // What the check takes as UTF-8 is the shortest form of code points that
    // exist: encoded again, it gives the same bytes.
    const std::size_t bad = platform::FirstInvalidUtf8(text);
    const std::string_view good = text.substr(0, bad);
    std::string again;
    for (std::size_t at = 0; at < good.size();) {
        char32_t u = 0;
        if (!platform::NextUtf8(good, &at, &u)) {
            Fail("a text the check passed does not decode");
            break;
        }
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) Fail("a code point that is none");
        AppendUtf8(u, &again);
    }
    if (again != good) Fail("a form the check passed is not the shortest one");

    // Cards: any text reads as rows of the export's columns, or stops with a reason.
    VCardReader cards(text);
    CsvRow row;
    std::string error;
    for (int n = 0; n < 100 && cards.Next(&row, &error); ++n) {
        if (row.fields.size() != RowNames().size()) Fail("a card's row has another width");
        if (bad == std::string_view::npos) {
            // A card written from the row reads back as one card.
            const std::string card = VCard(row.fields);
            VCardReader back(card);
            CsvRow read;
            std::string why;
            if (!back.Next(&read, &why) || read.fields.size() != RowNames().size())
                Fail("a card written from a row does not read back");
        }
    }

    // JSON Lines: each line an object, its values written back as one read again.
    std::size_t at = 0;
    for (int n = 0; n < 100 && at < text.size(); ++n) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::vector<std::pair<std::string, std::string>> members;
        std::string why;
        if (ParseJsonObject(text.substr(at, end - at), &members, &why)) {
            std::vector<std::string> values(RowNames().size());
            for (std::size_t i = 0; i < members.size() && i < values.size(); ++i)
                values[i] = members[i].second;
            std::vector<std::pair<std::string, std::string>> back;
            if (!ParseJsonObject(JsonLine(values, std::nullopt), &back, &why) ||
                back.size() != values.size())
                Fail("a JSON line written from values does not read back");
            else
                for (const auto& [name, value] : back)
                    for (std::size_t i = 0; i < RowNames().size(); ++i)
                        if (RowNames()[i] == name && values[i] != value)
                            Fail("a value written to JSON Lines reads back otherwise");
        }
        at = end + 1;
    }
    return 0;
}

}  // namespace vdr::fuzz
