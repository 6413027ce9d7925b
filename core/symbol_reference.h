// Symbol numbers and the 3-byte `SymbolReference` with which table entries locate
// their data.
//
// A symbol number is the byte offset of an entry: 0-32767 in the current
// procedure's local table, 0x8000-0xFFF9 (bit 15 set) in the global table. The
// values 0xFFFA-0xFFFF are the special operands -6 to -1. A reference is stored as
// byte 0 = bits 16-23 and bytes 1-2 = bits 0-15 (low byte first) of an offset into
// the table's data area; 0xFF 0xFF 0xFF means none.
#pragma once

#include <cstdint>
#include <optional>

namespace vdr {

// The special operand arguments.
inline constexpr int kOperandNone = -1;
inline constexpr int kOperandIntegerTop = -2;
inline constexpr int kOperandRealTop = -3;
inline constexpr int kOperandStringTop = -4;
inline constexpr int kOperandReferenceTop = -5;
inline constexpr int kOperandInvalid = -6;

inline constexpr std::uint16_t kGlobalBit = 0x8000;
inline constexpr std::uint16_t kLastGlobalSymbol = 0xFFF9;

// A 16-bit argument as the signed value the special operands are named by.
constexpr int OperandArgument(std::uint16_t symbol) {
    return static_cast<std::int16_t>(symbol);
}
constexpr bool IsSpecialOperand(std::uint16_t symbol) {
    return symbol > kLastGlobalSymbol;
}
constexpr bool IsGlobalSymbol(std::uint16_t symbol) {
    return (symbol & kGlobalBit) != 0 && !IsSpecialOperand(symbol);
}
constexpr std::uint16_t SymbolOffset(std::uint16_t symbol) {
    return symbol & 0x7FFF;
}
constexpr std::uint16_t GlobalSymbol(std::uint16_t offset) {
    return offset | kGlobalBit;
}

// A symbol number as the statements take it. It is made from a number only by
// saying so (`Symbol{n}`), so a constant cannot be passed where a symbol is meant;
// the special operands are the constants below.
class Symbol {
  public:
    constexpr Symbol() = default;  // none
    constexpr explicit Symbol(std::uint16_t number) : number_(number) {}
    // From the signed argument form, in which -1 to -6 name the special operands.
    static constexpr Symbol FromArgument(int argument) {
        return Symbol(static_cast<std::uint16_t>(argument));
    }

    // The 16-bit number as the symbol tables store it.
    constexpr std::uint16_t Number() const { return number_; }
    // The signed argument form (-1 for none, -2 to -6 the stack operands).
    constexpr int Argument() const { return static_cast<std::int16_t>(number_); }
    constexpr bool IsNone() const { return number_ == 0xFFFF; }
    constexpr bool IsGlobal() const { return IsGlobalSymbol(number_); }

    friend constexpr bool operator==(Symbol, Symbol) = default;

  private:
    std::uint16_t number_ = 0xFFFF;
};

inline constexpr Symbol kNone = Symbol::FromArgument(kOperandNone);
inline constexpr Symbol kIntegerTop = Symbol::FromArgument(kOperandIntegerTop);
inline constexpr Symbol kRealTop = Symbol::FromArgument(kOperandRealTop);
inline constexpr Symbol kStringTop = Symbol::FromArgument(kOperandStringTop);
inline constexpr Symbol kReferenceTop = Symbol::FromArgument(kOperandReferenceTop);

// The 3-byte reference; offsets are 24-bit.
struct SymbolReference {
    static constexpr std::uint32_t kNone = 0xFFFFFF;

    static std::optional<std::uint32_t> Read(const std::uint8_t* p) {
        std::uint32_t v = (std::uint32_t{p[0]} << 16) | p[1] | (std::uint32_t{p[2]} << 8);
        if (v == kNone) return std::nullopt;
        return v;
    }
    static void Write(std::uint8_t* p, std::optional<std::uint32_t> offset) {
        std::uint32_t v = offset ? (*offset & 0xFFFFFF) : kNone;
        p[0] = static_cast<std::uint8_t>(v >> 16);
        p[1] = static_cast<std::uint8_t>(v);
        p[2] = static_cast<std::uint8_t>(v >> 8);
    }
};

}  // namespace vdr
