// Sharing modes with open file description locks (see dos_sharing.h).
#include "platform/dos_sharing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"

namespace vdr::dos::detail {
namespace {

// Far beyond any file this program writes (its files hold 32-bit positions).
constexpr off_t kLockBase = 0x7FFF000000000000LL;
enum Byte : off_t { kWriting = 0, kReading = 1, kDenyingWrite = 2, kDenyingRead = 3 };

int Lock(int fd, short type, off_t byte, off_t len = 1) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockBase + byte;
    fl.l_len = len;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

// True when an open other than `fd`'s holds a lock on the byte (or range).
bool HeldByOther(int fd, off_t byte, off_t len = 1) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockBase + byte;
    fl.l_len = len;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

}  // namespace

int AcquireShare(int fd, std::uint8_t mode, bool* guarded) {
    *guarded = false;
    int access = mode & kAccessMask;
    int share = mode & kShareMask;
    bool reads = access == kRead || access == kReadWrite;
    bool writes = access == kWrite || access == kReadWrite;
    bool deny_write = share == kDenyAll || share == kDenyWrite;
    bool deny_read = share == kDenyAll || share == kDenyRead;

    int err = 0;
    if (writes && err == 0) err = Lock(fd, F_RDLCK, kWriting);
    if (reads && err == 0) err = Lock(fd, F_RDLCK, kReading);
    if (deny_write && err == 0) err = Lock(fd, F_RDLCK, kDenyingWrite);
    if (deny_read && err == 0) err = Lock(fd, F_RDLCK, kDenyingRead);
    // A file system without these locks (some network and user-space ones)
    // cannot guard the file; it is opened all the same, unguarded, rather than
    // not at all.
    if (NoLocks(err)) {
        Lock(fd, F_UNLCK, 0, 4);
        return 0;
    }
    if (err == 0) {
        bool conflict = (writes && HeldByOther(fd, kDenyingWrite)) ||
                        (reads && HeldByOther(fd, kDenyingRead)) ||
                        (deny_write && writes && HeldByOther(fd, kWriting)) ||
                        (deny_read && reads && HeldByOther(fd, kReading));
        if (!conflict) {
            *guarded = true;
            return 0;
        }
        err = -1;
    }
    Lock(fd, F_UNLCK, 0, 4);
    return err;
}

bool FileIsGuarded(const std::string& host_path) {
    int fd = ::open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool guarded = HeldByOther(fd, kDenyingWrite, 2);
    ::close(fd);
    return guarded;
}

bool NoLocks(int err) {
    return err == ENOLCK || err == EOPNOTSUPP || err == EINVAL;
}

int LockBytes(int fd, std::uint64_t offset, std::uint64_t length, int kind, bool wait) {
    struct flock fl {};
    fl.l_type = kind == 0 ? F_UNLCK : kind == 1 ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int TestBytes(int fd, std::uint64_t offset, std::uint64_t length, int kind, bool* locked) {
    struct flock fl {};
    fl.l_type = kind == 1 ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return errno;
    *locked = fl.l_type != F_UNLCK;
    return 0;
}

}  // namespace vdr::dos::detail
