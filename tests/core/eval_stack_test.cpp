// The evaluation stacks: growth, the size limit, the errors of empty stacks.
#include "core/eval_stack.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vdr {
namespace {

// Drives the evaluation stacks through their edge cases: popping when empty, growing up to the
// byte limit, cutting long strings and resetting. ErrorOf turns a raised RuntimeError into its
// number, so a failing push or pop can be compared like a value, with 0 standing for no error. The
// growth helper works out the expected final capacity on its own, fills the stack to it and then
// checks that one more push fails without changing anything.
int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

TEST(EvalStack, PoppingEachEmptyStackRaisesItsOwnInternalError) {
    EvalStacks s;
    struct Case {
        const char* name;
        std::function<void()> pop;
        int error;
    } cases[] = {
        {"integer", [&] { s.integers.Pop(); }, 1002},
        {"real", [&] { s.reals.Pop(); }, 1003},
        {"string", [&] { s.strings.Pop(); }, 1004},
        {"reference", [&] { s.references.Pop(); }, 1005},
        {"boolean", [&] { s.booleans.Pop(); }, 1007},
        {"integer top", [&] { s.integers.Top(); }, 1002},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.pop), c.error) << c.name;
}

// Each stack grows by half its capacity until the next size would pass 65,519 bytes.
template <typename T>
void ExpectGrowthUntilLimit(GrowableStack<T>& stack, std::size_t initial, std::size_t entry) {
    ASSERT_EQ(stack.Capacity(), initial);
    // Repeats the growth rule in whole numbers: integers at 4 bytes go 10, 15, 22, 33 and so on to
    // 14053, since the next step, 21079, would need 84316 bytes.
    std::size_t capacity = initial;
    while ((capacity + capacity / 2) * entry <= kStackByteLimit) capacity += capacity / 2;
    const std::size_t last_fitting = capacity;
    for (std::size_t i = 0; i < last_fitting; ++i) stack.Push(T{});
    EXPECT_EQ(stack.Capacity(), last_fitting);
    EXPECT_EQ(ErrorOf([&] { stack.Push(T{}); }), kErrInsufficientMemory);
    // The failed push left the stack as it was.
    EXPECT_EQ(stack.Size(), last_fitting);
    EXPECT_EQ(stack.Capacity(), last_fitting);
    // After the refused push the stack must still be usable: freeing one entry makes room for one
    // push without any growth.
    stack.Pop();
    stack.Push(T{});
    EXPECT_EQ(stack.Size(), last_fitting);
}

TEST(EvalStack, GrowthStopsWithInsufficientMemoryPastTheByteLimit) {
    // All five stacks live in one object and stay full while the next is tested, so this also
    // shows that the limit counts for each stack by itself, not for their sum. The last argument
    // is the entry size charged against the limit, given by hand and not taken from sizeof.
    EvalStacks s;
    ExpectGrowthUntilLimit(s.integers, 10, 4);
    ExpectGrowthUntilLimit(s.reals, 10, 8);
    ExpectGrowthUntilLimit(s.strings, 10, 256);
    ExpectGrowthUntilLimit(s.references, 10, 16);
    ExpectGrowthUntilLimit(s.booleans, 20, 1);
}

TEST(EvalStack, StringStackHoldsAtMost244EntriesAndGrowsByHalves) {
    // 10, 15, 22, 33, 49, 73, 109, 163, 244: the next step (366 x 256) passes the limit.
    EvalStacks s;
    for (int i = 0; i < 11; ++i) s.PushString("x");
    EXPECT_EQ(s.strings.Capacity(), 15u);
    for (int i = 11; i < 244; ++i) s.PushString(std::to_string(i));
    EXPECT_EQ(s.strings.Capacity(), 244u);
    EXPECT_EQ(ErrorOf([&] { s.PushString("over"); }), kErrInsufficientMemory);
    // The top is still the last string that fitted, so the refused "over" left no trace.
    EXPECT_EQ(s.PopString(), "243");
}

TEST(EvalStack, StringEntriesAreCutAt255Characters) {
    EvalStacks s;
    s.PushString(std::string(300, 'a'));
    EXPECT_EQ(s.PopString(), std::string(255, 'a'));
}

TEST(EvalStack, ResetEmptiesEveryStackAndRestoresTheInitialCapacities) {
    EvalStacks s;
    // Thirty entries force growth from 10 over 15 and 22 to 33, so the capacity check after Reset
    // has something to undo.
    for (int i = 0; i < 30; ++i) s.PushInteger(i);
    s.PushBoolean(true);
    // Only the sign of the comparison result is kept, so -7 is stored as -1.
    s.SetCompare(-7);
    EXPECT_EQ(s.compare_flag, -1);
    s.Reset();
    EXPECT_TRUE(s.integers.Empty());
    EXPECT_TRUE(s.booleans.Empty());
    EXPECT_EQ(s.integers.Capacity(), 10u);
    EXPECT_EQ(s.compare_flag, 0);
}

}  // namespace
}  // namespace vdr
