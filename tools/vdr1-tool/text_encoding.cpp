// UTF-8 checked strictly, and other encodings converted to it through iconv.
#include "tools/vdr1-tool/text_encoding.h"

#include <errno.h>
#include <iconv.h>

#include <cctype>
#include <cstring>

namespace vdr::tool {

// Case and punctuation are dropped before comparing, so "ISO-8859-1" and "iso_8859_1" both become
// "iso88591". An unknown name gives an empty string, which DecodeText would take as UTF-8, so it
// has to be checked for first.
std::string IconvName(const std::string& encoding) {
    std::string key;
    for (char c : encoding)
        if (std::isalnum(static_cast<unsigned char>(c)))
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key == "utf8") return "UTF-8";
    if (key == "cp1252" || key == "windows1252") return "WINDOWS-1252";
    if (key == "latin1" || key == "iso88591") return "ISO-8859-1";
    if (key == "cp437" || key == "ibm437") return "CP437";
    return {};
}

bool DecodeText(std::string_view raw, const std::string& encoding, std::string* utf8, bool* same,
                std::string* why) {
    std::string from = encoding.empty() ? "UTF-8" : encoding;
    std::size_t skip = 0;
    // A byte order mark outranks the encoding named by the caller.
    if (raw.substr(0, 3) == "\xEF\xBB\xBF") {
        skip = 3;
        from = "UTF-8";
    } else if (raw.substr(0, 2) == "\xFF\xFE") {
        skip = 2;
        from = "UTF-16LE";
    } else if (raw.substr(0, 2) == "\xFE\xFF") {
        skip = 2;
        from = "UTF-16BE";
    }
    utf8->clear();
    *same = from == "UTF-8";
    // UTF-8 is read where it lies (its own mark is skipped by the readers).
    if (*same) return true;
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *why = "cannot convert from " + from + ": " + std::strerror(errno);
        return false;
    }
    // A copy, because iconv wants a pointer to non-const input.
    std::string in(raw.substr(skip));
    char* src = in.data();
    std::size_t src_left = in.size();
    // Room for three UTF-8 bytes per input byte, enough for the encodings IconvName knows and for
    // UTF-16: 10 bytes get 46.
    utf8->resize(in.size() * 3 + 16);
    char* dst = utf8->data();
    std::size_t dst_left = utf8->size();
    const bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1);
    // Kept before iconv_close, which may change errno.
    const int err = errno;
    iconv_close(cd);
    // The position counts from 1 in `raw`, mark included: 8 bytes after a 2-byte mark with 4 left
    // over gives byte 7.
    if (!ok) {
        *why = "not " + from + " at byte " + std::to_string(in.size() - src_left + skip + 1) +
               ": " + std::strerror(err);
        return false;
    }
    // Cut to what was written: 46 bytes with 34 unused leaves 12.
    utf8->resize(utf8->size() - dst_left);
    return true;
}

}  // namespace vdr::tool
