// DOS file names on a Linux file system.
//
// The runtime builds names the DOS way ("VDR1.K01", "C:\DATA\VDR1.DAT", "LPT1:")
// and files copied from DOS often carry lower-case names. This is where a DOS
// name becomes the host path that is actually opened, and where device names are
// recognised.
//
// Invariants:
// - A backslash is a directory separator, like "/"; a leading drive ("C:") is
//   dropped, since the host has one tree; trailing blanks (the padding of
//   fixed-length name fields) are not part of the name.
// - Each part of a name is used exactly as given when it exists; otherwise, when
//   exactly one entry of its directory matches it without regard to case, that
//   entry is used. Two or more such entries leave the part as given.
// - A device name is recognised in any directory, in any case, with or without a
//   trailing colon or an extension ("lpt1", "LPT1:", "\TMP\NUL.TXT").
#pragma once

#include <string>

namespace vdr::dos::detail {

// The host path for a DOS name.
std::string HostPath(const std::string& dos_name);

// The device a name opens: "NUL", "CON", "PRN", "LPT1"-"LPT3", "AUX", "COM1",
// "COM2", or "" for a file.
std::string DeviceName(const std::string& dos_name);

}  // namespace vdr::dos::detail
