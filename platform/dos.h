// DOS file services on Linux.
//
// The engines above were written against the MS-DOS handle calls (interrupt 21h):
// numbered handles, open with an access and a sharing mode, read, write (a write of
// zero bytes truncates), seek, close, delete, duplicate, find first, device
// information, the version and the extended error of the last failure. This layer
// gives them exactly that vocabulary over POSIX, so every result is a DOS error
// number (0 for success) and nothing above it ever sees errno.
//
// Invariants:
// - Handles 0-4 are the standard handles (4 the standard printer); files get the
//   lowest free number from 5; at most 255 handles are open, "TOO MANY OPEN FILES"
//   (4) beyond.
// - A file opened for writing with "deny write" keeps every other process from
//   opening it for writing (advisory locks); readers are never blocked.
// - Every failing call records its DOS error as the extended error.
// - Where DOS would raise a critical error (write-protected disk, device not
//   ready, general failure) the registered critical-error handler is asked
//   first and obeyed.
// - A full disk is no error, as on DOS: the write writes what fits and returns 0
//   with a shorter count, so callers compare `done` with what they asked for.
// - Names are DOS names: a backslash separates like "/", a leading drive ("C:") is
//   dropped, a part missing in exactly that case is found without regard to case
//   when exactly one entry matches, and device names (NUL, CON, PRN, LPT1-3, AUX,
//   COM1-2) open devices in any directory (see dos_names.h, dos_devices.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/registration.h"

namespace vdr::dos {

// DOS error numbers as the runtime's message table knows them (1-18), plus the
// extended error for a sharing violation.
enum Error : int {
    kOk = 0,
    kInvalidFunction = 1,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kMemoryCorrupted = 7,
    kInsufficientMemory = 8,
    kInvalidMemoryBlock = 9,
    kInvalidEnvironment = 10,
    kInvalidFormat = 11,
    kInvalidAccessCode = 12,
    kInvalidData = 13,
    kUnknown14 = 14,
    kInvalidDrive = 15,
    kCurrentDirectory = 16,
    kNotSameDevice = 17,
    kNoMoreFiles = 18,
    kSharingViolation = 32,  // extended error only
    kLockViolation = 33,     // a region another open has locked
};

using Handle = int;
constexpr Handle kStdIn = 0;
constexpr Handle kStdOut = 1;
constexpr Handle kStdErr = 2;
constexpr Handle kStdAux = 3;
constexpr Handle kStdPrinter = 4;
constexpr int kMaxHandles = 255;

// Open mode byte: access in bits 0-2, sharing in bits 4-6, as DOS 3 takes them.
enum OpenMode : std::uint8_t {
    kRead = 0x00,
    kWrite = 0x01,
    kReadWrite = 0x02,
    kAccessMask = 0x07,
    kShareCompat = 0x00,
    kDenyAll = 0x10,
    kDenyWrite = 0x20,
    kDenyRead = 0x30,
    kDenyNone = 0x40,
    kShareMask = 0x70,
};

enum class Whence { kStart = 0, kCurrent = 1, kEnd = 2 };

// Device information word bits (IOCTL function 4400h).
constexpr std::uint16_t kDeviceIsDevice = 0x0080;
constexpr std::uint16_t kDeviceRaw = 0x0020;
constexpr std::uint16_t kDeviceIsNul = 0x0004;

struct Version {
    int major = 3;
    int minor = 30;
};

struct FindResult {
    bool exists = false;
    bool directory = false;
    std::uint32_t size = 0;
};

// Whether the last part of a name may be a symbolic link. Files another program
// or person may have prepared (the logs a rollback follows, the change mark) are
// opened with kRefuse, so a planted link cannot lead a write out of the
// directory: a link then fails as "PATH NOT FOUND" (3), and so does anything
// that is not a regular file. The files of a data set are opened with kRegular:
// a link is followed, but a FIFO or a device node in a set file's place is
// refused at once as a folder there is ("ACCESS DENIED", 5), instead of an open
// or a read that waits for ever for a writer. A file made anew where a link may
// stand (a key file a rebuild writes) is created with kReplace: the link itself
// is removed and a regular file made in the folder, its target left alone.
enum class Links { kFollow, kRefuse, kRegular, kReplace };

int Create(const std::string& path, Handle* out, Links links = Links::kFollow);
int Open(const std::string& path, std::uint8_t mode, Handle* out, Links links = Links::kFollow);
int Read(Handle h, void* buffer, std::size_t count, std::size_t* done);
// A write of zero bytes truncates (or extends) the file at the current position.
int Write(Handle h, const void* buffer, std::size_t count, std::size_t* done);
int Seek(Handle h, std::int64_t offset, Whence whence, std::uint32_t* position);
int Close(Handle h);
int Delete(const std::string& path);
int Duplicate(Handle h, Handle* out);
// Whether a file, directory or device of that name exists (the name is taken
// literally, without wildcards); 2 or 3, as for an open, when it does not.
int FindFirst(const std::string& path, FindResult* out);
int GetDeviceInfo(Handle h, std::uint16_t* word);
int SetDeviceInfo(Handle h, std::uint16_t word);
// A hint that `count` bytes at `offset` of the file are read soon: a file read
// through a mapping (dos_buffers.h) starts bringing them into the processor's
// caches, so the read that follows need not wait for the memory. Reads nothing,
// moves no position, never fails and is no call of the file to the armed faults.
void Prefetch(Handle h, std::uint32_t offset, std::size_t count);
// The program is about to wait for its user: the reads that follow begin afresh
// as point reads, from the kernel, until a walk goes on past them.
void ReadsPaused();
// Copies `count` bytes at `offset` of a file read through a mapping, when they
// are mapped already, for what is to be fetched ahead (a record's memo link):
// no call of the file, no position moved, no armed fault consulted, since
// nothing but a Prefetch may follow from it. False, nothing copied, otherwise.
bool Peek(Handle h, std::uint32_t offset, void* out, std::size_t count);
// Byte-range locks, as function 5Ch gives them, with the shared kind DOS lacks.
// A lock belongs to the handle's open (its duplicates share it), lies anywhere in
// the 63-bit range (far past every 32-bit position, so it never covers data), and
// goes with the open's last close or the program's end, however it ends. A
// shared lock needs a handle open for reading, an exclusive one a handle open
// for writing.
enum class LockKind { kUnlock, kShared, kExclusive };
// Returns 0; 33 (lock violation) when another open holds a conflicting lock
// (after waiting for it to go when `wait`); 1 (invalid function) when the file
// system keeps no such locks; 6 for a handle that is no file. Locking a region
// this open holds already changes its kind. No call of the file to the armed
// faults, and safe to make from another thread on a handle that stays open.
int LockRegion(Handle h, std::uint64_t offset, std::uint64_t length, LockKind kind, bool wait);
// Whether another open holds a lock on the region that `kind` would conflict
// with (*locked); 0, or the error as for LockRegion.
int RegionLocked(Handle h, std::uint64_t offset, std::uint64_t length, LockKind kind, bool* locked);
// Another program may have changed the file: what the handle knows of it (the
// size a mapping reads to, the part a sync knows to be on the disk) is taken
// from the disk again.
void Refresh(Handle h);
// Makes the file's data durable on the disk (fdatasync) for a real file; a no-op
// for devices.
int Commit(Handle h);
// Commit of every handle of `handles[0..count)` at the same time, with one flush
// of the disk's cache for the files whose changes were overwrites in place
// (dos_sync.h); returns when all are on the disk. The result is that of the
// first handle whose commit failed (its index in *failed), after the
// critical-error handler was asked about it as Commit would; 0 when all are durable.
int CommitAll(const Handle* handles, std::size_t count, std::size_t* failed);
Version DosVersion();
// The extended error of the last failing call (function 59h): the error it
// returned, except 32 after a sharing violation (returned as 5) and 19 + code
// after a critical error that was failed (19 write-protected, 21 not ready, 31
// general failure).
int ExtendedError();
// Why the last write that came back short did so: a full disk (or quota), or
// the file size limit of the process. DOS has no word for either (it reports a
// short count); callers name them beside the DOS error.
enum class ShortWrite { kNone, kDiskFull, kFileTooLarge };
ShortWrite LastShortWrite();

// The path a handle was opened with, as given ("" for the standard handles).
std::string PathOf(Handle h);

// The answer to a critical error, as the handler returns it to DOS.
enum class CriticalAction { kIgnore = 0, kRetry = 1, kAbort = 2, kFail = 3 };

struct CriticalError {
    int code = 0;          // 0 write-protected, 2 not ready, 12 general failure ...
    bool writing = false;  // the failing call was a write
    bool character_device = false;
    char drive = 0;      // 'A'.. for a disk error, 0 for a device
    std::string device;  // "PRN", "LPT1" ... for a character device
};

// What a call that meets a critical error asks, for the engine above DOS that
// knows (the runtime's critical-error window). The call obeys the answer: Retry
// repeats it, Fail returns the DOS error (the code; ACCESS DENIED for a
// write-protected disk), Ignore returns as if it had worked (an open or create,
// having no handle to give, still fails), and Abort ends the program with exit
// code 0. With no handler registered the call fails.
class CriticalErrorHandler {
  public:
    virtual CriticalAction Handle(const CriticalError& error) = 0;

  protected:
    ~CriticalErrorHandler() = default;
};

// Makes a handler the one asked for as long as it lives (platform/registration.h).
using CriticalErrorRegistration = platform::Registration<CriticalErrorHandler>;

// Closes every handle from 5 up, ends the print jobs of the standard handles and
// forgets all state but the critical-error handler; for tests and the end. Device settings are
// read again at the next use.
void CloseAllFiles();

}  // namespace vdr::dos

template <>
vdr::dos::CriticalErrorHandler*&
vdr::platform::Registration<vdr::dos::CriticalErrorHandler>::Slot();
