// The find rule over the record as shown.
#include "app/record_find.h"

#include <cstring>

#include "app/vendor_file.h"
#include "core/language_block.h"
#include "core/packed_decimal.h"
#include "core/picture_compiler.h"

namespace vdr::app {

namespace {

// Separates the pieces of the shown record: no text typed or given holds it.
constexpr char kApart = '\0';

// As many blanks as the longest piece (a comment line).
constexpr char kBlanks[] =
    "                                                                                ";
static_assert(sizeof kBlanks - 1 >= 65);

}  // namespace

RecordFind::RecordFind(std::string_view text) {
    const LanguageBlock& language = Language();
    for (int c = 0; c < 256; ++c) upper_[c] = language.ToUpper(static_cast<std::uint8_t>(c));
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    for (char c : text) text_ += static_cast<char>(upper_[static_cast<std::uint8_t>(c)]);
    std::string shown_characters = "0123456789 ";
    for (const datafile::FieldDeclaration& f : VendorFile().fields) {
        const int number = static_cast<int>(&f - VendorFile().fields.data()) + 1;
        const bool decimal = f.type == datafile::kFieldDecimal;
        pictures_.push_back(decimal ? CompilePicture(VendorFieldPicture(number))
                                    : CompiledPicture());
        if (decimal) shown_characters += VendorFieldPicture(number);
    }
    numbers_ = text_.find_first_not_of(shown_characters) == std::string::npos;
}

bool RecordFind::Matches(const std::uint8_t* record, const std::uint8_t* memo) const {
    if (text_.empty() || text_.find(kApart) != std::string::npos) return false;
    shown_.clear();
    // A piece of blanks only is left out: the text, its trailing blanks dropped
    // and not blank itself, holds something else. Most notes lines are such.
    auto add = [&](const std::uint8_t* bytes, std::size_t length) {
        if (std::memcmp(bytes, kBlanks, length) == 0) return;
        const std::size_t at = shown_.size();
        shown_.resize(at + length + 1);
        char* out = shown_.data() + at;
        for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char>(upper_[bytes[i]]);
        out[length] = kApart;
    };
    const auto& fields = VendorFile().fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const datafile::FieldDeclaration& f = fields[i];
        if (f.type != datafile::kFieldDecimal) {
            add(record + f.offset, f.length);
            continue;
        }
        // Formatting is the dear part; a text no number can show skips it.
        if (!numbers_) continue;
        const std::string shown =
            FormatPicture(DecimalText(record + f.offset, f.digits, f.places), pictures_[i]);
        shown_ += shown;
        shown_ += kApart;
        for (char c : shown)
            if (c >= '0' && c <= '9') shown_ += c;
        shown_ += kApart;
    }
    if (memo != nullptr)
        for (int line = 0; line < kVendorMemoLines; ++line)
            add(memo + line * kVendorMemoLineWidth, kVendorMemoLineWidth);
    return memmem(shown_.data(), shown_.size(), text_.data(), text_.size()) != nullptr;
}

}  // namespace vdr::app
