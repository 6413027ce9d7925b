// The procedure registry: one row per procedure of the program, in the order of
// the global procedure table (modules in their order, each module's procedures
// after it). The global table's module and procedure entries, its row count, the
// runtime's procedure table and the names the dump shows are all made from it.
//
// A procedure is a file of its own in app/ with a locals struct derived from
// `ProcedureLocals`, a builder of its local table and a body; `Row` puts the
// three into the registry (app/registry.cpp) under its module and name.
//
// Invariants: the first row is the main procedure; names are unique and at most 12
// characters; rows of one module stand together.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "core/symbol_reference.h"
#include "core/symbol_table.h"
#include "screen/image_text_pool.h"

namespace vdr::app {

struct Globals;

// What every procedure has: its local symbol table and data area, and the text
// pool of its screen items (empty for a procedure without a screen).
struct ProcedureLocals {
    SymbolSpace space;
    screen::TextPool pool;
    virtual ~ProcedureLocals() = default;
};

struct ProcedureRow {
    std::string_view module;  // the module's source name, "VDR101.PRO"
    std::string_view name;    // "MAIN_MENU"
    // Builds the local table of the procedure whose global entry is `own` (a
    // table may name global symbols of `g`).
    std::unique_ptr<ProcedureLocals> (*build)(const Globals& g, Symbol own);
    void (*body)(Globals& g, ProcedureLocals& locals);
};

// The row of a procedure whose locals are `Locals`, built by `Build` and run by
// `Body`. `Build` takes the procedure's own symbol, and the globals when its
// table names global symbols.
template <typename Locals, Locals (*Build)(const Globals& g, Symbol own),
          void (*Body)(Globals&, Locals&)>
constexpr ProcedureRow Row(std::string_view module, std::string_view name) {
    return {module, name,
            [](const Globals& g, Symbol own) -> std::unique_ptr<ProcedureLocals> {
                return std::make_unique<Locals>(Build(g, own));
            },
            [](Globals& g, ProcedureLocals& locals) { Body(g, static_cast<Locals&>(locals)); }};
}
template <typename Locals, Locals (*Build)(Symbol own), void (*Body)(Globals&, Locals&)>
constexpr ProcedureRow Row(std::string_view module, std::string_view name) {
    return {module, name,
            [](const Globals&, Symbol own) -> std::unique_ptr<ProcedureLocals> {
                return std::make_unique<Locals>(Build(own));
            },
            [](Globals& g, ProcedureLocals& locals) { Body(g, static_cast<Locals&>(locals)); }};
}

// The builders of a locals struct whose constructor builds its table: from the
// procedure's own symbol, or from the globals and the symbol.
template <typename Locals>
Locals Made(Symbol own) {
    return Locals(own);
}
template <typename Locals>
Locals MadeWith(const Globals& g, Symbol own) {
    return Locals(g, own);
}

// The program's procedures.
std::span<const ProcedureRow> ProgramProcedures();

}  // namespace vdr::app
