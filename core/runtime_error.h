// Runtime errors: the numbers every part of the runtime reports and their texts.
//
// 1-18 are DOS error numbers, 19-72 the runtime's own, 999 an error carrying its
// own text (nothing in this program fills that buffer), and 73 and above the
// internal errors ("** INTERNAL ERROR **"). Soft results stay in the engines'
// error codes as plain numbers; a fatal error unwinds to the start-up as one
// `RuntimeError` exception, which shows the halt window and ends the program.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vdr {

// The numbers that the code names; the rest are only ever shown.
enum ErrorNumber : int {
    kNoError = 0,
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrTooManyOpenFiles = 4,
    kErrAccessDenied = 5,
    kErrInvalidHandle = 6,
    kErrInsufficientMemory = 8,
    kErrModuleNotFound = 19,
    kErrProcedureNotFound = 20,
    kErrSubscriptOutOfRange = 21,
    kErrIncorrectParameterCount = 22,
    kErrParameterNotPassed = 25,
    kErrFloatingPoint = 26,
    kErrDataFileMismatch = 27,
    kErrReturnOverlaid = 29,
    kErrEntryNotFound = 30,
    kErrEntryNotAvailable = 31,
    kErrFileAlreadyLocked = 32,
    kErrRecordNotAvailable = 33,
    kErrEndOfFile = 34,
    kErrRecordNotFound = 35,
    kErrInvalidDataFile = 36,
    kErrFileNotOpen = 37,
    kErrInvalidKeyFile = 38,
    kErrTooManyKeys = 39,
    kErrDuplicateKey = 40,
    kErrInvalidKeyDeclaration = 42,
    kErrRecordHeld = 43,
    kErrInvalidFilename = 45,
    kErrKeyMustBeRebuilt = 46,
    kErrInvalidRecordDeclaration = 47,
    kErrUnableToLog = 49,
    kErrFileAlreadyOpen = 51,
    kErrNoCreateAttribute = 54,
    kErrParameterTypeMismatch = 57,
    kErrNoOpenScreen = 58,
    kErrLogoutActive = 59,
    kErrInvalidMemoFile = 60,
    kErrParameterExpected = 61,
    kErrAcceptInIdle = 62,
    kErrSharingViolation = 64,
    kErrUnableToRollback = 65,
    kErrInvalidExtension = 66,
    kErrOpenedReadOnly = 67,
    kErrVirtualMemory = 68,
    kHaltNormalEnd = 69,
    kHaltControlBreak = 70,
    kHaltCriticalAbort = 71,
    kHaltRunTime = 72,
    kErrOwnText = 999,
};

// The message of a number: the table for 0-72, the error-text buffer for 999
// (empty in this program), "** INTERNAL ERROR **" for every other number.
std::string_view ErrorMessage(int number);

// A fatal runtime error on its way to the halt window. `extra` is the extra text
// shown on the report's second line (a file's path, a statement's caption ...);
// `dos_error` the number of the failing DOS call behind it, 0 for none.
class RuntimeError : public std::runtime_error {
  public:
    RuntimeError(int number, std::string extra = {}, int dos_error = 0);
    int Number() const { return number_; }
    const std::string& Extra() const { return extra_; }
    int DosError() const { return dos_error_; }

  private:
    int number_;
    std::string extra_;
    int dos_error_;
};

}  // namespace vdr
