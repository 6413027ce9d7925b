// Swap files of the virtual-memory areas: exclusive creation under a random name
// and the fill that gives them their size (see vm_swap_file.h).
#include "core/vm_swap_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/virtual_memory.h"
#include "platform/dos_names.h"

namespace vdr::vm {
namespace {

// Names tried before the directory is taken to be unusable.
constexpr int kNameAttempts = 1000;
constexpr std::size_t kFillChunk = 32768;

enum class Claim { kClaimed, kTaken, kFailed };

// Claims a name by creating the file exclusively. The DOS layer's create would
// empty any file (or the target of a link) of that name; a swap file must be new.
Claim ClaimName(const std::string& dos_path, int* dos_error) {
    const std::string host = dos::detail::HostPath(dos_path);
    const int fd = ::open(host.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        return Claim::kClaimed;
    }
    if (errno == EEXIST) return Claim::kTaken;
    *dos_error = errno == ENOENT || errno == ENOTDIR ? dos::kPathNotFound : dos::kAccessDenied;
    return Claim::kFailed;
}

}  // namespace

int CreateSwapFile(const std::string& base, const std::function<unsigned()>& random,
                   std::string* path, dos::Handle* handle) {
    *handle = -1;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = base + std::to_string(random() & 0x7FFFu);
        int error = dos::kAccessDenied;
        const Claim claim = ClaimName(name, &error);
        if (claim == Claim::kTaken) continue;
        if (claim == Claim::kFailed) return error;
        dos::Handle h = -1;
        error = dos::Open(name, dos::kReadWrite | dos::kShareCompat, &h);
        if (error != dos::kOk) {
            dos::Delete(name);
            return error;
        }
        *path = name;
        *handle = h;
        return dos::kOk;
    }
    return dos::kAccessDenied;
}

int SizeSwapFile(dos::Handle handle, std::uint32_t requested, std::uint32_t* size) {
    if (requested == 0) return -1;
    if (dos::Seek(handle, 0, dos::Whence::kStart, nullptr) != dos::kOk) return -1;
    const std::vector<char> zeros(kFillChunk, 0);
    std::uint32_t written = 0;
    while (written < requested) {
        const std::size_t ask = std::min<std::size_t>(kFillChunk, requested - written);
        std::size_t done = 0;
        if (dos::Write(handle, zeros.data(), ask, &done) != dos::kOk) return -1;
        written += static_cast<std::uint32_t>(done);
        if (done < ask) break;  // the disk is full
    }
    // As much smaller as the disk needs, in steps of kSwapShrinkStep bytes; an area that
    // would end up empty is no area.
    std::uint32_t fits = requested;
    while (fits > written) {
        if (fits <= kSwapShrinkStep) return -1;
        fits -= kSwapShrinkStep;
    }
    if (written > fits) {
        std::size_t done = 0;
        if (dos::Seek(handle, fits, dos::Whence::kStart, nullptr) != dos::kOk ||
            dos::Write(handle, nullptr, 0, &done) != dos::kOk) {
            return -1;
        }
    }
    *size = fits;
    return 0;
}

}  // namespace vdr::vm
