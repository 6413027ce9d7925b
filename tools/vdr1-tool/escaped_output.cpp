// Escaping control bytes in the data tool's messages.
#include "tools/vdr1-tool/escaped_output.h"

#include <cstdio>
#include <iostream>

namespace vdr::tool {

namespace {

void AppendEscape(std::string& out, unsigned char c) {
    // Room for the backslash, the x, two hex digits and the closing zero.
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    out += buf;
}

bool IsControl(unsigned char c, bool keep_newlines) {
    return (c < 0x20 && !(keep_newlines && c == '\n')) || c == 0x7F;
}

}  // namespace

std::string Escaped(std::string_view text, bool keep_newlines) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // At the last byte 0 stands in for the missing one; it lies outside the C1 range, so a
        // final 0xC2 is passed on as it is.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Both bytes are shown and both are consumed: C2 9B becomes "\xc2\x9b", while C2 A9, a
        // printable character, passes unchanged.
        if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            AppendEscape(out, c);
            AppendEscape(out, next);
            ++i;
        } else if (IsControl(c, keep_newlines)) {
            AppendEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

EscapedErrors::EscapedErrors() : target_(std::cerr.rdbuf(this)) {}

EscapedErrors::~EscapedErrors() {
    // A 0xC2 still held back would be lost with the object, so it is let out before std::cerr gets
    // its old buffer again.
    sync();
    std::cerr.rdbuf(target_);
}

// Bytes arrive one at a time, so a 0xC2 can only be judged when the next byte comes. If that byte
// completes a C1 control both are escaped; if not, the held byte is written first and the new one
// is then treated on its own, which also covers two 0xC2 in a row.
void EscapedErrors::Put(unsigned char c) {
    std::string out;
    if (after_c2_) {
        after_c2_ = false;
        if (c >= 0x80 && c <= 0x9F) {
            AppendEscape(out, 0xC2);
            AppendEscape(out, c);
            target_->sputn(out.data(), static_cast<std::streamsize>(out.size()));
            return;
        }
        target_->sputc(static_cast<char>(0xC2));
    }
    if (c == 0xC2) {
        after_c2_ = true;
        return;
    }
    if (IsControl(c, true)) {
        AppendEscape(out, c);
        target_->sputn(out.data(), static_cast<std::streamsize>(out.size()));
        return;
    }
    target_->sputc(static_cast<char>(c));
}

// No put area is ever set, so the stream buffer hands every character to this method.
EscapedErrors::int_type EscapedErrors::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    Put(static_cast<unsigned char>(traits_type::to_char_type(c)));
    return c;
}

int EscapedErrors::sync() {
    if (after_c2_) {
        after_c2_ = false;
        target_->sputc(static_cast<char>(0xC2));
    }
    return target_->pubsync();
}

}  // namespace vdr::tool
