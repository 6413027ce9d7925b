// The start-up: the order of its steps, its failures, the exit codes and the
// halt reasons of each way out, and the cleanup at the end.
#include "runtime/start_up.h"
#include "runtime/engine_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/eval_stack.h"
#include "platform/video.h"
#include "prompt_fixture.h"
#include "runtime/halt.h"
#include "runtime/runtime_state.h"
#include "runtime/stop_prompt.h"
#include "screen/key_wait.h"
#include "support/critical_answer.h"
#include "support/keystrokes.h"

namespace vdr::runtime {
namespace {

// An error the halt window's report itself may meet; its number is no error of
// the runtime's, so nothing else can raise it.
constexpr int kErrorInReport = 1008;

// Engines that only note which of their steps ran, in order.
class NotedEngines : public Engines {
  public:
    void RegisterVirtualMemoryError() override { Note("vm-error"); }
    // The result tells the start-up whether it runs under a multitasking host. `host` is false
    // unless a test sets it before calling `Run`.
    bool SetUpVideo() override {
        Note("video");
        return host;
    }
    void InstallTickHook(int) override { Note("tick-on"); }
    // The step is noted before the throw, so the list shows that the removal was tried even when
    // `fail_tick_removal` makes it fail.
    void RemoveTickHook() override {
        Note("tick-off");
        if (fail_tick_removal) throw RuntimeError(kErrVirtualMemory);
    }
    void OpenVirtualMemory() override { Note("vm-init"); }
    void CloseVirtualMemory() override { Note("vm-cleanup"); }
    void InstallCriticalErrorHandler() override { Note("critical"); }
    void ResetScreenEngine(const RuntimeSettings&) override { Note("screen-state"); }
    // The number goes into the list first; with `fail_report` set, the report then fails with an
    // error of its own, as an error met while the halt window is being shown would.
    void ReportRuntimeError(const RuntimeError& e) override {
        Note("report " + std::to_string(e.Number()));
        if (fail_report) throw RuntimeError(kErrorInReport);
    }
    void ShowHaltWindowAtExit() override { Note("halt-exit"); }
    void RestoreKeyboard() override { Note("keyboard"); }

    void Note(const std::string& step) { steps.push_back(step); }

    std::vector<std::string> steps;
    bool host = false;
    bool fail_tick_removal = false;
    bool fail_report = false;
};

class StartUpTest : public ::testing::Test {
  protected:
    // The back end belongs to the platform layer from here on; `headless_` only borrows it and
    // must not be used once `TearDown` has taken it out.
    void SetUp() override { headless_ = testing::UsePromptScreen(); }
    void TearDown() override { platform::SetBackend(nullptr); }

    // Wraps the main module so that "main" is noted before its body runs, which places it among
    // the engine steps even if the body throws. An empty `main` is skipped, so `Run({})` exercises
    // the start-up and cleanup alone.
    int Run(const std::vector<std::string>& args, const MainModule& main = {}) {
        return StartUp(
            args,
            [&] {
                engines_.Note("main");
                if (main) main();
            },
            engines_);
    }

    EngineStates fresh_;
    NotedEngines engines_;
    // Refers into `engines_`, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    std::vector<std::string>& steps_ = engines_.steps;
    platform::HeadlessBackend* headless_ = nullptr;
};

TEST_F(StartUpTest, StepsRunInOrderAndTheMainModuleEndsNormally) {
    // A shape set before the run serves as a marker: the cursor is hidden while the main module
    // runs, and the same shape must be back once `StartUp` has returned.
    video::Screen().SetCursorShape(0x0607);
    EXPECT_EQ(Run({}, [] { EXPECT_TRUE(video::Screen().CursorHidden()); }), kExitNormal);
    const std::vector<std::string> want = {
        "vm-error", "video",     "tick-on",  "vm-init",  "critical",   "screen-state",
        "main",     "halt-exit", "keyboard", "tick-off", "vm-cleanup",
    };
    // The whole list is compared, so an extra, missing or swapped step fails. The cleanup does not
    // mirror the set-up: the tick hook goes before virtual memory on the way out, just as it came
    // before it on the way in.
    EXPECT_EQ(steps_, want);
    EXPECT_EQ(State().error_code, kHaltNormalEnd);
    EXPECT_EQ(video::Screen().CursorShape(), 0x0607);
}

// The exit code and the halt reason are separate results. Quitting at a prompt or halting on
// Ctrl-Break leaves with 0 and still records a reason, while an exception that escapes the main
// module gives 255 and `kHaltRunTime`.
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
         [this] {
             // The code that was current when the prompt opened has to survive as the halt reason,
             // hence 34 in the expected values. Esc is fed beforehand because a prompt that finds
             // no key would throw `Starved`.
             State().error_code = 34;
             headless_->Feed({vdr::testing::Key("Esc")});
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
        ::testing::internal::CaptureStderr();
        // All cases run on one fixture, so the state and the noted steps carry over from case to
        // case; only the exit code, the standard error text and the reason of the latest run are
        // looked at.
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
    // An ASSERT, because the lines below dereference the neighbours of `report`; going on with the
    // end iterator would be undefined.
    ASSERT_NE(report, steps_.end());
    EXPECT_EQ(*(report - 1), "main");
    EXPECT_EQ(*(report + 1), "halt-exit");  // the cleanup comes after the report
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), "report 38"), 1);
    EXPECT_EQ(steps_.back(), "vm-cleanup");
}

// The second error, 1008, is thrown out of the report of the first. It must neither escape from
// `StartUp` nor change the exit code or the halt reason that the first error called for.
TEST_F(StartUpTest, ANestedErrorWhileReportingStillEndsWith255) {
    engines_.fail_report = true;
    EXPECT_EQ(Run({}, [] { throw RuntimeError(kErrEndOfFile); }), 255);
    EXPECT_EQ(State().error_code, kHaltRunTime);
}

TEST_F(StartUpTest, AFailingCleanupStepDoesNotStopTheOthers) {
    engines_.fail_tick_removal = true;
    EXPECT_EQ(Run({}), 0);
    // "vm-cleanup" follows "tick-off" in the cleanup, so finding it last shows that the throw was
    // contained and the remaining step still ran. The exit code stays that of a normal end.
    EXPECT_EQ(steps_.back(), "vm-cleanup");
}

TEST_F(StartUpTest, NineteenArgumentsEndTheProgramBeforeTheMainModule) {
    // Nineteen is the smallest number refused; the second half of the test drops one argument and
    // shows that eighteen are accepted.
    std::vector<std::string> args(19, "a");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Run(args), 255);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\r\nToo many arguments on the command line!\r\n");
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), "main"), 0);
    // The cleanup still ran, for what had been set up.
    EXPECT_EQ(steps_.back(), "vm-cleanup");

    // Both runs note into the same list, so the first run's steps must go before "main" is counted
    // again.
    steps_.clear();
    args.pop_back();
    EXPECT_EQ(Run(args), 0);
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), "main"), 1);
}

TEST_F(StartUpTest, OptionsAreInterpretedBeforeTheMainModule) {
    RuntimeSettings seen;
    // The settings are copied while the main module runs, which shows that the options had taken
    // effect by then and not merely by the end of the run.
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
    engines_.host = true;
    EXPECT_EQ(Run({"b=y"}, main), 0);
    EXPECT_TRUE(seen.beep);
    EXPECT_FALSE(seen.num_lock);
    EXPECT_EQ(seen.blank_ticks, 0);
}

TEST_F(StartUpTest, StacksAreEmptyWhenTheMainModuleStarts) {
    // Left on the stack on purpose: the start-up has to discard it. Emptiness is recorded inside
    // the main module, since a look after the run could not tell when the stack was cleared.
    Stacks().PushInteger(5);
    bool empty = false;
    EXPECT_EQ(Run({}, [&] { empty = Stacks().integers.Empty(); }), 0);
    EXPECT_TRUE(empty);
}

TEST_F(StartUpTest, TheRealEnginesTakeBackTheHandlersTheyRegisteredWhenTheRunEnds) {
    // The caller's own critical-error handler stands under the run's window.
    const vdr::testing::CriticalAnswer outer(
        [](const dos::CriticalError&) { return dos::CriticalAction::kFail; });
    const dos::CriticalErrorHandler* critical = nullptr;
    const screen::BreakHandler* on_break = nullptr;
    // Called without an engines argument, so the real engines are used instead of the noting ones.
    // The handlers are captured inside the main module because their registrations last only as
    // long as the run.
    EXPECT_EQ(StartUp({},
                      [&] {
                          critical = dos::CriticalErrorRegistration::Current();
                          on_break = screen::BreakHandlerRegistration::Current();
                      }),
              kExitNormal);
    EXPECT_NE(critical, nullptr);
    EXPECT_NE(critical, &outer);
    EXPECT_NE(on_break, nullptr);
    // The run's handler was stacked on top of `outer`, so ending the run must uncover `outer`
    // again; no break handler was there before, so none may remain.
    EXPECT_EQ(dos::CriticalErrorRegistration::Current(), &outer);
    EXPECT_EQ(screen::BreakHandlerRegistration::Current(), nullptr);
}

// The low four bits are the foreground and bits 4 to 6 the background; bit 7 is left out of the
// comparison. On a match the low three bits are inverted: 0x44 has 4 on 4 and becomes 0x43, and
// 0xC4 likewise becomes 0xC3. In 0x4C the foreground is 12 and the background 4, so it stays.
TEST(VisibleColour, FlipsTheForegroundOnlyWhenItEqualsTheBackground) {
    struct Case {
        std::uint8_t in, out;
    } cases[] = {{0x4F, 0x4F}, {0x44, 0x43}, {0x00, 0x07},
                 {0x77, 0x70}, {0xC4, 0xC3}, {0x4C, 0x4C}};
    for (const auto& c : cases) EXPECT_EQ(VisibleColour(c.in), c.out) << int(c.in);
}

// A missing reason gets a fixed text without quotes. At 251 characters the quotes bring the result
// to 253; at 252 the text is returned just as it is.
TEST(StopText, QuotesAreAddedBelow252Characters) {
    EXPECT_EQ(StopText(std::nullopt), "NO REASON GIVEN");
    EXPECT_EQ(StopText(std::string("disk full")), "'disk full'");
    EXPECT_EQ(StopText(std::string(251, 'x')), "'" + std::string(251, 'x') + "'");
    EXPECT_EQ(StopText(std::string(252, 'x')), std::string(252, 'x'));
}

}  // namespace
}  // namespace vdr::runtime
