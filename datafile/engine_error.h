// The data file engine's error code and the raised form of its errors.
//
// Every file statement first sets the one engine error code to 0 and leaves its
// outcome there; ERRORCODE() reads the number and ERROR() its message. A raised
// error leaves the statement as a `RuntimeError` whose text is the path of the file
// involved (found by its handle in the FileOpenTable) or, when the handle is not
// registered, the caption of the operation. DOS failures carry " :" and the
// extended error after the path.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos.h"

namespace vdr::datafile {

// Captions of the operations, word for word.
namespace caption {
inline constexpr std::string_view kCreate = "ERROR IN CREATE";
inline constexpr std::string_view kOpen = "ERROR IN OPEN";
inline constexpr std::string_view kClose = "ERROR IN CLOSE";
inline constexpr std::string_view kSet = "ERROR IN SET";
inline constexpr std::string_view kNext = "ERROR IN NEXT";
inline constexpr std::string_view kPrevious = "ERROR IN PREVIOUS";
inline constexpr std::string_view kSkip = "ERROR IN SKIP";
inline constexpr std::string_view kGet = "ERROR FROM GET";
inline constexpr std::string_view kPut = "ERROR IN PUT";
inline constexpr std::string_view kAdd = "ERROR IN ADD";
inline constexpr std::string_view kDelete = "ERROR IN DELETE";
inline constexpr std::string_view kBuild = "ERROR IN BUILD";
inline constexpr std::string_view kEof = "ERROR IN EOF";
inline constexpr std::string_view kBof = "ERROR IN BOF";
inline constexpr std::string_view kPointer = "ERROR IN POINTER";
inline constexpr std::string_view kCache = "ERROR IN CACHE";
inline constexpr std::string_view kReadIo = "ERROR IN READ I/O";
inline constexpr std::string_view kAddKey = "ERROR IN ADDKEY ";
inline constexpr std::string_view kDeleteKey = "UNABLE TO DELETE KEY";
inline constexpr std::string_view kGetNode = "ERROR IN GETNODE";
inline constexpr std::string_view kPutNode = "ERROR IN PUTNODE";
inline constexpr std::string_view kRollback = "ERROR FROM ROLLBACK";
inline constexpr std::string_view kStartLog = "UNABLE TO START LOG";
}  // namespace caption

// Internal errors of the engine's tables (always raised).
enum InternalError : int {
    kInternalRebuildCount = 1000,     // a rebuild level given more nodes than it counted
    kInternalNotAFile = 1013,         // OPEN given a symbol that is not a file
    kInternalHandleMissing = 1014,    // a handle missing from the FileOpenTable
    kInternalParentEntry = 1019,      // a parent node without the entry of its child
    kInternalRecordNotStruct = 1023,  // a file whose record symbol is no record structure
};

// The engine error code.
int ErrorCode();
// Its message: "" for 0, the table text for 1-72, "UNKNOWN ERROR" above.
std::string ErrorText();
void SetErrorCode(int number);
// Every statement starts with this.
inline void ResetErrorCode() {
    SetErrorCode(0);
}

// The path of the file that the last failure of OPEN or CREATE concerns ("" when
// none): the data file itself, or its memo or key file, so a caller can tell a
// missing data file (which CREATE may make) from a missing companion (which
// CREATE must never be asked to replace, as it would empty the data file).
const std::string& ErrorFile();
void SetErrorFile(std::string path);

// The text that goes with a raised error about `handle`: its registered path
// with trailing blanks removed, else `fallback`.
std::string FileText(dos::Handle handle, std::string_view fallback);

// Raises `number` with the file's path (or `fallback`) as its text.
[[noreturn]] void RaiseFileError(int number, dos::Handle handle, std::string_view fallback);
// Raises the DOS error `dos_error` of a read, write or seek on `handle`: the path
// followed by " :" and the extended error. An extended sharing violation also
// leaves 64 in the error code when no other engine error was set.
[[noreturn]] void RaiseDosError(int dos_error, dos::Handle handle, std::string_view fallback);
// Raises `number` with a plain text (a caption or a path).
[[noreturn]] void Raise(int number, std::string_view text);

}  // namespace vdr::datafile
