// The statement primitives on a small symbol space: moves, arithmetic, comparisons
// and logic, jumps with the break check, case jumps, counted loops, string
// functions, clearing, memory tables and error texts.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "core/conversion.h"
#include "core/eval_stack.h"
#include "core/symbol_builder.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "prompt_fixture.h"
#include "runtime/context.h"
#include "runtime/engine_states.h"
#include "runtime/field_functions.h"
#include "runtime/halt.h"
#include "runtime/info_functions.h"
#include "runtime/logic_statements.h"
#include "runtime/memory_table.h"
#include "runtime/runtime_state.h"
#include "runtime/stop_prompt.h"
#include "runtime/string_functions.h"
#include "runtime/value_statements.h"
#include "screen/accept_fields.h"
#include "screen/display.h"
#include "screen/field_position.h"
#include "screen/key_wait.h"
#include "screen/window_stack.h"
#include "support/keystrokes.h"

namespace vdr::runtime {
namespace {

// The stop prompt on a headless screen: each showing notes the text it shows and
// is answered with Esc when `quit` is set, else with Enter.
class PromptWatch {
  public:
    // Replaces the handler that throws `Starved`. Each time a prompt waits with no key left, the
    // new one copies the message off the screen and feeds the answer, so the prompt goes on
    // instead of ending the test. It captures `this`, so the watch must stay where it was built.
    PromptWatch() : headless_(testing::UsePromptScreen()) {
        headless_->SetOnStarved([this] {
            std::string line = screen::ReadChars(13, 18, 46);
            // For a line of blanks only, the search gives `npos` and everything is erased; the
            // second search then gives `npos` as well, and adding 1 wraps it to 0, so the result
            // is an empty string.
            line.erase(0, line.find_first_not_of(' '));
            line.erase(line.find_last_not_of(' ') + 1);
            texts.push_back(line);
            headless_->Feed({vdr::testing::Key(quit ? "Esc" : "Enter")});
        });
    }
    // Takes out the back end together with the handler that points into this object.
    ~PromptWatch() { platform::SetBackend(nullptr); }

    std::vector<std::string> texts;
    // Read anew at each prompt, so a test may change the answer between two prompts.
    bool quit = false;

  private:
    platform::HeadlessBackend* headless_;
};

// A local space with a few variables, current while a test runs.
class StatementsTest : public ::testing::Test {
  protected:
    // Builds one symbol space in declaration order. Everything between `BeginGroup` and `EndGroup`
    // belongs to the group, and `after_` is declared right behind it to reveal a clear that runs
    // too far. The table's variables are closed by `EndGroup` too.
    void SetUp() override {
        SymbolBuilder b;
        byte_ = Symbol{b.ByteVar()};
        short_ = Symbol{b.ShortVar()};
        long_ = Symbol{b.LongVar()};
        real_ = Symbol{b.RealVar()};
        // Three digits before the decimal point and two after it, so the largest value is 999.99;
        // `g_decimal_`, with one place, reaches 999.9.
        decimal_ = Symbol{b.DecimalVar(3, 2)};
        text_ = Symbol{b.StringVar(5)};
        group_ = Symbol{b.BeginGroup()};
        g_text_ = Symbol{b.StringVar(4)};
        g_short_ = Symbol{b.ShortVar()};
        g_long_ = Symbol{b.LongVar()};
        g_real_ = Symbol{b.RealVar()};
        g_decimal_ = Symbol{b.DecimalVar(3, 1)};
        b.EndGroup();
        after_ = Symbol{b.StringVar(3)};
        table_ = Symbol{b.BeginMemoryTable()};
        t_number_ = Symbol{b.LongVar()};
        t_name_ = Symbol{b.StringVar(3)};
        b.EndGroup();
        ten_ = Symbol{b.ShortConst(10)};
        one_ = Symbol{b.ShortConst(1)};
        zero_ = Symbol{b.ShortConst(0)};
        minus_one_ = Symbol{b.ShortConst(-1)};
        half_ = Symbol{b.RealConst(0.5)};
        abc_ = Symbol{b.StringConst("ABC")};
        space_ = b.Finish();
        // The context keeps pointers to `space_`, so the space has to stay alive and in place
        // while statements run. The same space serves as local and global.
        Context().local = &space_;
        Context().global = &space_;
    }
    EngineStates fresh_;

    // Reads through the same operand path as the statements and converts to 32 bits, so it serves
    // for the byte and short variables too. The last argument of `ResolveOperand` is true for
    // reading here and false in the helpers that write.
    std::int32_t Long(Symbol symbol) {
        Operand op = ResolveOperand(Context(), symbol.Number(), true);
        return ReadLong(Context(), op);
    }
    double Real(Symbol symbol) {
        Operand op = ResolveOperand(Context(), symbol.Number(), true);
        return ReadReal(Context(), op);
    }
    // Gives the text at the variable's full width, padding included: "ABC" in the five-character
    // `text_` reads back as "ABC  ".
    std::string Text(Symbol symbol) {
        Operand op = ResolveOperand(Context(), symbol.Number(), true);
        return TextOf(Context(), op);
    }
    void SetText(Symbol symbol, std::string_view text) {
        Operand op = ResolveOperand(Context(), symbol.Number(), false);
        WriteText(Context(), op, text);
    }
    void SetLong(Symbol symbol, std::int32_t v) {
        Operand op = ResolveOperand(Context(), symbol.Number(), false);
        WriteLong(Context(), op, v);
    }
    // Returns 0 when nothing is thrown, so 0 cannot stand for an error here. Only `RuntimeError`
    // is caught; an exception of another type passes through and fails the test.
    static int ErrorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const RuntimeError& e) {
            return e.Number();
        }
        return 0;
    }

    SymbolSpace space_;
    Symbol byte_, short_, long_, real_, decimal_, text_;
    Symbol group_, g_text_, g_short_, g_long_, g_real_, g_decimal_, after_;
    Symbol table_, t_number_, t_name_;
    Symbol ten_, one_, zero_, minus_one_, half_, abc_;
};

TEST_F(StatementsTest, MovesBetweenOperandsAndStacks) {
    AssignConst(-5, long_);
    EXPECT_EQ(Long(long_), -5);
    // Goes below the constant pushed next, so -2 is popped first and the -5 is still there for
    // `PopInteger(short_)`.
    PushInteger(long_);
    PushConst(0xFFFE);  // a 16-bit constant: -2
    EXPECT_EQ(Stacks().PopInteger(), -2);
    PopInteger(short_);
    EXPECT_EQ(Long(short_), -5);
    PushString(abc_);
    PopString(text_);
    EXPECT_EQ(Text(text_), "ABC  ");
    PushConst(7);
    DupInteger();
    EXPECT_EQ(Stacks().integers.Size(), 2u);
    DropInteger();
    EXPECT_EQ(Stacks().PopInteger(), 7);
    // The pop just before emptied the stack, so this drop finds nothing and raises the integer
    // stack's underflow error.
    EXPECT_EQ(ErrorOf([] { DropInteger(); }), 1002);
    EXPECT_EQ(ErrorOf([] { Assign(kNone, kIntegerTop); }), 1011);
    EXPECT_EQ(ErrorOf([&] { AssignConst(1, abc_); }), 1001);  // a constant cannot be written
}

TEST_F(StatementsTest, IntegerStackArithmetic) {
    // The top runs through 10, 15, 25, 24, 25, 26 and back to 25.
    PushConst(10);
    AddConstToTop(5);
    AddToTop(ten_);
    SubtractFromTop(one_);
    IncrementTop();
    IncrementTop();
    DecrementTop();
    EXPECT_EQ(Stacks().integers.Top(), 25);
    NegateTop();
    EXPECT_EQ(Stacks().integers.Top(), -25);
    // An operand on the integer stack is popped before the new top changes.
    PushConst(100);
    // The operand 100 is itself the top: it is popped first and then added to the -25 beneath it,
    // which gives 75 and leaves one value, not two.
    AddToTop(kIntegerTop);
    EXPECT_EQ(Stacks().PopInteger(), 75);
    EXPECT_TRUE(Stacks().integers.Empty());
    // A real operand is truncated; the sum wraps in 32 bits.
    Stacks().PushInteger(2147483647);
    // 0.5 is cut to 0, so the top is still 2147483647 when the next line adds 1 and wraps it to
    // the smallest value.
    AddToTop(half_);
    AddConstToTop(1);
    EXPECT_EQ(Stacks().PopInteger(), -2147483647 - 1);
    Stacks().PushInteger(-2147483647 - 1);
    // The smallest 32-bit value has no positive counterpart, so negating it wraps round to itself.
    NegateTop();
    EXPECT_EQ(Stacks().PopInteger(), -2147483647 - 1);
}

TEST_F(StatementsTest, IncrementAndDecrementVariables) {
    SetLong(short_, 41);
    IncrementVariable(short_);
    EXPECT_EQ(Long(short_), 42);
    DecrementVariable(byte_);  // 0 - 1 in a byte
    EXPECT_EQ(Long(byte_), 255);
    Operand r = ResolveOperand(Context(), real_.Number(), false);
    WriteReal(Context(), r, 1.5);
    // Goes up by exactly 1 without losing the fraction: the variable is not passed through an
    // integer on the way.
    IncrementVariable(real_);
    EXPECT_DOUBLE_EQ(Real(real_), 2.5);
    PushConst(3);
    // With the stack top as the operand, the value is changed and left there: 3 becomes 4 and one
    // pop suffices.
    IncrementVariable(kIntegerTop);
    EXPECT_EQ(Stacks().PopInteger(), 4);
}

// The flag is -1, 0 or 1 as the left side is less than, equal to or greater than the right. For
// two stacked values the left side is the one pushed first. A 16-bit constant is sign-extended, so
// 0xFFFC equals -4.
TEST_F(StatementsTest, ComparisonsSetTheFlagAndTheRelationsPushBooleans) {
    struct Case {
        const char* name;
        std::function<void()> compare;
        int flag;
    } cases[] = {
        {"top < const", [] { PushConst(3), CompareTopConst(5); }, -1},
        {"top = const", [] { PushConst(-4), CompareTopConst(0xFFFC); }, 0},
        {"first pushed > last pushed", [] { PushConst(9), PushConst(2), CompareTopTwo(); }, 1},
        {"operand vs const", [&] { CompareConst(ten_, 10); }, 0},
        {"operand vs operand", [&] { Compare(one_, ten_); }, -1},
        {"string top vs operand", [&] { Stacks().PushString("ABD"), CompareStringTop(abc_); }, 1},
        {"trailing blanks do not count", [&] { SetText(text_, "ABC"), Compare(text_, abc_); }, 0},
    };
    for (const auto& c : cases) {
        c.compare();
        EXPECT_EQ(Stacks().compare_flag, c.flag) << c.name;
        // A comparison has to use up the operands it takes from the stacks; one left behind would
        // be taken by a later statement.
        EXPECT_TRUE(Stacks().integers.Empty()) << c.name;
        EXPECT_TRUE(Stacks().strings.Empty()) << c.name;
        // equal, not equal, less, greater, not greater
        const bool want[] = {c.flag == 0, c.flag != 0, c.flag<0, c.flag> 0, c.flag <= 0};
        // The order must match that of `want`, since both are indexed by `i`. Calling all five
        // after a single comparison also shows that reading the flag does not use it up.
        void (*relations[])() = {PushIfEqual, PushIfNotEqual, PushIfLess, PushIfGreater,
                                 PushIfNotGreater};
        for (int i = 0; i < 5; ++i) {
            relations[i]();
            EXPECT_EQ(Stacks().PopBoolean(), want[i]) << c.name << " relation " << i;
        }
    }
}

// A truth test does two things: it sets the flag to the sign of the value and pushes whether that
// value is other than zero or blank. So -1 is true with flag -1, and a string of blanks counts as
// false with flag 0.
TEST_F(StatementsTest, TruthTestsAndLogic) {
    struct Case {
        const char* name;
        std::function<void()> test;
        bool truth;
        int flag;
    } cases[] = {
        {"negative number", [&] { PushTruth(minus_one_); }, true, -1},
        {"zero", [&] { PushTruth(zero_); }, false, 0},
        {"blank string", [&] { PushTruth(text_); }, false, 0},
        {"string", [&] { PushTruth(abc_); }, true, 1},
        {"integer top", [] { PushConst(5), TruthOfInteger(); }, true, 1},
        {"string top of blanks", [] { Stacks().PushString("   "), TruthOfString(); }, false, 0},
    };
    for (const auto& c : cases) {
        c.test();
        EXPECT_EQ(Stacks().compare_flag, c.flag) << c.name;
        EXPECT_EQ(Stacks().PopBoolean(), c.truth) << c.name;
    }
    for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
            Stacks().PushBoolean(a), Stacks().PushBoolean(b), And();
            EXPECT_EQ(Stacks().PopBoolean(), a && b);
            Stacks().PushBoolean(a), Stacks().PushBoolean(b), Or();
            EXPECT_EQ(Stacks().PopBoolean(), a || b);
        }
        Stacks().PushBoolean(a), Not();
        EXPECT_EQ(Stacks().PopBoolean(), !a);
    }
    // The pops above emptied the boolean stack; a logic statement and a conditional jump then
    // raise the same underflow error, 1007.
    EXPECT_EQ(ErrorOf([] { Not(); }), 1007);
    EXPECT_EQ(ErrorOf([] { JumpIfTrue(); }), 1007);
}

TEST_F(StatementsTest, ConditionalJumpsAndTheBreakCheck) {
    Stacks().PushBoolean(true);
    // The result says whether the jump is taken. `JumpUnlessTrue` therefore gives false for a true
    // condition, and execution falls through into the then-part.
    EXPECT_FALSE(JumpUnlessTrue());  // the then-part follows
    Stacks().PushBoolean(false);
    EXPECT_TRUE(JumpUnlessTrue());
    Stacks().PushBoolean(true);
    EXPECT_TRUE(JumpIfTrue());
    Stacks().PushBoolean(false);
    EXPECT_FALSE(JumpIfTrue());

    // Ctrl-Break is noticed at the next conditional jump, after the branch is chosen.
    PromptWatch watch;
    const std::vector<std::string>& prompts = watch.texts;
    bool& quit = watch.quit;
    kbd::Keys().SetBreakFlag(true);
    Stacks().PushBoolean(false);
    // The prompt is answered with Enter and the jump still returns the branch its boolean chose;
    // the interruption does not alter the program's path.
    EXPECT_TRUE(JumpUnlessTrue());
    EXPECT_EQ(prompts, std::vector<std::string>{"Ctrl-Break"});
    EXPECT_FALSE(kbd::Keys().BreakFlag());
    Stacks().PushBoolean(true);
    EXPECT_TRUE(JumpIfTrue());
    EXPECT_EQ(prompts.size(), 1u);  // cleared: shown once

    // A case jump does not look at the flag.
    kbd::Keys().SetBreakFlag(true);
    // Returns its branch with the flag set and shows no prompt, so the flag is still waiting when
    // the next conditional jump comes.
    EXPECT_EQ(CaseJump(one_, 3), 1);
    EXPECT_EQ(prompts.size(), 1u);

    // Option C continues at once; otherwise quitting ends the program with code 0.
    State().settings.continue_without_prompt = true;
    Stacks().PushBoolean(true);
    JumpIfTrue();
    EXPECT_EQ(prompts.size(), 1u);
    State().settings.continue_without_prompt = false;
    // Raised again so that this part does not depend on what the jump without a prompt did with
    // the flag.
    kbd::Keys().SetBreakFlag(true);
    quit = true;
    Stacks().PushBoolean(true);
    // Caught by hand rather than with a throw expectation, so that the exit code inside the
    // request can be checked.
    try {
        JumpIfTrue();
        ADD_FAILURE() << "no halt";
    } catch (const HaltRequest& h) {
        EXPECT_EQ(h.exit_code, 0);
    }
}

// A value from 1 to n selects the branch of that number; whatever lies outside gives n + 1. With n
// = 0 there is only the otherwise branch, so the value 1 yields 0 + 1 = 1.
TEST_F(StatementsTest, CaseJumpTakesTheOtherwiseBranchOutsideOneToN) {
    const struct {
        std::int32_t v;
        int n;
        int branch;
    } cases[] = {{1, 3, 1}, {3, 3, 3}, {0, 3, 4}, {4, 3, 4}, {-1, 3, 4}, {1, 0, 1}};
    for (const auto& c : cases) EXPECT_EQ(CaseBranch(c.v, c.n), c.branch) << c.v << "/" << c.n;
    SetLong(short_, 2);
    EXPECT_EQ(CaseJump(short_, 5), 2);
}

TEST_F(StatementsTest, CountedLoopsRunTheirBodyTheRightNumberOfTimes) {
    // for var = start to limit by step: the loop as the procedures compile it.
    auto run = [&](Symbol var, std::int32_t start, Symbol limit, Symbol step,
                   std::vector<double>* seen) {
        Operand v = ResolveOperand(Context(), var.Number(), false);
        WriteLong(Context(), v, start);
        // Marks the first pass. `LoopTest` stands at the head of every pass, and without the mark
        // it could not tell that the first one must test the start value before any step is added.
        LoopStartMark();
        int count = 0;
        for (;;) {
            LoopTest(limit, step, var);
            // The boolean pushed by `LoopTest` is true when the loop is finished, so the jump
            // leaves the loop.
            if (JumpIfTrue()) break;
            ++count;
            if (seen) seen->push_back(Real(var));
            // Ends a loop that would never finish, so that a fault in the test shows as a wrong
            // count and not as a hang.
            if (count > 100) break;
        }
        EXPECT_TRUE(Stacks().booleans.Empty());
        return count;
    };
    // No step means a step of 1. The limit is included: 1 to 10 runs ten times, and so does 10
    // down to 1 with a step of -1.
    EXPECT_EQ(run(short_, 1, ten_, kNone, nullptr), 10);
    EXPECT_EQ(run(long_, 10, one_, minus_one_, nullptr), 10);
    EXPECT_EQ(run(short_, 1, zero_, kNone, nullptr), 0);
    EXPECT_EQ(run(byte_, 1, one_, kNone, nullptr), 1);
    std::vector<double> seen;
    // A real loop variable steps in real arithmetic.
    Operand r = ResolveOperand(Context(), real_.Number(), false);
    // The body sees 0.0, 0.5 and 1.0; the next value, 1.5, is past the limit. Stepping in integers
    // would cut 0.5 to 0 and never get there.
    EXPECT_EQ(run(real_, 0, one_, half_, &seen), 3);
    EXPECT_EQ(seen, (std::vector<double>{0.0, 0.5, 1.0}));
    // A step of 0 or less finishes when the variable is below the limit.
    EXPECT_EQ(run(long_, 5, ten_, zero_, nullptr), 0);
    // Leaving the body by a jump leaves no mark behind.
    WriteLong(Context(), r, 0);
    // One test takes the mark away and leaves just its result, so once that is popped the boolean
    // stack is empty, whichever way the body is left.
    LoopStartMark();
    LoopTest(ten_, kNone, short_);
    Stacks().PopBoolean();
    EXPECT_TRUE(Stacks().booleans.Empty());
}

// The text is trimmed, then padded to the width, or to its own original length if none is given.
// An odd blank goes to the left: "abc" in 10 leaves 7 blanks, 4 before and 3 after. A width of
// 1000 is held to 255, so "ab" gets 127 and 126; a width of 0 or less gives an empty string.
TEST(StringFunctions, CenterText) {
    const struct {
        std::string text;
        std::optional<std::int32_t> width;
        std::string want;
    } cases[] = {
        {std::string(18, 'x'), 80,
         std::string(31, ' ') + std::string(18, 'x') + std::string(31, ' ')},
        {"abc", 10, "    abc   "},
        {"     ", 3, "   "},
        {"     ", std::nullopt, "     "},
        {"  ab    ", std::nullopt, "   ab   "},
        {"abcdef", 3, "abc"},
        {"ab", 0, ""},
        {"ab", -4, ""},
        {"ab", 1000, std::string(127, ' ') + "ab" + std::string(126, ' ')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CenterText(c.text, c.width), c.want) << "[" << c.text << "]";
    }
}

// Positions count from 1, and negative ones from the end, so -1 is the last character. A start of
// 0, or one too far to the left such as -9, becomes 1. A start past the end yields only padding:
// ("ABC", -2, 9) is "BC" and seven blanks, ("ABC", 4, 2) two blanks. A length of 0 or less gives
// an empty string.
TEST(StringFunctions, SubstringText) {
    const struct {
        const char* text;
        std::int32_t start, length;
        std::string want;
    } cases[] = {
        {"ABC", 2, 5, "BC   "},      {"ABC", -1, 1, "C"}, {"ABC", 0, 2, "AB"},
        {"ABC", 1, 1, "A"},          {"ABC", 4, 2, "  "}, {"ABC", 9, 1, " "},
        {"ABC", -9, 2, "AB"},        {"ABC", 2, 0, ""},   {"ABC", 2, -3, ""},
        {"ABC", -2, 9, "BC       "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SubstringText(c.text, c.start, c.length), c.want)
            << c.text << " " << c.start << " " << c.length;
    }
    // No padding for a length of 256 or more; the result never passes 255.
    EXPECT_EQ(SubstringText("ABC", 1, 256), "ABC");
    EXPECT_EQ(SubstringText(std::string(300, 'z'), 1, 300), std::string(255, 'z'));
    EXPECT_EQ(ClipText("ab  "), "ab");
    EXPECT_EQ(ClipText("   "), "");
    EXPECT_EQ(ClipText(" a b"), " a b");
}

TEST_F(StatementsTest, StringStatements) {
    Stacks().PushString("AB");
    Stacks().PushString("C");
    // The value on top was pushed second and goes behind the other, giving "ABC"; `ConcatTopFirst`
    // puts it in front, giving "CAB".
    ConcatTopLast();
    EXPECT_EQ(Stacks().PopString(), "ABC");
    Stacks().PushString("AB");
    Stacks().PushString("C");
    ConcatTopFirst();
    EXPECT_EQ(Stacks().PopString(), "CAB");
    Stacks().PushString(std::string(254, 'x'));
    // 254 characters and three more would make 257; the result is cut at 255, so only the "A"
    // still fits.
    ConcatOperand(abc_);
    EXPECT_EQ(Stacks().PopString(), std::string(254, 'x') + "A");

    Substring(abc_, ten_, kNone);  // one character from 10: a blank
    EXPECT_EQ(Stacks().PopString(), " ");
    Stacks().PushInteger(2);  // the start, computed on the stack
    // The start 2 comes off the integer stack and the length 10 from a variable's symbol: two
    // characters are left from there, and eight blanks fill up the length.
    Substring(abc_, kIntegerTop, ten_);
    EXPECT_EQ(Stacks().PopString(), "BC" + std::string(8, ' '));
    Center(abc_, ten_);
    EXPECT_EQ(Stacks().PopString(), "    ABC   ");
    SetText(text_, "ab");
    Clip(text_);
    EXPECT_EQ(Stacks().PopString(), "ab");
    // Gives the declared width of the variable, 5, blanks included, although only "ab" was stored
    // and `Clip` has just returned two characters.
    Length(text_);
    EXPECT_EQ(Stacks().PopInteger(), 5);
    PushConst(0x41);
    CharOf(kIntegerTop);
    EXPECT_EQ(Stacks().PopString(), "A");
    PushConst(0x1C4);  // the low byte
    CharOf(kIntegerTop);
    EXPECT_EQ(Stacks().PopString(), "\xC4");
}

TEST_F(StatementsTest, ClearVariableFillsEveryFieldOfAGroup) {
    // Every field gets a value that no clear leaves behind, so a skipped field is noticed.
    // `after_` holds three characters, hence "kee" in the checks.
    auto fill_group = [&] {
        SetText(g_text_, "zzzz");
        SetLong(g_short_, 5), SetLong(g_long_, 5), SetLong(g_real_, 5), SetLong(g_decimal_, 5);
        SetText(after_, "keep");
    };
    fill_group();
    ClearVariable(group_, kNone);
    EXPECT_EQ(Text(g_text_), "    ");
    EXPECT_EQ(Long(g_short_) + Long(g_long_) + Real(g_real_) + Real(g_decimal_), 0);
    EXPECT_EQ(Text(after_), "kee");  // outside the group

    fill_group();
    // A negative second operand fills with the lowest values: zero bytes for text and the negative
    // of the highest value for numbers, so a short gets -32767 and not -32768.
    ClearVariable(group_, minus_one_);
    EXPECT_EQ(Text(g_text_), std::string(4, '\0'));
    EXPECT_EQ(Long(g_short_), -32767);
    EXPECT_EQ(Long(g_long_), -2147483647);
    EXPECT_EQ(Real(g_real_), -DBL_MAX);
    EXPECT_DOUBLE_EQ(Real(g_decimal_), -999.9);

    // A positive operand fills with the highest values, and text with 0xFF bytes, which sort
    // behind other characters when compared as unsigned bytes.
    ClearVariable(group_, one_);
    EXPECT_EQ(Text(g_text_), std::string(4, '\xFF'));
    EXPECT_EQ(Long(g_short_), 32767);
    EXPECT_EQ(Long(g_long_), 2147483647);
    EXPECT_EQ(Real(g_real_), DBL_MAX);
    EXPECT_DOUBLE_EQ(Real(g_decimal_), 999.9);
    EXPECT_EQ(Text(after_), "kee");

    // Single variables.
    ClearVariable(byte_, one_);
    EXPECT_EQ(Long(byte_), 255);
    ClearVariable(decimal_, one_);
    EXPECT_DOUBLE_EQ(Real(decimal_), 999.99);
    ClearVariable(decimal_, kNone);
    EXPECT_EQ(Real(decimal_), 0);
    // An operand of zero acts like no operand at all: the text becomes blanks, not zero bytes.
    ClearVariable(text_, zero_);
    EXPECT_EQ(Text(text_), "     ");
}

TEST_F(StatementsTest, MemoryTables) {
    // `position` 0: after the last entry (no position given).
    auto add = [&](std::int32_t number, const char* name, int position) {
        // A table takes its entries from its own variables, so they are filled first and
        // `TableAdd` then copies them into a new entry.
        SetLong(t_number_, number);
        SetText(t_name_, name);
        if (position == 0) {
            TableAdd(table_, kNone);
        } else {
            Stacks().PushInteger(position);
            TableAdd(table_, kIntegerTop);
        }
    };
    auto count = [&] {
        TableCount(table_);
        return Stacks().PopInteger();
    };
    auto position = [&] {
        TablePosition(table_);
        return Stacks().PopInteger();
    };
    auto get = [&](std::int32_t n) {
        Stacks().PushInteger(n);
        TableGet(table_, kIntegerTop);
        return State().error_code;
    };
    add(1, "one", 0);
    add(3, "thr", 0);
    add(2, "two", 2);   // inserted as entry 2
    add(9, "end", 99);  // outside 1..count: after the last
    EXPECT_EQ(count(), 4);
    // Adding makes the new entry the current one; the last was appended as number 4.
    EXPECT_EQ(position(), 4);
    const char* names[] = {"one", "two", "thr", "end"};
    // Read in order, the names show where the insertion went: "two" moved "thr" from place 2 to 3,
    // and position 99 became 4. Each successful get also makes its entry the current one.
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(get(n), 0);
        EXPECT_EQ(Text(t_name_), names[n - 1]);
        EXPECT_EQ(position(), n);
    }

    // Outside 1..count: 30, the variables unchanged, no current entry.
    EXPECT_EQ(get(0), kErrEntryNotFound);
    EXPECT_EQ(get(5), kErrEntryNotFound);
    EXPECT_EQ(Text(t_name_), "end");
    EXPECT_EQ(position(), 0);
    // The failed gets left no current entry, so there is nothing to delete or put over; both only
    // set the error code, and the count stays 4.
    TableDelete(table_);
    EXPECT_EQ(State().error_code, kErrEntryNotAvailable);
    TablePut(table_);
    EXPECT_EQ(State().error_code, kErrEntryNotAvailable);
    EXPECT_EQ(count(), 4);

    // Put over the current entry, delete it.
    get(2);
    SetText(t_name_, "TWO");
    // Writes the variables back over the current entry. The gets of entries 1 and 2 that follow
    // reload the variables, so the "TWO" read afterwards comes from the table and is not a
    // leftover.
    TablePut(table_);
    EXPECT_EQ(State().error_code, 0);
    get(1);
    get(2);
    EXPECT_EQ(Text(t_name_), "TWO");
    // The entries behind the deleted one move up, so "thr" is found at number 2 next.
    TableDelete(table_);
    EXPECT_EQ(State().error_code, 0);
    EXPECT_EQ(count(), 3);
    get(2);
    EXPECT_EQ(Text(t_name_), "thr");

    // Empties the table and forgets the current entry, but the table can still be asked: it
    // answers with 0 entries, and a get fails like one outside the range.
    TableFree(table_);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(get(1), kErrEntryNotFound);
    // A symbol that is no table.
    EXPECT_NE(ErrorOf([&] { TableCount(text_); }), 0);
}

// Codes without a message of their own do not all look alike: 28 and 999 give an empty text, while
// 73, 1002 and -1 give "UNKNOWN ERROR".
TEST(ErrorText, ByCode) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, ""},
        {35, "RECORD NOT FOUND"},
        {28, ""},
        {72, "RUN TIME HALT"},
        {73, "UNKNOWN ERROR"},
        {1002, "UNKNOWN ERROR"},
        {999, ""},
        {-1, "UNKNOWN ERROR"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorTextOf(c.code), c.text) << c.code;
}

TEST_F(StatementsTest, ErrorCodeAndTextPushTheLastCode) {
    State().error_code = 40;
    // Reading the code does not reset it, so `ErrorText` afterwards still finds the same 40.
    ErrorCode();
    EXPECT_EQ(Stacks().PopInteger(), 40);
    ErrorText();
    EXPECT_EQ(Stacks().PopString(), "CREATES DUPLICATE KEY");
}

TEST_F(StatementsTest, TodayAndClockComeFromTheDosClock) {
    clock::SetFixed({2026, 12, 20, 0}, {13, 45, 30, 25}, true);
    Today();
    EXPECT_EQ(Stacks().PopInteger(), 82537);  // days since 28 December 1800
    Clock();
    // Hundredths of a second since midnight, plus 1: 13:45:30.25 is 49530 seconds, so the value is
    // 4953026. The added 1 keeps midnight apart from 0.
    EXPECT_EQ(Stacks().PopInteger(), ((13 * 60 + 45) * 60 + 30) * 100 + 25 + 1);
    clock::SetFixed({2026, 12, 20, 0}, {0, 0, 0, 0}, true);
    Clock();
    EXPECT_EQ(Stacks().PopInteger(), 1);  // midnight is the first time value
    clock::UseSystem();
}

TEST_F(StatementsTest, FieldFunctionsAskTheScreenEngine) {
    // The first half depends on no screen being open.
    screen::CloseAllScreens();
    screen::SetFieldPosition(5, 20, 1, 30);
    screen::SetLastKey(0x011B);
    screen::SetChoiceNumber(2);
    screen::SetCompletedField(4);
    // Without a screen: no completed field and no fields; the field position
    // memory answers for every field.
    LastKey();
    ChoiceNumber();
    FieldNumber();
    FieldCount();
    FieldRow(Symbol::FromArgument(3));
    FieldWidth(kNone);
    // The values come off in reverse order of the calls: width, row, field count, field number,
    // choice, last key. The field number is 0 although 4 was recorded, because no screen is open.
    EXPECT_EQ(Stacks().PopInteger(), 30);
    EXPECT_EQ(Stacks().PopInteger(), 5);
    EXPECT_EQ(Stacks().PopInteger(), 0);
    EXPECT_EQ(Stacks().PopInteger(), 0);
    EXPECT_EQ(Stacks().PopInteger(), 2);
    EXPECT_EQ(Stacks().PopInteger(), 0x011B);

    // Opening a screen clears the last key and the completed field; the accept
    // statement's record is what the field number then reports.
    screen::ScreenHeader window;
    window.height = 5;
    window.width = 10;
    screen::OpenScreen(&Context(), window, nullptr, 0);
    LastKey();
    FieldNumber();
    // The field number comes off first and then the last key; both were set above and are 0 again
    // after the opening.
    EXPECT_EQ(Stacks().PopInteger(), 0);
    EXPECT_EQ(Stacks().PopInteger(), 0);
    screen::SetCompletedField(4);
    FieldNumber();
    FieldCount();
    EXPECT_EQ(Stacks().PopInteger(), 0);  // an image without fields
    EXPECT_EQ(Stacks().PopInteger(), 4);
}

TEST_F(StatementsTest, StopProgramShowsTheQuotedMessage) {
    PromptWatch watch;
    StopProgram(abc_);
    // Reached only because the first prompt was answered with Enter, which lets `StopProgram`
    // return. Without a reason the fixed text appears unquoted.
    StopProgram(kNone);
    EXPECT_EQ(watch.texts, (std::vector<std::string>{"'ABC'", "NO REASON GIVEN"}));
}

}  // namespace
}  // namespace vdr::runtime
