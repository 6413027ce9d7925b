// Procedures: the table that maps a procedure entry's code reference to the
// procedure's header (its local symbol space and its code, a C++ function), the
// call stack of `CallFrame`s, `CallProcedure` and `ReturnFromProcedure` with the
// parameter hand-over and function results, and the main module's entry.
//
// Invariants: a procedure runs with its own local space current and the caller's
// context saved in its frame; its return restores that context, closes the screens
// the procedure left open and drops the stack values its parameters parked. A
// procedure's local data is one fixed area (a recursive call shares it). The
// return from an empty call stack is the normal end of the program (reason 69,
// exit code 0).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/symbol_reference.h"
#include "core/symbol_table.h"

namespace vdr::runtime {

// The frame kinds.
enum FrameKind : std::uint8_t {
    kFrameProcedure = 0,
    kFrameIntegerFunction = 1,
    kFrameRealFunction = 2,
    kFrameStringFunction = 3,
    kFrameIdleNested = 7,
    kFrameIdle = 8,
    kFrameParameters = 9,
};

struct ProcedureHeader {
    std::string name;
    // The local symbol table and data area (the global space for the main module).
    SymbolSpace* local = nullptr;
    // The procedure's code; it ends with ReturnFromProcedure (a code that simply
    // returns is given one without a result).
    std::function<void()> code;
    // The text pool of the procedure's screen and report items (a screen::TextPool),
    // nullptr for a procedure without texts.
    const void* text_pool = nullptr;
};

struct CallFrame {
    const ProcedureHeader* caller_module = nullptr;
    // The caller's current screen, current again after the return (0: none).
    std::uint64_t caller_screen = 0;
    SymbolSpace* caller_local = nullptr;
    // The caller's data area: the data of `caller_local`, kept for the record.
    const std::uint8_t* caller_data = nullptr;
    // The code-area check is off in this program: recorded, never tested.
    std::int16_t code_area_word = -1;
    std::int16_t code_area_number = -1;
    std::uint8_t drop_integers = 0;
    std::uint8_t drop_reals = 0;
    std::uint8_t drop_strings = 0;
    std::uint8_t kind = kFrameProcedure;
};

// The procedure table: the code reference a `ProcedureEntry` holds in its bytes
// 18-21 names one registered header.
class ProcedureTable {
  public:
    // Registers a header; returns its code reference (from 1).
    std::uint32_t Register(ProcedureHeader header);
    const ProcedureHeader* Find(std::uint32_t code_reference) const;
    void Clear();

  private:
    std::vector<std::unique_ptr<ProcedureHeader>> headers_;
};

ProcedureTable& Procedures();

// The ProcedureEntry layout (32 bytes in the global data area).
inline constexpr std::size_t kProcedureEntrySize = 32;
inline constexpr std::size_t kProcedureNameSize = 13;
inline constexpr std::size_t kBinaryModuleFlag = 13;
inline constexpr std::size_t kCodeReference = 18;

// Calls the procedure of global symbol `symbol` with the `parameters` (operand
// symbols, in the order the caller passes them); `result_kind` 0 for a procedure,
// 1/2/3 for a function whose value is wanted on the integer/real/string stack.
void CallProcedure(Symbol symbol, int result_kind, std::span<const Symbol> parameters = {});
// Returns from the current procedure; `result` is the result operand when
// `result_given` is 1. The C++ code returns right after it.
void ReturnFromProcedure(int result_given = 0, Symbol result = kNone);

// The frames of the active calls.
std::size_t CallDepth();
const CallFrame& TopFrame();
// The header of the procedure running now (nullptr before the main module).
const ProcedureHeader* CurrentProcedure();
// Empties the call stack (start-up and tests).
void ResetCallStack();

// The main module's entry: makes `global` the global and current space and calls
// the main procedure named by the program entry (offset 0 of the global table);
// its return ends the program normally. For StartUp.
std::function<void()> MainModuleEntry(SymbolSpace* global);

}  // namespace vdr::runtime
