// The DOS handle calls over POSIX (see dos.h).
//
// The handle table holds one entry per DOS handle. An entry shares its open file
// with the handles duplicated from it, as a DOS system file table entry does: the
// file (its descriptor, sharing locks, position and device job) goes away only
// when the last of those handles is closed, so "duplicate and close" flushes
// without losing the file.
//
// Where DOS would raise a critical error, the call builds the CriticalError,
// asks the registered handler and obeys: Retry repeats the call, Fail returns the
// error, Ignore returns as if the call had worked, and a returned Abort ends the
// program with exit code 0. Without a handler the call simply fails.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/dos_buffers.h"
#include "platform/dos_devices.h"
#include "platform/dos_errors.h"
#include "platform/dos_fault_points.h"
#include "platform/dos_names.h"
#include "platform/dos_sharing.h"
#include "platform/dos_state.h"
#include "platform/dos_sync.h"
#include "platform/fault_injection.h"

namespace vdr::dos {

namespace detail {

struct OpenFile {
    std::string given;      // the name as the caller gave it
    std::string host;       // the path opened, or the device name
    int fd = -1;            // host descriptor; -1 for a device
    bool standard = false;  // handles 0-2: the process's own, never closed
    std::uint8_t mode = kReadWrite;
    std::string device_name;         // "" for a file
    std::unique_ptr<Device> device;  // made at first use, from the setting then
    std::uint16_t info = 0;          // device word of a device
    bool written = false;
    // A regular file opened by name keeps its DOS position here and is read and
    // written at it (pread, pwrite), so a seek costs no system call: the engines
    // seek before every read and write. Duplicated handles share the position, as
    // on DOS. Other files (terminals, pipes) use the descriptor's own offset.
    bool positioned = false;
    std::int64_t position = 0;
    // The file read through a mapping, while this open alone may write the file
    // (dos_buffers.h); nullptr otherwise.
    std::unique_ptr<detail::FileBuffers> buffers;
    // What its next sync to the disk needs to know (dos_sync.h).
    detail::SyncState sync;

    bool is_device() const { return !device_name.empty(); }
    bool can_read() const { return (mode & kAccessMask) != kWrite; }
    bool can_write() const { return (mode & kAccessMask) != kRead; }
    Device& dev() {
        if (!device) device = std::make_unique<Device>(device_name);
        return *device;
    }
};

DosState& Dos() {
    static DosState state;
    return state;
}

}  // namespace detail

namespace {

using detail::Call;
using detail::Device;
using detail::Failure;
namespace fault = faults::detail;

// The host has one tree; disk errors name it as the usual hard disk.
constexpr char kDrive = 'C';
constexpr std::uint16_t kConsoleIn = 0x0001;
constexpr std::uint16_t kConsoleOut = 0x0002;
constexpr std::uint16_t kFileNotWritten = 0x0040;
constexpr std::uint16_t kFileDrive = kDrive - 'A';
// Reads of this many bytes or more go to the kernel rather than through the
// mapping (dos_buffers.h): one system call for many pages, read ahead by the
// kernel, costs no more than the page faults that would map them.
constexpr std::size_t kDirectRead = 16 * 1024;

using detail::OpenFile;
using Slot = std::shared_ptr<OpenFile>;

detail::DosState& S() {
    return detail::Dos();
}

std::uint16_t DeviceWord(const std::string& name) {
    std::uint16_t word = kDeviceIsDevice;
    if (name == "NUL") word |= kDeviceIsNul;
    if (name == "CON") word |= kConsoleIn | kConsoleOut;
    return word;
}

Slot MakeDevice(const std::string& given, const std::string& name, std::uint8_t mode) {
    auto f = std::make_shared<OpenFile>();
    f->given = given;
    f->host = name;
    f->mode = mode;
    f->device_name = name;
    f->info = DeviceWord(name);
    return f;
}

// The table promises 255 handles; make sure the host lets that many files be
// open at once (with room for the program's own descriptors).
void EnsureDescriptors() {
    constexpr rlim_t kWanted = 2 * kMaxHandles;
    struct rlimit rl {};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur >= kWanted) return;
    rl.rlim_cur = rl.rlim_max == RLIM_INFINITY || rl.rlim_max > kWanted ? kWanted : rl.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &rl);
}

void EnsureStandard() {
    detail::DosState& s = S();
    if (s.standard_ready) return;
    s.standard_ready = true;
    EnsureDescriptors();
    // A write past the process's file size limit then fails with EFBIG, which
    // comes back as a short write the engine reports, instead of the signal
    // ending the program in the middle of a change.
    ::signal(SIGXFSZ, SIG_IGN);
    for (int h = kStdIn; h <= kStdErr; ++h) {
        auto f = std::make_shared<OpenFile>();
        f->fd = h;
        f->standard = true;
        f->mode = h == kStdIn ? kRead : kWrite;
        if (::isatty(h)) f->info = kDeviceIsDevice | (h == kStdIn ? kConsoleIn : kConsoleOut);
        s.table[h] = f;
    }
    s.table[kStdAux] = MakeDevice("", "AUX", kReadWrite);
    s.table[kStdPrinter] = MakeDevice("", "PRN", kWrite);
}

OpenFile* Lookup(Handle h) {
    EnsureStandard();
    if (h < 0 || h >= kMaxHandles) return nullptr;
    return S().table[h].get();
}

int Record(int error, int extended) {
    S().extended = extended;
    return error;
}

int Record(const Failure& f) {
    return Record(f.error, f.extended);
}

int FreeSlot() {
    EnsureStandard();
    for (int h = kStdPrinter + 1; h < kMaxHandles; ++h) {
        if (!S().table[h]) return h;
    }
    return -1;
}

// Asks the handler about a critical error. Returns true when the call is to be
// repeated; otherwise *result is what the call returns.
bool Critical(const Failure& f, const OpenFile* file, bool writing, int* result) {
    CriticalErrorHandler* const handler = CriticalErrorRegistration::Current();
    if (f.critical < 0 || handler == nullptr) {
        *result = Record(f);
        return false;
    }
    CriticalError ce;
    ce.code = f.critical;
    ce.writing = writing;
    if (file != nullptr && file->is_device()) {
        ce.character_device = true;
        ce.device = file->device_name;
    } else {
        ce.drive = kDrive;
    }
    switch (handler->Handle(ce)) {
        case CriticalAction::kRetry:
            return true;
        case CriticalAction::kIgnore:
            *result = kOk;
            return false;
        case CriticalAction::kAbort:
            std::exit(0);
        case CriticalAction::kFail:
            break;
    }
    *result = Record(f);
    return false;
}

// The failure a device reports with its critical-error code.
Failure DeviceFailure(int code) {
    return {detail::FailedCriticalError(code), 19 + code, code};
}

// Ends a device's print job, asking the handler while the job fails.
int EndDeviceJob(OpenFile& f) {
    for (;;) {
        int code = f.dev().EndJob();
        if (code == 0) return kOk;
        int result = kOk;
        if (Critical(DeviceFailure(code), &f, true, &result)) continue;
        f.dev().Discard();
        return result;
    }
}

// The armed failure for a call on a file; the standard handles are not files.
// Every read, write and seek of a file is also where the screen is presented
// while the program works (a rebuild, a report), after an armed action, which
// may take its time, has run.
int Armed(faults::Op op, const OpenFile& f) {
    const int err = f.standard ? 0 : fault::Before(op, f.given, f.host);
    platform::PresentWhileWorking();
    return err;
}

// An open that writes and keeps every other open from writing is the only way
// the file can change while it lasts.
bool Exclusive(std::uint8_t mode) {
    const int share = mode & kShareMask;
    return (mode & kAccessMask) == kReadWrite && (share == kDenyAll || share == kDenyWrite);
}

// Such an open may be read through a mapping. So may a read-write open that
// denies nothing (a file of a shared file set): the mapping shows every
// program's writes at once, and the engine that shares the file calls Refresh
// when another program may have made it longer.
bool Buffered(std::uint8_t mode) {
    return Exclusive(mode) ||
           ((mode & kAccessMask) == kReadWrite && (mode & kShareMask) == kDenyNone);
}

bool ValidMode(std::uint8_t mode) {
    return (mode & kAccessMask) <= kReadWrite && (mode & kShareMask) <= kDenyNone &&
           (mode & ~(kAccessMask | kShareMask)) == 0;
}

// Opens (or creates) a file; the shared part of Open and Create.
int OpenFileAt(const std::string& path, std::uint8_t mode, bool create, Links links, Handle* out) {
    if (out != nullptr) *out = -1;
    if (!ValidMode(mode)) return Record(kInvalidAccessCode, kInvalidAccessCode);
    int h = FreeSlot();
    if (h < 0) return Record(kTooManyOpenFiles, kTooManyOpenFiles);
    std::string device = detail::DeviceName(path);
    if (!device.empty() && links == Links::kRefuse) return Record(kPathNotFound, kPathNotFound);
    if (!device.empty()) {
        if (int err = fault::Before(faults::Op::kOpen, path, device)) {
            Failure f = detail::FromErrno(err, Call::kOpen, device);
            return Record(f);
        }
        S().table[h] = MakeDevice(path, device, mode);
        if (out != nullptr) *out = h;
        return kOk;
    }
    std::string host = detail::HostPath(path);
    Call call = create ? Call::kCreate : Call::kOpen;
    int access = mode & kAccessMask;
    int flags = O_CLOEXEC | (create ? O_RDWR | O_CREAT : access == kRead ? O_RDONLY : O_RDWR);
    // A FIFO or device node must not block the open before it can be refused.
    const bool no_links = links == Links::kRefuse || links == Links::kReplace;
    if (no_links) flags |= O_NOFOLLOW;
    if (links != Links::kFollow) flags |= O_NONBLOCK;
    if (links == Links::kReplace && create) {
        struct stat st {};
        if (::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(host.c_str());
    }
    for (;;) {
        int fd = -1;
        bool guarded = false;
        int err = fault::Before(faults::Op::kOpen, path, host);
        if (err == 0) {
            fd = ::open(host.c_str(), flags, 0666);
            if (fd < 0) err = errno;
        }
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                err = errno;
            } else if (S_ISDIR(st.st_mode)) {
                err = EISDIR;
            } else if (no_links && !S_ISREG(st.st_mode)) {
                err = ELOOP;
            } else if (links == Links::kRegular && !S_ISREG(st.st_mode)) {
                err = EISDIR;
            } else {
                int share = detail::AcquireShare(fd, mode, &guarded);
                if (share < 0) {
                    ::close(fd);
                    return Record(kAccessDenied, kSharingViolation);
                }
                err = share;
                if (err == 0 && create && ::ftruncate(fd, 0) != 0) err = errno;
            }
            if (err != 0) ::close(fd);
        }
        if (err == 0) {
            auto f = std::make_shared<OpenFile>();
            f->given = path;
            f->host = host;
            f->fd = fd;
            f->mode = mode;
            struct stat st {};
            f->positioned = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
            // A file of a shared set may take the short way of a sync too: the
            // engine calls Refresh whenever another program wrote it, and that
            // makes the next sync a real one again.
            if (f->positioned) f->sync.Opened(fd, guarded && Buffered(mode));
            if (f->positioned && guarded && Buffered(mode) && detail::MappedReads())
                f->buffers = std::make_unique<detail::FileBuffers>(
                    fd, static_cast<std::uint64_t>(st.st_size));
            S().table[h] = f;
            if (out != nullptr) *out = h;
            return kOk;
        }
        int result = kOk;
        Failure failure = detail::FromErrno(err, call, host);
        if (Critical(failure, nullptr, create, &result)) continue;
        // There is no handle to pretend with: an ignored failure still fails.
        return result == kOk ? Record(failure) : result;
    }
}

}  // namespace

ShortWrite LastShortWrite() {
    return S().short_write;
}

int Create(const std::string& path, Handle* out, Links links) {
    return OpenFileAt(path, kReadWrite | kShareCompat, true, links, out);
}

int Open(const std::string& path, std::uint8_t mode, Handle* out, Links links) {
    return OpenFileAt(path, mode, false, links, out);
}

int Read(Handle h, void* buffer, std::size_t count, std::size_t* done) {
    if (done != nullptr) *done = 0;
    OpenFile* f = Lookup(h);
    if (f == nullptr) return Record(kInvalidHandle, kInvalidHandle);
    if (!f->can_read()) return Record(kAccessDenied, kAccessDenied);
    if (f->is_device() || count == 0) return kOk;
    char* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    for (;;) {
        int err = Armed(faults::Op::kRead, *f);
        // A long read (a pass over the whole file) goes to the kernel.
        if (err == 0 && f->buffers && f->buffers->usable() && count - got < kDirectRead) {
            std::size_t part = 0;
            const int r = f->buffers->Read(static_cast<std::uint64_t>(f->position), p + got,
                                           count - got, &part);
            got += part;
            f->position += static_cast<std::int64_t>(part);
            if (r == 0) {
                if (done != nullptr) *done = got;
                return kOk;
            }
            if (r > 0) err = r;  // else the kernel is asked below
        }
        while (err == 0 && got < count) {
            ssize_t n = f->positioned ? ::pread(f->fd, p + got, count - got, f->position)
                                      : ::read(f->fd, p + got, count - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                err = errno;
            } else if (n == 0) {
                break;
            } else {
                got += static_cast<std::size_t>(n);
                if (f->positioned) f->position += n;
                if (f->standard) break;  // a terminal gives what it has
            }
        }
        if (done != nullptr) *done = got;
        if (err == 0) return kOk;
        int result = kOk;
        if (Critical(detail::FromErrno(err, Call::kRead, f->host), f, false, &result)) continue;
        return result;
    }
}

int Write(Handle h, const void* buffer, std::size_t count, std::size_t* done) {
    if (done != nullptr) *done = 0;
    OpenFile* f = Lookup(h);
    if (f == nullptr) return Record(kInvalidHandle, kInvalidHandle);
    if (!f->can_write()) return Record(kAccessDenied, kAccessDenied);
    const char* p = static_cast<const char*>(buffer);

    if (f->is_device()) {
        if (count == 0) return kOk;
        for (;;) {
            // An armed failure on a device is the device not being ready.
            const bool fail = fault::Before(faults::Op::kWrite, f->given, f->device_name) != 0;
            platform::PresentWhileWorking();
            int code = fail ? 2 : f->dev().Write(p, count);
            if (code == 0) break;
            int result = kOk;
            if (Critical(DeviceFailure(code), f, true, &result)) continue;
            f->dev().Discard();
            if (result != kOk) return result;
            break;  // ignored: as if written
        }
        if (done != nullptr) *done = count;
        return kOk;
    }

    std::size_t put = 0;
    for (;;) {
        int err = Armed(faults::Op::kWrite, *f);
        if (err == 0 && count == 0 && !f->standard) {
            // A write of nothing sets the end of the file at the position.
            off_t pos =
                f->positioned ? static_cast<off_t>(f->position) : ::lseek(f->fd, 0, SEEK_CUR);
            if (pos < 0 || ::ftruncate(f->fd, pos) != 0) {
                err = errno;
            } else {
                if (f->buffers) f->buffers->Resized(static_cast<std::uint64_t>(pos));
                f->sync.Wrote(static_cast<std::uint64_t>(pos), 0);
            }
        }
        while (err == 0 && put < count) {
            std::size_t room = f->standard ? count - put : fault::Room(count - put);
            if (room == 0) break;  // the disk is full
            ssize_t n = f->positioned ? ::pwrite(f->fd, p + put, room, f->position)
                                      : ::write(f->fd, p + put, room);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                err = errno;
                break;
            }
            if (f->buffers)
                f->buffers->Wrote(static_cast<std::uint64_t>(f->position),
                                  static_cast<std::size_t>(n));
            if (f->positioned)
                f->sync.Wrote(static_cast<std::uint64_t>(f->position), static_cast<std::size_t>(n));
            if (f->positioned) f->position += n;
            if (!f->standard) fault::Wrote(static_cast<std::size_t>(n));
            // A short write goes round again: a full disk then says so.
            put += static_cast<std::size_t>(n);
        }
        if (done != nullptr) *done = put;
        f->written = true;
        if (put < count)
            S().short_write = err == EFBIG ? ShortWrite::kFileTooLarge : ShortWrite::kDiskFull;
        // A full disk is not an error to DOS: the caller sees the shorter count.
        if (err == 0 || detail::IsDiskFull(err)) return kOk;
        // Whatever the failure did to the file, or an ignored one pretends, the
        // buffers can no longer vouch for it.
        if (f->buffers) f->buffers->Forget();
        f->sync.Unsure();
        int result = kOk;
        if (Critical(detail::FromErrno(err, Call::kWrite, f->host), f, true, &result)) continue;
        if (result == kOk && done != nullptr) *done = count;  // ignored: as if written
        return result;
    }
}

int Seek(Handle h, std::int64_t offset, Whence whence, std::uint32_t* position) {
    if (position != nullptr) *position = 0;
    OpenFile* f = Lookup(h);
    if (f == nullptr) return Record(kInvalidHandle, kInvalidHandle);
    if (f->is_device()) return kOk;
    for (;;) {
        int err = Armed(faults::Op::kSeek, *f);
        off_t base = 0;
        if (err == 0 && whence == Whence::kCurrent) {
            base = f->positioned ? static_cast<off_t>(f->position) : ::lseek(f->fd, 0, SEEK_CUR);
            if (base < 0) err = errno;
        } else if (err == 0 && whence == Whence::kEnd) {
            if (f->buffers && f->buffers->usable()) {
                base = static_cast<off_t>(f->buffers->size());
            } else {
                struct stat st {};
                if (::fstat(f->fd, &st) != 0) err = errno;
                base = st.st_size;
            }
        }
        if (err == ESPIPE || (err == 0 && base < 0)) return kOk;  // a terminal or pipe
        if (err == 0) {
            std::int64_t target = static_cast<std::int64_t>(base) + offset;
            // Positions are 32-bit to DOS; one outside the file's range is refused
            // rather than wrapped.
            if (target < 0 || target > 0xFFFFFFFFLL) {
                return Record(kInvalidFunction, kInvalidFunction);
            }
            if (f->positioned) {
                f->position = target;
                if (position != nullptr) *position = static_cast<std::uint32_t>(target);
                return kOk;
            }
            off_t at = ::lseek(f->fd, static_cast<off_t>(target), SEEK_SET);
            if (at >= 0) {
                if (position != nullptr) *position = static_cast<std::uint32_t>(at);
                return kOk;
            }
            err = errno;
            if (err == ESPIPE) return kOk;
        }
        int result = kOk;
        if (Critical(detail::FromErrno(err, Call::kSeek, f->host), f, false, &result)) continue;
        return result;
    }
}

int Close(Handle h) {
    OpenFile* f = Lookup(h);
    if (f == nullptr) return Record(kInvalidHandle, kInvalidHandle);
    Slot slot = std::move(S().table[h]);
    if (slot.use_count() > 1) return kOk;  // a duplicate still holds the file
    if (slot->is_device()) return slot->device ? EndDeviceJob(*slot) : kOk;
    if (slot->standard) return kOk;
    int fd = slot->fd;
    slot->fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        return Record(detail::FromErrno(errno, Call::kClose, slot->host));
    }
    return kOk;
}

int Delete(const std::string& path) {
    EnsureStandard();
    if (!detail::DeviceName(path).empty()) return Record(kAccessDenied, kAccessDenied);
    std::string host = detail::HostPath(path);
    for (;;) {
        struct stat st {};
        int err = 0;
        if (::lstat(host.c_str(), &st) != 0) {
            err = errno;
        } else if (S_ISDIR(st.st_mode)) {
            err = EISDIR;
        } else if (detail::FileIsGuarded(host)) {
            return Record(kAccessDenied, kSharingViolation);
        } else if (::unlink(host.c_str()) != 0) {
            err = errno;
        }
        if (err == 0) return kOk;
        int result = kOk;
        Failure failure = detail::FromErrno(err, Call::kDelete, host);
        if (Critical(failure, nullptr, true, &result)) continue;
        return result;
    }
}

int Duplicate(Handle h, Handle* out) {
    if (out != nullptr) *out = -1;
    if (Lookup(h) == nullptr) return Record(kInvalidHandle, kInvalidHandle);
    int d = FreeSlot();
    if (d < 0) return Record(kTooManyOpenFiles, kTooManyOpenFiles);
    S().table[d] = S().table[h];
    if (out != nullptr) *out = d;
    return kOk;
}

int FindFirst(const std::string& path, FindResult* out) {
    EnsureStandard();
    FindResult r;
    int result = kOk;
    if (!detail::DeviceName(path).empty()) {
        r.exists = true;
    } else {
        std::string host = detail::HostPath(path);
        struct stat st {};
        if (::stat(host.c_str(), &st) == 0) {
            r.exists = true;
            r.directory = S_ISDIR(st.st_mode);
            r.size =
                st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
        } else {
            result = Record(detail::FromErrno(errno, Call::kOpen, host));
        }
    }
    if (out != nullptr) *out = r;
    return result;
}

int GetDeviceInfo(Handle h, std::uint16_t* word) {
    if (word != nullptr) *word = 0;
    OpenFile* f = Lookup(h);
    if (f == nullptr) return Record(kInvalidHandle, kInvalidHandle);
    std::uint16_t w = f->info;
    if (!f->is_device() && !(f->info & kDeviceIsDevice)) {
        w = kFileDrive | (f->written ? 0 : kFileNotWritten);
    }
    if (word != nullptr) *word = w;
    return kOk;
}

int SetDeviceInfo(Handle h, std::uint16_t word) {
    OpenFile* f = Lookup(h);
    if (f == nullptr) return Record(kInvalidHandle, kInvalidHandle);
    if (!(f->info & kDeviceIsDevice)) return Record(kInvalidFunction, kInvalidFunction);
    if (word & 0xFF00) return Record(kInvalidData, kInvalidData);
    bool was_raw = f->info & kDeviceRaw;
    // Only the raw bit is the program's to change; a terminal's own mode belongs
    // to the terminal back end and is not touched.
    f->info = static_cast<std::uint16_t>((f->info & ~kDeviceRaw) | (word & kDeviceRaw));
    // Leaving raw mode ends a print job, so a command such as a spooler gets its
    // job when a report is finished, not only when the program ends.
    if (was_raw && !(word & kDeviceRaw) && f->device) return EndDeviceJob(*f);
    return kOk;
}

namespace {
// The mapping of a handle's file, nullptr when it has none.
detail::FileBuffers* MappingOf(Handle h) {
    const OpenFile* f = h >= 0 && h < kMaxHandles ? S().table[h].get() : nullptr;
    return f != nullptr && f->buffers && f->buffers->usable() ? f->buffers.get() : nullptr;
}
}  // namespace

void ReadsPaused() {
    detail::ReadsPaused();
}

void Prefetch(Handle h, std::uint32_t offset, std::size_t count) {
    if (detail::FileBuffers* b = MappingOf(h)) b->Prefetch(offset, count);
}

bool Peek(Handle h, std::uint32_t offset, void* out, std::size_t count) {
    detail::FileBuffers* b = MappingOf(h);
    return b != nullptr && b->Peek(offset, out, count);
}

int LockRegion(Handle h, std::uint64_t offset, std::uint64_t length, LockKind kind, bool wait) {
    OpenFile* f = Lookup(h);
    if (f == nullptr || f->fd < 0 || f->is_device() || f->standard)
        return Record(kInvalidHandle, kInvalidHandle);
    const int err = detail::LockBytes(f->fd, offset, length, static_cast<int>(kind), wait);
    if (err == 0) return kOk;
    if (err == EAGAIN || err == EACCES) return Record(kLockViolation, kLockViolation);
    if (detail::NoLocks(err)) return Record(kInvalidFunction, kInvalidFunction);
    return Record(detail::FromErrno(err, Call::kRead, f->host));
}

int RegionLocked(Handle h, std::uint64_t offset, std::uint64_t length, LockKind kind,
                 bool* locked) {
    *locked = false;
    OpenFile* f = Lookup(h);
    if (f == nullptr || f->fd < 0 || f->is_device() || f->standard)
        return Record(kInvalidHandle, kInvalidHandle);
    const int err = detail::TestBytes(f->fd, offset, length, static_cast<int>(kind), locked);
    if (err == 0) return kOk;
    if (detail::NoLocks(err)) return Record(kInvalidFunction, kInvalidFunction);
    return Record(detail::FromErrno(err, Call::kRead, f->host));
}

void Refresh(Handle h) {
    OpenFile* f = Lookup(h);
    if (f == nullptr) return;
    if (f->buffers) f->buffers->Forget();
    // What another program wrote may have cut or grown the file under the part
    // this open knows to be on the disk: its next sync is a real one.
    if (f->positioned) f->sync.Unsure();
}

int Commit(Handle h) {
    std::size_t failed = 0;
    return CommitAll(&h, 1, &failed);
}

int CommitAll(const Handle* handles, std::size_t count, std::size_t* failed) {
    // The armed faults are consulted, and the handler asked, on this thread in the
    // handles' order; only the fdatasync calls themselves run together.
    std::vector<OpenFile*> files(count, nullptr);
    std::vector<int> errs(count, 0);
    std::vector<detail::SyncItem> items;
    std::vector<std::size_t> synced;
    for (std::size_t i = 0; i < count; ++i) {
        OpenFile* f = Lookup(handles[i]);
        files[i] = f;
        if (f == nullptr || f->is_device() || f->standard) continue;
        errs[i] = Armed(faults::Op::kSync, *f);
        if (errs[i] != 0) continue;
        items.push_back({f->fd, f->sync.Device(), f->sync.OverwritesOnly()});
        synced.push_back(i);
    }
    std::vector<int> results(items.size(), 0);
    detail::SyncTogether(items.data(), items.size(), results.data());
    for (std::size_t k = 0; k < synced.size(); ++k) {
        errs[synced[k]] = results[k];
        if (results[k] == 0 && items[k].real) files[synced[k]]->sync.Synced(items[k].fd);
    }

    int first = kOk;
    for (std::size_t i = 0; i < count; ++i) {
        OpenFile* f = files[i];
        int result = kOk;
        if (f == nullptr) {
            result = Record(kInvalidHandle, kInvalidHandle);
        } else {
            // What a failed sync left on the disk is not known; a retried one
            // is a real fdatasync.
            if (errs[i] != 0) f->sync.Unsure();
            for (int err = errs[i]; err != 0 && err != EINVAL && err != EROFS;) {
                if (!Critical(detail::FromErrno(err, Call::kCommit, f->host), f, true, &result))
                    break;
                err = ::fdatasync(f->fd) == 0 ? 0 : errno;
                if (err == 0) f->sync.Synced(f->fd);
            }
        }
        if (result != kOk && first == kOk) {
            first = result;
            *failed = i;
        }
    }
    return first;
}

Version DosVersion() {
    return Version{3, 30};
}

int ExtendedError() {
    return S().extended;
}

std::string PathOf(Handle h) {
    OpenFile* f = Lookup(h);
    return f == nullptr ? "" : f->given;
}

void CloseAllFiles() {
    detail::DosState& s = S();
    if (!s.standard_ready) return;
    for (int h = kMaxHandles - 1; h >= kStdIn; --h) {
        if (s.table[h]) Close(h);
    }
    detail::ForgetWaitingReturns();
    s.standard_ready = false;
    s.extended = 0;
}

}  // namespace vdr::dos

template <>
vdr::dos::CriticalErrorHandler*&
vdr::platform::Registration<vdr::dos::CriticalErrorHandler>::Slot() {
    static vdr::dos::CriticalErrorHandler* handler = nullptr;
    return handler;
}
