// The back end: where video memory is shown and where keystrokes come from.
//
// Two kinds exist: the terminal (an xterm-compatible writer and input decoder on
// the controlling tty) and the headless one (memory only; tests and the scripted
// runner feed keystrokes and read the cells back). The engines never talk to a
// back end except through these few calls, so every screen behaves the same on
// both.
//
// A PC shows video memory the moment it is written. Here the screen is sent when
// the program waits for a key, and also while it works without waiting (a key
// rebuild, a long report): the DOS file calls and the statement layer's jumps
// call PresentWhileWorking, which presents at most every kWorkingPresentMs.
#pragma once

#include <memory>

#include "platform/registration.h"

namespace vdr::platform {

class Backend {
  public:
    virtual ~Backend() = default;
    // Shows what video memory holds now (only what changed is sent).
    virtual void Present() = 0;
    // Presents, then waits up to `timeout_ms` (-1 for ever) for input and decodes
    // it into the keyboard buffer. Returns at once when a keystroke waits already.
    virtual void Pump(int timeout_ms) = 0;
    // The speaker's beep.
    virtual void Beep() = 0;
    // Presents when the last Present is kWorkingPresentMs old or older; called
    // often while the program works, so it must be cheap when nothing is due.
    virtual void PresentIfDue() {}
};

// How often the screen is presented while the program works without waiting
// for a key. Typing never reaches it (every key wait presents), so it adds no
// output there.
constexpr int kWorkingPresentMs = 50;

// The program is working: the current back end presents if it is due.
void PresentWhileWorking();

// What the user's request to quit does when the program cannot show its screen
// to offer a way out (three Esc while the terminal is too small): the engine
// above that knows (the runtime) ends the program through its normal end. With
// none registered the request is left and the keys wait as any others.
class QuitHandler {
  public:
    virtual void OnQuitRequest() = 0;

  protected:
    ~QuitHandler() = default;
};
using QuitHandlerRegistration = Registration<QuitHandler>;

// The current back end; a headless one until the program installs another.
Backend& CurrentBackend();
void SetBackend(std::unique_ptr<Backend> backend);

}  // namespace vdr::platform

template <>
vdr::platform::QuitHandler*& vdr::platform::Registration<vdr::platform::QuitHandler>::Slot();
