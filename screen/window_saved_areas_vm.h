// Saved areas kept in virtual memory: the store that the running program uses,
// so that what lies beneath its windows lives in conventional memory or in a swap
// file as the memory areas allow.
#pragma once

#include "screen/window_saved_areas.h"

namespace vdr::screen {

class VirtualMemoryAreaStore : public SavedAreaStore {
  public:
    std::optional<AreaHandle> Store(std::span<const std::uint8_t> bytes) override;
    std::optional<std::vector<std::uint8_t>> Load(AreaHandle handle) override;
    void Free(AreaHandle handle) override;
};

}  // namespace vdr::screen
