// String functions.
#include "runtime/string_functions.h"

#include <algorithm>

#include "core/conversion.h"
#include "core/eval_stack.h"
#include "runtime/context.h"

namespace vdr::runtime {
namespace {

// Builds text results and pushes them on the string stack, or on the integer stack for a length.
// Plain functions do the centring, cutting and clipping on ordinary strings, and the statements
// around them fetch operands, call them and push. Fetching an operand can take an entry off a
// stack, so the order in which a statement reads its operands is part of its result.
constexpr std::size_t kMax = StackString::kMaxLength;

}  // namespace

std::string CenterText(std::string_view text, std::optional<std::int32_t> width) {
    std::string s(text.substr(0, kMax));
    std::size_t w = s.size();
    // A negative width becomes 0 and gives an empty result; one above 255 becomes 255.
    if (width) w = static_cast<std::size_t>(std::clamp<std::int32_t>(*width, 0, kMax));
    // The cut to the width comes before the trimming, so leading blanks use up width: "   abc" at
    // width 4 becomes "   a", and only the "a" is centred.
    s.resize(w, ' ');
    const std::size_t first = s.find_first_not_of(' ');
    // All blanks, or nothing at all: there is no core to cut out, and `s` already has the right
    // width.
    if (first == std::string::npos) return s;
    const std::size_t last = s.find_last_not_of(' ');
    const std::string core = s.substr(first, last - first + 1);
    // An odd blank goes in front: "ab" in width 7 gets (7 - 2 + 1) / 2 = 3 blanks before it and 2
    // after.
    const std::size_t before = (w - core.size() + 1) / 2;
    std::string out(before, ' ');
    out += core;
    out.resize(w, ' ');
    return out;
}

std::string SubstringText(std::string_view text, std::int32_t start, std::int32_t length) {
    if (length <= 0) return {};
    const std::int64_t size = static_cast<std::int64_t>(text.size());
    // Turned into a 0-based position: in "ABCDE", start 2 gives 1 and start -2 gives 5 - 2 = 3.
    std::int64_t p = start < 0 ? size + start : (start == 0 ? 0 : start - 1);
    // A start before the text begins at its first character; one past the end takes nothing, which
    // leaves only the padding.
    p = std::clamp<std::int64_t>(p, 0, size);
    const std::int64_t taken = std::min<std::int64_t>(length, size - p);
    std::string out(text.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(taken)));
    // "DE" taken for a length of 4 becomes "DE  "; a length of 256 or more returns just what was
    // there, cut to 255 below.
    if (taken < length && length < 256) out.resize(static_cast<std::size_t>(length), ' ');
    if (out.size() > kMax) out.resize(kMax);
    return out;
}

std::string ClipText(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

void ConcatOperand(Symbol operand) {
    // The operand is resolved first: it may itself be the string top.
    const std::string tail = TextOfOperand(operand);
    // With "A" below "B" and the string top as operand, "B" is already in `tail`, so this pops "A"
    // and the result is "AB".
    const std::string s = Stacks().PopString();
    Stacks().PushString(s + tail);
}

// The top entry goes in front: "A" pushed, then "B", gives "BA".
void ConcatTopFirst() {
    const std::string t = Stacks().PopString();
    const std::string u = Stacks().PopString();
    Stacks().PushString(t + u);
}

// The entries join in the order they were pushed: "A", then "B", gives "AB".
void ConcatTopLast() {
    const std::string t = Stacks().PopString();
    const std::string u = Stacks().PopString();
    Stacks().PushString(u + t);
}

void Center(Symbol value, Symbol width) {
    std::optional<std::int32_t> w;
    // The width is read before the value, because a width computed on the stack after the value
    // lies above it.
    if (!width.IsNone()) w = LongOf(width);
    const std::string text = TextOfOperand(value);
    Stacks().PushString(CenterText(text, w));
}

void Substring(Symbol value, Symbol start, Symbol length) {
    // Operands are resolved from the last argument back, so values computed on the
    // stack in argument order come off it in the right order.
    const std::int32_t n = length.IsNone() ? 1 : LongOf(length);
    const std::int32_t p = start.IsNone() ? 1 : LongOf(start);
    const std::string text = TextOfOperand(value);
    Stacks().PushString(SubstringText(text, p, n));
}

void Clip(Symbol value) {
    Stacks().PushString(ClipText(TextOfOperand(value)));
}

void Length(Symbol value) {
    Stacks().PushInteger(static_cast<std::int32_t>(TextOfOperand(value).size()));
}

void CharOf(Symbol value) {
    // Only the low 8 bits count: 321 gives the character 65, and -1 gives 255. Code 0 still makes
    // a string of one character.
    const char c = static_cast<char>(static_cast<std::uint8_t>(LongOf(value)));
    Stacks().PushString(std::string(1, c));
}

}  // namespace vdr::runtime
