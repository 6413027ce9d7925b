// Fuzz target: the user's key map file, and a decoder that uses what it binds.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"
#include "platform/key_map.h"
#include "platform/term_input.h"

namespace vdr::fuzz {

int FuzzKeyMap(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::InputSettings settings;
    settings.key_map = platform::ParseKeyMap(text);
    std::vector<std::string> sequences;
    for (const auto& [sequence, binding] : settings.key_map.bindings) {
        if (sequence.empty()) Fail("a binding with an empty sequence");
        sequences.push_back(sequence);
    }
    // Every bound sequence typed in turn, then the file's own bytes.
    platform::InputDecoder decoder(std::move(settings));
    std::vector<platform::DecodedInput> out;
    for (const std::string& s : sequences) decoder.Feed(s.data(), s.size(), out);
    decoder.Feed(text.data(), text.size(), out);
    decoder.Expire(out);
    decoder.Expire(out);
    return 0;
}

}  // namespace vdr::fuzz
