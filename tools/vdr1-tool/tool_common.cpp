// The shared pieces of the data tool's commands.
#include "tools/vdr1-tool/tool_common.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "core/runtime_error.h"
#include "datafile/commit_log.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_names.h"
#include "datafile/file_statements.h"
#include "datafile/key_control.h"
#include "datafile/restore_finish.h"
#include "datafile/set_sharing.h"

namespace vdr::tool {

using namespace vdr::datafile;

// The body runs before the members are destroyed, so the file is closed while the record and memo
// buffers it was built on still exist. A set that never opened is skipped.
VendorData::~VendorData() {
    if (file.IsOpen()) CloseFile(file);
}

std::string Describe(int number) {
    return std::to_string(number) + " " + std::string(ErrorMessage(number));
}

// Open gives this when the opened set has log_pending. A command that goes through ReadingHold
// learns the same state from LogWaits.
const char* const kLogWaits =
    "VDR1.DAT: changes a program made durable wait in VDR1.T02 (the machine stopped before "
    "they reached the files); the program or a command that writes puts them in";

void Fail(const std::string& message) {
    std::cerr << "vdr1-tool: " << message << "\n";
}

namespace {
const char kInUse[] = "in use by another program (the vendor directory is open)";

// A path without a slash comes back whole: the search then gives npos, and adding 1 wraps it to 0.
std::string BaseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// A search that fails counts as a missing file, just like one that finds nothing.
bool Exists(const std::string& path) {
    dos::FindResult found;
    return dos::FindFirst(path, &found) == 0 && found.exists;
}

}  // namespace

// Only a missing data file is made anew: CREATE empties the data file, so a
// missing memo or key file is reported, never answered with it. Reading opens
// only look: read-only, with a change mark or an unfinished transaction left as
// it is (a pending rollback is reported).
namespace {

// The text may be a bare path or a path followed by a blank and more words, as an exception's
// extra text can be. The character after the path is tested so that a key file "A.K1" matches
// "A.K1" and "A.K1 text" but not "A.K10".
bool IsKeyFile(const VendorData& v, const std::string& path) {
    for (const KeyControl& k : v.file.keys)
        if (path.rfind(k.path, 0) == 0 &&
            (path.size() == k.path.size() || path[k.path.size()] == ' '))
            return true;
    return false;
}

// The set without its key files, after `err` on `failed` (one of them): read-only,
// each key file that is missing or was refused named.
bool OpenWithoutKeys(VendorData& v, int err, const std::string& failed) {
    try {
        const int again = OpenFile(v.file, kOpenForBuild);
        // Read-only is enough here, because Open comes this way only for kRecords.
        if (again != 0 && again != kErrOpenedReadOnly) return false;
    } catch (const RuntimeError&) {
        // Open still holds the first error and its file, so returning false makes it report those
        // and not this second failure.
        return false;
    }
    std::string named;
    for (const KeyControl& k : v.file.keys) {
        // Missing key files are all listed, not only the one that stopped the open. One that
        // exists is listed only when it is the refused one, and then with the engine's error in
        // place of "missing".
        const bool missing = !Exists(k.path);
        if (!missing && k.path != failed) continue;
        named += (named.empty() ? "" : ", ") + BaseName(k.path) + " " +
                 (missing ? std::string("missing") : Describe(err));
    }
    Fail("without the key files (" + named +
         "): the records are read in file order; vdr1-tool rebuild makes the keys anew");
    return true;
}

}  // namespace

bool Open(VendorData& v, Access access) {
    const bool reading = access == Access::kRead || access == Access::kRecords;
    // Set before OpenFile is called, since the open itself must already know that it may only
    // look.
    v.file.inspect_only = reading;
    if (reading) {
        std::string path;
        BuildDataFilePath(app::VendorFile().name, &path);
        { const SetGate restore_done(path); }  // a restore under way is no cut one
        const std::string unfinished = UnfinishedRestore(path);
        if (!unfinished.empty()) {
            Fail("VDR1.DAT: a restore was cut short (" + BaseName(unfinished) +
                 " holds it); the program or a command that writes finishes it");
            return false;
        }
    }
    int err = 0;
    std::string failed;
    try {
        err = OpenFile(v.file);
        // An error that names no file is put down to the data file. The tests below compare
        // `failed` with the data file's path to choose what may be done and what is said.
        failed = ErrorFile().empty() ? v.file.path : ErrorFile();
    } catch (const RuntimeError& e) {
        // A key file that is damaged (not only missing) is raised.
        if (access != Access::kRecords || !IsKeyFile(v, e.Extra())) throw;
        err = e.Number();
        // The extra text can carry more words after the path. Only the path is kept, because
        // OpenWithoutKeys compares it whole with each key's path.
        failed = e.Extra().substr(0, e.Extra().find(' '));
    }
    // Read-only is left out because it is no failure for a reader. When the open without keys
    // works, the error is cleared and the set goes through the same log and rollback checks as any
    // other.
    if (access == Access::kRecords && err != 0 && err != kErrOpenedReadOnly &&
        IsKeyFile(v, failed) && OpenWithoutKeys(v, err, failed))
        err = 0;
    // TakeSetWhole has already given its message, so nothing is added here.
    if (err == 0 && access == Access::kAlone && !TakeSetWhole(v)) return false;
    // The error code, the file it is about and the disk itself must all agree. A "not found" for
    // the memo or a key file leaves this false and never reaches CreateFile.
    const bool data_missing =
        err == kErrFileNotFound && failed == v.file.path && !Exists(v.file.path);
    if (data_missing && access == Access::kCreate) err = CreateFile(v.file);
    // For kWrite, kCreate and kAlone a read-only open is a failure and goes on to the messages
    // below.
    if (err == 0 || (err == kErrOpenedReadOnly && reading)) {
        // The files may lack changes the commit log holds: they are not read.
        if (v.file.log_pending) {
            Fail(kLogWaits);
            return false;
        }
        // Unlike waiting log changes, this is only a warning: the set is still opened and true is
        // returned.
        if (v.file.rollback_pending)
            Fail(
                "VDR1.DAT waits for the rollback of an unfinished transaction; the program "
                "or a command that writes makes it");
        return true;
    }
    // The leading :: is needed, because the parameter named access hides the system call.
    if (err == kErrOpenedReadOnly && ::access(v.file.path.c_str(), W_OK) != 0) {
        // Read-only on the disk itself, not kept so by another program.
        Fail("cannot write " + v.file.path + ": " + std::strerror(errno) + " (" + Describe(err) +
             ")");
    } else if (err == kErrOpenedReadOnly) {
        Fail("VDR1.DAT: " + Describe(err) + ": " + kInUse);
    } else if (err == kErrSharingViolation) {
        Fail(BaseName(failed) + ": " + Describe(err) + ": " + kInUse +
             "; sharing a file set needs a file system with byte-range locks, which this "
             "folder's does not keep");
    } else if (err == kErrFileAlreadyLocked) {
        Fail(BaseName(failed) + ": " + Describe(err) + ": " + kInUse);
    } else if (data_missing) {
        Fail("no VDR1.DAT here");
    } else if (err == kErrKeyMustBeRebuilt) {
        Fail(BaseName(failed) + ": " + Describe(err) +
             (failed == v.file.path ? " (a change or a rebuild was cut short)" : "") +
             "; rebuild the keys first");
    } else {
        Fail("cannot open " + BaseName(failed) + ": " + Describe(err) +
             (failed != v.file.path && !Exists(failed) ? " (the file is missing)" : ""));
    }
    return false;
}

// The order matters: the path and inspect_only must be set before Join, and the hold must be in
// place before the log is looked at. If the path cannot be built, there is no share and LogWaits
// stays false.
ReadingHold::ReadingHold() {
    // Joined as a copy that reads, without opening the files through the
    // engine: the check opens them itself.
    if (BuildDataFilePath(set_.file.decl->name, &set_.file.path) != 0) return;
    set_.file.inspect_only = true;  // it only looks: other readers go on beside it
    bool refused = false;
    share_ = SetShare::Join(set_.file, &refused);
    // The statement begun here stays open for the object's whole life; the destructor ends it.
    if (share_) share_->Begin(false);
    // The log is asked about only when there is no share or this program is the first in it.
    // Otherwise another program has the set open and holds those changes itself.
    log_waits_ = (!share_ || share_->First()) && CommitLogPending(set_.file.path);
}

// The statement is ended before the share is left. Leave is given an empty action because the set
// was only joined and this object has no open files to deal with.
ReadingHold::~ReadingHold() {
    if (!share_) return;
    share_->End();
    share_->Leave([] {});
}

// A set without a share has no others to wait for and counts as taken. TakeWhole gives the number
// of other programs, so 0 is success and 2 ends in "in use by 2 other programs; close them first".
bool TakeSetWhole(VendorData& v) {
    if (!v.file.share) return true;
    const int others = v.file.share->TakeWhole();
    if (others == 0) return true;
    FailInUse(others);
    return false;
}

void FailInUse(int others) {
    Fail("VDR1.DAT: in use by " + std::to_string(others) +
         (others == 1 ? " other program; close it first" : " other programs; close them first"));
}

// This does more than test: after an open without keys it tries to open this one key file, so
// damage to another key does not stop the walk. `key` must be a valid index; the -1 of FindKey has
// to be handled before the call.
bool NeedKey(VendorData& v, int key, const std::string& doing) {
    KeyControl& k = v.file.keys[static_cast<std::size_t>(key)];
    if (k.open) return true;
    int err = 0;
    try {
        err = OpenKeyFile(k, v.file.SetMode());
    } catch (const RuntimeError& e) {
        // A damaged key file is raised and a missing one returned; both become one error number,
        // so there is one message for them.
        err = e.Number();
    }
    if (err == 0) return true;
    // The first four characters of a key's name are its "VDR:" prefix, which the message leaves
    // out.
    Fail(doing + " needs " + BaseName(k.path) + " (" + k.declaration.name.substr(4) +
         "), which cannot be opened: " + Describe(err) + "; vdr1-tool rebuild makes it anew");
    return false;
}

bool CountHolds(const VendorData& v) {
    if (!v.file.count_mismatch) return true;
    struct stat st {};
    // A failed stat counts as size 0, which makes the whole-record count 0 as well.
    const std::uint64_t size =
        ::stat(v.file.path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // The first test keeps the unsigned subtraction from wrapping and the second avoids a division
    // by zero. With data at offset 1000 and records of 500 bytes, a file of 2600 bytes holds 1600
    // / 500 = 3 whole records; the last 100 bytes are not counted.
    const std::uint64_t whole = size > v.file.data_offset && v.file.record_length > 0
                                    ? (size - v.file.data_offset) / v.file.record_length
                                    : 0;
    if (whole > v.file.record_count)
        Fail("VDR1.DAT holds " + std::to_string(whole) + " whole records but its header counts " +
             std::to_string(v.file.record_count) +
             ": those past the count are not shown; vdr1-tool rebuild counts them again");
    else
        Fail("VDR1.DAT holds only " + std::to_string(whole) +
             " whole records, fewer than its header counts; vdr1-tool rebuild counts them again");
    return false;
}

// Does nothing for a set that is not open, and passes over a memo or key file that has no open
// handle, such as the keys after an open without them.
void SyncAll(VendorData& v) {
    if (!v.file.IsOpen()) return;
    dos::Commit(v.file.handle);
    if (v.file.memo_handle != kNoHandle) dos::Commit(v.file.memo_handle);
    for (const KeyControl& k : v.file.keys)
        if (k.open) dos::Commit(k.handle);
}

bool ParseRecordNumber(const std::string& text, std::uint32_t* n) {
    // The largest record number, 4294967295, has ten digits. Ten digits cannot overflow the 64-bit
    // sum below, so the range can be tested once at the end: 4294967296 gets through here and is
    // refused there.
    if (text.empty() || text.size() > 10) return false;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    // Records are numbered from 1, so 0 is refused. `n` is not touched on any failure.
    if (v == 0 || v > 0xFFFFFFFFull) return false;
    *n = static_cast<std::uint32_t>(v);
    return true;
}

// `n` must be at least 1, as ParseRecordNumber ensures; only the upper end is tested here.
bool ReadLiveRecord(VendorData& v, std::uint32_t n) {
    if (n > v.file.record_count) {
        Fail("no record " + std::to_string(n) + ": the file holds records 1 to " +
             std::to_string(v.file.record_count));
        return false;
    }
    GetRecord(v.file, n);
    // The number is already known to lie within the file's count, so "not found" can only mean a
    // deleted record.
    if (ErrorCode() == kErrRecordNotFound) {
        Fail("record " + std::to_string(n) + " is deleted");
        return false;
    }
    if (ErrorCode() != 0) {
        Fail("record " + std::to_string(n) + ": " + Describe(ErrorCode()));
        return false;
    }
    return true;
}

// The notes live in the memo and are not in the column table, so their name is tested apart from
// FindColumn.
bool IsNotes(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == "NOTES";
}

int FindKey(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Both spellings end up in the declared form: "by_product" and "vdr:by_product" each become
    // "VDR:BY_PRODUCT".
    if (upper.rfind("VDR:", 0) != 0) upper = "VDR:" + upper;
    const auto& keys = app::VendorFile().keys;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i].name == upper) return static_cast<int>(i);
    std::string list;
    for (std::size_t i = 0; i < keys.size(); ++i) list += (i ? ", " : "") + keys[i].name.substr(4);
    Fail("no key " + name + " (" + list + ")");
    return -1;
}

bool WriteOut(const std::string& text) {
    // The writes below go round the stream's buffer, so text already given to std::cout must leave
    // first or it would come out after this text.
    std::cout.flush();
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing is treated as a failure, since trying again could go on for
        // ever.
        if (n <= 0) {
            Fail(std::string("cannot write the standard output: ") +
                 (n < 0 ? std::strerror(errno) : "nothing written"));
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

StreamedOutput::StreamedOutput() {
    struct stat st {};
    // When the output is a regular file, or its kind cannot be found out, waits_ stays false and
    // Put writes straight through.
    if (::fstat(STDOUT_FILENO, &st) != 0 || S_ISREG(st.st_mode)) return;
    waits_ = true;
    // A pipe or socket that polls writable takes PIPE_BUF bytes whole; a
    // terminal only a little.
    if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) piece_ = 256;
}

// The kept file has no name, so closing it is all that is needed to give its space back.
StreamedOutput::~StreamedOutput() {
    if (kept_fd_ >= 0) ::close(kept_fd_);
}

bool StreamedOutput::Write(std::string_view text) {
    if (failed_) return false;
    held_.append(text);
    if (held_.size() < block_) return true;
    // The whole of held_ goes out, even when one long text took it well past the block size. After
    // this first block of at least 4096 bytes the limit rises to 65536.
    failed_ = !Put(held_);
    held_.clear();
    block_ = std::size_t{1} << 16;
    return !failed_;
}

bool StreamedOutput::Finish() {
    // Kept bytes were made before the held ones, so they go first. Both writes may wait on the
    // reader here, which is why the set must have been given up by now.
    if (!failed_ && kept_fd_ >= 0) failed_ = !DrainKept(true);
    if (!failed_ && !held_.empty()) failed_ = !WriteOut(held_);
    held_.clear();
    return !failed_;
}

// The poll has a zero timeout and is repeated before each piece, because one piece may fill the
// output. With pieces of 4096, a text of 10000 bytes goes as 4096, 4096 and 1808. A short count is
// no error: the caller keeps the rest.
std::size_t StreamedOutput::WriteNow(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        pollfd p{STDOUT_FILENO, POLLOUT, 0};
        if (::poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) break;
        const ssize_t n =
            ::write(STDOUT_FILENO, text.data() + done, std::min(piece_, text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the blocking write that follows names the error
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// False means a failure only. Without `wait`, true may also mean that the output is full and bytes
// are still kept, so Put looks at the offsets again afterwards.
bool StreamedOutput::DrainKept(bool wait) {
    char buf[1 << 16];
    while (kept_at_ < kept_end_) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, kept_end_ - kept_at_));
        const ssize_t n = ::pread(kept_fd_, buf, want, static_cast<off_t>(kept_at_));
        if (n < 0 && errno == EINTR) continue;
        // kept_end_ counts only bytes that were written, so an end of file before it is an error.
        if (n <= 0) {
            Fail(std::string("cannot read back the output kept for a slow reader: ") +
                 (n < 0 ? std::strerror(errno) : "it ends early"));
            return false;
        }
        const std::string_view piece(buf, static_cast<std::size_t>(n));
        if (wait) {
            if (!WriteOut(std::string(piece))) return false;
            kept_at_ += piece.size();
            continue;
        }
        const std::size_t done = WriteNow(piece);
        // The offset moves only past what the output took; the rest of the piece is read again
        // next time.
        kept_at_ += done;
        if (done < piece.size()) return true;
    }
    // Everything is out, so the next kept bytes start at offset 0 and use the same space again.
    kept_at_ = kept_end_ = 0;
    if (::ftruncate(kept_fd_, 0) != 0) {
        // Kept bytes are written by offset: a file left long only costs space.
    }
    return true;
}

bool StreamedOutput::Put(std::string_view text) {
    if (!waits_) return WriteOut(std::string(text));
    if (kept_end_ > kept_at_ && !DrainKept(false)) return false;
    // New text may go straight out only when no older bytes are kept, or it would overtake them.
    // What the output does not take falls through to the kept file.
    if (kept_end_ == kept_at_) text.remove_prefix(WriteNow(text));
    if (text.empty()) return true;
    if (kept_fd_ < 0) {
        const char* dir = std::getenv("TMPDIR");
        const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
        // O_TMPFILE makes a file without a name in the folder, and O_EXCL keeps it from being
        // given one later.
        kept_fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
        // No room for it: the output is waited for instead (the others' writes
        // wait as long).
        if (kept_fd_ < 0) return WriteOut(std::string(text));
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(kept_fd_, text.data() + done, text.size() - done,
                                   static_cast<off_t>(kept_end_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Counted even after a short write, so that the bytes which did fit are drained in their
    // place. If 3000 of 5000 fitted, those 3000 go first and the last 2000 follow from `text`.
    kept_end_ += done;
    if (done == text.size()) return true;
    // The kept file is full: what it holds goes first, then the rest, waited for.
    return DrainKept(true) && WriteOut(std::string(text.substr(done)));
}

namespace {

// Reads what is left of `fd` into `text`; false after a message naming `shown`.
bool ReadAll(int fd, const std::string& shown, std::string* text) {
    text->clear();
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Fail("cannot read " + shown + ": " + std::strerror(errno));
            return false;
        }
        if (n == 0) return true;
        text->append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

bool ReadInput(const std::string& path, std::string* text) {
    // The standard input is left open, as this function did not open it.
    if (path == "-") return ReadAll(STDIN_FILENO, "the standard input", text);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    const bool read = ReadAll(fd, path, text);
    ::close(fd);
    return read;
}

bool ReadSetFile(const std::string& path, std::string* bytes) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait before its kind could be
    // tested. The test is made on the open descriptor, so it is about the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) Fail("cannot read " + path + ": not a regular file");
    // ReadAll is not reached for anything but a regular file, so there is one message and not two.
    const bool read = regular && ReadAll(fd, path, bytes);
    ::close(fd);
    return read;
}

InputText::~InputText() {
    if (map_ != nullptr) ::munmap(map_, size_);
}

// Meant for one call per object, since the destructor unmaps a single mapping.
bool InputText::Load(const std::string& path) {
    const bool stdin_input = path == "-";
    const int fd = stdin_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    struct stat st {};
    // An empty file cannot be mapped, so it takes the reading path below and gives an empty text.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* map =
            ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            map_ = map;
            size_ = static_cast<std::size_t>(st.st_size);
            ::madvise(map_, size_, MADV_SEQUENTIAL);
            // The mapping outlives its descriptor.
            if (!stdin_input) ::close(fd);
            return true;
        }
    }
    if (!stdin_input) ::close(fd);
    // Also reached when a regular file could not be mapped. A named file is opened a second time
    // here, which is why its descriptor was closed first.
    return ReadInput(path, &held_);
}

// The view points into this object and must not be used after it is gone.
std::string_view InputText::View() const {
    if (map_ != nullptr) return {static_cast<const char*>(map_), size_};
    return held_;
}

}  // namespace vdr::tool
