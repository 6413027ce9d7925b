// The headless back end: video memory and the keyboard in memory, for tests and
// for the scripted runner. A test pushes keystrokes (with their shift state) and
// reads the cells, the cursor and the beep count back.
//
// When the program waits for a key and none is queued, the `on_starved` callback
// runs (the scripted runner writes the screen and ends there); without one, Pump
// simply returns and the caller sees no key.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/keyboard.h"

namespace vdr::platform {

class HeadlessBackend : public Backend {
  public:
    void Present() override {}
    void Pump(int timeout_ms) override;
    void Beep() override { ++beeps_; }

    // Keystrokes served, one per Pump, once the keyboard buffer is empty.
    void Feed(const std::vector<kbd::Keystroke>& keys);
    // A Ctrl-Break served in turn after the keystrokes fed so far.
    void FeedBreak();
    // Keystrokes (and breaks) fed and not yet served.
    std::size_t Waiting() const { return pending_.size() - next_; }
    void SetOnStarved(std::function<void()> f) { on_starved_ = std::move(f); }
    int Beeps() const { return beeps_; }

  private:
    std::vector<kbd::Keystroke> pending_;
    std::vector<bool> is_break_;  // parallel to pending_: a Ctrl-Break, not a key
    std::size_t next_ = 0;
    std::function<void()> on_starved_;
    int beeps_ = 0;
};

// The screen as text: 25 rows of 80 cells in UTF-8 (trailing blanks kept), then
// a line "cursor ROW COL shown|hidden" (1-based); with colours, then 25 more
// lines, each row's attribute bytes as two hex digits a cell.
std::string SnapshotText(bool with_colours = false);

}  // namespace vdr::platform
