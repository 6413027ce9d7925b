// The registered mouse target (see mouse_target.h).
#include "screen/mouse_target.h"

namespace vdr::screen {

KeyCode ClickKey(const kbd::MouseClick& click) {
    MouseTarget* const target = MouseTargetRegistration::Current();
    return target == nullptr ? kNoKey : target->OnClick(click);
}

}  // namespace vdr::screen

template <>
vdr::screen::MouseTarget*& vdr::platform::Registration<vdr::screen::MouseTarget>::Slot() {
    static vdr::screen::MouseTarget* target = nullptr;
    return target;
}
