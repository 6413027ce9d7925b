// The mouse in the screen engine: what a click on the display means to the
// editor that waits for a key.
//
// The back end puts a click in the keyboard buffer in its place among the keys
// (platform/keyboard.h). When the key wait reads it, it asks the registered
// target: the point and menu editors move their bar to the row or selector
// clicked (a double click also chooses it, as Enter), and the accept loop turns
// a click on another field of the form into the Down or Up keys that would take
// the cursor there, so the form allows or refuses the move as it does those keys.
// A click that means nothing where it lands is dropped.
//
// Invariants: a target is asked only while it is registered (while its editor
// reads a key); kMouseMoved never reaches the procedures (it is not a key, and
// it is not recorded as the last key).
#pragma once

#include "platform/keyboard.h"
#include "platform/registration.h"
#include "screen/key_code.h"

namespace vdr::screen {

// Not a key of the numbering: the editor's bar moved under the mouse, and the
// editor only draws it in its new place.
constexpr KeyCode kMouseMoved = 0xFFFF;

class MouseTarget {
  public:
    // The key the click stands for (kNoKey: none; kMouseMoved: the bar moved).
    virtual KeyCode OnClick(const kbd::MouseClick& click) = 0;

  protected:
    ~MouseTarget() = default;
};

using MouseTargetRegistration = platform::Registration<MouseTarget>;

// No target while it lives: for what shows over an editor from inside its key
// wait (help, the stop prompt), so that a click there does not move the editor
// beneath.
class IgnoreClicks final : public MouseTarget {
  public:
    IgnoreClicks() : registration_(*this) {}
    KeyCode OnClick(const kbd::MouseClick&) override { return kNoKey; }

  private:
    MouseTargetRegistration registration_;
};

// What the registered target makes of a click; kNoKey without one.
KeyCode ClickKey(const kbd::MouseClick& click);

// Whether the click lies in the rectangle of `height` rows and `width` columns
// at (row, column), all 1-based.
inline bool ClickIn(const kbd::MouseClick& c, int row, int column, int height, int width) {
    return c.row >= row && c.row < row + height && c.column >= column && c.column < column + width;
}

}  // namespace vdr::screen

template <>
vdr::screen::MouseTarget*& vdr::platform::Registration<vdr::screen::MouseTarget>::Slot();
