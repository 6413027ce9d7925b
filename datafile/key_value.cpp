// Encoding of key values from record fields.
//
// Every component writes exactly its field's length. The language block decides
// case folding (its letter sets) and, when it came from OPTIONS.CTL, the weight
// of every string byte; the built-in block collates bytes as they are.
#include "datafile/key_value.h"

#include "core/language_block.h"

namespace vdr::datafile {

namespace {

// Integers stored little-endian in the record become big-endian with the sign
// bit inverted, so that negatives sort below positives.
void EncodeSignedInteger(const std::uint8_t* src, int width, std::uint8_t* out) {
    for (int i = 0; i < width; ++i) out[i] = src[width - 1 - i];
    out[0] ^= 0x80;
}

void EncodeReal(const std::uint8_t* src, std::uint8_t* out) {
    for (int i = 0; i < 8; ++i) out[i] = src[7 - i];
    if (out[0] & 0x80) {
        for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
    } else {
        out[0] ^= 0x80;
    }
}

bool DecimalIsZero(const std::uint8_t* src, int len) {
    if ((src[0] & 0x0F) != 0) return false;
    for (int i = 1; i < len; ++i)
        if (src[i] != 0) return false;
    return true;
}

void EncodeDecimal(const std::uint8_t* src, int len, std::uint8_t* out) {
    if (DecimalIsZero(src, len)) {
        // Zero has one encoding whatever its sign nibble: -0 must equal 0.
        out[0] = 0x80;
        std::memset(out + 1, 0, static_cast<std::size_t>(len - 1));
        return;
    }
    if (src[0] & 0x80) {
        for (int i = 0; i < len; ++i) out[i] = static_cast<std::uint8_t>(~src[i]);
    } else {
        std::memcpy(out, src, static_cast<std::size_t>(len));
        out[0] |= 0x80;
    }
}

bool ComponentIsEmpty(const KeyComponent& c, const std::uint8_t* src) {
    switch (c.type) {
        case kFieldDecimal:
            return c.length == 0 || DecimalIsZero(src, c.length);
        case kFieldReal: {
            // +0.0 and -0.0 are both zero.
            for (int i = 0; i < c.length; ++i)
                if ((i == c.length - 1 ? (src[i] & 0x7F) : src[i]) != 0) return false;
            return true;
        }
        case kFieldByte:
        case kFieldShort:
        case kFieldLong:
            for (int i = 0; i < c.length; ++i)
                if (src[i] != 0) return false;
            return true;
        default:
            for (int i = 0; i < c.length; ++i)
                if (src[i] != ' ') return false;
            return true;
    }
}

}  // namespace

void BuildKeyValue(const KeyDeclaration& key, const std::uint8_t* record, std::uint8_t* out) {
    BuildKeyValue(key, record, out, Language());
}

void BuildKeyValue(const KeyDeclaration& key, const std::uint8_t* record, std::uint8_t* out,
                   const LanguageBlock& language) {
    const std::uint8_t* bytes = language.KeyBytes((key.flags & kKeyCaseInsensitive) != 0);
    for (const KeyComponent& c : key.components) {
        const std::uint8_t* src = record + c.offset;
        const int len = c.length;
        switch (c.type) {
            case kFieldByte:
                if (len >= 1) out[0] = src[0];
                for (int i = 1; i < len; ++i) out[i] = src[i];
                break;
            case kFieldShort:
            case kFieldLong:
                if (len == 2 || len == 4)
                    EncodeSignedInteger(src, len, out);
                else
                    std::memcpy(out, src, static_cast<std::size_t>(len));
                break;
            case kFieldReal:
                if (len == 8)
                    EncodeReal(src, out);
                else
                    std::memcpy(out, src, static_cast<std::size_t>(len));
                break;
            case kFieldDecimal:
                if (len > 0) EncodeDecimal(src, len, out);
                break;
            default:
                for (int i = 0; i < len; ++i) out[i] = bytes[src[i]];
                break;
        }
        out += len;
    }
}

bool IsEmptyKeyValue(const KeyDeclaration& key, const std::uint8_t* record) {
    for (const KeyComponent& c : key.components)
        if (!ComponentIsEmpty(c, record + c.offset)) return false;
    return true;
}

}  // namespace vdr::datafile
