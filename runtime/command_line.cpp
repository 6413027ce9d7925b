// Command line tokenising and option assignment.
#include "runtime/command_line.h"

#include <optional>

namespace vdr::runtime {
namespace {

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

int LetterIndex(char c) {
    const auto at = kOptionLetters.find(Upper(c));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string Cut(std::string_view text) {
    return std::string(text.substr(0, kMaxOptionValue));
}

bool NeedsQuotes(const std::string& arg) {
    if (arg.empty()) return true;
    for (unsigned char c : arg) {
        if (c <= 0x20 || c == ',') return true;
    }
    return false;
}

}  // namespace

std::string JoinCommandTail(const std::vector<std::string>& args) {
    std::string tail;
    for (const auto& arg : args) {
        if (!tail.empty()) tail += ' ';
        if (NeedsQuotes(arg) && arg.find('"') == std::string::npos) {
            tail += '"' + arg + '"';
        } else {
            tail += arg;
        }
    }
    return tail;
}

bool TokeniseCommandLine(std::string_view tail, std::vector<std::string>* out) {
    std::string line(tail);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    out->clear();
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (true) {
        while (i < n && line[i] == ' ') ++i;
        if (i >= n) return true;
        std::string arg;
        if (line[i] == ',') {
            ++i;  // a comma where an argument would begin: an empty argument
        } else {
            while (i < n && line[i] != ' ' && line[i] != ',') {
                if (line[i] == '"') {
                    // Quoted part: runs to the closing quote, which DOS turns into a
                    // blank, so the argument ends there and a comma right after it
                    // stands where the next argument would begin.
                    ++i;
                    while (i < n && line[i] != '"') arg += line[i++];
                    if (i < n) line[i] = ' ';
                    break;
                }
                arg += line[i++];
            }
            if (i < n && line[i] == ',') ++i;  // the comma that ended it
        }
        if (out->size() == kMaxArguments) return false;
        out->push_back(std::move(arg));
    }
}

CommandOptions AssignOptions(const std::vector<std::string>& args) {
    std::array<std::optional<std::string>, kOptionCount> given;
    std::vector<bool> consumed(args.size(), false);

    // Switches: "/" followed only by option letters.
    for (std::size_t a = 0; a < args.size(); ++a) {
        const std::string& arg = args[a];
        if (arg.empty() || arg[0] != '/') continue;
        bool all_letters = true;
        for (std::size_t k = 1; k < arg.size(); ++k) {
            if (LetterIndex(arg[k]) < 0) all_letters = false;
        }
        if (!all_letters) continue;
        consumed[a] = true;
        for (std::size_t k = 1; k < arg.size(); ++k) given[LetterIndex(arg[k])] = " ";
    }

    // Assignments, letter by letter in the order of the option letters.
    for (int o = 0; o < kOptionCount; ++o) {
        for (std::size_t a = 0; a < args.size(); ++a) {
            const std::string& arg = args[a];
            if (consumed[a] || arg.empty() || Upper(arg[0]) != kOptionLetters[o]) continue;
            const auto eq = arg.find('=');
            if (eq == std::string::npos) continue;
            consumed[a] = true;
            const std::string value = Cut(std::string_view(arg).substr(eq + 1));
            given[o] = value.empty() ? " " : value;
        }
    }

    // Positionals fill the options still free, in letter order.
    int next = 0;
    for (std::size_t a = 0; a < args.size(); ++a) {
        if (consumed[a]) continue;
        while (next < kOptionCount && given[next]) ++next;
        if (next == kOptionCount) break;
        given[next] = Cut(args[a]);
    }

    CommandOptions options;
    for (int o = 0; o < kOptionCount; ++o) {
        if (given[o]) options.values[o] = *given[o];
        if (!options.values[o].empty()) options.count = o + 1;
    }
    return options;
}

bool ParseCommandLine(std::string_view tail, CommandOptions* out) {
    std::vector<std::string> args;
    if (!TokeniseCommandLine(tail, &args)) return false;
    *out = AssignOptions(args);
    return true;
}

}  // namespace vdr::runtime
