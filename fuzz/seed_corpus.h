// The seed inputs of each fuzz target, made when asked: the data, key and memo
// files are written by the engine itself (CREATE, ADD, PUT, DELETE on a small
// vendor file), OPTIONS.CTL from the built-in language block, and the text
// readers get a few lines of what they are made to read.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vdr::fuzz {

using Input = std::vector<std::uint8_t>;

// The seeds of the target named `target` (a name of kTargets); none for an
// unknown name.
std::vector<Input> SeedCorpus(std::string_view target);

}  // namespace vdr::fuzz
