// A preload library for the tests: every byte-range lock call fails with
// ENOLCK, as on a file system that keeps no locks (some user-space and network
// mounts). Every other fcntl goes to the C library's.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

bool IsLockCall(int cmd) {
    return cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW || cmd == F_OFD_GETLK || cmd == F_SETLK ||
           cmd == F_SETLKW || cmd == F_GETLK;
}

using Fcntl = int (*)(int, int, ...);

int Forward(const char* name, int fd, int cmd, void* arg) {
    if (IsLockCall(cmd)) {
        errno = ENOLCK;
        return -1;
    }
    const auto real = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, name));
    return real(fd, cmd, arg);
}

}  // namespace

extern "C" int fcntl(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return Forward("fcntl", fd, cmd, arg);
}

extern "C" int fcntl64(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return Forward("fcntl64", fd, cmd, arg);
}
