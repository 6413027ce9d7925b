// Fuzz target: the terminal input decoder over any bytes a terminal (or a
// paste, or line noise) may send.
#include <algorithm>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"
#include "platform/term_input.h"

namespace vdr::fuzz {

int FuzzTermInput(const std::uint8_t* data, std::size_t size) {
    using platform::DecodedInput;
    using platform::InputDecoder;
    using platform::InputSettings;
    if (size == 0) return 0;
    // The first byte chooses the piece size, as reads of a terminal cut the
    // bytes anywhere.
    const std::size_t piece = 1 + data[0] % 16;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;

    InputDecoder in_pieces{InputSettings{}};
    std::vector<DecodedInput> pieces_out;
    for (std::size_t at = 0; at < n; at += piece) {
        in_pieces.Feed(bytes + at, std::min(piece, n - at), pieces_out);
        in_pieces.PendingTimeoutMs();
    }
    InputDecoder at_once{InputSettings{}};
    std::vector<DecodedInput> once_out;
    at_once.Feed(bytes, n, once_out);
    // Without a wait running out in between, where the reads cut the bytes
    // does not change the keys.
    if (pieces_out != once_out) Fail("the keys depend on where the reads cut the bytes");

    in_pieces.Expire(pieces_out);
    if (in_pieces.PendingTimeoutMs() != -1) {
        // What is left after one wait is a sequence still being read; a second
        // wait ends it.
        in_pieces.Expire(pieces_out);
    }
    // And the decoder goes on decoding after it all.
    in_pieces.Feed("a", 1, pieces_out);
    in_pieces.Expire(pieces_out);
    return 0;
}

}  // namespace vdr::fuzz
