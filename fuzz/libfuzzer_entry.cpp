// The libFuzzer entry of one target: built once per target with VDR_FUZZ_BODY
// naming its body (see CMakeLists.txt).
#include <cstddef>
#include <cstdint>

#include "fuzz/targets.h"

#ifndef VDR_FUZZ_BODY
#error "VDR_FUZZ_BODY names the target's body, e.g. FuzzDataFile"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vdr::fuzz::VDR_FUZZ_BODY(data, size);
}
