// A fresh display for every screen test: a fresh PC and screen engine in colour
// mode (tests/support/fresh_screen.h), a headless back end that counts beeps, and a
// beep wait that only records its ticks.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/headless.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/field_position.h"
#include "screen/idle_blanking.h"
#include "screen/window_stack.h"
#include "support/fresh_screen.h"

namespace vdr::screen::testing {

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto backend = std::make_unique<platform::HeadlessBackend>();
        headless_ = backend.get();
        platform::SetBackend(std::move(backend));
        video::Screen().SetMode(video::kModeColour);
        SetBeepWaiter([this](int ticks) { waits_.push_back(ticks); });
    }

    // Every cell `ch` in `attr`.
    static void Fill(std::uint8_t ch, std::uint8_t attr) {
        for (int r = 0; r < video::kRows; ++r)
            for (int c = 0; c < video::kCols; ++c) video::Screen().Set(r, c, {ch, attr});
    }
    // A screen where every cell differs from its neighbours in character and colour.
    static void Pattern() {
        for (int r = 0; r < video::kRows; ++r)
            for (int c = 0; c < video::kCols; ++c)
                video::Screen().Set(r, c,
                                    {static_cast<std::uint8_t>('!' + (r * 7 + c) % 90),
                                     static_cast<std::uint8_t>((r * 13 + c * 5) & 0xFF)});
    }

    struct Picture {
        std::array<video::Cell, video::kRows * video::kCols> cells;
        int row, col;
        std::uint16_t shape;
        bool operator==(const Picture&) const = default;
    };
    static Picture Take() {
        const auto& s = video::Screen();
        return Picture{s.Cells(), s.CursorRow(), s.CursorCol(), s.CursorShape()};
    }

    vdr::testing::FreshScreenEngine fresh_;
    platform::HeadlessBackend* headless_ = nullptr;
    std::vector<int> waits_;
};

}  // namespace vdr::screen::testing
