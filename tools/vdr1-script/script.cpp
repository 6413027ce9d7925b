// The script parser of the scripted runner.
#include "script.h"

#include <cctype>

#include "platform/cp437.h"

namespace vdr::script {
namespace {

// The keystroke that types one CP437 character: its key on a US keyboard, or
// (for the characters no key gives) what the BIOS delivers for Alt plus keypad
// digits: scan code 0 and the character.
platform::PcKeystroke KeystrokeForCharacter(std::uint8_t ch) {
    if (ch == ' ') return *platform::KeystrokeForName("Space");
    if (ch > 0x20 && ch < 0x7F) {
        if (auto k = platform::KeystrokeForName(std::string(1, static_cast<char>(ch)))) return *k;
    }
    return platform::PcKeystroke{kbd::Keystroke{ch, 0}, false};
}

// Decodes one UTF-8 sequence at `i`; returns the code point (U+FFFD when broken).
char32_t NextCodePoint(std::string_view s, std::size_t* i) {
    const auto b = static_cast<unsigned char>(s[(*i)++]);
    int more = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (more < 0) return 0xFFFD;
    char32_t cp = more == 0 ? b : b & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        if (*i >= s.size() || (static_cast<unsigned char>(s[*i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[(*i)++]) & 0x3F);
    }
    return cp;
}

}  // namespace

bool ParseScript(std::string_view text, std::vector<Action>* actions, std::string* error) {
    int line = 1;
    std::size_t i = 0;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(line) + ": " + what;
        return false;
    };
    // Inside `ahead ... end` keys join the group instead of standing alone.
    bool in_ahead = false;
    int ahead_line = 0;
    auto add_key = [&](const platform::PcKeystroke& k) {
        if (in_ahead) {
            actions->back().ahead.push_back(k);
        } else {
            actions->push_back({Action::kKey, k, {}});
        }
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '"') {
            ++i;
            const int start_line = line;
            while (i < text.size() && text[i] != '"') {
                if (text[i] == '\n') ++line;
                const char32_t cp = NextCodePoint(text, &i);
                const int ch = platform::UnicodeToCp437(cp);
                if (ch < 0 || ch == 0) {
                    return fail("a character with no form in the PC character set");
                }
                add_key(KeystrokeForCharacter(static_cast<std::uint8_t>(ch)));
            }
            if (i >= text.size()) {
                line = start_line;
                return fail("a text without its closing quote");
            }
            ++i;
        } else {
            std::size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            std::string token(text.substr(i, end - i));
            // Key names may hold one blank ("keypad +"): join it with the next token.
            if (token == "keypad" && end < text.size() && text[end] == ' ') {
                std::size_t next = end + 1;
                while (next < text.size() &&
                       !std::isspace(static_cast<unsigned char>(text[next]))) {
                    ++next;
                }
                token = std::string(text.substr(i, next - i));
                end = next;
            }
            i = end;
            if ((token == "snap" || token == "snapc" || token == "ahead" || token == "wait") &&
                in_ahead) {
                return fail("\"" + token + "\" inside ahead ... end");
            }
            if (token == "snap") {
                actions->push_back({Action::kSnap, {}, {}});
            } else if (token == "snapc") {
                actions->push_back({Action::kSnapColours, {}, {}});
            } else if (token == "wait") {
                // The milliseconds follow as a token of their own.
                std::size_t start = i;
                while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
                std::size_t stop = start;
                while (stop < text.size() && std::isdigit(static_cast<unsigned char>(text[stop])))
                    ++stop;
                const bool ends =
                    stop == text.size() || std::isspace(static_cast<unsigned char>(text[stop]));
                if (stop == start || stop - start > 6 || !ends)
                    return fail("\"wait\" needs the milliseconds (0 to 999999)");
                Action a{Action::kWait, {}, {}};
                a.wait_ms = std::stoi(std::string(text.substr(start, stop - start)));
                actions->push_back(a);
                i = stop;
            } else if (token == "ahead") {
                actions->push_back({Action::kAhead, {}, {}});
                in_ahead = true;
                ahead_line = line;
            } else if (token == "end" && in_ahead) {
                // Lower case closes the group; the End key is written "End" there.
                in_ahead = false;
            } else if (auto k = platform::KeystrokeForName(token)) {
                add_key(*k);
            } else {
                return fail("unknown key name \"" + token + "\"");
            }
        }
    }
    if (in_ahead) {
        line = ahead_line;
        return fail("\"ahead\" without its \"end\"");
    }
    return true;
}

}  // namespace vdr::script
