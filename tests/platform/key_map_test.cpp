// The user's key map file: its notation, its problems, where it is found, and
// the decoder going by it.
#include "platform/key_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/term_input.h"

namespace vdr::platform {
namespace {

TEST(KeyMapTest, ByteSequenceNotation) {
    struct {
        const char* text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"\\e[13;5u", std::string("\x1b[13;5u")},
        {"\\x1bOk", std::string("\x1bOk")},
        {"^]", std::string("\x1d")},
        {"^a^?", std::string("\x01\x7f")},
        {"\\s\\\\\\^", std::string(" \\^")},
        {"", std::nullopt},
        {"\\", std::nullopt},
        {"\\q", std::nullopt},
        {"\\x1", std::nullopt},
        {"\\xZZ", std::nullopt},
        {"^", std::nullopt},
        {"^1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseByteSequence(c.text), c.bytes) << c.text;
}

TEST(KeyMapTest, LinesBindingsAndProblems) {
    const KeyMap map = ParseKeyMap(
        "# my terminal\n"
        "\\e[13;5~   Ctrl+Enter\r\n"
        "\n"
        "   ^A  Ctrl-prefix\n"
        "^B alt-prefix\n"
        "\\e[99~ ignore\n"
        "\\eOk  keypad +\n"
        "\\eOk  keypad -\n"
        "\\q  Esc\n"
        "\\e[98~\n"
        "\\e[97~ Hyper+Q");
    ASSERT_EQ(map.bindings.size(), 5u);
    EXPECT_EQ(map.bindings[0].first, "\x1b[13;5~");
    EXPECT_EQ(map.bindings[0].second.press.key, PcKey::kEnter);
    EXPECT_TRUE(map.bindings[0].second.press.ctrl);
    EXPECT_EQ(map.bindings[1].second.kind, KeyBinding::Kind::kCtrlPrefix);
    EXPECT_EQ(map.bindings[2].second.kind, KeyBinding::Kind::kAltPrefix);
    EXPECT_EQ(map.bindings[3].second.kind, KeyBinding::Kind::kIgnore);
    EXPECT_EQ(map.bindings[4].second.press.key, PcKey::kKpMinus);  // the later line wins
    ASSERT_EQ(map.problems.size(), 3u);
    EXPECT_EQ(map.problems[0].rfind("9: ", 0), 0u) << map.problems[0];
    EXPECT_EQ(map.problems[1].rfind("10: ", 0), 0u) << map.problems[1];
    EXPECT_EQ(map.problems[2].rfind("11: ", 0), 0u) << map.problems[2];
}

std::vector<DecodedInput> DecodeWith(const std::string& map_text, const std::string& bytes,
                                     bool expire = true) {
    InputSettings s;
    s.key_map = ParseKeyMap(map_text);
    InputDecoder d(s);
    std::vector<DecodedInput> out;
    for (char c : bytes) d.Feed(&c, 1, out);
    if (expire) d.Expire(out);
    return out;
}

TEST(KeyMapTest, DecoderGoesByTheMapFirst) {
    using V = std::vector<DecodedInput>;
    // A binding overrides what the sequence means otherwise (Shift+F3 here).
    EXPECT_EQ(DecodeWith("\\e[25~ Ctrl+Esc", "\x1b[25~x"),
              (V{{{0x011B, kbd::kCtrl}}, {{0x2D78, 0}}}));
    // While the bytes could still become a binding they wait; when the wait
    // runs out they are decoded as usual.
    EXPECT_EQ(DecodeWith("qq F1", "q", false), V{});
    EXPECT_EQ(DecodeWith("qq F1", "q"), (V{{{0x1071, 0}}}));
    EXPECT_EQ(DecodeWith("qq F1", "qqq"), (V{{{0x3B00, 0}}, {{0x1071, 0}}}));
    // Prefix bindings and an ignored sequence.
    EXPECT_EQ(DecodeWith("^A Ctrl-prefix", "\x01\x1b"), (V{{{0x011B, kbd::kCtrl}}}));
    EXPECT_EQ(DecodeWith("^A Ctrl-prefix", "\x01\x01"), (V{{{0x1B1D, kbd::kCtrl}}}));
    EXPECT_EQ(DecodeWith("^A Alt-prefix", "\x01x"), (V{{{0x2D00, kbd::kAlt}}}));
    EXPECT_EQ(DecodeWith("\\e[99~ ignore", "\x1b[99~a"), (V{{{0x1E61, 0}}}));
    EXPECT_EQ(DecodeWith("\\e[98~ Ctrl-Break", "\x1b[98~"), (V{{{0, kbd::kCtrl}, true}}));
    // A bound key is that key: it is never taken for a built-in prefix.
    EXPECT_EQ(DecodeWith("\\e[97~ Ctrl+]", "\x1b[97~x"),
              (V{{{0x1B1D, kbd::kCtrl}}, {{0x2D78, 0}}}));
}

TEST(KeyMapTest, FoundThroughTheEnvironment) {
    const char* old_home = std::getenv("HOME");
    const std::string home = old_home ? old_home : "";
    setenv("VDR_KEYMAP", "/tmp/x.map", 1);
    EXPECT_EQ(KeyMapPath(), "/tmp/x.map");
    unsetenv("VDR_KEYMAP");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(KeyMapPath(), "/cfg/vdr1/keys.map");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(KeyMapPath(), "/home/u/.config/vdr1/keys.map");

    const std::string path = testing::TempDir() + std::to_string(getpid()) + "-key_map_test.map";
    {
        std::ofstream f(path);
        f << "\\e[99~ F1\n";
    }
    setenv("VDR_KEYMAP", path.c_str(), 1);
    KeyMap map = LoadKeyMap();
    EXPECT_EQ(map.bindings.size(), 1u);
    EXPECT_TRUE(map.problems.empty());
    std::remove(path.c_str());
    // A named file that is missing is reported; the program goes on without it.
    map = LoadKeyMap();
    EXPECT_TRUE(map.bindings.empty());
    EXPECT_EQ(map.problems.size(), 1u);
    unsetenv("VDR_KEYMAP");
    if (old_home) {
        setenv("HOME", home.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

}  // namespace
}  // namespace vdr::platform
