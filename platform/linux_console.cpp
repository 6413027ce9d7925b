// The Linux console's modifier query (see linux_console.h).
#include "platform/linux_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/keyboard.h"

#if defined(__linux__)
#include <linux/tiocl.h>
#include <sys/ioctl.h>
#endif

namespace vdr::platform {
namespace {

// The kernel's modifier bit numbers (KG_SHIFT ... in linux/keyboard.h).
constexpr std::uint8_t kKgShift = 1 << 0;
constexpr std::uint8_t kKgCtrl = 1 << 2;
constexpr std::uint8_t kKgAlt = 1 << 3;
constexpr std::uint8_t kKgShiftL = 1 << 4;
constexpr std::uint8_t kKgShiftR = 1 << 5;
constexpr std::uint8_t kKgCtrlL = 1 << 6;
constexpr std::uint8_t kKgCtrlR = 1 << 7;

#if defined(__linux__)
// Yields BIOS shift bits, or -1 when the ioctl fails; no modifiers held is 0, so test for a
// negative value.
int QueryShift(int fd) {
    // The one byte goes both ways: it carries the subcommand in, and the kernel overwrites it with
    // the modifier state.
    char arg = TIOCL_GETSHIFTSTATE;
    if (ioctl(fd, TIOCLINUX, &arg) != 0) return -1;
    return LinuxShiftToBios(static_cast<std::uint8_t>(arg));
}
#endif

}  // namespace

std::uint8_t LinuxShiftToBios(std::uint8_t k) {
    std::uint8_t bits = 0;
    if (k & kKgShiftR) bits |= kbd::kRightShift;
    if (k & kKgShiftL) bits |= kbd::kLeftShift;
    // Plain Shift counts as left only when no side is reported: 0x01 gives kLeftShift, while 0x21
    // gives kRightShift alone.
    if ((k & kKgShift) && !(k & (kKgShiftL | kKgShiftR))) bits |= kbd::kLeftShift;
    if (k & (kKgCtrl | kKgCtrlL | kKgCtrlR)) bits |= kbd::kCtrl;
    // AltGr types characters; it is not the PC's Alt.
    if (k & kKgAlt) bits |= kbd::kAlt;
    return bits;
}

std::function<int()> LinuxConsoleShiftQuery(int fd) {
#if defined(__linux__)
    // One trial query decides whether fd is a console; an empty function means it is not. The
    // lambda borrows fd, so the caller must keep it open.
    if (fd < 0 || QueryShift(fd) < 0) return {};
    return [fd] { return QueryShift(fd); };
#else
    (void)fd;
    return {};
#endif
}

std::function<int()> ProcessConsoleShiftQuery() {
#if !defined(__linux__)
    return {};
#else
    if (auto q = LinuxConsoleShiftQuery(STDIN_FILENO)) return q;
    const char* term = std::getenv("TERM");
    // Only the first five characters are compared, so a value such as linux-16color passes too.
    if (term == nullptr || std::strncmp(term, "linux", 5) != 0) return {};
    const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    if (!LinuxConsoleShiftQuery(fd)) {
        close(fd);
        return {};
    }
    // The descriptor lives as long as the query does.
    auto holder = std::shared_ptr<int>(new int(fd), [](int* p) {
        close(*p);
        delete p;
    });
    // std::function needs a copyable callable, so copies share the holder and the last one
    // destroyed closes the descriptor.
    return [holder] { return QueryShift(*holder); };
#endif
}

}  // namespace vdr::platform
