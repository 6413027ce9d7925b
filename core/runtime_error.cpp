// The message table of the runtime errors, indexed by number (0 and 28 empty).
#include "core/runtime_error.h"

#include <array>

namespace vdr {
namespace {

// Turns an error number into its text and packs number, text and details into one exception.
// ErrorMessage looks the number up in this table; WhatOf builds the full line around that lookup,
// and the RuntimeError constructor hands the line to std::runtime_error while keeping the parts
// for its accessors. A text's position is its number, so inserting or removing one shifts the
// numbers of those after it.
constexpr std::array<std::string_view, 73> kMessages = {
    "",
    "INVALID FUNCTION NUMBER",
    "FILE NOT FOUND",
    "PATH NOT FOUND",
    "TOO MANY OPEN FILES",
    "ACCESS DENIED",
    "INVALID HANDLE",
    "MEMORY CORRUPTED",
    "INSUFFICIENT MEMORY",
    "INVALID MEMORY BLOCK ADDRESS",
    "INVALID ENVIRONMENT",
    "INVALID FORMAT",
    "INVALID ACCESS CODE",
    "INVALID DATA",
    "UNKNOWN DOS ERROR",
    "INVALID DRIVE",
    "CAN'T DELETE CURRENT DIRECTORY",
    "NOT SAME DEVICE",
    "NO MORE FILES",
    "MODULE NOT FOUND",
    "PROCEDURE OR FUNCTION NOT FOUND",
    "SUBSCRIPT OUT OF RANGE",
    "INCORRECT NUMBER OF PARAMETERS",
    "DEFINED AS FUNCTION IN BINARY MODULE",
    "DEFINED AS PROCEDURE IN BINARY MODULE",
    "EXTERNAL PARAMETER NOT PASSED",
    "FLOATING POINT EXCEPTION ERROR",
    "DATA FILE DOES NOT MATCH PROGRAM",
    "",
    "RETURN LOCATION WOULD BE OVERLAID",
    "ENTRY NOT FOUND",
    "ENTRY NOT AVAILABLE",
    "FILE IS ALREADY LOCKED",
    "RECORD NOT AVAILABLE",
    "END OF FILE",
    "RECORD NOT FOUND",
    "INVALID DATA FILE",
    "FILE NOT OPEN",
    "INVALID KEY FILE",
    "TOO MANY KEYS",
    "CREATES DUPLICATE KEY",
    "MODULE NOT COMPILED WITH CURRENT GLOBAL DATA",
    "INVALID KEY DECLARATION",
    "RECORD IS ALREADY HELD",
    "INVALID VORTAIN PROGRAM",
    "INVALID FILENAME",
    "KEY FILE MUST BE REBUILT",
    "INVALID RECORD DECLARATION",
    ".SYM FILE NOT FOUND",
    "UNABLE TO LOG TRANSACTION",
    "MISSING RETURN",
    "FILE ALREADY OPEN",
    " HAS COMPILE ERRORS",
    "INVALID VORTAIN FILE",
    "NO CREATE ATTRIBUTE",
    "FILE MUST BE SHARED",
    "KEY AND FILE MISMATCH",
    "EXTERNAL PARAMETER TYPE MISMATCH",
    "NO OPEN SCREEN",
    "LOGOUT ALREADY ACTIVE",
    "INVALID MEMO FILE",
    "EXTERNAL PARAMETER EXPECTED",
    "ASK/ACCEPT IN IDLE PROCEDURE",
    "EXCLUSIVE ACCESS REQUIRED",
    "SHARING VIOLATION",
    "UNABLE TO ROLLBACK TRANSACTION",
    "INVALID FILE EXTENSION",
    "FILE OPENED READ-ONLY",
    "VIRTUAL MEMORY ERROR",
    "NORMAL END OF PROGRAM",
    "USER ABORTED BY CONTROL BREAK",
    "CRITICAL ERROR ABORT",
    "RUN TIME HALT",
};

// With number 2 and extra "A.DAT" this gives "runtime error 2: FILE NOT FOUND (A.DAT)"; an empty
// extra leaves out the brackets.
std::string WhatOf(int number, const std::string& extra) {
    std::string s = "runtime error " + std::to_string(number) + ": " + std::string(ErrorMessage(number));
    if (!extra.empty()) s += " (" + extra + ")";
    return s;
}

}  // namespace

// The range test runs before the lookup, so a negative number or one from 73 up never indexes the
// table. 999 lies outside it and needs its own case to avoid the internal error text.
std::string_view ErrorMessage(int number) {
    if (number >= 0 && number < static_cast<int>(kMessages.size())) return kMessages[number];
    if (number == kErrOwnText) return "";
    return "** INTERNAL ERROR **";
}

// The base class is initialised before the members, so WhatOf still reads the full extra text
// before it is moved into extra_. The DOS error number is kept for DosError() but does not appear
// in what().
RuntimeError::RuntimeError(int number, std::string extra, int dos_error)
    : std::runtime_error(WhatOf(number, extra)),
      number_(number),
      extra_(std::move(extra)),
      dos_error_(dos_error) {}

}  // namespace vdr
