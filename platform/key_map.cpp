// The key map file: parsing its lines and finding it.
//
// Invariants: parsing never throws; a file that cannot be read gives an empty
// map with one problem line, so the program starts all the same.
#include "platform/key_map.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vdr::platform {
namespace {

// Returns -1 for a character that is no hex digit, which the caller must test before combining
// digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: tolower is undefined for a negative value, which a byte
    // above 0x7F gives where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Walks the text once, turning backslash and caret notation into raw bytes and copying other
// characters as they are. One malformed escape rejects the whole text, so a caller never gets half
// a sequence. The result may hold a zero byte (from "^@"), so go by its size, not by a terminator.
std::optional<std::string> ParseByteSequence(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            if (++i >= text.size()) return std::nullopt;
            switch (text[i]) {
                case 'e':
                    out += '\x1b';
                    break;
                case 's':
                    out += ' ';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '^':
                    out += '^';
                    break;
                case 'x': {
                    // Here i is on the 'x', so both digits must lie inside the text: in "\x1b" i
                    // is 1, and i + 2 = 3 is still below the size of 4.
                    if (i + 2 >= text.size()) return std::nullopt;
                    const int hi = HexDigit(text[i + 1]);
                    const int lo = HexDigit(text[i + 2]);
                    if (hi < 0 || lo < 0) return std::nullopt;
                    // For "\x1b" this is 1 * 16 + 11 = 27, the escape byte.
                    out += static_cast<char>(hi * 16 + lo);
                    // Stops on the second digit; the loop's own increment then steps past it.
                    i += 2;
                    break;
                }
                default:
                    return std::nullopt;
            }
        } else if (c == '^') {
            if (++i >= text.size()) return std::nullopt;
            const char k = text[i];
            if (k == '?') {
                out += '\x7f';
            } else if (k >= '@' && k <= '_') {
                // "^[" gives 0x5B - 0x40 = 0x1B, the same byte as "\e".
                out += static_cast<char>(k - '@');
            } else if (k >= 'a' && k <= 'z') {
                // Lower-case letters give the same bytes as capitals: "^a" and "^A" are both 1.
                out += static_cast<char>(k - 'a' + 1);
            } else {
                return std::nullopt;
            }
        } else {
            out += c;
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// One non-blank, non-comment line into `map`.
void ParseLine(std::string_view line, int line_no, KeyMap& map) {
    const std::string where = std::to_string(line_no) + ": ";
    std::size_t gap = 0;
    while (gap < line.size() && !std::isspace(static_cast<unsigned char>(line[gap]))) ++gap;
    // The sequence ends at the first white space, so a blank inside it has to be written "\s".
    const std::string_view seq_text = line.substr(0, gap);
    const std::string_view name = Trim(line.substr(gap));
    const std::optional<std::string> seq = ParseByteSequence(seq_text);
    if (!seq) {
        map.problems.push_back(where + "bad byte sequence \"" + std::string(seq_text) + "\"");
        return;
    }
    if (name.empty()) {
        map.problems.push_back(where + "no key name after \"" + std::string(seq_text) + "\"");
        return;
    }
    KeyBinding binding;
    const std::string lower = Lower(name);
    if (lower == "ctrl-prefix") {
        binding.kind = KeyBinding::Kind::kCtrlPrefix;
    } else if (lower == "alt-prefix") {
        binding.kind = KeyBinding::Kind::kAltPrefix;
    } else if (lower == "ignore") {
        binding.kind = KeyBinding::Kind::kIgnore;
    } else if (std::optional<KeyPress> press = KeyPressForName(name);
               press && BiosKeystroke(*press)) {
        // A key that is known by name but has no BIOS keystroke fails the test above and is
        // reported as unknown too.
        binding.press = *press;
    } else {
        map.problems.push_back(where + "unknown key name \"" + std::string(name) + "\"");
        return;
    }
    // A repeated sequence takes the later binding but keeps its first position, so each sequence
    // appears once in the list.
    for (auto& [s, b] : map.bindings) {
        if (s == *seq) {
            b = binding;
            return;
        }
    }
    map.bindings.emplace_back(*seq, binding);
}

}  // namespace

KeyMap ParseKeyMap(std::string_view text) {
    KeyMap map;
    int line_no = 0;
    while (!text.empty()) {
        ++line_no;
        std::size_t end = text.find('\n');
        if (end == std::string_view::npos) end = text.size();
        // Trimming also removes the carriage return of a CR LF line end.
        const std::string_view line = Trim(text.substr(0, end));
        // Drops the newline along with the line; the last line may lack one, and then just the
        // rest of the text goes.
        text.remove_prefix(end < text.size() ? end + 1 : end);
        // A '#' counts as a comment only at the start of a line, so a sequence beginning with that
        // character must be written "\x23". Skipped lines still count towards the numbers in
        // problem messages.
        if (line.empty() || line[0] == '#') continue;
        ParseLine(line, line_no, map);
    }
    return map;
}

// The first variable that is set and not empty decides, without a check that the file exists;
// there is no falling back to the next location. An empty result means none was set.
std::string KeyMapPath() {
    if (const char* p = std::getenv("VDR_KEYMAP"); p != nullptr && *p != '\0') return p;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x != '\0') {
        return std::string(x) + "/vdr1/keys.map";
    }
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
        return std::string(h) + "/.config/vdr1/keys.map";
    }
    return {};
}

KeyMap LoadKeyMap() {
    const std::string path = KeyMapPath();
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        KeyMap map;
        // Only a named file that is missing is worth telling; the default
        // locations need not exist.
        if (std::getenv("VDR_KEYMAP") != nullptr) map.problems.push_back(path + ": cannot be read");
        return map;
    }
    std::ostringstream text;
    // An empty file inserts nothing and sets the fail bit of `text`, which does no harm: its
    // string is empty and parses to an empty map.
    text << in.rdbuf();
    return ParseKeyMap(text.str());
}

}  // namespace vdr::platform
