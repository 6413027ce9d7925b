// Clicks on the fields of a form: while a field of the open screen is edited, a
// click on another of its entry or text fields becomes the Down (forward) or Up
// (back) keys that would take the cursor there, one for each field the keys
// would pass through, so the form allows or refuses the move as it does those
// keys. Back moves go only to fields already visited, as Up does.
#pragma once

#include "core/operand.h"
#include "screen/mouse_target.h"
#include "screen/window_stack.h"

namespace vdr::screen {

class FormClicks final : public MouseTarget {
  public:
    FormClicks(ScreenControlBlock& screen, OperandContext& context, int current)
        : screen_(screen), context_(context), current_(current), registration_(*this) {}
    KeyCode OnClick(const kbd::MouseClick& click) override;

  private:
    // Whether field `number` is one the click may go to and lies under it.
    bool Under(int number, const kbd::MouseClick& click);
    // Whether the keys stop at field `number` (it is edited, not passed).
    bool TakesKeys(int number);
    bool Visited(int number) const;

    ScreenControlBlock& screen_;
    OperandContext& context_;
    int current_;
    MouseTargetRegistration registration_;
};

}  // namespace vdr::screen
