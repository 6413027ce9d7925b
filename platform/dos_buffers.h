// Buffers of the DOS file layer: copies of file blocks kept in memory, so that a
// read of bytes already read (or written) costs no system call.
//
// A file gets buffers only when this program alone may write it: the open asks
// for writing and denies writing to every other open, and the sharing locks are
// in force (dos_sharing.h). Then every change to the file's bytes passes through
// this open, and the copies can stay valid for as long as it is open. Writes still
// go to the kernel at once, exactly as without buffers; the buffers only follow
// them. A file opened for reading alone may change under the program, so it is
// read from the kernel every time.
//
// Blocks are `kBufferBlockSize` bytes at multiples of that size. All files share
// one pool, whose limit is the setting VDR_BUFFERS (bytes, with an optional K, M or
// G; 0 turns buffering off); by default an eighth of the physical memory, at most
// 24 MiB. The pool only grows as far as blocks are read, and a block not used
// lately is the one given to a new read once the pool is full (the clock
// algorithm: a hit costs one store, into an array of flags apart from the
// blocks' bytes).
//
// Invariants of a `FileBuffers`:
// - `size()` is the file's size: read at the start, then followed through every
//   write and truncation of this open;
// - a held block lies wholly or partly below `size()`, holds exactly the bytes on
//   disk below it, and zeros from `size()` to its end (a later write past the end
//   leaves a gap that the file reads as zeros, so the copy stays right);
// - after a failure whose effect on the disk is unknown, nothing is held and the
//   size is read again (`Forget`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vdr::dos::detail {

constexpr std::size_t kBufferBlockSize = 4096;

class FileBuffers {
  public:
    // `fd` is read from when a block is missing; `size` is the file's size now.
    FileBuffers(int fd, std::uint64_t size);
    ~FileBuffers();
    FileBuffers(const FileBuffers&) = delete;
    FileBuffers& operator=(const FileBuffers&) = delete;

    // Reads up to `count` bytes at `offset` into `out`; fewer at the end of the
    // file. Returns 0 with *got, the errno of a failing read of a missing block
    // (*got then says how many bytes were delivered), or -1 when the buffers
    // cannot serve the read (the file on disk is not what they expect: they are
    // then dropped and the caller reads from the kernel).
    int Read(std::uint64_t offset, void* out, std::size_t count, std::size_t* got);
    // `count` bytes of `data` reached the disk at `offset`.
    void Wrote(std::uint64_t offset, const void* data, std::size_t count);
    // The file now ends at `size` (a write of nothing truncated or extended it).
    void Resized(std::uint64_t size);
    // What the disk holds is no longer known: every block is dropped and the size
    // is read again. False when even that fails; the buffers are then unusable.
    bool Forget();

    std::uint64_t size() const { return size_; }
    bool usable() const { return usable_; }
    // Blocks held now (for tests).
    std::size_t held() const;

  private:
    friend struct BufferPool;
    // The pool's number of the block holding `block`, filled from the file when
    // missing; kNone with *err set when it cannot be had.
    std::uint32_t Fill(std::uint64_t block, int* err);
    void Drop(std::uint64_t block);
    void DropFrom(std::uint64_t first_block);

    int fd_;
    std::uint64_t size_;
    bool usable_ = true;
    // By block number of the file: the pool's number of the block holding it,
    // plus one; 0 when not held.
    std::vector<std::uint32_t> blocks_;
};

// The pool's limit in bytes, from VDR_BUFFERS or the default at first use.
std::size_t BufferLimit();
// Sets the limit (tests): every block is taken from its file and freed, and the
// pool starts again under the new limit.
void SetBufferLimit(std::size_t bytes);
// Parses a VDR_BUFFERS value: digits with an optional K, M or G (of 1024). False
// for anything else.
bool ParseBufferSetting(const char* text, std::size_t* bytes);
// Blocks held by all files, and blocks in the pool at all (held or free).
std::size_t BuffersHeld();
std::size_t BuffersAllocated();

}  // namespace vdr::dos::detail
