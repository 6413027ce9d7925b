// Saved areas in virtual memory: what goes in comes back byte for byte, a freed
// area is gone, and a store with no memory left says so instead of losing the
// area (the window then raises error 8).
#include "screen/window_saved_areas_vm.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "core/virtual_memory.h"

namespace vdr::screen {
namespace {

class VirtualMemoryAreaStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetVirtualMemory(); }
    void TearDown() override { ResetVirtualMemory(); }
};

TEST_F(VirtualMemoryAreaStoreTest, AreasRoundTripAndFree) {
    VirtualMemoryAreaStore store;
    std::vector<std::uint8_t> a(25 * 80 * 2 + 9), b(9 + 2 * 10 * 4);
    std::iota(a.begin(), a.end(), 0);
    std::iota(b.begin(), b.end(), 100);
    auto ha = store.Store(a);
    auto hb = store.Store(b);
    ASSERT_TRUE(ha && hb);
    EXPECT_NE(ha->reference, hb->reference);
    EXPECT_EQ(store.Load(*hb), b);
    EXPECT_EQ(store.Load(*ha), a);
    store.Free(*ha);
    EXPECT_FALSE(store.Load(*ha).has_value());
    EXPECT_EQ(store.Load(*hb), b);
    store.Free(*hb);
    store.Free(AreaHandle{});  // the none handle: nothing happens
}

TEST_F(VirtualMemoryAreaStoreTest, NoMemoryLeftIsReportedNotLost) {
    SetConventionalBudget(1024);
    VirtualMemoryAreaStore store;
    std::vector<std::uint8_t> big(4009, 0x41);
    EXPECT_FALSE(store.Store(big).has_value());
    std::vector<std::uint8_t> small(100, 0x42);
    auto h = store.Store(small);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(store.Load(*h), small);
}

}  // namespace
}  // namespace vdr::screen
