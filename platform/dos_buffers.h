// Buffered reads of the DOS file layer: a file's bytes read through a shared,
// read-only mapping of it, so that a read costs no system call and the program
// keeps no copy of its own of what the kernel's page cache already holds.
//
// A file gets a mapping only when this program alone may write it: the open asks
// for writing and denies writing to every other open, and the sharing locks are
// in force (dos_sharing.h). Every change to the file's bytes then passes through
// this open. Writes still go to the kernel at once (pwrite), exactly as without
// the mapping; the kernel's one page cache backs both the writes and the mapping,
// so a read through the mapping sees every write at once. The mapped pages are
// the kernel's, not the program's: they count as file pages, which the kernel may
// drop and read again, never as the program's own memory. A file opened for
// reading alone may change under the program and is read from the kernel every
// time.
//
// The mapping is made from an open of its own of the file, for reading, never
// from the handle's: a mapping keeps the open it was made from alive, and with it
// that open's sharing locks (dos_sharing.h). So the locks go when the handle is
// closed, and when a killed program is reported gone, even where the kernel
// tears down the program's memory (its mappings) later.
//
// The mapping is made at the first read and grows, by doubling, when a read
// reaches past it (the file grew); it may reach past the end of the file, but a
// read never touches a page there (the kernel would raise SIGBUS). A page the
// kernel cannot read (an input/output error of the disk), or a page the file lost
// to someone who truncated it around the locks, raises SIGBUS too: the copy out of
// the mapping catches that, the size is read again and the read goes to the
// kernel, which reports the error as a read would.
//
// Point reads go to the kernel: once the program waits for its user (a key),
// a file's first reads (a browse's page of records scattered over the file, a
// form's record) are made with pread, and only a walk that goes on past them
// reads through the mapping. A fault maps a run of pages around the one it
// needs, so scattered reads through the mapping would add those pages to the
// program's memory key after key and cost more than the reads themselves. A
// program that never waits for its user (a tool) reads through the mapping
// from its first read.
//
// VDR_BUFFERS=0 turns the mapping off, so that every read goes to the kernel;
// any other value (a size, as the setting once was) leaves it on.
//
// Invariants of a `FileBuffers`:
// - `size()` is the file's size: read at the start, then followed through every
//   write and truncation of this open; reads stop there;
// - bytes below `size()` are read only through pages of the mapping that lie
//   below the file's end, or from the kernel;
// - after a failure whose effect on the disk is unknown, the size is read again
//   (`Forget`);
// - the mapping never holds the handle's open of the file (nor its locks).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdr::dos::detail {

// Reads after a pause that go to the kernel before a file's reads come from its
// mapping: more than a browse's page or a form's record takes, far fewer than a
// walk over a file makes.
inline constexpr std::uint32_t kLoneReads = 64;

class FileBuffers {
  public:
    // `fd` is the file to map; `size` is its size now.
    FileBuffers(int fd, std::uint64_t size);
    ~FileBuffers();
    FileBuffers(const FileBuffers&) = delete;
    FileBuffers& operator=(const FileBuffers&) = delete;

    // Reads up to `count` bytes at `offset` into `out`; fewer at the end of the
    // file. Returns 0 with *got, or -1 when the mapping cannot serve the read
    // (it cannot be made or grown, or a page could not be read): the caller then
    // reads from the kernel.
    int Read(std::uint64_t offset, void* out, std::size_t count, std::size_t* got);
    // Starts bringing `count` bytes at `offset` into the processor's caches, for a
    // read that follows soon; nothing when they are not mapped yet. Never faults.
    void Prefetch(std::uint64_t offset, std::size_t count) const;
    // Copies `count` bytes at `offset` when they lie in the mapping and in the
    // file; false, and nothing done, otherwise (a failed page included).
    bool Peek(std::uint64_t offset, void* out, std::size_t count) const;
    // `count` bytes reached the file at `offset`.
    void Wrote(std::uint64_t offset, std::size_t count);
    // The file now ends at `size` (a write of nothing truncated or extended it).
    void Resized(std::uint64_t size);
    // What the disk holds is no longer known: the size is read again. False when
    // even that fails; the buffers are then unusable.
    bool Forget();

    std::uint64_t size() const { return size_; }
    bool usable() const { return usable_; }
    // Bytes of the file mapped now (for tests).
    std::size_t mapped() const { return mapped_; }

  private:
    // Maps (or grows the mapping to) at least `end` bytes; false when it cannot.
    bool Reach(std::uint64_t end);
    // Whether this read is one of the first after the program last waited for
    // its user, which go to the kernel (counts it).
    bool LoneRead();
    void Unmap();

    int fd_;
    std::uint64_t size_;
    bool usable_ = true;
    const std::uint8_t* base_ = nullptr;
    std::size_t mapped_ = 0;
    std::uint32_t pauses_seen_ = 0;  // the pause count at the last read
    std::uint32_t since_pause_ = 0;  // reads since that pause, up to the lone reads
};

// The program waits for its user (see ReadsPaused in dos.h).
void ReadsPaused();
// As if the program had never waited (tests).
void ForgetPauses();
// Whether buffered opens read through a mapping: VDR_BUFFERS at first use.
bool MappedReads();
// Turns them on or off for files opened from now on (tests).
void SetMappedReads(bool on);
// Parses a VDR_BUFFERS value: digits with an optional K, M or G (of 1024). False
// for anything else.
bool ParseBufferSetting(const char* text, std::size_t* bytes);
// Files with a mapping now (for tests).
std::size_t FilesMapped();

}  // namespace vdr::dos::detail
