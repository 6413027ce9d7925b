// Typed accessors bound to symbols, so that C++ code reads and writes a variable
// where it lives: its bytes in the data area that its entry's reference names.
//
// An accessor holds only the space and the entry offset; every access goes through
// the entry, so the symbol table stays the one home of each variable. Strings are
// fixed length and blank padded; decimals store through the packing rules.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/packed_decimal.h"
#include "core/symbol_table.h"

namespace vdr {

class BoundSymbol {
  public:
    BoundSymbol(SymbolSpace& space, std::uint16_t symbol)
        : space_(&space), offset_(SymbolOffset(symbol)) {}

    std::uint16_t Offset() const { return offset_; }
    const std::uint8_t* Entry() const {
        const std::uint8_t* e = space_->table.Entry(offset_);
        if (e == nullptr) throw std::out_of_range("no entry at the bound symbol");
        return e;
    }
    // The variable's data, `length` bytes, at the entry's reference.
    std::uint8_t* Data(std::size_t length) const {
        std::uint8_t* p = space_->DataAt(Entry() + 1, length);
        if (p == nullptr) throw std::out_of_range("bound symbol's data outside its area");
        return p;
    }

  protected:
    SymbolSpace* space_;
    std::uint16_t offset_;
};

// A byte, short, long or real variable (kinds 22-25) or array element 1.
template <typename T>
class NumberRef : public BoundSymbol {
  public:
    using BoundSymbol::BoundSymbol;
    T Get() const {
        T v;
        std::memcpy(&v, Data(sizeof v), sizeof v);
        return v;
    }
    void Set(T v) const { std::memcpy(Data(sizeof v), &v, sizeof v); }
};

using ByteRef = NumberRef<std::uint8_t>;
using ShortRef = NumberRef<std::int16_t>;
using LongRef = NumberRef<std::int32_t>;
using RealRef = NumberRef<double>;

// A string variable (kind 27), a picture variable of the same table (kind 28, its
// formatted text) or any string-shaped entry whose length is a word at bytes 4-5
// (groups, memos, memory tables).
class StringRef : public BoundSymbol {
  public:
    using BoundSymbol::BoundSymbol;
    std::size_t Length() const {
        const std::uint8_t* e = Entry();
        if (e[0] == kKindStringVar) return e[4];
        if (e[0] == kKindPictureVar) {
            const std::uint8_t* picture = space_->table.Entry(SymbolOffset(ReadWord(e + 4)));
            if (picture == nullptr || picture[0] != kKindPicture) {
                throw std::out_of_range("picture variable without its picture");
            }
            return picture[1];
        }
        return ReadWord(e + 4);
    }
    std::string Get() const {
        std::size_t n = Length();
        return std::string(reinterpret_cast<const char*>(Data(n)), n);
    }
    // The value without its trailing blanks.
    std::string Clipped() const {
        std::string s = Get();
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // Cut or padded with blanks to the length.
    void Set(std::string_view text) const {
        std::size_t n = Length();
        std::uint8_t* p = Data(n);
        std::memset(p, ' ', n);
        std::memcpy(p, text.data(), text.size() < n ? text.size() : n);
    }
};

// A decimal variable (kind 26).
class DecimalRef : public BoundSymbol {
  public:
    using BoundSymbol::BoundSymbol;
    int IntegerDigits() const { return Entry()[4]; }
    int Places() const { return Entry()[5]; }
    std::size_t Length() const { return PackedLength(IntegerDigits(), Places()); }
    double Get() const { return DecimalToReal(Data(Length()), IntegerDigits(), Places()); }
    std::string Text() const { return DecimalText(Data(Length()), IntegerDigits(), Places()); }
    void Set(double v) const { PackDecimal(v, IntegerDigits(), Places(), Data(Length())); }
};

}  // namespace vdr
