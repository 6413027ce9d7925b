// Plain positioned reads and writes of engine files, and the flush after changes.
#include "datafile/file_io.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "datafile/commit_log.h"
#include "datafile/engine_error.h"
#include "datafile/engine_state.h"
#include "datafile/transaction.h"

namespace vdr::datafile {

void SetDurableWrites(bool on) {
    Engine().durable_writes = on;
    // The open sets' logs are made before their first durable change.
    if (on)
        for (CommitLog* log : Engine().commit_logs) log->Make();
}
bool DurableWrites() {
    return Engine().durable_writes;
}
void SetCommitLogs(bool on) {
    Engine().commit_logs_on = on;
}
bool CommitLogs() {
    return Engine().commit_logs_on;
}

void RaiseShortWrite(dos::Handle h, std::string_view fallback) {
    const char* why = dos::LastShortWrite() == dos::ShortWrite::kFileTooLarge ? " (file too large)"
                                                                              : " (disk full)";
    Raise(dos::kAccessDenied, FileText(h, fallback) + why);
}

int LoggedWrite(dos::Handle h, const void* buffer, std::size_t count) {
    LogBeforeWrite(h, count);
    NoteWrite(h, buffer, count);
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
    // kShortWrite is 1005, the engine's own number and no DOS error, so it has to be caught before
    // RaiseDosError sees it.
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
    if (!Engine().durable_writes) return;
    if (Engine().change_depth > 0 && !TransactionActive()) {
        // The change's record in the commit log holds what it wrote there.
        if (Engine().change_log != nullptr && Engine().change_log->Covers(h)) return;
        auto& hs = Engine().change_handles;
        if (std::find(hs.begin(), hs.end(), h) == hs.end()) {
            hs.push_back(h);
            Engine().change_captions.emplace_back(fallback);
        }
        return;
    }
    int err = dos::Commit(h);
    if (err != 0) RaiseDosError(err, h, fallback);
}

void BeginChangeSyncs(CommitLog* log) {
    if (Engine().change_depth++ == 0) Engine().change_log = log;
}

void EndChangeSyncs(bool raise) {
    if (Engine().change_depth == 0 || --Engine().change_depth > 0) return;
    const std::vector<dos::Handle> handles = std::move(Engine().change_handles);
    const std::vector<std::string> captions = std::move(Engine().change_captions);
    Engine().change_handles.clear();
    Engine().change_captions.clear();
    CommitLog* log = std::exchange(Engine().change_log, nullptr);
    if (log != nullptr) {
        if (!raise)
            log->Abandon();
        else if (!log->Commit())
            Raise(dos::kAccessDenied, log->Path());
    }
    if (handles.empty() || !Engine().durable_writes) return;
    std::size_t failed = 0;
    const int err = dos::CommitAll(handles.data(), handles.size(), &failed);
    if (err != 0 && raise) RaiseDosError(err, handles[failed], captions[failed]);
}

}  // namespace vdr::datafile
