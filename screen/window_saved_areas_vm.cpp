// Saved areas in virtual memory: one block per area, its handle the reference.
#include "screen/window_saved_areas_vm.h"

#include "core/virtual_memory.h"

namespace vdr::screen {

std::optional<AreaHandle> VirtualMemoryAreaStore::Store(std::span<const std::uint8_t> bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const MemoryHandle block = AllocateBlock(size);
    if (block == kNoMemory) return std::nullopt;
    // TransferBlock has one buffer parameter for both directions and fills it on a read, so the
    // read-only bytes go through a writable copy.
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    // A short write releases the block here, since no handle leaves this function to free it by
    // later.
    if (TransferBlock(block, 0, size, copy.data(), TransferDirection::kWrite) != size) {
        FreeBlock(block);
        return std::nullopt;
    }
    return AreaHandle{static_cast<std::uint32_t>(block), size};
}

std::optional<std::vector<std::uint8_t>> VirtualMemoryAreaStore::Load(AreaHandle handle) {
    if (handle.None()) return std::nullopt;
    const auto block = static_cast<MemoryHandle>(handle.reference);
    std::vector<std::uint8_t> bytes(handle.size);
    // The sizes are compared first, so a handle that disagrees with its block fails before a
    // transfer; a short read gives nullopt, not partly filled bytes.
    if (BlockSize(block) != handle.size || TransferBlock(block, 0, handle.size, bytes.data(),
                                                         TransferDirection::kRead) != handle.size) {
        return std::nullopt;
    }
    return bytes;
}

void VirtualMemoryAreaStore::Free(AreaHandle handle) {
    if (!handle.None()) FreeBlock(static_cast<MemoryHandle>(handle.reference));
}

}  // namespace vdr::screen
