// The commit log beside a set written durably by one copy (see commit_log.h).
//
// The first block (4096 bytes): the signature, the format's version and the
// generation, each a little-endian word, and a CRC-32 of the three. A record:
//   "VDCR", generation, sequence, length (of the whole record), the number of
//   names (a word) and a reserved word, the number of images;
//   the names, each a length byte and the name;
//   the images, each the name's index and its kind (0 a write, 1 a cut), a
//   reserved word, the offset (8 bytes), the count (4) and the bytes written;
//   a CRC-32 of everything before it.
#include "datafile/commit_log.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "datafile/engine_error.h"
#include "datafile/engine_state.h"
#include "datafile/file_names.h"
#include "datafile/little_endian.h"
#include "datafile/transaction.h"

namespace vdr::datafile {

namespace {

constexpr std::size_t kFirstBlock = 4096;
constexpr char kSignature[16] = {'V', 'D', 'R', '1', ' ', 'c', 'o', 'm',
                                 'm', 'i', 't', ' ', 'l', 'o', 'g', '\x1a'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint8_t kRecordMagic[4] = {'V', 'D', 'C', 'R'};
constexpr std::size_t kRecordHead = 24;
constexpr std::size_t kImageHead = 16;
constexpr std::uint8_t kWrite = 0;
constexpr std::uint8_t kCut = 1;

std::uint32_t Crc(const std::uint8_t* data, std::size_t size) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt n = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = ::crc32(crc, data, n);
        data += n;
        size -= n;
    }
    return static_cast<std::uint32_t>(crc);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::uint64_t Get64(const std::uint8_t* p) {
    return std::uint64_t{Get32(p)} | std::uint64_t{Get32(p + 4)} << 32;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool SyncData(int fd) {
    for (;;) {
        if (::fdatasync(fd) == 0) return true;
        if (errno != EINTR) return false;
    }
}

int OpenNoLinks(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The kernel's number of this boot of the machine (16 bytes, from its text
// form); all zeros when it cannot be read.
using BootId = std::array<std::uint8_t, 16>;
const BootId& ThisBoot() {
    static const BootId id = [] {
        BootId b{};
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string text;
        std::getline(in, text);
        std::size_t n = 0;
        for (std::size_t i = 0; i + 1 < text.size() && n < b.size(); ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(text[i]))) continue;
            if (!std::isxdigit(static_cast<unsigned char>(text[i + 1]))) return BootId{};
            b[n++] = static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16));
            ++i;
        }
        return n == b.size() ? b : BootId{};
    }();
    return id;
}

constexpr std::size_t kBootAt = sizeof kSignature + 8;
constexpr std::size_t kFirstUsed = kBootAt + 16;

std::vector<std::uint8_t> FirstBlock(std::uint32_t generation) {
    std::vector<std::uint8_t> b(kSignature, kSignature + sizeof kSignature);
    Put32(b, kVersion);
    Put32(b, generation);
    b.insert(b.end(), ThisBoot().begin(), ThisBoot().end());
    Put32(b, Crc(b.data(), b.size()));
    b.resize(kFirstBlock, 0);
    return b;
}

// The generation a first block holds, and whether it was written in this boot
// of the machine; false when it is no valid first block.
bool ReadFirstBlock(const std::uint8_t* b, std::size_t size, std::uint32_t* generation,
                    bool* this_boot = nullptr) {
    if (size < kFirstBlock || std::memcmp(b, kSignature, sizeof kSignature) != 0 ||
        Get32(b + sizeof kSignature) != kVersion || Get32(b + kFirstUsed) != Crc(b, kFirstUsed))
        return false;
    *generation = Get32(b + sizeof kSignature + 4);
    if (this_boot != nullptr)
        *this_boot =
            ThisBoot() != BootId{} && std::equal(ThisBoot().begin(), ThisBoot().end(), b + kBootAt);
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whether `name` may be one of the set's files: a plain name in its folder
// beginning with the data file's base name and a dot, so a record can never
// lead a write out of the folder or to a file of another set.
bool SetFileName(const std::string& name, const std::string& base) {
    return name.size() > base.size() + 1 && name.compare(0, base.size(), base) == 0 &&
           name[base.size()] == '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A network file system: what its sync promises is the server's affair, and a
// log there may not be what the next machine to open the set reads.
bool NetworkFileSystem(const std::string& folder) {
    struct statfs fs {};
    if (::statfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return true;
    constexpr long kSmb2 = 0xFE534D42, kCifs = 0xFF534D42, kFuse = 0x65735546, kCeph = 0x00C36400;
    const long type = static_cast<long>(fs.f_type);
    return type == NFS_SUPER_MAGIC || type == SMB_SUPER_MAGIC || type == kSmb2 || type == kCifs ||
           type == kFuse || type == kCeph;
}

struct Image {
    std::uint8_t file;
    std::uint8_t kind;
    std::uint64_t offset;
    std::uint32_t count;
    const std::uint8_t* bytes;
};

struct Record {
    std::vector<std::string> names;
    std::vector<Image> images;
};

// What a log holds: its generation and the records that count, in sequence.
struct Contents {
    bool valid = false;  // a first block was read
    // Written in this boot of the machine: no power was lost since, and the
    // kernel holds every write the records' changes made to the files.
    bool this_boot = false;
    std::uint32_t generation = 0;
    std::vector<std::uint8_t> raw;
    std::vector<Record> records;
};

// Parses one record at `at`; false at the log's end (a record of another
// generation, out of sequence, torn, or not one at all).
bool ParseRecord(const std::vector<std::uint8_t>& raw, std::size_t at, std::uint32_t generation,
                 std::uint32_t sequence, const std::string& base, Record* out,
                 std::size_t* length) {
    if (at + kRecordHead + 4 > raw.size()) return false;
    const std::uint8_t* p = raw.data() + at;
    if (std::memcmp(p, kRecordMagic, 4) != 0 || Get32(p + 4) != generation ||
        Get32(p + 8) != sequence)
        return false;
    const std::uint32_t len = Get32(p + 12);
    if (len < kRecordHead + 4 || len > raw.size() - at) return false;
    if (Get32(p + len - 4) != Crc(p, len - 4)) return false;
    const std::size_t names = std::size_t{p[16]} | std::size_t{p[17]} << 8;
    const std::uint32_t images = Get32(p + 20);
    std::size_t i = kRecordHead;
    const std::size_t end = len - 4;
    for (std::size_t n = 0; n < names; ++n) {
        if (i >= end || i + 1 + p[i] > end) return false;
        std::string name(reinterpret_cast<const char*>(p + i + 1), p[i]);
        if (!SetFileName(name, base)) return false;
        out->names.push_back(std::move(name));
        i += 1 + p[i];
    }
    for (std::uint32_t n = 0; n < images; ++n) {
        if (i + kImageHead > end) return false;
        Image im{p[i], p[i + 1], Get64(p + i + 4), Get32(p + i + 12), p + i + kImageHead};
        if (im.file >= out->names.size() || im.kind > kCut || (im.kind == kCut && im.count != 0) ||
            im.count > end - i - kImageHead)
            return false;
        out->images.push_back(im);
        i += kImageHead + im.count;
    }
    if (i != end) return false;
    *length = len;
    return true;
}

Contents ReadLog(const std::string& data_path) {
    Contents c;
    const int fd = OpenNoLinks(CompanionPath(data_path, kCommitLogExtension), O_RDONLY);
    if (fd < 0) return c;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return c;
    }
    c.raw.resize(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), kCommitLogSize));
    std::size_t got = 0;
    while (got < c.raw.size()) {
        const ssize_t n =
            ::pread(fd, c.raw.data() + got, c.raw.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    c.raw.resize(got);
    if (!ReadFirstBlock(c.raw.data(), c.raw.size(), &c.generation, &c.this_boot)) return c;
    c.valid = true;
    const std::string name = data_path.substr(FolderOf(data_path).size());
    const std::string base = name.substr(0, name.rfind('.'));
    std::size_t at = kFirstBlock;
    for (std::uint32_t seq = 1;; ++seq) {
        Record r;
        std::size_t len = 0;
        if (!ParseRecord(c.raw, at, c.generation, seq, base, &r, &len)) break;
        c.records.push_back(std::move(r));
        at += len;
    }
    return c;
}

}  // namespace

// --- the log of a copy that writes ----------------------------------------------------

CommitLog::CommitLog(const std::string& data_path)
    : stem_(CompanionPath(data_path, "")),
      folder_(FolderOf(data_path)),
      path_(CompanionPath(data_path, kCommitLogExtension)) {}

CommitLog::~CommitLog() {
    if (foreign_) return;  // the descriptors are left to the process's end
    for (File& f : files_)
        if (f.fd >= 0) ::close(f.fd);
    if (fd_ >= 0) ::close(fd_);
}

void CommitLog::AfterForkInCopy() {
    EngineState& e = Engine();
    for (CommitLog* log : e.commit_logs) log->foreign_ = true;
    e.commit_logs.clear();
    e.change_log = nullptr;
}

std::unique_ptr<CommitLog> CommitLog::For(const std::string& data_path) {
    static const int registered = ::pthread_atfork(nullptr, nullptr, &AfterForkInCopy);
    (void)registered;
    if (NetworkFileSystem(FolderOf(data_path))) return nullptr;
    return std::unique_ptr<CommitLog>(new CommitLog(data_path));
}

bool CommitLog::Make() {
    if (foreign_) return false;
    std::lock_guard<std::mutex> hold(lock_);
    if (fd_ >= 0) return true;
    if (unmakeable_) return false;
    unmakeable_ = true;
    int fd = OpenNoLinks(path_, O_RDWR);
    std::uint32_t generation = 0;
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        std::vector<std::uint8_t> first(kFirstBlock);
        const bool whole =
            static_cast<std::size_t>(st.st_size) == kCommitLogSize &&
            ::pread(fd, first.data(), first.size(), 0) == static_cast<ssize_t>(first.size()) &&
            ReadFirstBlock(first.data(), first.size(), &generation);
        if (!whole) {
            // Not one this engine can take over: made anew.
            ::close(fd);
            ::unlink(path_.c_str());
            fd = -1;
        }
    } else if (errno != ENOENT) {
        return false;
    }
    if (fd < 0) {
        // Made whole before its first use: zeros over the full size, synced with
        // its size and its name in the folder, so no record's sync writes either.
        fd = OpenNoLinks(path_, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd < 0) return false;
        const std::vector<std::uint8_t> zeros(std::size_t{1} << 16, 0);
        bool ok = true;
        for (std::size_t at = 0; ok && at < kCommitLogSize; at += zeros.size())
            ok = WriteAll(fd, zeros.data(), zeros.size(), at);
        ok = ok && ::fsync(fd) == 0;
        const int dir = OpenNoLinks(folder_.empty() ? "." : folder_, O_RDONLY | O_DIRECTORY);
        ok = ok && dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0) ::close(dir);
        if (!ok) {
            ::close(fd);
            ::unlink(path_.c_str());
            return false;
        }
    }
    fd_ = fd;
    // A generation of its own: whatever an earlier one left is not its records.
    if (!WriteFirstBlock(generation + 1)) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    generation_ = generation + 1;
    end_ = kFirstBlock;
    unmakeable_ = false;
    return true;
}

bool CommitLog::WriteFirstBlock(std::uint32_t generation) {
    const std::vector<std::uint8_t> first = FirstBlock(generation);
    return WriteAll(fd_, first.data(), first.size(), 0) && SyncData(fd_);
}

std::string CommitLog::SetName(dos::Handle h) const {
    const std::string given = dos::PathOf(h);
    if (given.size() <= stem_.size() || given.compare(0, stem_.size(), stem_) != 0 ||
        given[stem_.size()] != '.' || given.find('/', stem_.size()) != std::string::npos)
        return {};
    std::string name = given.substr(folder_.size());
    return name.size() <= 255 ? name : std::string();
}

bool CommitLog::Covers(dos::Handle h) {
    std::lock_guard<std::mutex> hold(lock_);
    return std::any_of(handles_.begin(), handles_.end(),
                       [h](const auto& entry) { return entry.first == h; });
}

int CommitLog::FileIndex(dos::Handle h) {
    for (const auto& [handle, index] : handles_)
        if (handle == h) return index;
    const std::string name = SetName(h);
    if (name.empty()) return -1;
    int index = -1;
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (files_[i].name == name) index = static_cast<int>(i);
    if (index < 0) {
        if (files_.size() >= 255) return -1;
        const int fd = OpenNoLinks(folder_ + name, O_RDONLY);
        if (fd < 0) return -1;
        files_.push_back({name, fd});
        index = static_cast<int>(files_.size() - 1);
    }
    handles_.emplace_back(h, index);
    return index;
}

bool CommitLog::Gather(dos::Handle h, std::uint64_t offset, const void* data, std::size_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    const int index = FileIndex(h);
    if (index < 0) return false;
    // A change larger than the log is made durable by a checkpoint at its end:
    // only its files are kept, not its bytes.
    if (too_large_ || images_.size() + kImageHead + count > kCommitLogSize) {
        too_large_ = true;
        images_.clear();
        image_count_ = 1;
        return true;
    }
    const std::size_t at = images_.size();
    images_.resize(at + kImageHead + count);
    std::uint8_t* p = images_.data() + at;
    p[0] = static_cast<std::uint8_t>(index);
    p[1] = count == 0 ? kCut : kWrite;
    p[2] = p[3] = 0;
    for (int i = 0; i < 8; ++i) p[4 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    for (int i = 0; i < 4; ++i) p[12 + i] = static_cast<std::uint8_t>(count >> (8 * i));
    if (count > 0) std::memcpy(p + kImageHead, data, count);
    ++image_count_;
    return true;
}

bool CommitLog::Commit() {
    std::lock_guard<std::mutex> hold(lock_);
    if (image_count_ == 0) {
        handles_.clear();
        return true;
    }
    if (too_large_) return SyncFilesInstead();
    std::vector<std::uint8_t> rec(kRecordMagic, kRecordMagic + 4);
    std::size_t names_size = 0;
    for (const File& f : files_) names_size += 1 + f.name.size();
    rec.reserve(kRecordHead + names_size + images_.size() + 4);
    Put32(rec, generation_);
    Put32(rec, sequence_ + 1);
    Put32(rec, 0);  // the length, below
    rec.push_back(static_cast<std::uint8_t>(files_.size()));
    rec.push_back(static_cast<std::uint8_t>(files_.size() >> 8));
    rec.push_back(0);
    rec.push_back(0);
    Put32(rec, image_count_);
    for (const File& f : files_) {
        rec.push_back(static_cast<std::uint8_t>(f.name.size()));
        rec.insert(rec.end(), f.name.begin(), f.name.end());
    }
    rec.insert(rec.end(), images_.begin(), images_.end());
    const auto length = static_cast<std::uint32_t>(rec.size() + 4);
    for (int i = 0; i < 4; ++i) rec[12 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    Put32(rec, Crc(rec.data(), rec.size()));
    // A record that does not fit (or a log whose first block is in doubt):
    // the files themselves are made durable, this change's writes with them.
    if (first_block_unsure_ || end_ + rec.size() > kCommitLogSize) return SyncFilesInstead();
    if (!WriteAll(fd_, rec.data(), rec.size(), end_) || !SyncData(fd_)) return SyncFilesInstead();
    images_.clear();
    image_count_ = 0;
    handles_.clear();
    end_ += rec.size();
    ++sequence_;
    holds_.store(true, std::memory_order_release);
    return true;
}

void CommitLog::Abandon() {
    if (foreign_) return;
    std::lock_guard<std::mutex> hold(lock_);
    SyncFilesInstead();
}

bool CommitLog::SyncFilesInstead() {
    images_.clear();
    image_count_ = 0;
    handles_.clear();
    too_large_ = false;
    // Counted as held, so the checkpoint syncs the files even when no record
    // of this generation was written yet.
    holds_.store(true, std::memory_order_release);
    return CheckpointLocked();
}

bool CommitLog::Checkpoint() {
    if (foreign_) return true;
    std::lock_guard<std::mutex> hold(lock_);
    return CheckpointLocked();
}

bool CommitLog::CheckpointLocked() {
    if (Holds() || first_block_unsure_ || image_count_ > 0) {
        // Every write-back starts at once; each file's sync then mostly waits.
        for (const File& f : files_) ::sync_file_range(f.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        for (const File& f : files_)
            if (!SyncData(f.fd)) return false;
        if (!WriteFirstBlock(generation_ + 1)) {
            first_block_unsure_ = true;
            return false;
        }
        ++generation_;
        sequence_ = 0;
        end_ = kFirstBlock;
        first_block_unsure_ = false;
        holds_.store(false, std::memory_order_release);
        checkpoints_.fetch_add(1);
    }
    // The files are kept while a change under way refers to them.
    if (image_count_ == 0) {
        for (File& f : files_) ::close(f.fd);
        files_.clear();
        handles_.clear();
    }
    return true;
}

void CommitLog::Remove() {
    if (foreign_) return;
    std::lock_guard<std::mutex> hold(lock_);
    // Also a log never made by this copy: what lies there was replayed at OPEN.
    if (!Holds() && !first_block_unsure_) ::unlink(path_.c_str());
}

// --- the engine's writes ---------------------------------------------------------------

void NoteWrite(dos::Handle h, const void* data, std::size_t count) {
    EngineState& e = Engine();
    if (e.commit_logs.empty()) return;
    CommitLog* gathering =
        e.change_depth > 0 && e.durable_writes && !TransactionActive() ? e.change_log : nullptr;
    if (gathering != nullptr) {
        std::uint32_t position = 0;
        if (dos::Seek(h, 0, dos::Whence::kCurrent, &position) == 0 &&
            gathering->Gather(h, position, data, count))
            return;
    }
    // A write the log does not hold: a replay must not put older bytes over it.
    for (CommitLog* log : e.commit_logs)
        if (log->Holds() && !log->Checkpoint()) Raise(dos::kAccessDenied, log->Path());
}

// --- at OPEN ---------------------------------------------------------------------------

int ReplayCommitLog(const std::string& data_path) {
    Contents c = ReadLog(data_path);
    if (!c.valid || c.records.empty()) return 0;
    // A program that ended without its CLOSE (killed) lost nothing the kernel
    // held: the files hold every record, and maybe part of a change cut after
    // them, which the mark's rebuild mends. Writing the records again would put
    // older bytes over that part, so the files are only made durable.
    const bool replay = !c.this_boot;
    const std::string folder = FolderOf(data_path);
    std::vector<std::pair<std::string, int>> files;  // fd -1: not there, skipped
    auto fd_of = [&](const std::string& name) -> int {
        for (const auto& [n, fd] : files)
            if (n == name) return fd;
        int fd = OpenNoLinks(folder + name, O_WRONLY);
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            fd = -1;
            errno = EINVAL;
        }
        if (fd < 0 && errno != ENOENT) fd = -2;
        files.emplace_back(name, fd);
        return fd;
    };
    int result = 0;
    for (const Record& r : c.records) {
        for (const Image& im : r.images) {
            const int fd = fd_of(r.names[im.file]);
            if (fd == -1) continue;  // a file gone since (the mark's rebuild makes it)
            const bool ok =
                fd >= 0 &&
                (!replay || (im.kind == kCut ? ::ftruncate(fd, static_cast<off_t>(im.offset)) == 0
                                             : WriteAll(fd, im.bytes, im.count, im.offset)));
            if (!ok) result = dos::kAccessDenied;
        }
    }
    for (const auto& [name, fd] : files)
        if (fd >= 0 && !SyncData(fd)) result = dos::kAccessDenied;
    for (const auto& [name, fd] : files)
        if (fd >= 0) ::close(fd);
    if (result != 0) return result;
    // The files hold every record now: the log is emptied.
    const int fd = OpenNoLinks(CompanionPath(data_path, kCommitLogExtension), O_WRONLY);
    const std::vector<std::uint8_t> first = FirstBlock(c.generation + 1);
    const bool ok = fd >= 0 && WriteAll(fd, first.data(), first.size(), 0) && SyncData(fd);
    if (fd >= 0) ::close(fd);
    return ok ? 0 : dos::kAccessDenied;
}

bool CommitLogPending(const std::string& data_path) {
    const Contents c = ReadLog(data_path);
    return c.valid && !c.this_boot && !c.records.empty();
}

void RemoveCommitLog(const std::string& data_path) {
    ::unlink(CompanionPath(data_path, kCommitLogExtension).c_str());
}

}  // namespace vdr::datafile
