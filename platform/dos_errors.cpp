// The errno -> DOS error table and the rules around it (see dos_errors.h).
#include "platform/dos_errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos.h"

namespace vdr::dos::detail {
namespace {

constexpr int kNoCritical = -1;
constexpr int kWriteProtected = 0;
constexpr int kGeneralFailure = 12;

struct Row {
    int err;
    int dos;
    int critical;
};

// The one place errno values meet DOS numbers. ENOENT is refined below (file or
// path), EROFS only raises the write-protect error where DOS would touch the
// disk (a read-only mount opened for writing is just refused, so the engine's
// read-only fallback works).
constexpr Row kTable[] = {
    {ENOENT, kFileNotFound, kNoCritical},       {ENOTDIR, kPathNotFound, kNoCritical},
    {ENAMETOOLONG, kPathNotFound, kNoCritical}, {ELOOP, kPathNotFound, kNoCritical},
    {EMFILE, kTooManyOpenFiles, kNoCritical},   {ENFILE, kTooManyOpenFiles, kNoCritical},
    {EACCES, kAccessDenied, kNoCritical},       {EPERM, kAccessDenied, kNoCritical},
    {EISDIR, kAccessDenied, kNoCritical},       {ETXTBSY, kAccessDenied, kNoCritical},
    {EEXIST, kAccessDenied, kNoCritical},       {EBUSY, kAccessDenied, kNoCritical},
    {ENOSPC, kAccessDenied, kNoCritical},       {EDQUOT, kAccessDenied, kNoCritical},
    {EFBIG, kAccessDenied, kNoCritical},        {EBADF, kInvalidHandle, kNoCritical},
    {ENOMEM, kInsufficientMemory, kNoCritical}, {EINVAL, kInvalidFunction, kNoCritical},
    {ESPIPE, kInvalidFunction, kNoCritical},    {EXDEV, kNotSameDevice, kNoCritical},
    {ENODEV, kInvalidDrive, kNoCritical},       {ENXIO, kInvalidDrive, kNoCritical},
    {EROFS, kAccessDenied, kWriteProtected},    {EIO, kGeneralFailure, kGeneralFailure},
};

bool ParentDirectoryExists(const std::string& host_path) {
    auto slash = host_path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash);
    if (dir.empty()) dir = "/";
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Failure FromErrno(int err, Call call, const std::string& host_path) {
    Failure f{kUnknown14, kUnknown14, kNoCritical};
    for (const Row& row : kTable) {
        if (row.err == err) {
            f = {row.dos, row.dos, row.critical};
            break;
        }
    }
    if (err == ENOENT && (call == Call::kOpen || call == Call::kCreate || call == Call::kDelete) &&
        !ParentDirectoryExists(host_path)) {
        f.error = f.extended = kPathNotFound;
    }
    // A read-only mount refuses an open for writing before any disk write; DOS
    // would have let the open through, so it is a plain refusal here.
    if (err == EROFS && call == Call::kOpen) f.critical = kNoCritical;
    if (f.critical != kNoCritical) {
        f.error = FailedCriticalError(f.critical);
        f.extended = 19 + f.critical;
    }
    return f;
}

int FailedCriticalError(int code) {
    return code == kWriteProtected ? kAccessDenied : code;
}

bool IsDiskFull(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

}  // namespace vdr::dos::detail
