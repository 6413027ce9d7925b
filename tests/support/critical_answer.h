// A critical-error handler for tests: each critical error the DOS layer meets is
// answered by a function, for as long as the object lives.
#pragma once

#include <functional>
#include <utility>

#include "platform/dos.h"

namespace vdr::testing {

class CriticalAnswer final : public dos::CriticalErrorHandler {
  public:
    using Answer = std::function<dos::CriticalAction(const dos::CriticalError&)>;

    explicit CriticalAnswer(Answer answer) : answer_(std::move(answer)), registration_(*this) {}
    dos::CriticalAction Handle(const dos::CriticalError& error) override { return answer_(error); }

  private:
    Answer answer_;
    dos::CriticalErrorRegistration registration_;
};

}  // namespace vdr::testing
