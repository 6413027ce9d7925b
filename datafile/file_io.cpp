// Plain positioned reads and writes of engine files, and the flush after changes.
#include "datafile/file_io.h"

#include "datafile/engine_error.h"
#include "datafile/transaction.h"

namespace vdr::datafile {

namespace {
bool g_durable = true;
}  // namespace

void SetDurableWrites(bool on) {
    g_durable = on;
}
bool DurableWrites() {
    return g_durable;
}

void RaiseShortWrite(dos::Handle h, std::string_view fallback) {
    const char* why = dos::LastShortWrite() == dos::ShortWrite::kFileTooLarge ? " (file too large)"
                                                                              : " (disk full)";
    Raise(dos::kAccessDenied, FileText(h, fallback) + why);
}

int LoggedWrite(dos::Handle h, const void* buffer, std::size_t count) {
    LogBeforeWrite(h, count);
    std::size_t done = 0;
    int err = dos::Write(h, buffer, count, &done);
    if (err != 0) return err;
    if (done != count) return kShortWrite;
    return 0;
}

int TryWriteAt(dos::Handle h, std::uint64_t offset, const void* buffer, std::size_t count) {
    std::uint32_t pos = 0;
    int err = dos::Seek(h, static_cast<std::int64_t>(offset), dos::Whence::kStart, &pos);
    if (err != 0) return err;
    return LoggedWrite(h, buffer, count);
}

void WriteAt(dos::Handle h, std::uint64_t offset, const void* buffer, std::size_t count,
             std::string_view fallback) {
    int err = TryWriteAt(h, offset, buffer, count);
    if (err == kShortWrite) RaiseShortWrite(h, fallback);
    if (err != 0) RaiseDosError(err, h, fallback);
}

std::size_t ReadAt(dos::Handle h, std::uint64_t offset, void* buffer, std::size_t count,
                   std::string_view fallback) {
    std::uint32_t pos = 0;
    int err = dos::Seek(h, static_cast<std::int64_t>(offset), dos::Whence::kStart, &pos);
    if (err != 0) RaiseDosError(err, h, fallback);
    std::size_t done = 0;
    err = dos::Read(h, buffer, count, &done);
    if (err != 0) RaiseDosError(err, h, fallback);
    return done;
}

void FlushFile(dos::Handle h, std::string_view fallback) {
    if (!g_durable) return;
    int err = dos::Commit(h);
    if (err != 0) RaiseDosError(err, h, fallback);
}

}  // namespace vdr::datafile
