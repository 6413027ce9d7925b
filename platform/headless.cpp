// The headless back end: keystrokes from a list, the display read back as text.
//
// Invariants: a fed keystroke reaches the keyboard buffer only when the buffer is
// empty, one per Pump, so typeahead never runs ahead of what the program has
// read; the snapshot of an unchanged screen is the same text every time.
#include "platform/headless.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/video.h"

namespace vdr::platform {

void HeadlessBackend::Feed(const std::vector<kbd::Keystroke>& keys) {
    pending_.insert(pending_.end(), keys.begin(), keys.end());
    is_break_.insert(is_break_.end(), keys.size(), false);
}

void HeadlessBackend::FeedBreak() {
    pending_.push_back(kbd::Keystroke{});
    is_break_.push_back(true);
}

void HeadlessBackend::Pump(int timeout_ms) {
    kbd::Keyboard& keys = kbd::Keys();
    if (keys.Typeahead() > 0) return;
    if (next_ < pending_.size()) {
        const std::size_t i = next_++;
        if (is_break_[i]) {
            keys.PushBreak();
        } else {
            keys.Push(pending_[i]);
        }
        if (next_ == pending_.size()) {
            pending_.clear();
            is_break_.clear();
            next_ = 0;
        }
        return;
    }
    // Only a wait is starved: a look for typeahead (a zero timeout, as a report
    // makes after every line) finds nothing and goes on.
    if (on_starved_ && timeout_ms != 0) on_starved_();
}

std::string SnapshotText(bool with_colours) {
    const video::VideoMemory& vm = video::Screen();
    std::string out;
    out.reserve(video::kRows * (video::kCols * 3 + 1) + 40);
    for (int row = 0; row < video::kRows; ++row) {
        for (int col = 0; col < video::kCols; ++col) AppendCp437Utf8(vm.At(row, col).ch, out);
        out += '\n';
    }
    const bool on_display = vm.CursorRow() < video::kRows && vm.CursorCol() < video::kCols;
    char line[64];
    std::snprintf(line, sizeof line, "cursor %d %d %s\n", vm.CursorRow() + 1, vm.CursorCol() + 1,
                  !vm.CursorHidden() && on_display ? "shown" : "hidden");
    out += line;
    if (with_colours) {
        static const char kHex[] = "0123456789ABCDEF";
        for (int row = 0; row < video::kRows; ++row) {
            for (int col = 0; col < video::kCols; ++col) {
                const std::uint8_t a = vm.At(row, col).attr;
                out += kHex[a >> 4];
                out += kHex[a & 0x0F];
            }
            out += '\n';
        }
    }
    return out;
}

}  // namespace vdr::platform
