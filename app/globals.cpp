// The global symbol table of the vendor directory, declared through the table
// builder so that the bytes are exactly those of the stored layout.
#include "app/globals.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "app/vendor_file.h"
#include "core/symbol_builder.h"
#include "runtime/procedures.h"

namespace vdr::app {

// `record_data` is taken just before the first field is declared, so the span starts at field 1.
// It points into `space.data` and holds only while those bytes stay where they are.
std::span<std::uint8_t> Globals::RecordBuffer() {
    return {space.data.data() + record_data, kVendorRecordSize};
}

std::span<std::uint8_t> Globals::MemoBuffer() {
    return {space.data.data() + memo_data, kVendorMemoSize};
}

// Compares the exact name with each procedure declared so far, which lets DeclareProcedures use it
// while the table is still being built.
std::optional<Symbol> Globals::FindProcedure(std::string_view name) const {
    for (const Procedure& p : procedures) {
        if (p.row->name == name) return p.symbol;
    }
    return std::nullopt;
}

namespace {

// The procedure table: a module row before each run of procedures of one module,
// then a row per procedure; the program entry names the first procedure and holds
// the number of rows. The names go into the rows once the data area is final.
struct TableRows {
    // Each pair is a row's offset in the data area and the name that goes there, for module rows
    // and procedure rows alike.
    std::vector<std::pair<std::uint32_t, std::string_view>> names;
};

TableRows DeclareProcedures(SymbolBuilder& b, Globals& g,
                            std::span<const ProcedureRow> procedures) {
    TableRows rows;
    std::uint16_t module = 0;
    for (std::size_t i = 0; i < procedures.size(); ++i) {
        const ProcedureRow& p = procedures[i];
        // A change of module name from the row before starts a new module row, so the procedures
        // of one module must stand together in the registry; a module split in two places would
        // get two rows.
        if (i == 0 || procedures[i - 1].module != p.module) {
            std::size_t count = 0;
            // The run is counted ahead because the module entry takes its count when it is
            // declared. The count is narrowed to a byte, so a run must not exceed 255.
            while (i + count < procedures.size() && procedures[i + count].module == p.module) {
                ++count;
            }
            const std::uint32_t module_row = b.Data(runtime::kProcedureEntrySize, 0);
            module = b.Module(static_cast<std::uint8_t>(count), module_row);
            rows.names.emplace_back(module_row, p.module);
        }
        assert(!g.FindProcedure(p.name) && "procedure names are unique");
        Globals::Procedure proc;
        // Points into the caller's span, so the registry rows must outlive the Globals.
        proc.row = &p;
        proc.data = b.Data(runtime::kProcedureEntrySize, 0);
        proc.symbol = Symbol{b.ProcedureEntry(0xFFFF, proc.data, module)};
        rows.names.emplace_back(proc.data, p.name);
        g.procedures.push_back(proc);
    }
    assert(!g.procedures.empty());
    // The program entry was declared with zeros before any procedure existed, and is filled in
    // here. It needs at least one procedure for `front()`.
    b.SetWord(g.program.Number(), 1, g.procedures.front().symbol.Number());
    // Module rows count too: procedures of modules A, A and B give two module rows and three
    // procedure rows, so 5.
    b.SetWord(g.program.Number(), 3, static_cast<std::uint16_t>(rows.names.size()));
    return rows;
}

}  // namespace

Globals BuildGlobals(std::span<const ProcedureRow> procedures) {
    Globals g;
    SymbolBuilder b(true);
    g.program = Symbol{b.ProgramEntry(0, 0)};
    const TableRows rows = DeclareProcedures(b, g, procedures);
    g.help_file = Symbol{b.StringConst("Vdr1.hlp")};

    // The vendor file, field for field as its declaration gives it.
    const datafile::FileDeclaration& decl = VendorFile();
    g.file_name = Symbol{b.StringConst(decl.name)};
    g.file = Symbol{b.BeginFile({decl.label, g.file_name.Number(), decl.prefix, decl.prefix_extra,
                                 decl.record_name, decl.attributes})};
    g.record_data = b.NextData();
    // `g.fields` has 17 places and `g.keys` 7; a longer declaration would write past them.
    for (std::size_t i = 0; i < decl.fields.size(); ++i) {
        const datafile::FieldDeclaration& f = decl.fields[i];
        g.fields[i] = Symbol{f.type == datafile::kFieldDecimal
                                 ? b.DecimalField(f.name, f.digits, f.places)
                                 : b.StringField(f.name, static_cast<std::uint8_t>(f.length))};
    }
    g.record = Symbol{b.EndRecord()};
    for (std::size_t k = 0; k < decl.keys.size(); ++k) {
        std::vector<std::uint16_t> components;
        for (const datafile::KeyComponent& c : decl.keys[k].components) {
            // Key components number the fields from 1, so component field 1 is `g.fields[0]`. The
            // keys come after the fields because they need the fields' symbols.
            components.push_back(g.fields[c.field - 1].Number());
        }
        g.keys[k] = Symbol{b.Key(decl.keys[k].name, decl.keys[k].flags, components)};
    }
    g.memo_data = b.NextData();
    g.memo = Symbol{
        b.Memo(decl.memo->name, decl.memo->length, decl.memo->line_width, decl.memo->second_word)};
    // The group starts at the memo's own offset, so the lines lie over the memo's bytes: what is
    // typed on the notes page is the memo itself, with no copying between them.
    b.BeginGroup(g.memo_data);
    g.memo_lines = Symbol{b.StringArray(kVendorMemoLineWidth, kVendorMemoLines)};
    b.EndGroup();
    b.EndFile();

    g.entry_mode = Symbol{b.ShortVar()};
    g.report_group = Symbol{b.BeginGroup()};
    g.destination = Symbol{b.StringVar(30)};
    g.line_counter = Symbol{b.DecimalVar(3, 0)};
    g.page_counter = Symbol{b.DecimalVar(3, 0)};
    g.selection = Symbol{b.StringVar(30)};
    // No symbol is kept for this string, but it holds its place in the group; removing it would
    // shift `message` and what follows.
    b.StringVar(8);
    g.message = Symbol{b.StringVar(30)};
    b.StringVar(30);
    b.EndGroup();
    g.find_text = Symbol{b.StringVar(30)};
    g.find_key = Symbol{b.ShortVar()};
    g.find_again = Symbol{b.ShortVar()};
    g.find_record = Symbol{b.LongVar()};

    g.space = b.Finish();
    // Offsets are used rather than pointers, since the bytes can be addressed in `g.space` only
    // after Finish. The assert leaves at least one byte of the name area unwritten.
    for (const auto& [row, name] : rows.names) {
        assert(name.size() <= runtime::kProcedureNameSize - 1);
        std::memcpy(g.space.data.data() + row, name.data(), name.size());
    }
    return g;
}

}  // namespace vdr::app
