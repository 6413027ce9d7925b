// The current back end of the process: headless until the program installs the
// terminal (or a test installs its own).
//
// Invariant: there is always a back end; installing none brings back a fresh
// headless one.
#include "platform/backend.h"

#include "platform/headless.h"

namespace vdr::platform {
namespace {

std::unique_ptr<Backend>& Current() {
    static std::unique_ptr<Backend> current = std::make_unique<HeadlessBackend>();
    return current;
}

}  // namespace

Backend& CurrentBackend() {
    return *Current();
}

void PresentWhileWorking() {
    Current()->PresentIfDue();
}

void SetBackend(std::unique_ptr<Backend> backend) {
    if (!backend) backend = std::make_unique<HeadlessBackend>();
    Current() = std::move(backend);
}

}  // namespace vdr::platform

template <>
vdr::platform::QuitHandler*& vdr::platform::Registration<vdr::platform::QuitHandler>::Slot() {
    static vdr::platform::QuitHandler* slot = nullptr;
    return slot;
}
