// The string functions of the statement layer: concatenation, centring, substrings,
// clipping, length and the character of a code. Each pushes its result on the
// string stack (`Length` on the integer stack).
//
// Invariants: every result is at most 255 characters (the size of a string stack
// entry); the text forms (`CenterText`, `SubstringText`) hold the rules, the
// statements only resolve their operands and push.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "core/symbol_reference.h"

namespace vdr::runtime {

// `text` padded or cut to `width` (its own length, at most 255, when none is
// given); when not all blanks, trimmed and placed with (width - length + 1) / 2
// blanks in front.
std::string CenterText(std::string_view text, std::optional<std::int32_t> width);
// `length` characters from `start` (1-based; negative counts from the end; 0 is
// the first), padded with blanks to `length` when fewer are there and `length` is
// below 256; empty for a length of 0 or less.
std::string SubstringText(std::string_view text, std::int32_t start, std::int32_t length);
// Without trailing blanks.
std::string ClipText(std::string_view text);

void ConcatOperand(Symbol operand);
void ConcatTopFirst();
void ConcatTopLast();
// width, start, length: operands, or -1 (no width; start 1; length 1).
void Center(Symbol value, Symbol width);
void Substring(Symbol value, Symbol start, Symbol length);
void Clip(Symbol value);
void Length(Symbol value);
void CharOf(Symbol value);

}  // namespace vdr::runtime
