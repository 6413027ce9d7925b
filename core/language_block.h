// The language block: the 1359 bytes of national texts and tables that
// OPTIONS.CTL may replace wholesale (collating table, letter sets, month names,
// the texts of the critical-error window and of the help viewer, "AM"/"PM").
//
// It is kept as the raw bytes of its stored layout, so a block read from the
// options file is used exactly as it stands; the accessors below read the fixed
// fields. Every text is zero-terminated inside its field.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vdr {

class LanguageBlock {
  public:
    static constexpr std::size_t kSize = 1359;
    // Field offsets.
    static constexpr std::size_t kCollating = 0;         // 256 weights
    static constexpr std::size_t kUpper = 256;           // 51
    static constexpr std::size_t kLower = 307;           // 51
    static constexpr std::size_t kMonthAbbrev = 358;     // 12 x 4
    static constexpr std::size_t kMonthName = 406;       // 12 x 13
    static constexpr std::size_t kAction = 562;          // 8 "Action:"
    static constexpr std::size_t kDuring = 570;          // 13 " during "
    static constexpr std::size_t kRead = 583;            // 11 "read"
    static constexpr std::size_t kWrite = 594;           // 11 "write"
    static constexpr std::size_t kErrorOnDisk = 605;     // 26 "Error on disk "
    static constexpr std::size_t kErrorOn = 631;         // 41 "Error on "
    static constexpr std::size_t kDeviceErrors = 672;    // 9 x 50
    static constexpr std::size_t kChoiceLines = 1122;    // 4 x 36
    static constexpr std::size_t kChoiceLetters = 1266;  // 4, no terminator: "ARIF"
    static constexpr std::size_t kNoHelp = 1270;         // 21
    static constexpr std::size_t kNoHelpFile = 1291;     // 26
    static constexpr std::size_t kNoHelpTopic = 1317;    // 36
    static constexpr std::size_t kAm = 1353;             // 3
    static constexpr std::size_t kPm = 1356;             // 3

    // Order of the device error texts.
    enum DeviceText {
        kGeneralFailure,
        kPrinterOffLine,
        kFileAllocationTable,
        kMemoryImageCorrupt,
        kWriteProtected,
        kDeviceNotReady,
        kCrcDataError,
        kSectorNotFound,
        kPrinterOutOfPaper,
    };
    // Order of the choice lines (the letters are in the order "ARIF").
    enum Choice { kAbortLine, kIgnoreLine, kRetryLine, kFailLine };

    // The built-in block.
    LanguageBlock();

    const std::array<std::uint8_t, kSize>& Bytes() const { return bytes_; }
    // Replaces the whole block (OPTIONS.CTL); `data` must hold kSize bytes.
    void Replace(const std::uint8_t* data);
    // Whether the block came from an options file (the collating table is then
    // applied to comparisons and key order; the built-in one is the identity).
    bool FromOptionsFile() const { return from_file_; }

    std::uint8_t Weight(std::uint8_t c) const { return bytes_[kCollating + c]; }
    // What each string byte becomes in a key value: folded to upper case when
    // `fold` (a key that ignores case), then weighed by the collating table when
    // the block came from an options file. 256 entries.
    const std::uint8_t* KeyBytes(bool fold) const { return key_bytes_[fold ? 1 : 0].data(); }
    // Case conversion through the letter sets: the n-th lower-case letter maps to
    // the n-th upper-case one, up to the terminating zero of either set.
    std::uint8_t ToUpper(std::uint8_t c) const;
    std::uint8_t ToLower(std::uint8_t c) const;
    bool IsUpper(std::uint8_t c) const;
    bool IsLower(std::uint8_t c) const;
    // A whole text converted letter by letter.
    std::string UpperText(std::string_view text) const;
    std::string LowerText(std::string_view text) const;

    std::string_view MonthAbbrev(int month) const;  // month 1-12
    std::string_view MonthName(int month) const;
    std::string_view DeviceErrorText(DeviceText t) const;
    std::string_view ChoiceLine(Choice c) const;
    char ChoiceLetter(int i) const { return static_cast<char>(bytes_[kChoiceLetters + i]); }
    // A zero-terminated text in its field.
    std::string_view Text(std::size_t offset, std::size_t size) const;
    std::string_view Am() const { return Text(kAm, 3); }
    std::string_view Pm() const { return Text(kPm, 3); }

  private:
    void BuildCaseTables();
    std::array<std::uint8_t, kSize> bytes_{};
    std::array<std::uint8_t, 256> upper_{};
    std::array<std::uint8_t, 256> lower_{};
    std::array<bool, 256> is_upper_{};
    std::array<bool, 256> is_lower_{};
    std::array<std::array<std::uint8_t, 256>, 2> key_bytes_{};
    bool from_file_ = false;
};

// The block in force for the whole run.
LanguageBlock& Language();

}  // namespace vdr
