// Procedure calls, parameter hand-over, returns and the main module.
#include "runtime/procedures.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "core/conversion.h"
#include "core/eval_stack.h"
#include "core/runtime_error.h"
#include "runtime/context.h"
#include "runtime/halt.h"
#include "runtime/runtime_state.h"
#include "runtime/value_statements.h"
#include "screen/window_stack.h"

namespace vdr::runtime {
namespace {

GrowableStack<CallFrame>& Frames() {
    return RuntimeEngine().frames;
}

const ProcedureHeader*& Current() {
    return RuntimeEngine().current_procedure;
}

std::string Format(const char* format, int a, int b = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

bool IsConstantKind(int kind) {
    return kind >= kKindByteConst && kind <= kKindPicture;
}

// The procedure entry behind a global procedure symbol.
struct ResolvedProcedure {
    const ProcedureHeader* header = nullptr;
    std::string name;
    bool binary = false;
    std::int16_t code_area = -1;
};

ResolvedProcedure ResolveProcedure(Symbol symbol) {
    SymbolSpace* global = Context().global;
    const std::uint16_t s = symbol.Number();
    if (global == nullptr || !IsGlobalSymbol(s)) throw RuntimeError(kErrMissingOperand);
    const std::uint8_t* entry = global->table.Entry(SymbolOffset(s));
    if (entry == nullptr || (entry[0] != kKindProcedureEntry && entry[0] != kKindProcedureEntry6)) {
        throw RuntimeError(kErrNotReadable);
    }
    ResolvedProcedure r;
    r.code_area = static_cast<std::int16_t>(ReadWord(entry + 1));
    const std::uint8_t* row = global->DataAt(entry + 3, kProcedureEntrySize);
    if (row == nullptr) throw RuntimeError(kErrProcedureNotFound);
    std::size_t n = 0;
    while (n < kProcedureNameSize && row[n] != 0) ++n;
    r.name.assign(reinterpret_cast<const char*>(row), n);
    r.binary = row[kBinaryModuleFlag] != 0;
    r.header = Procedures().Find(ReadLong(row + kCodeReference));
    return r;
}

// Makes `space` the current local space for as long as the guard lives and gives
// the previous one back when it goes (also when a resolution throws), unless
// `Keep` says the new space stays.
class LocalSpaceSwap {
  public:
    LocalSpaceSwap(OperandContext& ctx, SymbolSpace* space) : ctx_(ctx), saved_(ctx.local) {
        ctx.local = space;
    }
    ~LocalSpaceSwap() {
        if (!kept_) ctx_.local = saved_;
    }
    LocalSpaceSwap(const LocalSpaceSwap&) = delete;
    LocalSpaceSwap& operator=(const LocalSpaceSwap&) = delete;
    void Keep() { kept_ = true; }

  private:
    OperandContext& ctx_;
    SymbolSpace* saved_;
    bool kept_ = false;
};

// A caller's operand, resolved in the caller's context.
Operand ResolveInCaller(SymbolSpace* caller, Symbol argument) {
    LocalSpaceSwap in_caller(Context(), caller);
    return ResolveOperand(Context(), argument.Number(), true);
}

bool IsStackOperand(Symbol s) {
    return s == kIntegerTop || s == kRealTop || s == kStringTop;
}

// The stack values parked for by-reference parameters so far, per stack.
struct Parked {
    std::size_t integers = 0, reals = 0, strings = 0;
};

// A value computed on a stack stays parked there for the call; the frame counts
// it so that the return drops it.
void ParkStackValue(std::uint8_t* binding, Symbol argument, Parked& parked, CallFrame& frame) {
    EvalStacks& st = Stacks();
    if (argument == kIntegerTop) {
        BindParked(binding, ValueType::kLongStack, st.integers.Size() - 1 - parked.integers++);
        ++frame.drop_integers;
    } else if (argument == kRealTop) {
        BindParked(binding, ValueType::kRealStack, st.reals.Size() - 1 - parked.reals++);
        ++frame.drop_reals;
    } else {
        BindParked(binding, ValueType::kStringStack, st.strings.Size() - 1 - parked.strings++);
        ++frame.drop_strings;
    }
}

// A by-reference parameter: bound to the caller's variable, to a parked stack
// value, or to the absent reference when nothing was passed.
void HandOverByReference(SymbolSpace* caller, const std::uint8_t* param_entry,
                         std::optional<Symbol> argument, Parked& parked, CallFrame& frame) {
    std::uint8_t* binding = Context().local->DataAt(param_entry + 2, kBindingSize);
    if (binding == nullptr) throw RuntimeError(kErrMissingOperand);
    if (!argument) {
        BindAbsent(binding);
        return;
    }
    const int declared_kind = param_entry[1];
    if (IsStackOperand(*argument)) {
        if (declared_kind != 0) throw RuntimeError(kErrParameterExpected);
        ParkStackValue(binding, *argument, parked, frame);
        return;
    }
    const Operand var = ResolveInCaller(caller, *argument);
    if (var.entry == nullptr || IsConstantKind(var.Kind()) || var.place == nullptr) {
        throw RuntimeError(kErrParameterExpected);
    }
    if (declared_kind != 0 && declared_kind != var.Kind()) {
        throw RuntimeError(kErrParameterTypeMismatch);
    }
    BindParameter(binding, var);
}

// A value parameter: a copy of the argument through the conversion table, or its
// empty value when nothing was passed.
void HandOverByValue(SymbolSpace* caller, std::uint16_t param, std::optional<Symbol> argument) {
    OperandContext& ctx = Context();
    Operand destination = ResolveOperand(ctx, param, false);
    if (!argument) {
        ClearVariable(Symbol{param});
        return;
    }
    Operand source = ResolveInCaller(caller, *argument);
    Convert(ctx, source, destination);
}

// Hands the passed operands over to the callee's declared parameters, from the
// last to the first. Called with the callee's space current; `caller` is the
// caller's. Errors of a parameter carry its number.
void HandOverParameters(SymbolSpace* caller, std::span<const Symbol> passed, CallFrame& frame) {
    SymbolSpace* callee = Context().local;
    const std::uint8_t* header = callee ? callee->table.Entry(0) : nullptr;
    const bool has_header = header != nullptr &&
                            (header[0] == kKindProcedureHeader || header[0] == kKindFunctionHeader);
    const int declared = has_header ? header[3] : 0;
    if (declared < static_cast<int>(passed.size())) {
        throw RuntimeError(kErrIncorrectParameterCount, Format("%d DEFINED - %d PASSED", declared,
                                                               static_cast<int>(passed.size())));
    }
    if (declared == 0) return;
    std::uint8_t* flags = callee->DataAt(header + 4, static_cast<std::size_t>(declared));
    if (flags != nullptr) std::fill_n(flags, declared, 0);

    Parked parked;
    for (int i = declared - 1; i >= 0; --i) {
        const std::uint16_t param = ReadWord(header + 7 + 2 * i);
        const std::uint8_t* param_entry = callee->table.Entry(param);
        if (param_entry == nullptr)
            throw RuntimeError(kErrMissingOperand, Format("PARAMETER %d", i + 1));
        std::optional<Symbol> argument;
        if (i < static_cast<int>(passed.size()) && !passed[i].IsNone()) argument = passed[i];
        try {
            if (param_entry[0] == kKindParameter) {
                HandOverByReference(caller, param_entry, argument, parked, frame);
            } else {
                HandOverByValue(caller, param, argument);
            }
        } catch (const RuntimeError& e) {
            if (e.Number() >= 1000 || !e.Extra().empty()) throw;
            throw RuntimeError(e.Number(), Format("PARAMETER %d", i + 1), e.DosError());
        }
        if (flags != nullptr && argument) flags[i] = 1;
    }
}

// The function result, converted in the returning procedure's context.
struct Result {
    std::int32_t integer = 0;
    double real = 0.0;
    std::string text;
};

}  // namespace

std::uint32_t ProcedureTable::Register(ProcedureHeader header) {
    headers_.push_back(std::make_unique<ProcedureHeader>(std::move(header)));
    return static_cast<std::uint32_t>(headers_.size());
}

const ProcedureHeader* ProcedureTable::Find(std::uint32_t code_reference) const {
    if (code_reference == 0 || code_reference > headers_.size()) return nullptr;
    return headers_[code_reference - 1].get();
}

void ProcedureTable::Clear() {
    headers_.clear();
}

ProcedureTable& Procedures() {
    return RuntimeEngine().procedures;
}

std::size_t CallDepth() {
    return Frames().Size();
}
const CallFrame& TopFrame() {
    return Frames().Top();
}
const ProcedureHeader* CurrentProcedure() {
    return Current();
}

void ResetCallStack() {
    Frames().Reset();
    Current() = nullptr;
}

void CallProcedure(Symbol symbol, int result_kind, std::span<const Symbol> parameters) {
    const ResolvedProcedure proc = ResolveProcedure(symbol);
    // No procedure of this program lives in a binary module, and there is no
    // interface to call one through.
    if (proc.binary) throw RuntimeError(kErrModuleNotFound, proc.name);
    if (proc.header == nullptr || proc.header->local == nullptr) {
        throw RuntimeError(kErrProcedureNotFound, proc.name);
    }

    OperandContext& ctx = Context();
    CallFrame frame;
    frame.caller_module = Current();
    frame.caller_local = ctx.local;
    frame.caller_data = ctx.local ? ctx.local->data.data() : nullptr;
    frame.code_area_word = proc.code_area;
    frame.code_area_number = -1;
    frame.kind = static_cast<std::uint8_t>(result_kind);
    frame.caller_screen = screen::CurrentScreenId();

    LocalSpaceSwap into_callee(ctx, proc.header->local);
    HandOverParameters(frame.caller_local, parameters, frame);
    into_callee.Keep();
    Frames().Push(frame);
    Current() = proc.header;

    const std::size_t depth = Frames().Size();
    if (proc.header->code) proc.header->code();
    // A procedure whose code ended without its return gets one.
    if (Frames().Size() == depth && Current() == proc.header) ReturnFromProcedure(0, kNone);
}

void ReturnFromProcedure(int result_given, Symbol result) {
    OperandContext& ctx = Context();
    if (Frames().Empty()) HaltWithReason(kHaltNormalEnd, kExitNormal);
    // Parameter hand-over frames are never left behind here: the hand-over
    // resolves in the caller's context without pushing one.
    CallFrame& frame = Frames().Top();
    Result value;
    const bool function = frame.kind >= kFrameIntegerFunction && frame.kind <= kFrameStringFunction;
    if (function && result_given == 1) {
        Operand op = ResolveOperand(ctx, result.Number(), true);
        if (frame.kind == kFrameIntegerFunction) value.integer = ReadLong(ctx, op);
        if (frame.kind == kFrameRealFunction) value.real = ReadReal(ctx, op);
        if (frame.kind == kFrameStringFunction) value.text = TextOf(ctx, op);
    }
    const CallFrame done = Frames().Pop();
    screen::ReturnToCallerScreen(done.caller_screen, ctx.local);
    ctx.local = done.caller_local;
    Current() = done.caller_module;
    EvalStacks& st = Stacks();
    st.integers.Truncate(st.integers.Size() -
                         std::min<std::size_t>(done.drop_integers, st.integers.Size()));
    st.reals.Truncate(st.reals.Size() - std::min<std::size_t>(done.drop_reals, st.reals.Size()));
    st.strings.Truncate(st.strings.Size() -
                        std::min<std::size_t>(done.drop_strings, st.strings.Size()));
    if (done.kind == kFrameIntegerFunction) st.PushInteger(value.integer);
    if (done.kind == kFrameRealFunction) st.PushReal(value.real);
    if (done.kind == kFrameStringFunction) st.PushString(value.text);
}

std::function<void()> MainModuleEntry(SymbolSpace* global) {
    return [global] {
        OperandContext& ctx = Context();
        ctx.global = global;
        ctx.local = global;
        ResetCallStack();
        const std::uint8_t* program = global ? global->table.Entry(0) : nullptr;
        if (program == nullptr || program[0] != kKindProgram)
            throw RuntimeError(kErrMissingOperand);
        CallProcedure(Symbol{ReadWord(program + 1)}, kFrameProcedure);
        ReturnFromProcedure(0, kNone);
    };
}

}  // namespace vdr::runtime
