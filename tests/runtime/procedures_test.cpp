// Procedure calls: the context switch, parameters by value and by reference with
// their errors, function results, the caller's screen current again after a
// return, and the normal end when the main procedure returns.
#include "runtime/procedures.h"
#include "runtime/engine_states.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/conversion.h"
#include "core/eval_stack.h"
#include "core/symbol_builder.h"
#include "platform/headless.h"
#include "runtime/context.h"
#include "runtime/halt.h"
#include "runtime/runtime_state.h"
#include "runtime/start_up.h"
#include "runtime/value_statements.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"

namespace vdr::runtime {
namespace {

// A global space with a program entry, one module and `count` procedure entries,
// whose rows point at procedures registered by the test.
class ProceduresTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SymbolBuilder g(true);
        const std::uint16_t program = g.ProgramEntry(0, 0);
        g.Module(4, std::nullopt);
        for (int i = 0; i < 4; ++i) {
            rows_[i] = g.Data(kProcedureEntrySize, 0);
            procs_[i] = Symbol{g.ProcedureEntry(0xFFFF, rows_[i], 0)};
        }
        g_long_ = Symbol{g.LongVar()};
        g_short_ = Symbol{g.ShortVar()};
        g_text_ = Symbol{g.StringVar(6)};
        g_const_ = Symbol{g.ShortConst(3)};
        g.SetWord(program, 1, procs_[0].Number());  // the main procedure
        global_ = g.Finish();
        Context().global = &global_;
        Context().local = &global_;
    }
    EngineStates fresh_;

    // Registers procedure `i` with its local space and code.
    void Define(int i, const char* name, SymbolSpace* local, std::function<void()> code,
                std::uint8_t binary = 0) {
        const std::uint32_t ref = Procedures().Register({name, local, std::move(code)});
        std::uint8_t* row = global_.data.data() + rows_[i];
        std::memcpy(row, name, std::strlen(name));
        row[kBinaryModuleFlag] = binary;
        vdr::WriteLong(row + kCodeReference, ref);
    }

    std::int32_t Long(Symbol symbol) {
        Operand op = ResolveOperand(Context(), symbol.Number(), true);
        return ReadLong(Context(), op);
    }
    std::string Text(Symbol symbol) {
        Operand op = ResolveOperand(Context(), symbol.Number(), true);
        return TextOf(Context(), op);
    }
    static RuntimeError ErrorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const RuntimeError& e) {
            return e;
        }
        return RuntimeError(0);
    }

    SymbolSpace global_;
    std::uint32_t rows_[4];
    Symbol procs_[4];
    Symbol g_long_, g_short_, g_text_, g_const_;
};

// A headless display with a fresh screen engine (no screen open), for the tests
// that open windows.
struct ScreenSession {
    ScreenSession() { platform::SetBackend(std::make_unique<platform::HeadlessBackend>()); }
    ~ScreenSession() { platform::SetBackend(nullptr); }
    platform::FreshState<screen::ScreenState> screen;
};

// A callee with one value parameter (a short) and one by-reference parameter.
struct Callee {
    SymbolSpace space;
    Symbol by_value, by_reference, local_var;

    explicit Callee(std::uint8_t reference_kind = 0, bool function = false) {
        SymbolBuilder b;
        const std::uint16_t header =
            b.ProcedureHeader(0, std::vector<std::uint16_t>{0, 0}, function);
        by_value = Symbol{b.ShortVar()};
        by_reference = Symbol{b.Parameter(reference_kind)};
        local_var = Symbol{b.LongVar()};
        b.SetWord(header, 7, by_value.Number());
        b.SetWord(header, 9, by_reference.Number());
        space = b.Finish();
    }
    const std::uint8_t* PassedFlags() {
        const std::uint8_t* h = space.table.Entry(0);
        return space.DataAt(h + 4, 2);
    }
};

TEST_F(ProceduresTest, TheMainModuleRunsTheMainProcedureAndEndsNormally) {
    SymbolBuilder lb;
    lb.ProcedureHeader(procs_[0].Number(), {});
    const Symbol mine{lb.LongVar()};
    SymbolSpace main_local = lb.Finish();
    SymbolBuilder sb;
    sb.ProcedureHeader(procs_[1].Number(), {});
    SymbolSpace sub_local = sb.Finish();

    std::vector<std::string> seen;
    Define(1, "SUB", &sub_local, [&] {
        seen.push_back("sub");
        EXPECT_EQ(Context().local, &sub_local);
        EXPECT_EQ(CallDepth(), 2u);
    });
    Define(0, "VDR1", &main_local, [&] {
        seen.push_back("main");
        EXPECT_EQ(Context().local, &main_local);
        AssignConst(7, mine);
        CallProcedure(procs_[1], kFrameProcedure);
        EXPECT_EQ(Context().local, &main_local);
        EXPECT_EQ(Long(mine), 7);
        seen.push_back("back");
        ReturnFromProcedure();
    });
    SymbolSpace* global = &global_;
    EXPECT_EQ(StartUp({}, MainModuleEntry(global)), 0);
    EXPECT_EQ(State().error_code, kHaltNormalEnd);
    EXPECT_EQ(seen, (std::vector<std::string>{"main", "sub", "back"}));
}

TEST_F(ProceduresTest, ParametersByValueAndByReference) {
    Callee callee;
    Define(1, "CALLEE", &callee.space, [&] {
        EXPECT_EQ(Long(callee.by_value), 7232);  // 40000 through the short rule
        // Writing the by-reference parameter writes the caller's variable.
        AssignConst(99, callee.by_reference);
    });
    AssignConst(5, g_short_);
    Operand l = ResolveOperand(Context(), g_long_.Number(), false);
    WriteLong(Context(), l, 40000);  // converted to the short parameter: 7232
    const Symbol args[] = {g_long_, g_short_};
    CallProcedure(procs_[1], kFrameProcedure, args);
    EXPECT_EQ(Long(g_short_), 99);
    EXPECT_EQ(callee.PassedFlags()[0], 1);
    EXPECT_EQ(callee.PassedFlags()[1], 1);
    EXPECT_EQ(CallDepth(), 0u);
    EXPECT_EQ(Context().local, &global_);

    // Passing fewer: the value parameter becomes empty, the reference absent (using
    // it is error 25), and their flags stay clear.
    int error = 0;
    Define(2, "FEWER", &callee.space, [&] {
        EXPECT_EQ(Long(callee.by_value), 0);
        error = ErrorOf([&] { Long(callee.by_reference); }).Number();
    });
    CallProcedure(procs_[2], kFrameProcedure);
    EXPECT_EQ(error, kErrParameterNotPassed);
    EXPECT_EQ(callee.PassedFlags()[0], 0);
    EXPECT_EQ(callee.PassedFlags()[1], 0);
}

TEST_F(ProceduresTest, ParameterErrors) {
    Callee any;
    Callee shorts(kKindShortVar);
    Define(1, "ANY", &any.space, [] {});
    Define(2, "SHORTS", &shorts.space, [] {});
    struct Case {
        const char* name;
        int procedure;
        std::vector<Symbol> args;
        int error;
        const char* extra;
    } cases[] = {
        {"too many",
         1,
         {g_long_, g_long_, g_long_},
         kErrIncorrectParameterCount,
         "2 DEFINED - 3 PASSED"},
        {"constant by reference", 1, {g_long_, g_const_}, kErrParameterExpected, "PARAMETER 2"},
        {"declared kind differs", 2, {g_long_, g_long_}, kErrParameterTypeMismatch, "PARAMETER 2"},
        {"stack value for a typed reference",
         2,
         {g_long_, kIntegerTop},
         kErrParameterExpected,
         "PARAMETER 2"},
    };
    for (const auto& c : cases) {
        Stacks().PushInteger(1);
        const RuntimeError e = ErrorOf([&] { CallProcedure(procs_[c.procedure], 0, c.args); });
        EXPECT_EQ(e.Number(), c.error) << c.name;
        EXPECT_EQ(e.Extra(), c.extra) << c.name;
        EXPECT_EQ(CallDepth(), 0u) << c.name;
        EXPECT_EQ(Context().local, &global_) << c.name;
        Stacks().Reset();
    }
    // The declared kind matches: accepted.
    const Symbol ok[] = {g_long_, g_short_};
    CallProcedure(procs_[2], 0, ok);
}

TEST_F(ProceduresTest, StackValuesParkedForAReferenceAreDroppedOnReturn) {
    Callee callee;
    std::int32_t seen = 0;
    Define(1, "PARKED", &callee.space, [&] { seen = Long(callee.by_reference); });
    Stacks().PushInteger(1000);  // below: must survive
    Stacks().PushInteger(42);
    const Symbol args[] = {g_short_, kIntegerTop};
    CallProcedure(procs_[1], 0, args);
    EXPECT_EQ(seen, 42);
    ASSERT_EQ(Stacks().integers.Size(), 1u);
    EXPECT_EQ(Stacks().PopInteger(), 1000);
}

TEST_F(ProceduresTest, FunctionResultsLandOnTheStackOfTheirKind) {
    Callee callee(0, true);
    Define(1, "FUNC", &callee.space, [&] {
        AssignConst(12, callee.local_var);
        ReturnFromProcedure(1, callee.local_var);
    });
    CallProcedure(procs_[1], kFrameIntegerFunction);
    EXPECT_EQ(Stacks().PopInteger(), 12);
    CallProcedure(procs_[1], kFrameStringFunction);
    EXPECT_EQ(Stacks().PopString(), "12");
    CallProcedure(procs_[1], kFrameRealFunction);
    EXPECT_EQ(Stacks().PopReal(), 12.0);
    // A result parked by a parameter is dropped, the result survives.
    Stacks().PushInteger(5);
    const Symbol args[] = {g_short_, kIntegerTop};
    CallProcedure(procs_[1], kFrameIntegerFunction, args);
    ASSERT_EQ(Stacks().integers.Size(), 1u);
    EXPECT_EQ(Stacks().PopInteger(), 12);
}

// A window of the given size, opened with the current context's local space as
// its owner.
screen::ScreenControlBlock& OpenWindow(int height, int width) {
    screen::ScreenHeader h;
    h.height = static_cast<std::uint8_t>(height);
    h.width = static_cast<std::uint8_t>(width);
    return screen::OpenScreen(&Context(), h, nullptr, 0);
}

TEST_F(ProceduresTest, ReturnClosesTheScreensOfTheReturningProcedure) {
    Callee callee;
    ScreenSession session;
    const screen::ScreenControlBlock& mine = OpenWindow(10, 40);
    Define(1, "SCREENS", &callee.space, [] {
        OpenWindow(5, 20);
        OpenWindow(3, 10);
        ReturnFromProcedure();
    });
    CallProcedure(procs_[1], 0);
    ASSERT_EQ(screen::Windows().Size(), 1u);
    EXPECT_EQ(screen::CurrentScreen(), &mine);
}

// The caller's screen is current again after the return, also where the
// returning procedure's own screens are not all that lies on top of it: a
// recursive call shares the local space (so the screens of both activations
// have one owner), and a window opened for no procedure (as the help window is)
// may be left on top.
TEST_F(ProceduresTest, TheCallersScreenIsCurrentAgainAfterTheReturn) {
    struct Case {
        const char* name;
        bool recursive;
    } cases[] = {{"recursive call", true}, {"window of no procedure left open", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenSession session;
        Callee callee;
        const screen::ScreenControlBlock* outer = nullptr;
        int depth = 0;
        Define(1, "RECURSE", &callee.space, [&] {
            ++depth;
            if (depth == 1) {
                outer = &OpenWindow(10, 40);
                CallProcedure(procs_[c.recursive ? 1 : 2], 0);
                EXPECT_EQ(screen::CurrentScreen(), outer);
                EXPECT_EQ(screen::Windows().Size(), 1u);
            } else {
                OpenWindow(5, 20);
            }
            ReturnFromProcedure();
        });
        Define(2, "FOREIGN", &callee.space, [&] {
            screen::ScreenHeader h;
            h.height = 3;
            h.width = 10;
            screen::OpenScreen(nullptr, h, nullptr, 0);
            ReturnFromProcedure();
        });
        CallProcedure(procs_[1], 0);
        EXPECT_EQ(screen::Windows().Size(), 0u);
    }
}

TEST_F(ProceduresTest, BadProcedureSymbols) {
    Define(
        1, "BINARY", &global_, [] {}, 1);
    EXPECT_EQ(ErrorOf([&] { CallProcedure(procs_[1], 0); }).Number(), kErrModuleNotFound);
    // A row whose code reference names nothing.
    EXPECT_EQ(ErrorOf([&] { CallProcedure(procs_[3], 0); }).Number(), kErrProcedureNotFound);
    // A symbol that is no procedure entry.
    EXPECT_EQ(ErrorOf([&] { CallProcedure(g_long_, 0); }).Number(), 1000);
    // The return from an empty call stack is the normal end.
    try {
        ReturnFromProcedure();
        ADD_FAILURE();
    } catch (const HaltRequest& h) {
        EXPECT_EQ(h.exit_code, 0);
        EXPECT_EQ(State().error_code, kHaltNormalEnd);
    }
}

TEST_F(ProceduresTest, SavedContextsComeBackInOrderAndUnwindToTheOldest) {
    SymbolSpace a, b;
    Context().local = &a;
    PushContext();
    Context().local = &b;
    PushContext();
    Context().local = nullptr;
    PopContext();
    EXPECT_EQ(Context().local, &b);
    PushContext();
    Context().local = nullptr;
    UnwindContexts();  // a fatal error report starts from the oldest saved context
    EXPECT_EQ(Context().local, &a);
    EXPECT_EQ(SavedContexts(), 0u);
    EXPECT_EQ(ErrorOf([] { PopContext(); }).Number(), kErrEmptyContextStack);
}

}  // namespace
}  // namespace vdr::runtime
