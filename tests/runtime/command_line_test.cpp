// The command line: tokenising, option assignment, interpretation of the options,
// and the command tail built from Linux arguments.
#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/settings.h"

namespace vdr::runtime {
namespace {

using Args = std::vector<std::string>;

// Blanks only separate, so a run of them adds nothing, while a comma ends an argument even when
// that argument is empty. In "a , b" the blank already ends "a", the comma then ends an empty
// argument, and "b" comes third. A quote may open in the middle of an argument without splitting
// it, but the closing quote does end it, which is why x"a b"y gives two.
TEST(CommandLine, Tokenising) {
    struct Case {
        const char* tail;
        Args args;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {" /b X=5 abc", {"/b", "X=5", "abc"}},
        {",,", {"", ""}},
        {"a,b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a , b", {"a", "", "b"}},
        {"\"a b,c\" d", {"a b,c", "d"}},
        {"x\"a b\"y", {"xa b", "y"}},
        {"\"a b\",c", {"a b", "", "c"}},  // the closing quote counts as a blank
        {"\"open to the end", {"open to the end"}},
        {"\"\"", {""}},
        {"a\tb\rc", {"a", "b", "c"}},  // control characters are blanks
    };
    for (const auto& c : cases) {
        // A fresh vector for each case keeps arguments of the previous tail out of the comparison.
        Args got;
        EXPECT_TRUE(TokeniseCommandLine(c.tail, &got)) << c.tail;
        EXPECT_EQ(got, c.args) << c.tail;
    }
}

TEST(CommandLine, EighteenArgumentsAreAcceptedNineteenAreNot) {
    std::string eighteen;
    for (int i = 0; i < 18; ++i) eighteen += " a";
    Args args;
    EXPECT_TRUE(TokeniseCommandLine(eighteen, &args));
    EXPECT_EQ(args.size(), 18u);
    // Only the refusal is checked here; what a refused tail leaves in args is not part of this
    // test.
    EXPECT_FALSE(TokeniseCommandLine(eighteen + " a", &args));
    // Empty arguments count too.
    EXPECT_FALSE(TokeniseCommandLine(std::string(19, ','), &args));
    // Each comma ends one empty argument and nothing follows the last, so 18 commas make exactly
    // 18 arguments, not 19.
    EXPECT_TRUE(TokeniseCommandLine(std::string(18, ','), &args));
    // The parser has to pass the tokeniser's refusal on rather than use the first 18 arguments.
    CommandOptions options;
    EXPECT_FALSE(ParseCommandLine(eighteen + " a", &options));
}

// Options given by letter claim their places before the positionals are dealt out: in "x=1 a v=2
// b" the "a" lands in B, although v=2 comes after it. A switch stores a single blank, which tells
// it apart from an option not given.
TEST(CommandLine, Assignment) {
    struct Case {
        const char* tail;
        std::array<const char*, kOptionCount> values;  // X V B E L S M C F
        // One more than the index of the last value that is not empty, not the number of options
        // given: "v=10" alone gives 2, and "/bc" gives 8 because C has index 7.
        int count;
    } cases[] = {
        {"/b X=5 abc", {"5", "abc", " "}, 3},
        {"v=10", {"", "10"}, 2},
        {"/q", {"/q"}, 1},  // not a switch: Q is no option letter
        {"/", {}, 0},
        {"/V", {"", " "}, 2},
        {"/bc", {"", "", " ", "", "", "", "", " "}, 8},
        {"/Bx", {" ", "", " "}, 3},
        {"f= ", {"", "", "", "", "", "", "", "", " "}, 9},  // empty after "=": a blank
        {"s=", {"", "", "", "", "", " "}, 6},
        {"e=Y=N", {"", "", "", "Y=N"}, 4},  // the text after the first "="
        {"v=1 v=2", {"", "2"}, 2},          // the later assignment wins
        {"vx", {"vx"}, 1},                  // no "=": positional
        {",,", {}, 0},                      // two empty positionals, X and V stay empty
        {"a b c", {"a", "b", "c"}, 3},
        {"x=1 a v=2 b", {"1", "2", "a", "b"}, 4},  // positionals skip the options given
        {"1 2 3 4 5 6 7 8 9 10", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 9},
        {"\"m=a,b\"", {"", "", "", "", "", "", "a,b"}, 7},
    };
    for (const auto& c : cases) {
        CommandOptions o;
        ASSERT_TRUE(ParseCommandLine(c.tail, &o)) << c.tail;
        for (int i = 0; i < kOptionCount; ++i) {
            // A row that lists fewer values than there are options leaves the rest as null
            // pointers, which must become "" here, since a std::string cannot be compared with
            // null.
            EXPECT_EQ(o.values[i], c.values[i] ? c.values[i] : "")
                << c.tail << " option " << kOptionLetters[i];
        }
        EXPECT_EQ(o.count, c.count) << c.tail;
    }
}

TEST(CommandLine, ValuesAreCutAt78Characters) {
    const std::string long_text(100, 'z');
    CommandOptions o;
    // The second text has no letter and X is already taken, so it goes to V; one tail thus tests
    // the cut on both ways of assigning. The "X=" does not count towards the 78.
    ASSERT_TRUE(ParseCommandLine("X=" + long_text + " " + long_text, &o));
    EXPECT_EQ(o.Value(kOptionX), std::string(78, 'z'));
    EXPECT_EQ(o.Value(kOptionV), std::string(78, 'z'));
}

TEST(CommandLine, JoinedArgumentsTokeniseBackToThemselves) {
    const Args cases[] = {
        {},
        {"/b", "X=5", "abc"},
        {"two words", "a,b", ""},
        {"tab\there"},  // the tab becomes a blank inside the quotes
    };
    for (const auto& args : cases) {
        Args back;
        ASSERT_TRUE(TokeniseCommandLine(JoinCommandTail(args), &back));
        Args expected = args;
        for (auto& a : expected) {
            for (auto& ch : a) {
                // The cast matters where char is signed: a byte above 0x7F would be negative there
                // and wrongly turned into a blank.
                if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
            }
        }
        EXPECT_EQ(back, expected) << JoinCommandTail(args);
    }
    // A double quote cannot be quoted: the argument goes as DOS would see it.
    EXPECT_EQ(JoinCommandTail({"say \"hi\""}), "say \"hi\"");
}

TEST(CommandLine, AnyTailGivesAtMost18ArgumentsAndValuesOfAtMost78Characters) {
    // Random tails of the characters that matter to the tokeniser, and others.
    const std::string alphabet = " ,\"/=xvbXV\t\x01\xFF" "a9";
    // A fixed seed makes each run try the same tails, so a failing one comes back on the next run.
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the upper 16 are used,
        // giving 0 to 65535.
        return seed >> 16;
    };
    for (int round = 0; round < 5000; ++round) {
        std::string tail;
        const std::size_t length = next() % 200;
        for (std::size_t i = 0; i < length; ++i) tail += alphabet[next() % alphabet.size()];
        Args args;
        const bool ok = TokeniseCommandLine(tail, &args);
        // The limit must hold for refused tails as well, so this stands before the result is
        // looked at.
        ASSERT_LE(args.size(), 18u) << tail;
        for (const auto& a : args) {
            // Control characters may not survive even inside quotes. Reading the bytes as unsigned
            // lets 0xFF pass.
            for (unsigned char c : a) ASSERT_GE(c, 0x20) << tail;
        }
        CommandOptions o;
        // Too many arguments is the only ground for refusal: the parser must agree with the
        // tokeniser on each tail.
        ASSERT_EQ(ParseCommandLine(tail, &o), ok) << tail;
        if (!ok) continue;
        for (const auto& v : o.values) ASSERT_LE(v.size(), 78u) << tail;
        ASSERT_GE(o.count, 0);
        ASSERT_LE(o.count, kOptionCount);
    }
}

// Each tail is parsed first and the options then interpreted together with the two flags. A V from
// 1 to 60 counts 1092 ticks a unit, so 60 gives 65520; larger and negative numbers end at that
// same value, while 0, a blank or text gives 0. In "/b X=5 abc" the "abc" falls to V, hence the 0
// there.
TEST(Settings, Interpretation) {
    struct Case {
        const char* tail;
        // Changes only what a missing L means: num_lock goes off, but "l=y" still turns it on.
        bool nolocks;
        // Turns beep and num_lock off unless B or L asks for them; blank_ticks stays 0 even with
        // "v=5".
        bool host;
        RuntimeSettings want;
    };
    const RuntimeSettings d;  // the defaults
    // Builds an expected result from the defaults plus the named changes, so a row also checks
    // that the other settings stayed as they were.
    auto with = [&](auto change) {
        RuntimeSettings s = d;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"", false, false, d},
        {"/b X=5 abc", false, false, with([](auto& s) { s.beep = false, s.blank_ticks = 0; })},
        {"v=10", false, false, d},
        {"v=1", false, false, with([](auto& s) { s.blank_ticks = 1092; })},
        {"v=60", false, false, with([](auto& s) { s.blank_ticks = 65520; })},
        {"v=61", false, false, with([](auto& s) { s.blank_ticks = 65520; })},
        {"v=70000", false, false, with([](auto& s) { s.blank_ticks = 65520; })},
        {"v=-3", false, false, with([](auto& s) { s.blank_ticks = 65520; })},
        {"v=0", false, false, with([](auto& s) { s.blank_ticks = 0; })},
        {"v=abc", false, false, with([](auto& s) { s.blank_ticks = 0; })},
        {"/V", false, false, with([](auto& s) { s.blank_ticks = 0; })},
        {",,", false, false, d},
        {"b=no", false, false, with([](auto& s) { s.beep = false; })},
        {"b=maybe", false, false, d},
        {"/e", false, false, with([](auto& s) { s.enhanced_keyboard = true; })},
        {"e=yes", false, false, with([](auto& s) { s.enhanced_keyboard = true; })},
        {"e=N", false, false, d},
        {"", true, false, with([](auto& s) { s.num_lock = false; })},
        {"l=y", true, false, d},
        {"/l", false, false, with([](auto& s) { s.num_lock = false; })},
        {"/s", false, false, with([](auto& s) { s.paged_errors = false; })},
        {"s=Y", false, false, d},
        {"/m", false, false, with([](auto& s) { s.math_errors = true; })},
        {"m=n", false, false, d},
        {"/c", false, false, with([](auto& s) { s.continue_without_prompt = true; })},
        {"/f", false, false, with([](auto& s) { s.fast_video = true; })},
        {"f=N", false, false, d},
        {"", false, true,
         with([](auto& s) { s.blank_ticks = 0, s.beep = false, s.num_lock = false; })},
        {"b=y l=Y v=5", false, true, with([](auto& s) { s.blank_ticks = 0; })},
    };
    for (const auto& c : cases) {
        CommandOptions o;
        ASSERT_TRUE(ParseCommandLine(c.tail, &o));
        const RuntimeSettings got = InterpretOptions(o, c.nolocks, c.host);
        const auto& w = c.want;
        // Compared field by field so that a failure names the setting; a field added to
        // RuntimeSettings goes unchecked until it gets a line here.
        EXPECT_EQ(got.blank_ticks, w.blank_ticks) << c.tail;
        EXPECT_EQ(got.beep, w.beep) << c.tail;
        EXPECT_EQ(got.enhanced_keyboard, w.enhanced_keyboard) << c.tail;
        EXPECT_EQ(got.num_lock, w.num_lock) << c.tail;
        EXPECT_EQ(got.paged_errors, w.paged_errors) << c.tail;
        EXPECT_EQ(got.math_errors, w.math_errors) << c.tail;
        EXPECT_EQ(got.continue_without_prompt, w.continue_without_prompt) << c.tail;
        EXPECT_EQ(got.fast_video, w.fast_video) << c.tail;
    }
}

}  // namespace
}  // namespace vdr::runtime
