// A registration of the one handler a lower layer asks of a higher one (the DOS
// layer's critical-error handler, the key wait's break handler, the dump's file
// describer): the handler is the registered one for as long as the registration
// lives, and the one it replaced (or none) comes back when it goes.
//
// Invariants: registrations of one interface nest (each ends before the one made
// before it); `Current()` is nullptr exactly when none lives. Each interface has
// one slot, `Slot()`, declared beside the interface and defined in its layer.
#pragma once

#include <cassert>

namespace vdr::platform {

template <typename Handler>
class Registration {
  public:
    explicit Registration(Handler& handler) : handler_(&handler), previous_(Slot()) {
        Slot() = &handler;
    }
    ~Registration() {
        assert(Slot() == handler_);  // registrations end in the reverse order
        Slot() = previous_;
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // The handler registered now, or nullptr.
    static Handler* Current() { return Slot(); }

  private:
    static Handler*& Slot();

    Handler* handler_;
    Handler* previous_;
};

}  // namespace vdr::platform
