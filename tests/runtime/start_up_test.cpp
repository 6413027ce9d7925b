// The start-up: the order of its steps, its failures, the exit codes and the
// halt reasons of each way out, and the cleanup at the end.
#include "runtime/start_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/eval_stack.h"
#include "platform/video.h"
#include "runtime/engine_hooks.h"
#include "runtime/halt.h"
#include "runtime/runtime_state.h"
#include "runtime/stop_prompt.h"

namespace vdr::runtime {
namespace {

class StartUpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Hooks() = EngineHooks{};
        auto note = [this](const char* step) { return [this, step] { steps_.push_back(step); }; };
        Hooks().register_virtual_memory_error = note("vm-error");
        Hooks().video_setup = [this] {
            steps_.push_back("video");
            return host_;
        };
        Hooks().install_tick_hook = note("tick-on");
        Hooks().remove_tick_hook = note("tick-off");
        Hooks().virtual_memory_init = note("vm-init");
        Hooks().install_critical_error_handler = note("critical");
        Hooks().screen_state_init = note("screen-state");
        Hooks().virtual_memory_cleanup = note("vm-cleanup");
        Hooks().halt_window_exit = note("halt-exit");
        Hooks().report_runtime_error = [this](const RuntimeError& e) {
            steps_.push_back("report " + std::to_string(e.Number()));
        };
    }
    void TearDown() override { Hooks() = EngineHooks{}; }

    int Run(const std::vector<std::string>& args, const MainModule& main = {}) {
        return StartUp(args, [&] {
            steps_.push_back("main");
            if (main) main();
        });
    }

    std::vector<std::string> steps_;
    bool host_ = false;
};

TEST_F(StartUpTest, StepsRunInOrderAndTheMainModuleEndsNormally) {
    video::Screen().SetCursorShape(0x0607);
    EXPECT_EQ(Run({}, [] { EXPECT_TRUE(video::Screen().CursorHidden()); }), kExitNormal);
    const std::vector<std::string> want = {
        "vm-error",     "video", "tick-on",   "vm-init",  "critical",
        "screen-state", "main",  "halt-exit", "tick-off", "vm-cleanup",
    };
    EXPECT_EQ(steps_, want);
    EXPECT_EQ(State().error_code, kHaltNormalEnd);
    EXPECT_EQ(video::Screen().CursorShape(), 0x0607);
}

TEST_F(StartUpTest, ExitCodesAndHaltReasons) {
    struct Case {
        const char* name;
        MainModule main;
        int exit_code;
        int reason;
        const char* standard_error = "";
    } cases[] = {
        {"normal end", [] {}, 0, kHaltNormalEnd},
        {"fatal runtime error", [] { throw RuntimeError(kErrRecordNotFound); }, 255, kHaltRunTime},
        {"internal error", [] { Stacks().integers.Pop(); }, 255, kHaltRunTime},
        {"quit at the stop prompt",
         [] {
             State().error_code = 34;
             Hooks().stop_prompt = [](std::string_view) { return false; };
             StopPrompt("'why'");
         },
         0, 34},
        {"Ctrl-Break at the stop prompt", [] { HaltWithReason(kHaltControlBreak, 0); }, 0,
         kHaltControlBreak},
        {"critical-error abort", [] { HaltWithReason(kHaltCriticalAbort, 0); }, 0,
         kHaltCriticalAbort},
        {"a fault of the program", [] { throw std::logic_error("broken"); }, 255, kHaltRunTime,
         "broken\r\n"},
    };
    for (const auto& c : cases) {
        Hooks().stop_prompt = {};
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Run({}, c.main), c.exit_code) << c.name;
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Only a fault without a number goes to standard error (the others have
        // the halt window).
        EXPECT_EQ(err, c.standard_error) << c.name;
        EXPECT_EQ(State().error_code, c.reason) << c.name;
    }
}

TEST_F(StartUpTest, AFatalErrorIsReportedOnceBeforeTheCleanup) {
    EXPECT_EQ(Run({}, [] { throw RuntimeError(kErrInvalidKeyFile, "VDR1.K01"); }), 255);
    const auto report = std::find(steps_.begin(), steps_.end(), "report 38");
    ASSERT_NE(report, steps_.end());
    EXPECT_EQ(*(report - 1), "main");
    EXPECT_EQ(*(report + 1), "halt-exit");  // the cleanup comes after the report
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), "report 38"), 1);
    EXPECT_EQ(steps_.back(), "vm-cleanup");
}

TEST_F(StartUpTest, WithoutAHaltWindowTheReportGoesToStandardErrorAfterTheCleanup) {
    Hooks().report_runtime_error = {};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Run({}, [] { throw RuntimeError(kErrRecordNotFound, "VDR1.DAT", 5); }), 255);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "VDR1.DAT\r\nERROR CODE:35 RECORD NOT FOUND\r\nDOS ERROR :5 ACCESS DENIED\r\n");
    EXPECT_EQ(State().error_code, kHaltRunTime);
}

TEST_F(StartUpTest, ANestedErrorWhileReportingStillEndsWith255) {
    Hooks().report_runtime_error = [](const RuntimeError&) { throw RuntimeError(1008); };
    EXPECT_EQ(Run({}, [] { throw RuntimeError(kErrEndOfFile); }), 255);
    EXPECT_EQ(State().error_code, kHaltRunTime);
}

TEST_F(StartUpTest, AFailingCleanupStepDoesNotStopTheOthers) {
    Hooks().remove_tick_hook = [] { throw RuntimeError(kErrVirtualMemory); };
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(steps_.back(), "vm-cleanup");
}

TEST_F(StartUpTest, NineteenArgumentsEndTheProgramBeforeTheMainModule) {
    std::vector<std::string> args(19, "a");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Run(args), 255);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\r\nToo many arguments on the command line!\r\n");
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), "main"), 0);
    // The cleanup still ran, for what had been set up.
    EXPECT_EQ(steps_.back(), "vm-cleanup");

    steps_.clear();
    args.pop_back();
    EXPECT_EQ(Run(args), 0);
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), "main"), 1);
}

TEST_F(StartUpTest, OptionsAreInterpretedBeforeTheMainModule) {
    RuntimeSettings seen;
    const auto main = [&] { seen = State().settings; };
    EXPECT_EQ(Run({"/b", "X=5", "abc"}, main), 0);
    EXPECT_FALSE(seen.beep);
    EXPECT_EQ(seen.blank_ticks, 0);
    EXPECT_EQ(State().options.Value(kOptionX), "5");
    // Blanking switched off removes the clock-tick hook installed before.
    const auto on = std::find(steps_.begin(), steps_.end(), "tick-on");
    const auto off = std::find(steps_.begin(), steps_.end(), "tick-off");
    ASSERT_NE(off, steps_.end());
    EXPECT_LT(on, off);

    // Under a multitasking host blanking goes off too, unless nothing asks.
    steps_.clear();
    host_ = true;
    EXPECT_EQ(Run({"b=y"}, main), 0);
    EXPECT_TRUE(seen.beep);
    EXPECT_FALSE(seen.num_lock);
    EXPECT_EQ(seen.blank_ticks, 0);
}

TEST_F(StartUpTest, StacksAreEmptyWhenTheMainModuleStarts) {
    Stacks().PushInteger(5);
    bool empty = false;
    EXPECT_EQ(Run({}, [&] { empty = Stacks().integers.Empty(); }), 0);
    EXPECT_TRUE(empty);
}

TEST(VisibleColour, FlipsTheForegroundOnlyWhenItEqualsTheBackground) {
    struct Case {
        std::uint8_t in, out;
    } cases[] = {{0x4F, 0x4F}, {0x44, 0x43}, {0x00, 0x07},
                 {0x77, 0x70}, {0xC4, 0xC3}, {0x4C, 0x4C}};
    for (const auto& c : cases) EXPECT_EQ(VisibleColour(c.in), c.out) << int(c.in);
}

TEST(StopText, QuotesAreAddedBelow252Characters) {
    EXPECT_EQ(StopText(std::nullopt), "NO REASON GIVEN");
    EXPECT_EQ(StopText(std::string("disk full")), "'disk full'");
    EXPECT_EQ(StopText(std::string(251, 'x')), "'" + std::string(251, 'x') + "'");
    EXPECT_EQ(StopText(std::string(252, 'x')), std::string(252, 'x'));
}

}  // namespace
}  // namespace vdr::runtime
