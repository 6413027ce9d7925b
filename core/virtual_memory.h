// Virtual memory: the runtime's larger working blocks (saved screen areas, field
// lists, caches, sort batches) live behind handles, in conventional memory or in a
// swap file, and are reached only by copying.
//
// Conventional memory is the process heap, measured against a budget that stands
// for the DOS program's free memory (640 KB unless changed), so running short of it
// behaves as it did under DOS: a memory budget area lets the blocks spill into the
// swap files, the release hook is asked once, and the caller gets -1 (error 8).
//
// Up to five areas are configured from "VORVM0" ... "VORVM4": a directory (a swap
// file "VM<number>" is made there, the size reached by filling it, 10240 bytes
// less each time the disk is full) or MEMORY (a budget: conventional memory serves
// while more than that much would stay free).
//
// Invariants:
// - A `MemoryHandle` is a 32-bit value: -1 for none; segment in the high word and
//   offset 0 for a conventional block; the segment of its `Extent` record and the
//   offset 0xFF00 for a swap-file block. A value naming no live block of its kind
//   is invalid: using it is a virtual memory error, never a stray memory access.
// - The free and allocated extents of an area are kept in position order; free
//   extents never touch (neighbours merge as soon as they do), and together the
//   extents cover the swap file exactly.
// - Every `Extent` record costs conventional memory, as it did on DOS.
// - After the first virtual memory error every allocation fails and every later
//   error is quiet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vdr {

using MemoryHandle = std::int32_t;
constexpr MemoryHandle kNoMemory = -1;

// Kind of an allocation: fast memory may only come from fast areas (or
// conventional memory).
constexpr int kAnyMemory = 0;
constexpr int kFastMemory = 1;

// Conventional memory the program may use unless told otherwise.
constexpr std::uint64_t kDefaultConventionalBudget = 655360;

// The swap-file step: when the disk cannot hold an area, it is made this much
// smaller and tried again.
constexpr std::uint32_t kSwapShrinkStep = 10240;

enum class TransferDirection { kRead, kWrite };  // kRead: block to buffer

// Whether a handle names a block in a swap file (as opposed to conventional memory
// or none).
constexpr bool IsSwapHandle(MemoryHandle handle) {
    return handle != kNoMemory && (static_cast<std::uint32_t>(handle) & 0xFF00u) == 0xFF00u;
}

// ---- Blocks ----

// A block of `size` bytes, or -1 when none can be had (after one call of the
// release hook). The failure letter then says why.
MemoryHandle AllocateBlock(std::uint32_t size, int kind = kAnyMemory);
// As AllocateBlock, but no memory is runtime error 8, "INSUFFICIENT MEMORY".
MemoryHandle AllocateBlockOrRaise(std::uint32_t size, int kind = kAnyMemory);
// Whether a request of `size` bytes of `kind` would be met now (for the release
// hook, which frees in stages until it would).
bool CanAllocateBlock(std::uint32_t size, int kind = kAnyMemory);
// Returns the block; none does nothing.
void FreeBlock(MemoryHandle handle);
// Copies up to `count` bytes between `buffer` and the block from `offset`; the
// range is clipped to the block. Returns the bytes copied, or -1 after a virtual
// memory error (when the registered routine returns instead of raising).
std::int64_t TransferBlock(MemoryHandle handle, std::uint32_t offset, std::uint32_t count,
                           void* buffer, TransferDirection direction);
// The size a live block was allocated with; 0 for none or an invalid handle.
std::uint32_t BlockSize(MemoryHandle handle);

// Why the last allocation failed: 'C' no memory for an `Extent` record, 'M' a fast
// allocation failed, 'V' any other; 0 before any failure.
char MemoryFailureLetter();

// ---- Hooks ----

// Tries to free memory for a request of `size` bytes: 0 when it can now be met,
// -1 otherwise.
using ReleaseHook = std::function<int(std::uint32_t size)>;
// Installs (or, empty, removes) the release hook.
void SetReleaseHook(ReleaseHook hook);

// The virtual-memory error routine, given the DOS error behind the fault (0 for an
// invalid handle or a short transfer).
using VirtualMemoryErrorRoutine = std::function<void(int dos_error)>;
void RegisterVirtualMemoryErrorRoutine(VirtualMemoryErrorRoutine routine);
// The runtime's routine: raises runtime error 68, "VIRTUAL MEMORY ERROR".
void RaiseVirtualMemoryError(int dos_error);
// Whether a virtual memory error has occurred.
bool VirtualMemoryFailed();

// ---- Areas ----

// One area's setting as the environment gives it.
struct MemoryAreaSetting {
    bool memory_budget = false;  // the word MEMORY instead of a directory
    bool fast = false;           // letter M
    std::string path;            // directory + "\VM" (the number is added later)
    std::uint64_t size = 0;      // bytes
};

// Reads one variable's value ("C:\TMP,256,M", "MEMORY,64"); false when the value
// is not of that form and the area stays unused.
bool ParseMemoryAreaSetting(const std::string& value, MemoryAreaSetting* out);

// Where start-up finds the area variables and the swap file numbers.
using EnvironmentLookup = std::function<const char*(const char* name)>;
using RandomSource = std::function<unsigned()>;

// Sets up the five areas from "VORVM0" ... "VORVM4" (std::getenv and std::rand
// unless given). Areas already set up are shut down first.
void InitialiseMemoryAreas(const EnvironmentLookup& lookup = {}, const RandomSource& random = {});
// Releases the areas' extents, closes and deletes their swap files. Handles of
// swap-file blocks are invalid afterwards.
void ShutdownMemoryAreas();

// The conventional memory the program may use (tests make it small).
void SetConventionalBudget(std::uint64_t bytes);

// Everything back to the start: areas shut down, conventional blocks freed, no
// hook, no routine, no error, no failure letter, the default budget.
void ResetVirtualMemory();

// ---- Statistics ----

struct FreeSpace {
    std::uint64_t largest = 0;
    std::uint64_t total = 0;
};

struct MemoryStatistics {
    FreeSpace conventional;  // the heap
    FreeSpace fast;          // fast areas ("RAM VM" in the dump)
    FreeSpace disk;          // the other swap-file areas ("DISK VM")
    FreeSpace all;           // largest of the three largest, sum of the totals
};

MemoryStatistics VirtualMemoryStatistics();

// What an area holds, for the dump and for tests.
struct MemoryExtentInfo {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    MemoryHandle handle = kNoMemory;  // allocated extents only
};

struct MemoryAreaInfo {
    bool active = false;  // a swap-file area in use
    bool fast = false;
    bool memory_budget = false;
    std::uint64_t size = 0;  // bytes: the swap file's, or the budget
    std::string path;        // of the swap file, as given to DOS
    std::vector<MemoryExtentInfo> free_extents;
    std::vector<MemoryExtentInfo> allocated_extents;
};

constexpr int kMemoryAreaCount = 5;
MemoryAreaInfo DescribeMemoryArea(int area);

}  // namespace vdr
