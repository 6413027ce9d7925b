// The in-memory store of saved areas and the store in use.
//
// Invariants: references grow and are never reused while the store lives, so a
// stale handle can never name a newer area.
#include "screen/window_saved_areas.h"

#include <algorithm>
#include <new>

#include "screen/screen_state.h"

namespace vdr::screen {

std::optional<AreaHandle> MemoryAreaStore::Store(std::span<const std::uint8_t> bytes) {
    if (next_ == AreaHandle::kNone) return std::nullopt;
    try {
        slots_.push_back(Slot{next_, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return AreaHandle{next_++, static_cast<std::uint32_t>(bytes.size())};
}

std::optional<std::vector<std::uint8_t>> MemoryAreaStore::Load(AreaHandle handle) {
    auto it = std::find_if(slots_.begin(), slots_.end(),
                           [&](const Slot& s) { return s.reference == handle.reference; });
    if (it == slots_.end() || it->bytes.size() != handle.size) return std::nullopt;
    return it->bytes;
}

void MemoryAreaStore::Free(AreaHandle handle) {
    std::erase_if(slots_, [&](const Slot& s) { return s.reference == handle.reference; });
}

std::size_t MemoryAreaStore::Count() const {
    return slots_.size();
}

namespace {
std::unique_ptr<SavedAreaStore>& Current() {
    return ScreenEngine().areas;
}
}  // namespace

SavedAreaStore& AreaStore() {
    return *Current();
}

void SetAreaStore(std::unique_ptr<SavedAreaStore> store) {
    Current() = store ? std::move(store) : std::make_unique<MemoryAreaStore>();
}

}  // namespace vdr::screen
