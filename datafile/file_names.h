// The names of a data file and of its companion files.
//
// A declared name loses its trailing blanks, gets ".DAT" when it has no extension
// and is expanded to a full path; its extension must not be one the engine keeps
// for its own companions. Companions share drive, path and base name and differ
// only in the extension: ".MEM", ".LOG", ".BLD", ".KTP", and ".K"/".I" followed by
// the key's ordinal (keys and indexes counted together from 1) in two base-36
// digits.
#pragma once

#include <string>

namespace vdr::datafile {

// Builds the full path of a data file from its declared name. Returns 0 with the
// path in `out`, 45 for a name that is not a valid path, 66 for a reserved
// extension.
int BuildDataFilePath(const std::string& declared, std::string* out);

// The full path of a DOS name as the file services find it on the disk (the same
// spelling a data file's entry in the table of open files has), for files other
// engines open; "" when the current directory cannot be read.
std::string FullPathOf(const std::string& dos_name);

// The path with its extension replaced by `extension` (".MEM", ".K01" ...).
std::string CompanionPath(const std::string& data_path, const std::string& extension);

// Whether a data file may not have this extension (".MEM", ".M00", ".LOG", ".T00",
// ".T01", ".T02", "K" or "I" and two digits), in any letter case.
bool IsReservedExtension(std::string extension);

// The extension of the last part of `path` in upper case with its dot ("" when
// it has none).
std::string ExtensionOf(const std::string& path);

// ".K01" for the first KEY, ".I0A" for a tenth declaration that is an INDEX.
// `ordinal` counts from 1 and must be at most 1295.
std::string KeyExtension(int ordinal, bool index);

}  // namespace vdr::datafile
