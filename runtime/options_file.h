// The options file "OPTIONS.CTL": a signature word 0xA786 (stored 86 A7), a zero
// word, then the 1359 bytes of a replacement language block.
//
// Invariants: the language block is replaced only by a file that carries the
// signature, the zero word and at least 1359 bytes after them (only the first 1359
// are used); anything else leaves the block in force untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/language_block.h"

namespace vdr::runtime {

inline constexpr char kOptionsFileName[] = "OPTIONS.CTL";
inline constexpr std::uint16_t kOptionsSignature = 0xA786;
inline constexpr std::size_t kOptionsHeaderSize = 4;

// Whether `bytes` (a whole options file) is valid; on success `block` points at
// the 1359 bytes of the language block inside it.
bool ValidOptionsFile(const std::string& bytes, const std::uint8_t** block);

// Where the options file is: the current directory first, then each directory of
// `path_variable` (entries separated by ':' or ';', empty entries skipped). The
// first existing file is the one; nullopt when there is none.
std::optional<std::string> FindOptionsFile(const char* path_variable);

// Looks for the options file and, when it is valid, replaces `block` with its
// contents. Returns whether the block was replaced. A missing, unreadable or
// invalid file is ignored.
bool LoadOptionsFile(LanguageBlock& block, const char* path_variable);

}  // namespace vdr::runtime
