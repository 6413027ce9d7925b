// The engine error code and the raising of file errors with their texts.
#include "datafile/engine_error.h"

#include "core/runtime_error.h"
#include "datafile/engine_state.h"
#include "datafile/file_open_table.h"

namespace vdr::datafile {

namespace {
std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
}  // namespace

int ErrorCode() {
    return Engine().error_code;
}

void SetErrorCode(int number) {
    Engine().error_code = number;
}

const std::string& ErrorFile() {
    return Engine().error_file;
}

void SetErrorFile(std::string path) {
    Engine().error_file = std::move(path);
}

std::string ErrorText() {
    if (Engine().error_code == 0) return {};
    if (Engine().error_code > 72) return "UNKNOWN ERROR";
    return std::string(ErrorMessage(Engine().error_code));
}

// The path is found only while the handle is registered, so raise an error before removing the
// file's entry if the text should name the file.
std::string FileText(dos::Handle handle, std::string_view fallback) {
    const FileOpenTable::Entry* entry = OpenFiles().Find(handle);
    if (entry == nullptr) return std::string(fallback);
    return TrimRight(entry->path);
}

// The engine error code is not set here; only the exception carries `number`.
void RaiseFileError(int number, dos::Handle handle, std::string_view fallback) {
    throw RuntimeError(number, FileText(handle, fallback));
}

void RaiseDosError(int dos_error, dos::Handle handle, std::string_view fallback) {
    int extended = dos::ExtendedError();
    if (extended == dos::kSharingViolation && Engine().error_code == 0)
        Engine().error_code = kErrSharingViolation;
    std::string text = FileText(handle, fallback);
    if (dos::DosVersion().major >= 3) text += " :" + std::to_string(extended);
    throw RuntimeError(dos_error, text, dos_error);
}

void Raise(int number, std::string_view text) {
    throw RuntimeError(number, std::string(text));
}

}  // namespace vdr::datafile
