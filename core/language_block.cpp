// The built-in language block and the case tables derived from its letter sets.
#include "core/language_block.h"

#include <cstring>

#include "core/core_state.h"

namespace vdr {
namespace {

// Copies only the characters of `s`, with no terminator and no bounds check. The terminating zero
// comes from `bytes_` starting out all zero, so a text must be shorter than its field unless the
// field has no terminator.
void Put(std::array<std::uint8_t, LanguageBlock::kSize>& b, std::size_t at, std::string_view s) {
    std::memcpy(b.data() + at, s.data(), s.size());
}

constexpr const char* kAbbrev[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char* kNames[12] = {"January",   "February", "March",    "April",
                                    "May",       "June",     "July",     "August",
                                    "September", "October",  "November", "December"};
// Must stay in the order of `DeviceText`, whose values index these texts, and each text must leave
// room for a zero in its 50 bytes.
constexpr const char* kDevice[9] = {"General failure",
                                    "Printer off-line",
                                    "File allocation table",
                                    "Memory image corrupt",
                                    "Write to write protected disk",
                                    "Device not ready",
                                    "CRC data error",
                                    "Sector not found",
                                    "Printer out of paper"};
// Same order as `Choice` and as the letters "ARIF".
constexpr const char* kChoices[4] = {
    "(A)bort  - End this program!", "(I)gnore - Error is not important",
    "(R)etry  - After correcting error", "(F)ail   - Return error to program"};

}  // namespace

LanguageBlock::LanguageBlock() {
    // Identity weights: each byte weighs its own value.
    for (int i = 0; i < 256; ++i) bytes_[kCollating + i] = static_cast<std::uint8_t>(i);
    Put(bytes_, kUpper, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    Put(bytes_, kLower, "abcdefghijklmnopqrstuvwxyz");
    for (int m = 0; m < 12; ++m) {
        Put(bytes_, kMonthAbbrev + 4 * m, kAbbrev[m]);
        Put(bytes_, kMonthName + 13 * m, kNames[m]);
    }
    Put(bytes_, kAction, "Action:");
    Put(bytes_, kDuring, " during ");
    Put(bytes_, kRead, "read");
    Put(bytes_, kWrite, "write");
    Put(bytes_, kErrorOnDisk, "Error on disk ");
    Put(bytes_, kErrorOn, "Error on ");
    for (int i = 0; i < 9; ++i) Put(bytes_, kDeviceErrors + 50 * i, kDevice[i]);
    for (int i = 0; i < 4; ++i) Put(bytes_, kChoiceLines + 36 * i, kChoices[i]);
    // Fills all four bytes of its field, so `Text` is no way to read it; `ChoiceLetter` picks
    // single bytes instead.
    Put(bytes_, kChoiceLetters, "ARIF");
    Put(bytes_, kNoHelp, "No help is available");
    Put(bytes_, kNoHelpFile, "Help file cannot be found");
    Put(bytes_, kNoHelpTopic, "No help for this topic can be found");
    Put(bytes_, kAm, "AM");
    Put(bytes_, kPm, "PM");
    // Comes last because the tables are derived from the letter sets stored above.
    BuildCaseTables();
}

void LanguageBlock::Replace(const std::uint8_t* data) {
    std::memcpy(bytes_.data(), data, kSize);
    // Set before the rebuild, since `BuildCaseTables` reads it to decide whether the key bytes are
    // weighed.
    from_file_ = true;
    BuildCaseTables();
}

void LanguageBlock::BuildCaseTables() {
    // Starts from "no letters, every byte maps to itself", which also wipes the pairs of the
    // previous block when `Replace` runs this again.
    for (int c = 0; c < 256; ++c) {
        upper_[c] = lower_[c] = static_cast<std::uint8_t>(c);
        is_upper_[c] = is_lower_[c] = false;
    }
    for (std::size_t i = 0; i < 51; ++i) {
        std::uint8_t u = bytes_[kUpper + i];
        std::uint8_t l = bytes_[kLower + i];
        // The shorter set ends the pairing; the built-in sets stop at i = 26.
        if (u == 0 || l == 0) break;
        upper_[l] = u;
        lower_[u] = l;
        is_upper_[u] = true;
        is_lower_[l] = true;
    }
    // Runs after the pairing because row 1 needs the finished `upper_`. Folding precedes weighing:
    // with the built-in block 'a' (97) becomes 65 in row 1 and stays 97 in row 0; with a block
    // from a file, row 1 holds the weight of 65.
    for (int c = 0; c < 256; ++c) {
        for (int fold = 0; fold < 2; ++fold) {
            std::uint8_t b = fold ? upper_[c] : static_cast<std::uint8_t>(c);
            if (from_file_) b = Weight(b);
            key_bytes_[fold][c] = b;
        }
    }
}

std::uint8_t LanguageBlock::ToUpper(std::uint8_t c) const {
    return upper_[c];
}
std::uint8_t LanguageBlock::ToLower(std::uint8_t c) const {
    return lower_[c];
}
bool LanguageBlock::IsUpper(std::uint8_t c) const {
    return is_upper_[c];
}
bool LanguageBlock::IsLower(std::uint8_t c) const {
    return is_lower_[c];
}

std::string LanguageBlock::UpperText(std::string_view text) const {
    std::string out(text);
    // The cast to an unsigned byte keeps characters above 127 from indexing the table negatively
    // where `char` is signed.
    for (char& c : out) c = static_cast<char>(upper_[static_cast<std::uint8_t>(c)]);
    return out;
}

std::string LanguageBlock::LowerText(std::string_view text) const {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(lower_[static_cast<std::uint8_t>(c)]);
    return out;
}

// The view points into `bytes_` without copying, so a later `Replace` changes what it shows. A
// field without a zero ends at `size`.
std::string_view LanguageBlock::Text(std::size_t offset, std::size_t size) const {
    const char* p = reinterpret_cast<const char*>(bytes_.data() + offset);
    std::size_t n = 0;
    while (n < size && p[n] != 0) ++n;
    return {p, n};
}

// The month is not checked and must be 1-12; month 3 reads at 358 + 8 = 366.
std::string_view LanguageBlock::MonthAbbrev(int month) const {
    return Text(kMonthAbbrev + 4 * (month - 1), 4);
}
std::string_view LanguageBlock::MonthName(int month) const {
    return Text(kMonthName + 13 * (month - 1), 13);
}
// `kWriteProtected` (4) reads at 672 + 200 = 872.
std::string_view LanguageBlock::DeviceErrorText(DeviceText t) const {
    return Text(kDeviceErrors + 50 * t, 50);
}
std::string_view LanguageBlock::ChoiceLine(Choice c) const {
    return Text(kChoiceLines + 36 * c, 36);
}

LanguageBlock& Language() {
    return CoreEngine().language;
}

}  // namespace vdr
