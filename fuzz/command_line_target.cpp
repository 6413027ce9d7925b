// Fuzz target: the command line, as a DOS command tail and as Linux arguments.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"
#include "runtime/command_line.h"

namespace vdr::fuzz {

int FuzzCommandLine(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    const std::string_view tail(reinterpret_cast<const char*>(data), size);
    CommandOptions options;
    ParseCommandLine(tail, &options);
    for (const std::string& value : options.values)
        if (value.size() > kMaxOptionValue) Fail("an option value longer than 78 characters");

    // The same bytes as arguments, split at zero bytes.
    std::vector<std::string> args(1);
    for (char c : tail) {
        if (c == '\0')
            args.emplace_back();
        else
            args.back() += c;
    }
    const std::string joined = JoinCommandTail(args);
    std::vector<std::string> back;
    const bool fits = TokeniseCommandLine(joined, &back);
    AssignOptions(back);
    // An argument without a double quote or a control character comes back as
    // it went in: JoinCommandTail quotes what needs it.
    bool plain = args.size() <= kMaxArguments;
    for (const std::string& a : args)
        for (char c : a) plain = plain && c != '"' && static_cast<unsigned char>(c) >= 0x20;
    if (plain && (!fits || back != args)) Fail("JoinCommandTail does not tokenise back");
    return 0;
}

}  // namespace vdr::fuzz
