// The text pool and the run coding of screen texts.
//
// Invariants: reads stay inside the pool; expansion reads only the stored bytes.
#include "screen/image_text_pool.h"

#include <stdexcept>

namespace vdr::screen {

// The offset is the pool's size before the append. No length is stored with the text, so the
// caller must keep it, and equal texts added twice take up space twice.
std::uint32_t TextPool::Add(std::span<const std::uint8_t> text) {
    // Tested before the insert, so a throw leaves the pool unchanged.
    if (bytes.size() + text.size() > kMaxPoolSize) {
        throw std::length_error("text pool beyond 24-bit offsets");
    }
    const auto offset = static_cast<std::uint32_t>(bytes.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    return offset;
}

std::uint32_t TextPool::Add(std::string_view text) {
    return Add(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The result is a view into `bytes`; a later `Add` may reallocate them and leave it dangling. In a
// pool of 10 bytes, offset 8 with length 5 yields 2 bytes.
std::span<const std::uint8_t> TextPool::At(std::uint32_t offset, std::size_t length) const {
    if (offset >= bytes.size()) return {};
    const std::size_t available = bytes.size() - offset;
    return std::span(bytes.data() + offset, length < available ? length : available);
}

std::string RunCode(std::uint8_t c, std::uint8_t count) {
    return std::string{static_cast<char>(kRunMark), static_cast<char>(c), static_cast<char>(count)};
}

std::string ExpandText(std::span<const std::uint8_t> stored, bool runs) {
    std::string out;
    if (!runs) {
        out.assign(reinterpret_cast<const char*>(stored.data()), stored.size());
        return out;
    }
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] != kRunMark) {
            out.push_back(static_cast<char>(stored[i]));
            continue;
        }
        if (i + 2 >= stored.size()) break;  // a run cut short says nothing
        out.append(stored[i + 2], static_cast<char>(stored[i + 1]));
        // With the loop's own step this passes all three bytes, so a 0xFF as character or count
        // starts no new run: 41 FF 2D 03 42 gives "A---B".
        i += 2;
    }
    return out;
}

}  // namespace vdr::screen
