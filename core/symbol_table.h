// Symbol tables: the byte sequence of typed entries through which every variable,
// constant, picture, file, key, screen and report of a procedure (or of the whole
// program) is named by the byte offset of its entry.
//
// Invariants: byte 0 of every entry is its kind and the kind (with at most one byte
// of the entry) fixes the entry's length, so a table can be walked from offset 0;
// the walk stops at the end of the bytes or at a kind of which no entries exist
// (38, 46, 57 and above). Multi-byte fields are little-endian. A `SymbolSpace` pairs
// a table with the data area its entries' references point into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/symbol_reference.h"

namespace vdr {

// Entry kinds (byte 0 of an entry).
enum EntryKind : std::uint8_t {
    kKindProgram = 0,
    kKindModule = 1,
    kKindWord = 2,
    kKindStructural3 = 3,
    kKindProcedureHeader = 4,
    kKindFunctionHeader = 5,
    kKindProcedureEntry6 = 6,
    kKindProcedureEntry = 7,
    kKindStructural8 = 8,
    kKindRepeat = 9,
    kKindSelector = 10,
    kKindScreenString = 11,
    kKindDisplay = 12,
    kKindByteConst = 13,
    kKindShortConst = 14,
    kKindLongConst = 15,
    kKindRealConst16 = 16,
    kKindRealConst = 17,
    kKindStringConst = 18,
    kKindPicture = 19,
    kKindParameter = 20,
    kKindGroup = 21,
    kKindByteVar = 22,
    kKindShortVar = 23,
    kKindLongVar = 24,
    kKindRealVar = 25,
    kKindDecimalVar = 26,
    kKindStringVar = 27,
    kKindPictureVar = 28,
    kKindGroupArray = 29,
    kKindByteArray = 30,
    kKindShortArray = 31,
    kKindLongArray = 32,
    kKindRealArray = 33,
    kKindDecimalArray = 34,
    kKindStringArray = 35,
    kKindPictureArray = 36,
    kKindFile = 37,
    kKindKey = 39,
    kKindIndex = 40,
    kKindMemo = 41,
    kKindDosFile = 42,
    kKindMemoryTable = 43,
    kKindReport = 44,
    kKindReportGroup = 45,
    kKindReportString = 47,
    kKindReportPicture = 48,
    kKindScreen = 49,
    kKindEntry = 50,
    kKindMenu = 51,
    kKindPause = 52,
    kKindPoint = 53,
    kKindPaint = 54,
    kKindText = 55,
    kKindPictureSelector = 56,
};

inline constexpr int kKindCount = 57;

// The category of a kind (bits 0-2 of its attribute word).
enum KindCategory : std::uint8_t {
    kCategoryStructure = 0,
    kCategoryScreenItem = 1,
    kCategoryConstant = 2,
    kCategoryVariable = 3,
    kCategoryArray = 4,
    kCategoryFileObject = 5,
    kCategoryReportObject = 6,
    kCategoryScreenStructure = 7,
};

inline constexpr std::uint16_t kAttrReadable = 0x80;
inline constexpr std::uint16_t kAttrWritable = 0x40;

// The attribute word of a kind; 0 for kinds of which no entries exist.
std::uint16_t KindAttributes(int kind);
inline KindCategory CategoryOf(int kind) {
    return static_cast<KindCategory>(KindAttributes(kind) & 7);
}
inline bool IsReadableKind(int kind) {
    return (KindAttributes(kind) & kAttrReadable) != 0;
}
inline bool IsWritableKind(int kind) {
    return (KindAttributes(kind) & kAttrWritable) != 0;
}

// Little-endian fields.
inline std::uint16_t ReadWord(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void WriteWord(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint32_t ReadLong(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
inline void WriteLong(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The length of the entry that starts at `entry`, `available` bytes being there;
// nullopt for a kind of which no entries exist, or when the entry does not fit.
std::optional<std::size_t> EntryLength(const std::uint8_t* entry, std::size_t available);

// Whether a picture entry (kind 19) is a string picture (class 5).
inline bool IsStringPicture(const std::uint8_t* picture) {
    return (picture[2] & 7) == 5;
}

class SymbolTable {
  public:
    SymbolTable() = default;
    explicit SymbolTable(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

    // Whether a whole entry starts at `offset`.
    bool HasEntry(std::size_t offset) const;
    // The entry at `offset`, or nullptr when none fits there.
    std::uint8_t* Entry(std::size_t offset);
    const std::uint8_t* Entry(std::size_t offset) const;
    int KindAt(std::size_t offset) const { return bytes_[offset]; }

    // The offsets of the entries, in order, up to the end or the first kind of
    // which no entries exist.
    std::vector<std::size_t> Walk() const;

  private:
    std::vector<std::uint8_t> bytes_;
};

// A symbol table and the data area its references point into: the global pair of
// the program, or a procedure's local pair.
struct SymbolSpace {
    SymbolTable table;
    std::vector<std::uint8_t> data;

    // The data that a reference at `ref` (3 bytes) names, `length` bytes long;
    // nullptr for the none reference or a place outside the data area.
    std::uint8_t* DataAt(const std::uint8_t* ref, std::size_t length);
};

}  // namespace vdr
