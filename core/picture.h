// Pictures: the compiled form of a display picture and the two operations on it.
//
// A `CompiledPicture` is the symbol-table entry of kind 19 in its stored layout: a
// 25-byte header, then (for every class but string) one 2-byte `PicturePosition`
// per display position. `PictureView` reads such bytes where they lie (inside a
// symbol table); `CompiledPicture` owns a copy. A view never reads past the bytes
// it was given: a header whose length or class does not fit them is not Valid().
//
// `FormatPicture` turns the text of a value (the digits of an integer, the
// 14-significant-digit text of a real or decimal, or a string) into the display
// text, always exactly n characters; `DeformatPicture` reads a display text back
// into a value text that the conversion rules read as a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vdr {

enum class PictureClass : std::uint8_t {
    kNumeric = 0,
    kScientific = 1,
    kDate = 2,
    kTime = 3,
    kPattern = 4,
    kString = 5,
};

// Classes of a display position (byte 1, bits 0-3, of a `PicturePosition`).
enum PositionClass : std::uint8_t {
    kPosGrouping = 1,  // grouping character of the integer part
    kPosLiteral = 2,   // literal (prefix text in numeric pictures)
    kPosSign = 3,      // leading sign position
    kPosExponentMark = 4,
    kPosExponentSign = 5,
    kPosPoint = 6,  // decimal point
    kPosDigit = 7,
    kPosTrailingSign = 8,
    kPosLiteral2 = 9,  // literal after the digits
    kPosExponentDigit = 10,
    kPosAmPm = 11,  // the A/P letter of a 12-hour time
};

struct PicturePosition {
    std::uint8_t character = 0;  // the literal shown there; 0 for digit positions
    std::uint8_t flags = 0;      // bits 0-3 class, 0x10 last position, 0x20 blank leading zero

    static constexpr std::uint8_t kClassMask = 0x0F;
    static constexpr std::uint8_t kLast = 0x10;
    static constexpr std::uint8_t kBlankZero = 0x20;

    std::uint8_t Class() const { return flags & kClassMask; }
    bool BlankZero() const { return (flags & kBlankZero) != 0; }
    bool IsLast() const { return (flags & kLast) != 0; }
};

// Header offsets and flag bits of the stored layout.
namespace picture_layout {
inline constexpr std::size_t kHeaderSize = 25;
inline constexpr std::uint8_t kKind = 19;
inline constexpr std::size_t kKindByte = 0;
inline constexpr std::size_t kLength = 1;
inline constexpr std::size_t kClassFlags = 2;  // bits 0-2 class, 0x08 blank when zero, 0x10 calc
inline constexpr std::size_t kCalcStart = 3;
inline constexpr std::size_t kOverwriteStart = 4;
inline constexpr std::size_t kLastDigit = 5;
inline constexpr std::size_t kDigitCount = 6;
inline constexpr std::size_t kIntegerDigits = 7;  // date: format, time: format
inline constexpr std::size_t kDecimals = 8;       // date: separator character
inline constexpr std::size_t kLeadSignChar = 11;  // scientific: mantissa positions
inline constexpr std::size_t kLeadSignPos = 12;
inline constexpr std::size_t kTrailSignChar = 13;
inline constexpr std::size_t kTrailSignPos = 14;
inline constexpr std::size_t kFillChar = 15;
inline constexpr std::size_t kPrefix = 16;  // 7 characters
inline constexpr std::size_t kPrefixSize = 7;
inline constexpr std::size_t kNumericFlags = 23;
inline constexpr std::size_t kPlacement = 24;

inline constexpr std::uint8_t kClassMask = 0x07;
inline constexpr std::uint8_t kBlankWhenZero = 0x08;
inline constexpr std::uint8_t kCalculatorMode = 0x10;

// Byte 23.
inline constexpr std::uint8_t kFlagFill = 0x80;
inline constexpr std::uint8_t kFlagTrailingSign = 0x40;
inline constexpr std::uint8_t kFlagLeadingSign = 0x20;
inline constexpr std::uint8_t kFlagPrefix = 0x10;  // length in bits 0-2
inline constexpr std::uint8_t kFlagFloating = 0x08;
inline constexpr std::uint8_t kPrefixLengthMask = 0x07;
// Byte 24.
inline constexpr std::uint8_t kPlacementFixed = 0x01;
}  // namespace picture_layout

// A read-only look at the bytes of a compiled picture.
class PictureView {
  public:
    PictureView() = default;
    // `bytes` may run on past the entry (the rest of a symbol table); only the
    // entry's own bytes are read.
    explicit PictureView(std::span<const std::uint8_t> bytes);

    // The entry is kind 19, of a known class, and its positions lie inside the bytes.
    bool Valid() const { return valid_; }
    // 25, or 25 + 2 x n for the classes with positions.
    std::size_t EntrySize() const;
    std::span<const std::uint8_t> Bytes() const { return bytes_.first(valid_ ? EntrySize() : 0); }

    // A header byte; 0 beyond the bytes given.
    std::uint8_t Header(std::size_t offset) const {
        return offset < bytes_.size() ? bytes_[offset] : 0;
    }
    int Length() const { return Header(picture_layout::kLength); }
    PictureClass Class() const;
    bool BlankWhenZero() const;
    bool CalculatorMode() const;
    int CalcStart() const { return Header(picture_layout::kCalcStart); }
    int OverwriteStart() const { return Header(picture_layout::kOverwriteStart); }
    int LastDigit() const { return Header(picture_layout::kLastDigit); }
    int DigitCount() const { return Header(picture_layout::kDigitCount); }
    int IntegerDigits() const { return Header(picture_layout::kIntegerDigits); }
    int Decimals() const { return Header(picture_layout::kDecimals); }
    int DateFormat() const { return Header(picture_layout::kIntegerDigits); }
    int TimeFormat() const { return Header(picture_layout::kIntegerDigits); }
    char DateSeparator() const { return static_cast<char>(Header(picture_layout::kDecimals)); }
    std::uint8_t NumericFlags() const { return Header(picture_layout::kNumericFlags); }
    std::string_view Prefix() const;

    // Position i, 0 <= i < Length(); none for a string picture.
    PicturePosition Position(int i) const;

  private:
    std::span<const std::uint8_t> bytes_;
    bool valid_ = false;
};

// An owned compiled picture (what the picture compiler builds, what a symbol
// table entry is copied into).
class CompiledPicture {
  public:
    CompiledPicture() = default;
    // Copies the entry at the front of `bytes` (only the entry's own bytes).
    explicit CompiledPicture(std::span<const std::uint8_t> bytes);

    bool Valid() const { return View().Valid(); }
    PictureView View() const { return PictureView(bytes_); }
    // The view reads this picture's bytes: it must not outlive it.
    operator PictureView() const { return View(); }  // NOLINT: a picture is its view
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t>& MutableBytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// The display text of `value_text` through `picture`: exactly n characters. An
// invalid picture formats like a string picture of its length byte.
std::string FormatPicture(std::string_view value_text, PictureView picture);

// The value text read back from `display_text`. A null or invalid picture reads
// the text like a string picture: the number text found in it.
std::string DeformatPicture(std::string_view display_text, const PictureView* picture);
std::string DeformatPicture(std::string_view display_text, PictureView picture);

}  // namespace vdr
