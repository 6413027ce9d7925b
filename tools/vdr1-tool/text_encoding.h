// The character encodings an import takes: UTF-8 checked strictly, and the other
// encodings spreadsheets and old programs save in (Windows-1252, Latin-1, the PC's
// own CP437, UTF-16 with its byte-order mark) turned into UTF-8 through iconv
// before the rows are read. UTF-8 itself is checked by vendor_columns.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vdr::tool {

// The encodings `--encoding` names ("utf-8", "cp1252", "latin1", "cp437", in any
// case, with or without the dash) as iconv names them; "" for one it does not know.
std::string IconvName(const std::string& encoding);

// `raw` as UTF-8: from `encoding` (an iconv name, "" for UTF-8 unless a UTF-16
// byte-order mark starts the text). A UTF-8 or UTF-16 byte-order mark is dropped.
// False with `why` when the text does not convert. `*same` is set when the text
// needs no conversion at all (UTF-8 already), and `utf8` is then left empty.
bool DecodeText(std::string_view raw, const std::string& encoding, std::string* utf8, bool* same,
                std::string* why);

}  // namespace vdr::tool
