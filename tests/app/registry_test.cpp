// The procedure registry: the global table's procedure entries, their modules,
// the row count and the names in the rows all come from the registry's rows, and
// calls by name find exactly the registered procedures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/calls.h"
#include "app/globals.h"
#include "app/procedure.h"
#include "core/runtime_error.h"
#include "core/symbol_table.h"
#include "runtime/procedures.h"

namespace vdr::app {
namespace {

// The rows need a locals type, a builder and a body. These stay empty because the tests inspect
// the table and never run a registered procedure.
struct NoLocals : ProcedureLocals {};
NoLocals BuildNothing(Symbol) {
    return {};
}
void DoNothing(Globals&, NoLocals&) {}

// Two rows share A.PRO and one has B.PRO to itself, so a count of modules (2) can't be mistaken
// for a count of rows (3).
constexpr ProcedureRow kRows[] = {
    Row<NoLocals, BuildNothing, DoNothing>("A.PRO", "FIRST"),
    Row<NoLocals, BuildNothing, DoNothing>("A.PRO", "SECOND"),
    Row<NoLocals, BuildNothing, DoNothing>("B.PRO", "THIRD"),
};

// The name in the 32-byte row at `offset` of the data area.
std::string RowName(const Globals& g, std::uint32_t offset) {
    // The length is bounded because a name that fills its whole row has no terminating zero to
    // stop at.
    const char* row = reinterpret_cast<const char*>(g.space.data.data() + offset);
    return std::string(row, strnlen(row, runtime::kProcedureNameSize));
}

TEST(Registry, TheProcedureTableIsMadeFromTheRows) {
    Globals g = BuildGlobals(kRows);
    ASSERT_EQ(g.procedures.size(), 3u);
    const std::uint8_t* program = g.space.table.Entry(0);
    EXPECT_EQ(ReadWord(program + 1), g.procedures[0].symbol.Number());  // the main procedure
    EXPECT_EQ(ReadWord(program + 3), 5);                                // 2 modules, 3 procedures

    struct Expected {
        const char* name;
        const char* module;
        int module_count;
    } expected[] = {{"FIRST", "A.PRO", 2}, {"SECOND", "A.PRO", 2}, {"THIRD", "B.PRO", 1}};
    for (std::size_t i = 0; i < g.procedures.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const Globals::Procedure& p = g.procedures[i];
        EXPECT_EQ(RowName(g, p.data), expected[i].name);
        EXPECT_EQ(g.FindProcedure(expected[i].name), p.symbol);
        // Follows the links in the table: the word at byte 6 of a procedure's entry is its
        // module's symbol number, and byte 1 of the module's entry counts that module's
        // procedures.
        const std::uint8_t* entry = g.space.table.Entry(SymbolOffset(p.symbol.Number()));
        const std::uint8_t* module = g.space.table.Entry(SymbolOffset(ReadWord(entry + 6)));
        EXPECT_EQ(module[1], expected[i].module_count);
        const std::uint8_t* module_row = g.space.DataAt(module + 3, runtime::kProcedureEntrySize);
        ASSERT_NE(module_row, nullptr);
        // DataAt gives a pointer, while RowName takes an offset, so the start of the data area is
        // subtracted.
        EXPECT_EQ(RowName(g, static_cast<std::uint32_t>(module_row - g.space.data.data())),
                  expected[i].module);
    }
    EXPECT_EQ(g.FindProcedure("FOURTH"), std::nullopt);
}

TEST(Registry, CallingANameThatIsNotRegisteredIsProcedureNotFound) {
    const Globals g = BuildGlobals(kRows);
    // An unknown name gives false here, but Call throws for the same name.
    EXPECT_FALSE(CallIfRegistered(g, "SHO_NOTHING"));
    try {
        Call(g, "SHO_NOTHING");
        // Reached only if Call returns; without it the test would pass when nothing is thrown.
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), kErrProcedureNotFound);
        EXPECT_EQ(e.Extra(), "SHO_NOTHING");
    }
}

TEST(Registry, TheProgramBeginsWithItsMainProcedure) {
    const Globals g = BuildGlobals();
    ASSERT_FALSE(g.procedures.empty());
    // Row order matters: the program entry names the first procedure as the main one.
    EXPECT_EQ(g.procedures.front().row->name, "VDR1");
    EXPECT_TRUE(g.FindProcedure("G_OPENFILES").has_value());
    EXPECT_TRUE(g.FindProcedure("MAIN_MENU").has_value());
}

}  // namespace
}  // namespace vdr::app
