// The command line: the DOS command tail built from the Linux arguments, its
// tokenising into at most 18 arguments, and their assignment to the nine option
// values named by the letters "XVBELSMCF" (switches, then assignments, then
// positionals).
//
// Invariants: an option value is at most 78 characters; a value of one blank means
// "given without a value"; an empty value means "not given" once parsing is done.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vdr::runtime {

// Letter i names option value i.
inline constexpr std::string_view kOptionLetters = "XVBELSMCF";
inline constexpr std::size_t kMaxArguments = 18;
inline constexpr std::size_t kMaxOptionValue = 78;
inline constexpr std::string_view kTooManyArguments =
    "\r\nToo many arguments on the command line!\r\n";

enum Option : int {
    kOptionX,  // first positional argument, not interpreted
    kOptionV,  // screen-blank time in minutes
    kOptionB,  // beep switch
    kOptionE,  // enhanced keyboard
    kOptionL,  // Num Lock handling
    kOptionS,  // paged error text
    kOptionM,  // floating-point errors
    kOptionC,  // continue without prompting
    kOptionF,  // fast video
    kOptionCount,
};

struct CommandOptions {
    std::array<std::string, kOptionCount> values;
    // The number of option values up to the last non-empty one.
    int count = 0;

    const std::string& Value(Option o) const { return values[o]; }
};

// The command tail DOS would hand over for these arguments (argv without the
// program name): the arguments joined by blanks, each one that holds a blank, a
// comma or a control character, or that is empty, put in double quotes so that it
// tokenises back to itself. An argument holding a double quote cannot be quoted
// and is passed as it stands.
std::string JoinCommandTail(const std::vector<std::string>& args);

// Splits a command tail into arguments (control characters count as blanks).
// Returns false when it holds more than 18 arguments; `out` then holds the first 18.
bool TokeniseCommandLine(std::string_view tail, std::vector<std::string>* out);

// Assigns tokenised arguments to the option values.
CommandOptions AssignOptions(const std::vector<std::string>& args);

// Tokenises and assigns; false when there are too many arguments.
bool ParseCommandLine(std::string_view tail, CommandOptions* out);

}  // namespace vdr::runtime
