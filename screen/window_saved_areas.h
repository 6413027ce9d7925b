// Where windows keep what lies beneath them while they are open.
//
// A `SavedArea` goes into the store and only a small `AreaHandle` (reference and
// size) stays with the window. The store is an interface so that the areas can
// move into virtual memory; until then they are kept in conventional memory here.
//
// Invariants: a handle names at most one stored area; Load gives back exactly the
// bytes stored; Free forgets the area, and freeing the none handle does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vdr::screen {

struct AreaHandle {
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    std::uint32_t reference = kNone;
    std::uint32_t size = 0;
    bool None() const { return reference == kNone; }
};

class SavedAreaStore {
  public:
    virtual ~SavedAreaStore() = default;
    // nullopt when there is no room for the area.
    virtual std::optional<AreaHandle> Store(std::span<const std::uint8_t> bytes) = 0;
    // nullopt when the handle names no area or the area cannot be read back.
    virtual std::optional<std::vector<std::uint8_t>> Load(AreaHandle handle) = 0;
    virtual void Free(AreaHandle handle) = 0;
};

// Keeps every area in memory.
class MemoryAreaStore : public SavedAreaStore {
  public:
    std::optional<AreaHandle> Store(std::span<const std::uint8_t> bytes) override;
    std::optional<std::vector<std::uint8_t>> Load(AreaHandle handle) override;
    void Free(AreaHandle handle) override;
    std::size_t Count() const;

  private:
    struct Slot {
        std::uint32_t reference;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Slot> slots_;
    std::uint32_t next_ = 1;
};

SavedAreaStore& AreaStore();
// Installs another store (virtual memory, or a failing one in tests); nullptr
// goes back to a fresh in-memory store.
void SetAreaStore(std::unique_ptr<SavedAreaStore> store);

}  // namespace vdr::screen
