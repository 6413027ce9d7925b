// Virtual memory: the areas, the blocks and their handles, the copies in and out,
// the error routine and the statistics (see virtual_memory.h).
//
// All of it is one state of the run (core/core_state.h): the runtime has one memory
// manager, and the engines that take blocks from it never see where a block lives.
#include "core/virtual_memory.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include "core/core_state.h"
#include "core/runtime_error.h"
#include "core/vm_swap_file.h"
#include "platform/dos.h"

namespace vdr {
namespace {

// Offset word of a swap-file block's handle: 0xFF in its high byte.
constexpr std::uint32_t kSwapOffset = 0xFF00;
// A conventional block costs its size in paragraphs plus one paragraph of header,
// as the DOS heap counted it.
constexpr std::uint64_t kBlockHeader = 16;
// Links (2 x 4), start (4), size (4), file (2), area (1), segment (2), rounded
// to whole paragraphs by the heap.
constexpr std::uint64_t kExtentRecordSize = 21;
// Longest directory and longest size text that ParseMemoryAreaSetting accepts; a longer one makes
// it reject the setting.
constexpr std::size_t kMaxDirectory = 80;
constexpr std::size_t kMaxSizeText = 15;
constexpr std::string_view kErrorText = "\r\n  *** VIRTUAL MEMORY ERROR ***  \a\r\n";

// The budget cost of a heap block: its size rounded up to 16 bytes, plus the header. For example
// 100 bytes cost 16 + 112 = 128, an extent record of 21 bytes costs 16 + 32 = 48, and an empty
// block still costs 16.
std::uint64_t Charge(std::uint64_t size) {
    return kBlockHeader + (size + 15) / 16 * 16;
}

// A contiguous byte range of one area's swap file. It sits in either the free or the allocated
// list of its area, and the two lists together cover the whole file without overlap.
struct Extent {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    dos::Handle file = -1;
    std::uint8_t area = 0;
    std::uint16_t segment = 0;  // 0 while the extent is free
};
using ExtentList = std::list<Extent>;

// Both lists are kept sorted by start, and no two free extents touch, because ReleaseExtent merges
// them. Each extent in either list has one record charged to the conventional budget, so whatever
// adds or removes an extent must adjust `used` as well.
struct Area {
    bool active = false;
    bool fast = false;
    bool memory_budget = false;
    std::uint64_t size = 0;
    std::string path;
    dos::Handle file = -1;
    ExtentList free;
    ExtentList allocated;
};

// What a segment number names: a conventional block or an allocated extent.
struct Slot {
    bool swap = false;
    std::unique_ptr<unsigned char[]> data;  // conventional block
    std::uint32_t size = 0;                 // conventional block
    int area = 0;                           // extent
    // Stays valid while the extent moves between lists or others are inserted, since std::list
    // iterators survive splices. It dies with the list, so the slot must be erased before its area
    // is reset.
    ExtentList::iterator extent;            // extent
};

}  // namespace

struct VirtualMemoryState {
    Area areas[kMemoryAreaCount];
    // Keyed by segment number, the high word of a handle.
    std::unordered_map<std::uint16_t, Slot> slots;
    // Starts at 1, because segment 0 marks an extent as free.
    std::uint16_t next_segment = 1;
    std::uint64_t budget = kDefaultConventionalBudget;
    // Bookkeeping only: the sum of the charges for live conventional blocks and for extent
    // records, not a measure of the real heap.
    std::uint64_t used = 0;
    ReleaseHook release_hook;
    VirtualMemoryErrorRoutine error_routine;
    // Latched by the first fault; AllocateBlock then refuses every request until
    // ResetVirtualMemory replaces the state.
    bool failed = false;
    char failure_letter = 0;
    bool in_release_hook = false;
};

// Defined here because creating and destroying the unique_ptr needs the complete
// VirtualMemoryState.
CoreState::CoreState() : memory(std::make_unique<VirtualMemoryState>()) {}
CoreState::~CoreState() = default;

namespace {

using State = VirtualMemoryState;

State& S() {
    return *CoreEngine().memory;
}

std::uint64_t ConventionalFree() {
    const State& s = S();
    // The budget can be lowered below what is already in use, and the unsigned subtraction would
    // then wrap to a huge amount of free memory.
    return s.budget > s.used ? s.budget - s.used : 0;
}

bool TakeConventional(std::uint64_t bytes) {
    if (bytes > ConventionalFree()) return false;
    S().used += bytes;
    return true;
}

void ReturnConventional(std::uint64_t bytes) {
    // Clamped so that the unsigned counter stops at zero instead of wrapping.
    S().used -= std::min(bytes, S().used);
}

// A segment number no live block holds, taken in turn so that a handle freed a
// moment ago does not name the next block at once; -1 when all are taken.
int NewSegment() {
    State& s = S();
    // The counter runs through 1 to 0xFFFE and wraps back to 1, so this many tries visit each
    // number once.
    for (int tries = 0; tries < 0xFFFE; ++tries) {
        const std::uint16_t segment = s.next_segment;
        s.next_segment = segment >= 0xFFFE ? 1 : static_cast<std::uint16_t>(segment + 1);
        if (s.slots.find(segment) == s.slots.end()) return segment;
    }
    return -1;
}

MemoryHandle MakeHandle(std::uint16_t segment, std::uint32_t offset) {
    // Segment 5 gives 0x00050000 for a conventional block and 0x0005FF00 for a swap-file block.
    return static_cast<MemoryHandle>((static_cast<std::uint32_t>(segment) << 16) | offset);
}

// The live block a handle names, or nullptr.
Slot* Lookup(MemoryHandle handle) {
    // Unsigned, so that the shift below brings in no sign bits from a handle with its top bit set.
    const auto value = static_cast<std::uint32_t>(handle);
    const std::uint32_t offset = value & 0xFFFF;
    if (offset != 0 && offset != kSwapOffset) return nullptr;
    auto it = S().slots.find(static_cast<std::uint16_t>(value >> 16));
    if (it == S().slots.end()) return nullptr;
    Slot& slot = it->second;
    // The offset word must agree with the kind of block now in the slot, so a conventional handle
    // is not taken for a swap block that later received the same segment number.
    if (slot.swap != (offset == kSwapOffset)) return nullptr;
    if (slot.swap && slot.extent->segment != it->first) return nullptr;
    return &slot;
}

void VirtualMemoryFault(int dos_error) {
    State& s = S();
    if (s.failed) return;
    // Set before the routine or the shutdown runs, so that a further fault raised inside them
    // returns at once instead of recursing.
    s.failed = true;
    if (s.error_routine) {
        // The routine may throw or return. If it returns, FreeBlock simply ends and TransferBlock
        // reports -1.
        s.error_routine(dos_error);
        return;
    }
    std::size_t done = 0;
    dos::Write(dos::kStdOut, kErrorText.data(), kErrorText.size(), &done);
    // std::exit does not unwind the callers, so the swap files are closed and deleted explicitly
    // first.
    ShutdownMemoryAreas();
    std::exit(255);
}

// Where a request would be served, decided without changing anything.
struct Plan {
    // `area` and `extent` have meaning only for kSwap. The iterator points into a free list, so a
    // plan must be carried out before that list changes.
    enum Where { kNowhere, kConventional, kSwap } where = kNowhere;
    int area = 0;
    ExtentList::iterator extent;
    char letter = 0;  // why kNowhere
};

// Tries the areas in index order and takes the first free extent that is large enough.
// Conventional memory is the fallback, unless a memory-budget area moves it ahead of the areas
// that follow.
Plan MakePlan(std::uint32_t size, int kind) {
    State& s = S();
    Plan plan;
    // A block of nothing has no place in a swap file.
    for (int k = 0; k < kMemoryAreaCount && size > 0; ++k) {
        Area& a = s.areas[k];
        if (a.active && (kind != kFastMemory || a.fast)) {
            for (auto it = a.free.begin(); it != a.free.end(); ++it) {
                if (it->size < size) continue;
                // A split adds one extent record, an exact fit adds none. When the record cannot
                // be paid for, the search ends here, without trying later areas or conventional
                // memory.
                if (it->size != size && ConventionalFree() < Charge(kExtentRecordSize)) {
                    plan.letter = 'C';
                    return plan;
                }
                plan.where = Plan::kSwap;
                plan.area = k;
                plan.extent = it;
                return plan;
            }
        } else if (a.memory_budget) {
            // The heap has one free piece: its largest block is its total.
            const std::uint64_t free = ConventionalFree();
            // Conventional memory is preferred while more than the area's size would remain free.
            // With a size of 65536 and 100000 bytes free, a request for 10000 leaves 90000 and
            // stops the search here; one for 40000 leaves 60000 and goes on to the later areas.
            // The first test keeps the subtraction from wrapping.
            if (free >= size && free - size > a.size) break;
        }
    }
    // Also reached when no area could serve the request, so conventional memory may then be used
    // below the amount a memory-budget area holds back.
    if (Charge(size) <= ConventionalFree()) {
        plan.where = Plan::kConventional;
    } else {
        plan.letter = kind == kFastMemory ? 'M' : 'V';
    }
    return plan;
}

// Carries a plan out; kNoMemory with the failure letter set when it cannot.
MemoryHandle Carry(const Plan& plan, std::uint32_t size, int kind) {
    State& s = S();
    if (plan.where == Plan::kNowhere) {
        s.failure_letter = plan.letter;
        return kNoMemory;
    }
    const int segment = NewSegment();
    if (plan.where == Plan::kConventional) {
        std::unique_ptr<unsigned char[]> data;
        // The budget is charged before the real allocation and refunded if that fails, so `used`
        // counts only blocks that exist.
        if (segment >= 0 && TakeConventional(Charge(size))) {
            // A block of size 0 still gets one byte, so that a null pointer can only mean failure.
            data.reset(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
            if (data == nullptr) ReturnConventional(Charge(size));
        }
        if (data == nullptr) {
            s.failure_letter = kind == kFastMemory ? 'M' : 'V';
            return kNoMemory;
        }
        Slot slot;
        slot.data = std::move(data);
        slot.size = size;
        s.slots.emplace(static_cast<std::uint16_t>(segment), std::move(slot));
        return MakeHandle(static_cast<std::uint16_t>(segment), 0);
    }

    Area& a = s.areas[plan.area];
    // The segment is tested first, so nothing has been charged when no number is left.
    if (segment < 0 ||
        (plan.extent->size != size && !TakeConventional(Charge(kExtentRecordSize)))) {
        s.failure_letter = 'C';
        return kNoMemory;
    }
    ExtentList::iterator block;
    // The first allocated extent that starts later; inserting before it keeps the list sorted.
    auto position = std::find_if(a.allocated.begin(), a.allocated.end(),
                                 [&](const Extent& e) { return e.start > plan.extent->start; });
    if (plan.extent->size == size) {
        block = plan.extent;
        // The node itself moves between the lists, so the number of records and their charge stay
        // the same.
        a.allocated.splice(position, a.free, block);
    } else {
        // The block is cut from the front of the free extent. Taking 1000 bytes from start 0, size
        // 4096 leaves a free extent with start 1000, size 3096. The copy also carries over the
        // file and the area.
        Extent piece = *plan.extent;
        piece.size = size;
        block = a.allocated.insert(position, piece);
        plan.extent->start += size;
        plan.extent->size -= size;
    }
    // The swap file was filled to its full size at start, so the block's end lies
    // inside it already.
    block->segment = static_cast<std::uint16_t>(segment);
    Slot slot;
    slot.swap = true;
    slot.area = plan.area;
    slot.extent = block;
    s.slots.emplace(static_cast<std::uint16_t>(segment), std::move(slot));
    return MakeHandle(static_cast<std::uint16_t>(segment), kSwapOffset);
}

// Returns an extent to its area's free list, merged with the free neighbours it
// touches.
void ReleaseExtent(Area& a, ExtentList::iterator e) {
    // Finds the place by start offset, as the merging below looks only at the direct neighbours in
    // the list.
    auto next = std::find_if(a.free.begin(), a.free.end(),
                             [&](const Extent& f) { return f.start > e->start; });
    a.free.splice(next, a.allocated, e);
    e->segment = 0;
    if (e != a.free.begin()) {
        auto prev = std::prev(e);
        if (prev->start + prev->size == e->start) {
            // The released extent absorbs its neighbour, so `e` remains valid for the second
            // merge. Releasing 1000-1499 between free ranges 0-999 and 1500-3999 leaves one extent
            // 0-3999 and refunds two records.
            e->start = prev->start;
            e->size += prev->size;
            a.free.erase(prev);
            ReturnConventional(Charge(kExtentRecordSize));
        }
    }
    if (next != a.free.end() && e->start + e->size == next->start) {
        e->size += next->size;
        a.free.erase(next);
        ReturnConventional(Charge(kExtentRecordSize));
    }
}

void GiveUpSwapFile(dos::Handle file, const std::string& path) {
    dos::Close(file);
    dos::Delete(path);
}

// On failure the area stays inactive and nothing is reported; requests then go to the other areas
// or to conventional memory.
void SetUpArea(int k, const MemoryAreaSetting& setting, const RandomSource& random) {
    Area& a = S().areas[k];
    if (setting.memory_budget) {
        a.memory_budget = true;
        a.size = setting.size;
        return;
    }
    std::string path;
    dos::Handle file = -1;
    if (vm::CreateSwapFile(setting.path, random, &path, &file) != dos::kOk) return;
    std::uint32_t size = 0;
    // The parser has limited the size to 32 bits, so the cast loses nothing. The charge pays for
    // the single free extent the area begins with.
    if (vm::SizeSwapFile(file, static_cast<std::uint32_t>(setting.size), &size) != 0 ||
        !TakeConventional(Charge(kExtentRecordSize))) {
        GiveUpSwapFile(file, path);
        return;
    }
    Extent whole;
    whole.size = size;
    whole.file = file;
    whole.area = static_cast<std::uint8_t>(k);
    a.free.push_back(whole);
    a.active = true;
    a.fast = setting.fast;
    a.size = size;
    a.path = path;
    a.file = file;
}

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The casts matter because std::toupper is undefined for negative char values other than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Parses "directory,kilobytes[,letter]". "C:\TEMP,512,M" gives the path C:\TEMP\VM, 524288 bytes
// and a fast area. On failure `*out` is left untouched.
bool ParseMemoryAreaSetting(const std::string& value, MemoryAreaSetting* out) {
    const auto comma = value.find(',');
    if (comma == std::string::npos) return false;
    // A directory cut short would be another directory: too long is no setting.
    const std::string directory = value.substr(0, comma);
    if (directory.size() > kMaxDirectory) return false;
    const std::string rest = value.substr(comma + 1);
    const auto second = rest.find(',');
    const std::string size_text = Trimmed(std::string_view(rest).substr(0, second));
    const std::string letter = second == std::string::npos
                                   ? std::string()
                                   : Trimmed(std::string_view(rest).substr(second + 1));

    if (size_text.empty() || size_text.size() > kMaxSizeText) return false;
    std::uint64_t kilobytes = 0;
    for (char c : size_text) {
        if (c < '0' || c > '9') return false;
        kilobytes = kilobytes * 10 + static_cast<std::uint64_t>(c - '0');
        // Swap-file positions are 32-bit.
        if (kilobytes * 1024 > 0xFFFFFFFFull) return false;
    }
    bool fast = false;
    // M marks a fast area; D or no letter an ordinary one. Further commas end up in the letter and
    // so reject the setting.
    if (EqualNoCase(letter, "M")) {
        fast = true;
    } else if (!letter.empty() && !EqualNoCase(letter, "D")) {
        return false;
    }

    MemoryAreaSetting setting;
    setting.path = directory;
    if (setting.path.empty() || setting.path.back() != '\\') setting.path += '\\';
    setting.path += "VM";
    // Compared after the suffix is added, so MEMORY matches with or without a trailing backslash
    // and in any case.
    setting.memory_budget = EqualNoCase(setting.path, "MEMORY\\VM");
    setting.fast = fast;
    setting.size = kilobytes * 1024;
    *out = setting;
    return true;
}

MemoryHandle AllocateBlock(std::uint32_t size, int kind) {
    State& s = S();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (s.failed) return kNoMemory;
        // Planned anew on each attempt, because the release hook may have freed or taken blocks in
        // between.
        const MemoryHandle handle = Carry(MakePlan(size, kind), size, kind);
        if (handle != kNoMemory) return handle;
        // The hook is asked once; a hook that allocates is not asked again inside.
        if (attempt > 0 || !s.release_hook || s.in_release_hook) return kNoMemory;
        s.in_release_hook = true;
        int answer = -1;
        try {
            answer = s.release_hook(size);
        } catch (...) {
            s.in_release_hook = false;
            throw;
        }
        s.in_release_hook = false;
        // Only the answer 0 leads to a second attempt.
        if (answer != 0) return kNoMemory;
    }
    return kNoMemory;
}

MemoryHandle AllocateBlockOrRaise(std::uint32_t size, int kind) {
    const MemoryHandle handle = AllocateBlock(size, kind);
    if (handle == kNoMemory) throw RuntimeError(kErrInsufficientMemory);
    return handle;
}

// A dry run of the plan that does not ask the release hook. AllocateBlock may therefore succeed
// after a false here, and may still fail after a true if no segment number or heap memory is to be
// had.
bool CanAllocateBlock(std::uint32_t size, int kind) {
    return !S().failed && MakePlan(size, kind).where != Plan::kNowhere;
}

void FreeBlock(MemoryHandle handle) {
    if (handle == kNoMemory) return;
    Slot* slot = Lookup(handle);
    // Covers a second release of the same handle, which is treated as a fault and not ignored.
    if (slot == nullptr) {
        VirtualMemoryFault(0);
        return;
    }
    if (slot->swap) {
        ReleaseExtent(S().areas[slot->area], slot->extent);
    } else {
        ReturnConventional(Charge(slot->size));
    }
    // Erased last, since the slot supplies the extent and the size used above.
    S().slots.erase(static_cast<std::uint16_t>(static_cast<std::uint32_t>(handle) >> 16));
}

// Returns the number of bytes moved, or -1 after a fault. A request past the end is cut short: 20
// bytes at offset 90 of a 100-byte block move 10, and an offset at or beyond the end moves 0.
std::int64_t TransferBlock(MemoryHandle handle, std::uint32_t offset, std::uint32_t count,
                           void* buffer, TransferDirection direction) {
    if (count == 0 || handle == kNoMemory) return 0;
    Slot* slot = Lookup(handle);
    if (slot == nullptr) {
        VirtualMemoryFault(0);
        return -1;
    }
    const std::uint32_t size = slot->swap ? slot->extent->size : slot->size;
    if (offset >= size) return 0;
    // Comparing with the remainder avoids the 32-bit overflow that offset + count could have.
    const std::uint32_t n = std::min(count, size - offset);
    const bool reading = direction == TransferDirection::kRead;
    if (!slot->swap) {
        unsigned char* block = slot->data.get() + offset;
        if (reading) {
            std::memcpy(buffer, block, n);
        } else {
            std::memcpy(block, buffer, n);
        }
        return n;
    }
    const Extent& e = *slot->extent;
    // Extent starts count from the beginning of the swap file; the sum is widened to 64 bits
    // before the offset is added.
    int error = dos::Seek(e.file, static_cast<std::int64_t>(e.start) + offset, dos::Whence::kStart,
                          nullptr);
    std::size_t done = 0;
    if (error == dos::kOk) {
        error =
            reading ? dos::Read(e.file, buffer, n, &done) : dos::Write(e.file, buffer, n, &done);
    }
    // A short transfer is a fault even when DOS reports no error, and the routine then receives
    // the code 0.
    if (error != dos::kOk || done != n) {
        VirtualMemoryFault(error);
        return -1;
    }
    return n;
}

std::uint32_t BlockSize(MemoryHandle handle) {
    if (handle == kNoMemory) return 0;
    const Slot* slot = Lookup(handle);
    // An unknown handle gives 0 here and raises no fault, unlike in FreeBlock and TransferBlock.
    if (slot == nullptr) return 0;
    return slot->swap ? slot->extent->size : slot->size;
}

char MemoryFailureLetter() {
    // Not cleared by a successful allocation, so it tells something only right after a failed one.
    return S().failure_letter;
}

void SetReleaseHook(ReleaseHook hook) {
    S().release_hook = std::move(hook);
}

void RegisterVirtualMemoryErrorRoutine(VirtualMemoryErrorRoutine routine) {
    S().error_routine = std::move(routine);
}

// Can serve as the registered error routine: the exception then passes out through the FreeBlock
// or TransferBlock call that hit the fault.
void RaiseVirtualMemoryError(int dos_error) {
    throw RuntimeError(kErrVirtualMemory, {}, dos_error);
}

bool VirtualMemoryFailed() {
    return S().failed;
}

void InitialiseMemoryAreas(const EnvironmentLookup& lookup, const RandomSource& random) {
    // Closes and deletes the swap files of an earlier setup before the areas are filled again.
    ShutdownMemoryAreas();
    const EnvironmentLookup get =
        lookup ? lookup : EnvironmentLookup([](const char* name) { return std::getenv(name); });
    const RandomSource rng =
        random ? random : RandomSource([] { return static_cast<unsigned>(std::rand()); });
    for (int k = 0; k < kMemoryAreaCount; ++k) {
        std::string name = "VORVM0";
        // The last character is the area index as a single digit. MakePlan searches in the same
        // order, so lower-numbered areas are tried first.
        name.back() = static_cast<char>('0' + k);
        const char* value = get(name.c_str());
        MemoryAreaSetting setting;
        if (value == nullptr || !ParseMemoryAreaSetting(value, &setting)) continue;
        SetUpArea(k, setting, rng);
    }
}

void ShutdownMemoryAreas() {
    State& s = S();
    for (Area& a : s.areas) {
        // Slots go before their extents, whose iterators they hold. Conventional blocks stay
        // alive, while handles into the areas become unknown.
        for (const Extent& e : a.allocated) s.slots.erase(e.segment);
        // Refunds one record for each extent, free or allocated.
        ReturnConventional((a.allocated.size() + a.free.size()) * Charge(kExtentRecordSize));
        if (a.active) GiveUpSwapFile(a.file, a.path);
        a = Area();
    }
}

void SetConventionalBudget(std::uint64_t bytes) {
    // Existing blocks are kept even if the new budget is smaller; new ones fail until enough has
    // been returned.
    S().budget = bytes;
}

void ResetVirtualMemory() {
    // The swap files must be closed and deleted while the old state still knows them. The
    // assignment then drops all conventional blocks, the hooks and the failure flag, and segment
    // numbers restart at 1, so an old handle may match a new block.
    ShutdownMemoryAreas();
    S() = State();
}

MemoryStatistics VirtualMemoryStatistics() {
    MemoryStatistics stats;
    const std::uint64_t free = ConventionalFree();
    stats.conventional = {free, free};
    for (const Area& a : S().areas) {
        // Memory-budget areas are not active; what they govern is already counted as conventional
        // memory.
        if (!a.active) continue;
        FreeSpace& space = a.fast ? stats.fast : stats.disk;
        for (const Extent& e : a.free) {
            space.largest = std::max<std::uint64_t>(space.largest, e.size);
            space.total += e.size;
        }
    }
    // The largest is a maximum and not a sum, because a block cannot span two areas.
    stats.all.largest =
        std::max({stats.conventional.largest, stats.fast.largest, stats.disk.largest});
    stats.all.total = stats.conventional.total + stats.fast.total + stats.disk.total;
    return stats;
}

MemoryAreaInfo DescribeMemoryArea(int area) {
    MemoryAreaInfo info;
    if (area < 0 || area >= kMemoryAreaCount) return info;
    const Area& a = S().areas[area];
    info.active = a.active;
    info.fast = a.fast;
    info.memory_budget = a.memory_budget;
    info.size = a.size;
    info.path = a.path;
    // Free extents have no segment, so they are listed without a handle; those of allocated
    // extents are rebuilt from the segment.
    for (const Extent& e : a.free) info.free_extents.push_back({e.start, e.size, kNoMemory});
    for (const Extent& e : a.allocated) {
        info.allocated_extents.push_back({e.start, e.size, MakeHandle(e.segment, kSwapOffset)});
    }
    return info;
}

}  // namespace vdr
