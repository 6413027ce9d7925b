// The running executable's directory, from /proc/self/exe.
#include "platform/program_path.h"

#include <unistd.h>

#include <array>

namespace vdr::platform {

// Reads the link's target and keeps it up to its last slash; failure gives an empty string.
std::string ExecutableDirectory() {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminator, so n sets the length.
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // For "/usr/bin/x", slash is 8 and "/usr/bin/" remains.
    return path.substr(0, slash + 1);
}

}  // namespace vdr::platform
