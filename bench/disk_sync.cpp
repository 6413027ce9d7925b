// Timing synced writes of the disk (see disk_sync.h).
#include "bench/disk_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace vdr::bench {

namespace {

using Clock = std::chrono::steady_clock;

// About one vendor record with its header bytes.
constexpr std::size_t kRecordBytes = 512;

}  // namespace

DiskSync MeasureDiskSync(const std::string& folder, std::uint64_t operations) {
    DiskSync out;
    const std::string path = folder + "/disk-sync-probe";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        out.failure = "cannot make " + path + ": " + std::strerror(errno);
        return out;
    }
    std::vector<char> record(kRecordBytes, 'v');
    bool ok = true;
    const auto appends = Clock::now();
    for (std::uint64_t i = 0; i < operations && ok; ++i) {
        const off_t at = static_cast<off_t>(i * kRecordBytes);
        ok = pwrite(fd, record.data(), record.size(), at) == static_cast<ssize_t>(record.size()) &&
             fdatasync(fd) == 0;
    }
    const double append_seconds = std::chrono::duration<double>(Clock::now() - appends).count();
    // Overwrites land on the records just appended and synced, spread over the
    // file so that no two follow each other.
    const auto overwrites = Clock::now();
    for (std::uint64_t i = 0; i < operations && ok; ++i) {
        const std::uint64_t slot = (i * 7919) % operations;
        ok = pwrite(fd, record.data(), record.size(), static_cast<off_t>(slot * kRecordBytes)) ==
                 static_cast<ssize_t>(record.size()) &&
             fdatasync(fd) == 0;
    }
    const double overwrite_seconds =
        std::chrono::duration<double>(Clock::now() - overwrites).count();
    if (!ok) out.failure = path + ": " + std::strerror(errno);
    close(fd);
    unlink(path.c_str());
    if (ok && operations > 0) {
        out.append_us = append_seconds * 1e6 / static_cast<double>(operations);
        out.overwrite_us = overwrite_seconds * 1e6 / static_cast<double>(operations);
    }
    return out;
}

}  // namespace vdr::bench
