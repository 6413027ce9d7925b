// The terminal input decoder (see term_input.h).
#include "platform/term_input.h"

namespace vdr::platform {

InputDecoder::InputDecoder() = default;

void InputDecoder::Feed(const char*, std::size_t, std::vector<DecodedInput>&) {}

int InputDecoder::PendingTimeoutMs() const {
    return -1;
}

void InputDecoder::Expire(std::vector<DecodedInput>&) {}

std::string InputModesOn() {
    return {};
}

std::string InputModesOff() {
    return {};
}

}  // namespace vdr::platform
